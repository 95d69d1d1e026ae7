// The hazard clock of the quest level, the hazards it shows and hides, and
// the severed hands that crawl.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// The hazards' part of a turn: one step of the clock, then the hazard pass.
void hazard_turn(Game& g);
// Draws and erases the hazards in scope of the player, after moving the
// hands; also part of every quest-level redraw and of a door's reveal.
void hazard_pass(Game& g);
// The first step of every pass on the quest level: up to five hands in
// scope crawl one square each; a hand that reaches the player strikes.
void move_hands(Game& g);

// True when a hazard of the family with phase digit `digit` is out (shown,
// closed, able to hurt) at clock value `phase`.
bool hazard_out(Hazard family, int digit, int phase);
// The player enters or stands on the hazard `cell` (at stage.cell_index):
// the hit rules of its family; the move is accepted in every case.
void hazard_hit(Game& g, MapCell& cell);

}  // namespace wray::game
