// The pit fall that ends the entry level and starts the quest level.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// The introduction, the fall, the pay-out, then the quest level.
void pit_fall(Game& g);

}  // namespace wray::game
