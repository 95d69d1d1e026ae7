// What changes from play to play around a map's fixed content: the items
// scattered at a stage load, the roaming figure of the entry level (which
// opens the pit when it finds the player), the player's glyph and the
// monster screen of the quest level.
#pragma once

#include "game/game_state.h"
#include "game/map_view.h"

namespace wray::game {

// Puts up to `count` copies of `symbol` in colour `colour` on random blank
// cells left of the map's last two columns, never on the stage's entrance
// cell; the index of the last cell drawn.
int place_items(Game& g, unsigned char symbol, int colour, int count);
// The roaming figure's part of a turn: on the entry level, until it has met
// the player, one step, then the screen shows what it did.
void roaming_figure_turn(Game& g);

// What one step of the roaming figure did.
struct RoamerStep {
  bool moved = false;  // it stands on `to` now
  bool first = false;  // it came onto the map: it appears with its texts
  ScreenPos from{}, to{};
  bool met = false;    // it found the player: the pit leads down from now on
};
// The step, state only: the figure takes its first square or moves one
// square, and meets the player when they share a square.
RoamerStep step_roamer(Game& g);
// The figure at its new square, its texts and their prompts.
void show_roamer_step(const RoamerStep& step);
// The player glyph at the player's position.
void draw_player(Game& g);
// The monster screen shown once per stage start of the quest level.
void monster_screen(Game& g);

// How many squares the first placement of the roaming figure tries before
// it gives up for this turn (a map without room would search forever).
inline constexpr int kRoamerPlacementTries = 4000;

}  // namespace wray::game
