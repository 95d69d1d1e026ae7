/*
 * Moves the shaft one line: player, drift, narrowing, then the edge bounce, with the hit tested
 * last against the walls' final columns.
 */
#include "game/fall_shaft.h"

namespace wray::game {
namespace {

constexpr int kTurnChance = 10;      // of 100: the drift turns, the walls stay
constexpr int kNarrowEvery = 100;    // lines
constexpr int kLeftmost = 1, kRightmost = 79;

void shift(FallShaft& s, int by) {
  s.left += by;
  s.right += by;
}

}  // namespace

bool advance_shaft(FallShaft& s, int steer, const FallDraw& draw) {
  s.wall_step = s.wall_step % 3 + 1;
  s.player += steer;
  if (draw() < kTurnChance) s.drift = -s.drift;
  else shift(s, s.drift);
  if (++s.narrowing == kNarrowEvery) {
    s.narrowing = 0;
    if (draw() < 50) ++s.left;
    else --s.right;
  }
  if (s.left < kLeftmost) {
    s.drift = 1;
    shift(s, 1);
  } else if (s.right > kRightmost) {
    s.drift = -1;
    shift(s, -1);
  }
  // A wall's own column counts as a hit: with walls at 1 and 32, columns 2 to 31 survive.
  return s.player <= s.left || s.player >= s.right;
}

}  // namespace wray::game
