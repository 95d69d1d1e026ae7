// The game as a whole: its stages and its key loop.
#pragma once

#include "frame/outcome.h"
#include "game/game_state.h"

namespace wray::game {

// Enters g.run.game_stage: the player record is written, then the stage
// loads (the quest level counts a try).
Outcome start_stage(Game& g);
// What passes with every turn: the roaming figure, the hazard clock, the
// chat lines waiting for the caller.
void turn_update(Game& g);
// The key loop; every way out ends the game (and the run).
void play_loop(Game& g);
// Key T: the caller deletes their character when they say yes, which ends
// the visit; any other answer goes back to the game.
void terminate_character();
// The symbol legend (key K and the quest level's opening).
void show_legend();
// The game menu (key M).
void show_game_menu();

}  // namespace wray::game
