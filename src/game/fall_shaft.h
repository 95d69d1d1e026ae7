// The shaft of the pit fall as plain data: where its walls and the falling
// player stand, and how one line moves them. Pure; the pit fall draws it
// and feeds it the caller's keys and the random draws.
#pragma once

#include <functional>

namespace wray::game {

constexpr long kFallLinesMost = 300;  // a fall ends here at the latest

struct FallShaft {
  int left = 1;     // screen column of the left wall
  int right = 32;   // screen column of the right wall
  int player = 17;  // screen column of the falling player
  int drift = 1;    // +1 the walls shift right, -1 left
  long lines = 0;   // lines survived: the yards of the fall
  int narrowing = 0;  // lines since the shaft last narrowed
  int wall_step = 1;  // 1, 2, 3: the walls' colour this line
};

// A random draw from 0 to 99.
using FallDraw = std::function<int()>;

// The walls' attribute for a colour step (light cyan, light magenta, light
// red, all on blue).
constexpr int fall_wall_attr(int step) { return step == 1 ? 27 : step == 2 ? 29 : 28; }

// After a line is drawn: the player steers by `steer` columns (one per key,
// + right), the walls drift or turn, the shaft narrows every 100 lines, the
// walls bounce off the screen's edges. True when the player has hit a wall.
bool advance_shaft(FallShaft& s, int steer, const FallDraw& draw);

// Mandragora roots a fall of `yards` earns: 3 for the whole fall, 2 from 200
// yards, 1 from 100, else none.
constexpr int mandragora_roots_for(long yards) {
  return yards >= kFallLinesMost ? 3 : yards >= 200 ? 2 : yards >= 100 ? 1 : 0;
}

}  // namespace wray::game
