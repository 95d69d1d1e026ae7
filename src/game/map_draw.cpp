/*
 * Draws the map, its frame and the quest figure from the game state, in layers where later ones
 * cover earlier ones: the cleared screen and frame, the map cells, the hazards, which the cell
 * drawing passes over, and last draw_over_map. The current colour is shared by all these calls.
 * Text without a colour of its own takes the one left before it, so cells and figures put the
 * background back to black when done.
 */
#include "game/map_draw.h"

#include <algorithm>
#include <string_view>

#include "frame/modules.h"
#include "frame/screen.h"
#include "game/map_view.h"
#include "game/panel.h"
#include "game/roaming.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

void print_byte(unsigned char byte) { door_printf("%c", static_cast<char>(byte)); }

// The quest map's figures: rows of (row, column, colours, text) from the
// figure's ☼ cell. A colour of -1 leaves the current one.
struct FigurePiece {
  int row, col;
  int bg, fg;
  const char* text;
};

// Texts are code page 437 bytes with the door's colour sequences.
constexpr FigurePiece kSpider1[] = {
    {0, 0, 0, -1, "`b bk`\xC9\xC9\xC9`b r`\x95\xA2`b bk`\xBB\xBB\xBB"}};
// Pieces with -1 inherit the colours of the piece before, those set inside its text included, so
// the order of the entries matters.
constexpr FigurePiece kSpider2[] = {{0, 3, 0, -1, "`b bk`\xB3"},
                                    {1, 3, -1, -1, "\xB3"},
                                    {2, 3, -1, -1, "\xB3"},
                                    {3, 0, -1, -1, "\xDA\xDA\xDA`b r`\x99`b bk`\xBF\xBF\xBF"}};
// Later pieces overwrite earlier ones: in row 1 the piece at column 7 puts down six characters,
// and those at 8 and 9 then fill its four blanks.
constexpr FigurePiece kTombs[] = {
    {0, 8, 0, 8, "____"},
    {1, 1, -1, 3, "\xDC \xDC\xB2\xDC"},
    {1, 7, 0, 8, "\xDC    `w`\xDC"},
    {1, 8, 7, 8, "\xDF"},
    {1, 9, 0, 7, "\xDB\xDB\xDB"},
    {2, 0, 0, 3, "\xDF\xDB\xDF \xB2"},
    {2, 7, 7, 8, "\xDB\xDBRIP\xDB"},
    {2, 8, 0, 7, "\xDB"},
    {2, 12, -1, -1, "\xDB"},
    {3, 1, 0, 3, "\xDB     `b bk`\xDB`w`\xDB\xDB\xDB\xDB\xDB"},
};
constexpr FigurePiece kSkeleton[] = {
    {0, 1, -1, 7, "\xDE"},
    {0, 2, 7, 4, "\x7F\x7F"},
    {1, 0, 0, 7, "\xC9\xCD\xCA\xCD\xBB"},
    {2, 0, -1, -1, "\xBA\xF0\x9D\xF0\xBA"},
    {3, 0, -1, -1, "\x04\x1E\x1D\x1E\x04"},
    {4, 0, -1, -1, "\xBA\xBA \xBA\xBA"},
    {5, 0, -1, -1, "\xE3\xBA \xBA\xE3"},
    {6, 1, -1, -1, "\x04 \x04"},
    {7, 1, -1, -1, "\xBA \xBA"},
    {8, 1, -1, -1, "\xE3 \xE3"},
};

// Characters a piece shows: its colour sequences take no room.
constexpr int shown_length(std::string_view text) {
  // Each backquote switches the counting off or on, so a sequence left open would hide the rest of
  // the text from the count. The text of kSpider1 gives 3 + 2 + 3 = 8.
  int n = 0;
  bool in_colour = false;
  for (char c : text) {
    if (c == '`') {
      in_colour = !in_colour;
    } else if (!in_colour) {
      ++n;
    }
  }
  return n;
}

