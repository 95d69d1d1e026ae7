// The hazard clock and the rhythms of the quest level's monsters.
#include "game/hazard_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace wray::game {
namespace {

TEST(HazardClock, SwingsUpAndDownTenTurnsACycle) {
  int phase = 0, prev = 0, falling = 0;
  std::string phases, prevs;
  // Two full cycles of ten turns and one step more, so the turn back up from 0 is seen at turns 11
  // and 21.
  for (int turn = 0; turn < 21; ++turn) {
    advance_hazard_clock(phase, prev, falling);
    phases += static_cast<char>('0' + phase);
    prevs += static_cast<char>('0' + prev);
  }
  EXPECT_EQ(phases, "123454321012345432101");
  // Each step saves the phase it leaves, so this is the phases string moved one place right behind
  // the starting 0.
  EXPECT_EQ(prevs, "012345432101234543210");
}

TEST(HazardClock, FamiliesShowAtTheirPhases) {
  // For each family and digit, the phases 0..5 at which it is out.
  struct Case {
    const char* what;
    bool (*active)(int digit, int phase);
    int digit;
    // A timed monster is out only where phase equals digit, a wall from its digit up to 5; a
    // lurker's digit picks a pattern, so 5 gives 0, 1, 3 and 5.
    const char* shown;  // one character per phase 0..5
  } const cases[] = {
      {"zombie 3", timed_active, 3, "...x.."},
      {"timed 0", timed_active, 0, "x....."},
      {"walls 4", wall_closed, 4, "....xx"},
      {"walls 0", wall_closed, 0, "xxxxxx"},
      {"lurker 2", lurker_shown, 2, "x.x.x."},
      {"lurker 3", lurker_shown, 3, ".x.x.x"},
      {"lurker 5", lurker_shown, 5, "xx.x.x"},
      {"lurker 4", lurker_shown, 4, "......"},
      {"lurker 0", lurker_shown, 0, "......"},
  };
  for (const Case& c : cases) {
    std::string got;
    for (int phase = 0; phase <= kHazardPhaseTop; ++phase) got += c.active(c.digit, phase) ? 'x' : '.';
    EXPECT_EQ(got, c.shown) << c.what;
  }
}

TEST(HazardClock, AZombieOfDigitThreeComesOnTheWayUpAndDown) {
  int phase = 0, prev = 0, falling = 0;
  std::string turns;
  for (int turn = 1; turn <= 20; ++turn) {
    advance_hazard_clock(phase, prev, falling);
    if (timed_active(3, phase)) turns += std::to_string(turn) + " ";
  }
  // Phase 3 is passed rising on turn 3 and falling on turn 7, then again ten turns later.
  EXPECT_EQ(turns, "3 7 13 17 ");
}

}  // namespace
}  // namespace wray::game
