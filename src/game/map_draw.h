// The only map code that writes to the screen.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// The map frame box, (1,1) to (54,16).
void draw_map_frame();
// Draws the cell at stage.cell_index by its state (hazards are left to the
// hazard pass).
void draw_cell(Game& g);
// A blank on black at a screen position (what leaves the screen).
void erase_at(int row, int col);
// The whole game screen.
void redraw_game(Game& g);
// The zone behind the door the player just entered becomes visible.
void reveal_zone(Game& g);
// The quest map's figure (spiders, skeleton or tombs) at its ☼ cell.
void draw_figure(Game& g);

// The rows and columns a figure of `kind` (a quest's d_art) covers from its
// ☼ cell; none for a kind that draws nothing.
struct FigureExtent {
  int rows = 0, cols = 0;
};
FigureExtent figure_extent(int kind);

}  // namespace wray::game
