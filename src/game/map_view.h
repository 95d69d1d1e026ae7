// Where map cells stand on the screen. Cell 0 is drawn at row 2, column 3:
// the map's top row is screen row 2 and its left reference column 2, inside
// the frame that runs from (1,1) to (16,54).
#pragma once

namespace wray::game {

inline constexpr int kMapTop = 2;
inline constexpr int kMapLeft = 2;
// The fixed bounds of every move, whatever the map's height.
inline constexpr int kTopRow = 2;
inline constexpr int kBottomRow = 15;
inline constexpr int kLeftCol = 2;
// The quest level's entrance square, left of the map, and where its first
// step lands.
inline constexpr int kEntranceRow = 8;
inline constexpr int kEntranceCol = 2;
inline constexpr int kBonusStartCol = 4;

struct ScreenPos {
  int row = 0, col = 0;
  friend constexpr bool operator==(ScreenPos, ScreenPos) = default;
};

constexpr int screen_to_index(int row, int col, int width, int top = kMapTop, int left = kMapLeft) {
  return (row - top) * width + (col - left) - 1;
}

// The inverse of screen_to_index for a map `width` cells wide (width > 0).
constexpr ScreenPos index_to_screen(int index, int width, int top = kMapTop, int left = kMapLeft) {
  const int n = index + 1;
  ScreenPos p;
  if (n <= width) {
    p = {top, n};
  } else {
    p = {top + n / width, n % width};
    if (p.col == 0) {
      p.col = width;
      p.row -= 1;
    }
  }
  p.col += left;
  return p;
}

// The screen column of a cell (what placement and the figures compare with
// the map's width).
constexpr int screen_col(int index, int width) { return index_to_screen(index, width).col; }

static_assert(index_to_screen(0, 10) == ScreenPos{2, 3});
static_assert(index_to_screen(9, 10) == ScreenPos{2, 12});
static_assert(index_to_screen(10, 10) == ScreenPos{3, 3});
static_assert(screen_to_index(3, 3, 10) == 10);

}  // namespace wray::game
