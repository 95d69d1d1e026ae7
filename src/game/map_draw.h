// The only map code that writes to the screen. It draws the state as it
// stands and changes none of it.
#pragma once

#include "game/game_state.h"

namespace wray::game {

// The map frame box, (1,1) to (54,16).
void draw_map_frame();
// Rows 1 to 24 cleared in the current colour, and the map frame.
void clear_game_screen();
// Draws the cell at `index` by its state (hazards are left to the hazard
// pass); draw_cell draws the one at stage.cell_index.
void draw_cell_at(const Game& g, int index);
void draw_cell(const Game& g);
// A blank on black at a screen position (what leaves the screen).
void erase_at(int row, int col);
// Every cell of the map that is not a blank, in reading order.
void draw_map_cells(const Game& g);
// What a redraw draws over and beside the map once the map and its
// hazards stand: the quest map's figure, the panel, the letters taken, the
// potions, the map's name and the player.
void draw_over_map(Game& g);
// The quest map's figure (spiders, skeleton or tombs) at its ☼ cell.
void draw_figure(const Game& g);

// The rows and columns a figure of `kind` (a quest's d_art) covers from its
// ☼ cell; none for a kind that draws nothing.
struct FigureExtent {
  int rows = 0, cols = 0;
};
FigureExtent figure_extent(int kind);

}  // namespace wray::game
