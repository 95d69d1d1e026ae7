// The hazard clock of the quest level, the hazards it shows and hides, and
// the severed hands that crawl.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// One step of the clock, then the hazard pass (once per turn).
void hazard_clock_step(Game& g);
// Draws and erases the hazards in scope of the player, after moving the
// hands; also part of every quest-level redraw and of a door's reveal.
void hazard_pass(Game& g);

}  // namespace wray::game
