// The pit fall's shaft: drift, turns, bounces, narrowing and steering.
#include "game/fall_shaft.h"

#include <gtest/gtest.h>

#include <vector>

namespace wray::game {
namespace {

// Draws that always give the same number.
FallDraw always(int value) {
  // The value is captured by copy because the returned draw outlives this call; a captured
  // reference would dangle.
  return [value] { return value; };
}

// A draw of 99 does not turn the drift, so the walls move one column right a line: left goes from
// 1 to 17 in 16 calls. The call that returns true is not counted, hence 15.
TEST(FallShaft, WithNoKeyTheWallsReachThePlayersColumn) {
  FallShaft s;
  int lines = 0;
  while (!advance_shaft(s, 0, always(99))) ++lines;
  EXPECT_EQ(lines, 15);  // 15 lines survived; the 16th brings the left wall to 17
  EXPECT_EQ(s.left, 17);
  EXPECT_EQ(s.player, 17);

  FallShaft left_drift;
  left_drift.drift = -1;
  // Starting at 10 keeps the left wall off the screen edge: eight steps take it to 2 and the right
  // wall from 25 to 17, with no bounce on the way.
  left_drift.left = 10;
  left_drift.right = 25;
  lines = 0;
  while (!advance_shaft(left_drift, 0, always(99))) ++lines;
  EXPECT_EQ(left_drift.right, 17);
  EXPECT_EQ(lines, 7);
}

TEST(FallShaft, WallsTurnBounceAndNarrow) {
  struct Case {
    const char* what;
    // Filled in member order, with left, right, player and drift first and the narrowing count
    // sixth, so reordering the members of FallShaft would change what these cases mean.
    FallShaft start;
    std::vector<int> draws;
    int left, right, drift;
  } const cases[] = {
      {"drift right", {}, {50}, 2, 33, 1},
      {"a draw under 10 turns the drift, the walls stay", {}, {9}, 1, 32, -1},
      {"draw 10 does not turn", {}, {10}, 2, 33, 1},
      {"bounce off the left edge", {1, 32, 17, -1}, {50}, 1, 32, 1},
      {"bounce off the right edge", {48, 79, 60, 1}, {50}, 48, 79, -1},
      {"hundredth line, draw under 50: left wall in",
       {1, 32, 17, -1, 0, 99}, {9, 49}, 2, 32, 1},
      {"hundredth line, draw 50: right wall in", {1, 32, 17, -1, 0, 99}, {9, 50}, 1, 31, 1},
  };
  for (const Case& c : cases) {
    FallShaft s = c.start;
    std::size_t next = 0;
    // An ordinary line takes one draw and a hundredth line a second one for the side. at() throws
    // if more are asked for than listed, and the count check below catches fewer.
    advance_shaft(s, 0, [&] { return c.draws.at(next++); });
    EXPECT_EQ(next, c.draws.size()) << c.what;
    EXPECT_EQ(s.left, c.left) << c.what;
    EXPECT_EQ(s.right, c.right) << c.what;
    EXPECT_EQ(s.drift, c.drift) << c.what;
  }
}

TEST(FallShaft, TheShaftNarrowsEveryHundredLines) {
  FallShaft s;
  int width = s.right - s.left;
  for (int line = 1; line <= 300; ++line) {
    advance_shaft(s, 0, always(0));  // walls never drift; every narrowing moves the left
    if (line % 100 == 99) {
      EXPECT_EQ(s.right - s.left, width - line / 100) << line;
    }
  }
  EXPECT_EQ(s.right - s.left, width - 3);
  EXPECT_EQ(s.narrowing, 0);
}

TEST(FallShaft, EveryKeyOfALineSteersAndTheWallColourCycles) {
  FallShaft s;
  EXPECT_FALSE(advance_shaft(s, 3, always(5)));
  EXPECT_EQ(s.player, 20);
  EXPECT_FALSE(advance_shaft(s, -5, always(5)));
  EXPECT_EQ(s.player, 15);
  EXPECT_EQ(s.wall_step, 3);
  // The player goes from 15 to 1, the left wall's column. The colour step still advances on this
  // fatal line, wrapping from 3 to 1.
  EXPECT_TRUE(advance_shaft(s, -14, always(5)));  // onto the left wall
  EXPECT_EQ(s.wall_step, 1);
  EXPECT_EQ(fall_wall_attr(1), 27);
  EXPECT_EQ(fall_wall_attr(2), 29);
  EXPECT_EQ(fall_wall_attr(3), 28);
}

TEST(FallShaft, RootsByYards) {
  struct Case {
    long yards;
    int roots;
  } const cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {299, 2}, {300, 3}};
  for (const Case& c : cases) EXPECT_EQ(mandragora_roots_for(c.yards), c.roots) << c.yards;
}

}  // namespace
}  // namespace wray::game
