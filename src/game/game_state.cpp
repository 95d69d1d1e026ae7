/*
 * Holds one Game; reset assigns into it, so its address stays.
 */
#include "game/game_state.h"

namespace wray::game {

Game& game() {
  static Game state;
  return state;
}

void reset_game() { game() = Game{}; }

}  // namespace wray::game
