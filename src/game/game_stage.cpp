// The game's stage as the frame's sysop chat asks for it (which screen to
// draw again after the chat), and as the chat screen sets it.
#include "frame/modules.h"
#include "game/game_state.h"

namespace wray {

int game_stage() { return game::game().run.game_stage; }

void set_chat_stage() { game::game().run.game_stage = game::kStageChat; }

}  // namespace wray