template <std::size_t N>
constexpr FigureExtent extent_of(const FigurePiece (&pieces)[N]) {
  FigureExtent e;
  for (const FigurePiece& p : pieces) {
    // A piece is one row high. In kTombs the last piece, 12 characters from column 1 of row 3,
    // gives 4 rows and 13 columns.
    e.rows = std::max(e.rows, p.row + 1);
    e.cols = std::max(e.cols, p.col + shown_length(p.text));
  }
  return e;
}

template <std::size_t N>
void draw_pieces(const FigurePiece (&pieces)[N], ScreenPos at) {
  for (const FigurePiece& p : pieces) {
    // The order the colours are set in matters only for the attribute the
    // door layer sends; background first, as the figures were drawn.
    if (p.bg >= 0) set_bg(p.bg);
    if (p.fg >= 0) set_fg(p.fg);
    door_set_cursor(at.row + p.row, at.col + p.col);
    door_printf("%s", p.text);
  }
}

}  // namespace

void draw_map_frame() {
  set_fg(kLightCyan);
  // The far corner is given as column, then row, the reverse of door_set_cursor.
  door_draw_box(1, 1, 54, 16);
}

void erase_at(int row, int col) {
  door_set_cursor(row, col);
  set_bg(kBlack);
  door_printf(" ");
}

void draw_cell_at(const Game& g, int index) {
  const GameMap& map = g.stage.map;
  const MapCell* cell = map.at(index);
  if (!cell || map.width <= 0) return;
  const ScreenPos p = index_to_screen(index, map.width);
  door_set_cursor(p.row, p.col);
  switch (cell->state) {
    case kCellVisible:
    case kCellDoorUsed:
      // Leaves before any colour is touched; printing here would show a hazard that is away by the
      // clock.
      if (drawn_only_by_hazard_pass(cell->symbol)) return;
      door_set_attrib(cell->fg + 16 * cell->bg);
      print_byte(cell->symbol);
      set_bg(kBlack);
      return;
    case kCellErased:
    case kCellUsedUp:
      set_bg(kBlack);
      door_printf(" ");
      return;
    // A hidden cell puts out nothing, not even a blank, so whatever stood on its square stays.
    default:
      return;
  }
}

void draw_cell(const Game& g) { draw_cell_at(g, g.stage.cell_index); }

void draw_figure(const Game& g) {
  const GameMap& map = g.stage.map;
  // Cell 0 stands for no figure, and a width of 0 would make index_to_screen divide by zero.
  if (map.figure_cell == 0 || map.width <= 0) return;
  const ScreenPos at = index_to_screen(map.figure_cell, map.width);
  switch (map.figure_kind) {
    case 1: draw_pieces(kSpider1, at); break;
    case 2: draw_pieces(kSpider2, at); break;
    case 3: draw_pieces(kSkeleton, at); break;
    case 4: draw_pieces(kTombs, at); break;
    default: break;
  }
  set_bg(kBlack);
}

FigureExtent figure_extent(int kind) {
  switch (kind) {
    case 1: return extent_of(kSpider1);
    case 2: return extent_of(kSpider2);
    case 3: return extent_of(kSkeleton);
    case 4: return extent_of(kTombs);
    default: return {};
  }
}

void clear_game_screen() {
  clear_rows_from(1);
  draw_map_frame();
}

void draw_map_cells(const Game& g) {
  const GameMap& map = g.stage.map;
  // Skipped blanks wipe nothing, so the screen has to be cleared first or old glyphs show through.
  for (int i = 0; i < map.cell_count(); ++i)
    if (map.cells[i].symbol != kBlank) draw_cell_at(g, i);
}

void draw_over_map(Game& g) {
  if (g.on_quest_level()) draw_figure(g);
  draw_panel(g);
  set_fg(g.stage.letter_order == 9 ? kRed : kLightCyan);
  show_letters(g);
  show_potions(g);
  if (g.on_entry_level() || g.on_quest_level()) {
    // Row 1 is the top edge of the frame, so the name is written over the box and needs the frame
    // drawn before it.
    door_set_cursor(1, 2);
    set_fg(kLightRed);
    door_printf(" %s ", g.stage.quest_name.c_str());
  }
  // The player comes last so that nothing drawn above covers the glyph.
  draw_player(g);
}

}  // namespace wray::game
