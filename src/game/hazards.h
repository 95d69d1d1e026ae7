// The hazard clock of the quest level, the hazards it shows and hides, and
// the severed hands that crawl. A hazard pass changes the state first and
// returns what it changed; the screen is drawn from that afterwards, at the
// same point of the turn.
#pragma once

#include <cstdint>
#include <vector>

#include "game/encounters.h"
#include "game/game_state.h"

namespace wray::game {

// One thing a hazard pass changed, as the screen shows it.
struct HazardChange {
  enum class Kind : std::uint8_t {
    kHandLeft,    // a hand crawled off the cell, which is a blank now
    kHandCame,    // a hand crawled onto the cell
    kHit,         // that hand struck the player (`hit`) and is spent; its glyph stays
    kShown,       // a monster out
    kClosed,      // a spiked wall closed: drawn, white the colour after it
    kUnderWater,  // a piranha gone under: water on its square
    kHidden,      // a monster away or a wall open: erased
  };
  Kind kind;
  int index;  // the cell
  Hit hit{};  // kHit only
};

// What one pass changed, in the order the screen shows it. A fatal hit
// ends the pass: nothing after it moves.
struct HazardStep {
  std::vector<HazardChange> changes;
  // The fatal hit the pass ended with, or nullptr.
  const Hit* fatal_hit() const;
};

// The pass, state only: on the quest level up to five hands in scope crawl
// one square each and a hand that reaches the player strikes; then each
// monster in scope is out or away by the clock, and a timed monster out on
// the player's square is remembered for the hit rules.
HazardStep step_hazards(Game& g);
// Draws what a pass changed.
void show_hazards(const Game& g, const HazardStep& step);
// The pass as a turn runs it: the step, its drawing, and after a fatal hit
// the end of the game.
void hazard_pass(Game& g);
// The hazards' part of a turn: one step of the clock, then the hazard pass.
void hazard_turn(Game& g);

// The whole game screen. On the quest level every redraw runs the hazard
// pass between the map and what is drawn over it: the hands crawl and the
// monsters out are shown.
void redraw_game(Game& g);
// The player entered a door: the zone behind it becomes visible and is
// drawn, the door is used, the hazard pass runs and the player is drawn.
void reveal_zone(Game& g);

// True when a hazard of the family with phase digit `digit` is out (shown,
// closed, able to hurt) at clock value `phase`.
bool hazard_out(Hazard family, int digit, int phase);
// The player enters or stands on the hazard `cell` (at stage.cell_index):
// the hit rules of its family; the move is accepted in every case.
void hazard_hit(Game& g, MapCell& cell);

}  // namespace wray::game
