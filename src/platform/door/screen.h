// The 80x25 screen model behind all output: what the caller's (and the
// sysop's) terminal shows, cell by cell. Writing follows a BBS terminal:
// printing in column 80 moves the cursor straight to the next line (no
// pending wrap), a line feed on row 25 scrolls the whole screen up, and the
// cells uncovered by a clear or scroll take the current colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/invariant.h"

namespace wray::door {

constexpr int kRows = 25;
constexpr int kCols = 80;
// Grey on black: the colour of a fresh screen and of `door_clr_scr`'s start.
constexpr std::uint8_t kDefaultAttr = 0x07;

// One character cell: a code page 437 byte and its attribute
// (foreground in the low nibble, background in bits 4-6, bit 7 flashing).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells, 1-based and inclusive.
struct Rect {
  int left = 1, top = 1, right = kCols, bottom = kRows;
  bool valid() const {
    return left >= 1 && top >= 1 && right <= kCols && bottom <= kRows && left <= right &&
           top <= bottom;
  }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// A saved rectangle of cells (for windows laid over the screen).
struct SavedArea {
  Rect rect;
  std::vector<Cell> cells;  // row by row
};

// The control bytes a terminal acts on; every other byte prints its glyph.
constexpr bool is_screen_control(std::uint8_t c) {
  return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13;
}

class Screen {
 public:
  Screen() { reset(); }
  // Blank screen in grey on black, cursor at 1,1.
  void reset();

  int row() const { return row_; }
  int col() const { return col_; }
  std::uint8_t attr() const { return attr_; }
  void set_attr(std::uint8_t attr) { attr_ = attr; }
  // Moves the cursor; out-of-range values are clamped to the screen.
  void set_cursor(int row, int col);

  // Prints glyph bytes at the cursor in the current colour (no controls).
  void print(std::string_view glyphs);
  // Acts on one control byte: NUL and BEL change nothing, BS moves left
  // (not past column 1), TAB to the next multiple-of-8 stop, LF down
  // (scrolling on row 25), FF clears the screen, CR to column 1.
  void control(std::uint8_t c);
  // Text with controls mixed in, each byte handled as above.
  void write(std::string_view bytes);

  // Cursor to end of its line blanked in the current colour.
  void clear_eol();
  // Whole screen blanked in the current colour, cursor at 1,1.
  void clear();
  // Rectangle blanked in the current colour.
  void fill(const Rect& r, std::uint8_t ch, std::uint8_t attr);
  // Moves a rectangle's rows up (distance > 0) or down (< 0); the rows
  // uncovered are blanked in the current colour unless keep_uncovered.
  void scroll(const Rect& r, int distance, bool keep_uncovered = false);

  SavedArea save(const Rect& r) const;
  void restore(const SavedArea& area);

  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  void set_cell(int row, int col, Cell c) { cells_[index(row, col)] = c; }
  std::uint8_t attr_at(int row, int col) const { return cell(row, col).attr; }
  // The row's characters, trailing blanks removed.
  std::string row_text(int row) const;

 private:
  // Every cell reached (the cursor's among them) lies on the screen: a
  // column past 80 would land on the next row, a row past 25 outside.
  static int index(int row, int col) {
    WRAY_INVARIANT(on_screen(row, col) ? nullptr : "a cell off the 80x25 screen");
    return (row - 1) * kCols + (col - 1);
  }
  static bool on_screen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  // What is wrong with the cursor or the cells after a change, or nullptr.
  const char* model_fault() const;
  void line_feed();

  std::vector<Cell> cells_;
  int row_ = 1, col_ = 1;
  std::uint8_t attr_ = kDefaultAttr;
};

}  // namespace wray::door
