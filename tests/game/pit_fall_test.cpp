// The pit fall on a scripted caller with a fake clock: where it ends, the
// keys that steer it, its pace by the tick count, midnight.
#include "game/pit_fall.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frame/paths.h"
#include "game/encounter_fixture.h"
#include "platform/door/door_state.h"
#include "platform/door/door_testing.h"
#include "support/reply_line.h"
#include "platform/os/clock.h"

namespace wray::game {
namespace {

using door::DoorHarness;
using door::HarnessOptions;

constexpr unsigned char kWall = 157, kPlayer = 2, kTrail = 178;

// Draws that turn the drift (walls stay) for the first `still` lines, then
// let the walls drift.
FallDraw still_then_drift(int still) {
  return [still, n = 0]() mutable { return n++ < still ? 5 : 99; };
}

TEST(PitFall, WithNoKeyTheFallEndsWhereTheWallReachesColumnSeventeen) {
  DoorHarness door;
  door.line().hold_open();
  long yards = 0;
  ASSERT_EQ(door.run([&] { yards = run_fall(still_then_drift(0)); }), std::nullopt);
  EXPECT_EQ(yards, 15);
  for (int row = 1; row <= 15; ++row) {
    EXPECT_EQ(door.char_at(row, row), kWall) << row;  // the left wall one column on per line
    EXPECT_EQ(door.char_at(row, 17), kTrail) << row;
  }
  EXPECT_EQ(door.char_at(16, 16), kWall);
  EXPECT_EQ(door.char_at(16, 17), kPlayer);
  EXPECT_EQ(door.attr(), 135);
  // The first line starts in column 1 without a cursor-forward sequence.
  const std::string& sent = door.sent();
  std::size_t first_wall = sent.find(static_cast<char>(kWall));
  ASSERT_NE(first_wall, std::string::npos);
  EXPECT_EQ(sent.substr(0, first_wall).find('C'), std::string::npos);
}

// Each line of the fall goes to the caller in one write, at its tick: no
// two writes within one tick's wait, and no line held back to the end.
TEST(PitFall, EachLineIsOneWriteAtItsTick) {
  HarnessOptions later;
  later.start = false;
  DoorHarness door(later);
  auto* line = new test::ReplyLine;  // owned by the door layer once in use
  line->hold_open();
  door::use_connection(std::unique_ptr<door::Connection>(line));
  door.start();
  long yards = 0;
  ASSERT_EQ(door.run([&] { yards = run_fall(still_then_drift(0)); }), std::nullopt);
  ASSERT_EQ(yards, 15);
  const std::vector<std::int64_t>& at = line->write_times_ms;
  ASSERT_GE(at.size(), 15u);
  for (std::size_t i = 1; i < at.size(); ++i) ASSERT_LT(at[i - 1], at[i]) << "write " << i;
  // Each reply is a whole line of the shaft, the player on it.
  std::size_t lines_with_player = 0;
  for (const std::string& reply : line->replies)
    lines_with_player += reply.find(static_cast<char>(kPlayer)) != std::string::npos;
  EXPECT_GE(lines_with_player, 15u);
}

TEST(PitFall, EveryKeyTypedDuringALineCounts) {
  DoorHarness door;
  // Three rights, a left as a cursor key, a key that means nothing.
  door.line().keys("666\x1b[Dx").hold_open();
  long yards = 0;
  ASSERT_EQ(door.run([&] { yards = run_fall(still_then_drift(1)); }), std::nullopt);
  EXPECT_EQ(door.char_at(1, 17), kTrail);
  EXPECT_EQ(door.char_at(2, 19), kTrail);  // +2 after the first line
  // The drift turns left on the first line, bounces off the edge on the
  // second, then the left wall drifts right from column 1 to 19.
  EXPECT_EQ(yards, 19);
}

TEST(PitFall, OneLinePerTickForThreeHundredLinesAcrossMidnight) {
  for (int hour : {12, 23}) {
    HarnessOptions at;
    at.hour = hour;
    at.minute = hour == 23 ? 59 : 0;
    at.second = hour == 23 ? 55 : 0;  // the count wraps to 0 after about 90 lines
    DoorHarness door(at);
    door.line().hold_open();
    const std::int64_t start = door.clock().now_ms();
    long yards = 0;
    ASSERT_EQ(door.run([&] { yards = run_fall(still_then_drift(1000)); }), std::nullopt);
    EXPECT_EQ(yards, kFallLinesMost) << hour;
    double ticks = (door.clock().now_ms() - start) * os::kTicksPerSecond / 1000.0;
    EXPECT_GT(ticks, 298.5) << hour;
    EXPECT_LT(ticks, 301.5) << hour;
  }
}

TEST(PitFall, PayOutsByYards) {
  struct Case {
    long yards;
    int roots, first_row;
  } const cases[] = {{99, 0, 5}, {100, 1, 5}, {299, 2, 5}, {300, 3, 6}};
  for (const Case& c : cases) {
    EncounterFixture f;
    f.door().line().keys("\r");  // the pay-out's prompt
    f.gains().gold = 7;
    pay_out_fall(f.g(), c.yards);
    EXPECT_EQ(f.g().run.mandragora_roots, c.roots) << c.yards;
    EXPECT_EQ(f.g().run.fall_yards, c.yards) << c.yards;
    EXPECT_EQ(f.gains().experience, c.yards) << c.yards;
    EXPECT_EQ(f.gains().gold, 7 + c.yards) << c.yards;
    const std::string yards = std::to_string(c.yards);
    EXPECT_EQ(f.door().row(c.first_row), "You plunged " + yards + " yards!") << c.yards;
    EXPECT_EQ(f.door().row(c.first_row + 1), "You earned " + std::to_string(c.roots) + " Mandragora Root");
    EXPECT_EQ(f.door().row(c.first_row + 3), "Experience Earned: " + yards);
    EXPECT_EQ(f.door().row(c.first_row + 4), "Bonus Gold Earned: " + yards);
  }
}

// The pay-out screen is cleared on blue; the art, the texts and the prompt
// leave it blue wherever they do not paint: the left half where the texts
// stand, and the columns right of the art.
TEST(PitFall, ThePayOutStaysOnTheBlueOfItsScreen) {
  for (long yards : {150L, 300L}) {
    EncounterFixture f;
    install_colour_names();  // the texts' colour codes as the game reads them
    std::ifstream art(std::string(WRAY_GAME_DIR) + "/WRAYLEN.ANS", std::ios::binary);
    ASSERT_TRUE(art) << "the shipped art";
    std::ofstream(path_settings().game_dir + "WRAYLEN.ANS", std::ios::binary) << art.rdbuf();
    f.door().line().keys("\r");
    pay_out_fall(f.g(), yards);
    ASSERT_NE(f.door().row(2).find("the host of the Murkdelve"), std::string::npos);  // the art is there
    for (int row = 1; row <= 22; ++row) {
      for (int col : {1, 20, 42, 79, 80}) {
        EXPECT_EQ((f.door().attr_at(row, col) >> 4) & 7, kBlue) << yards << " yards, row " << row << ", column " << col;
      }
    }
  }
}

}  // namespace
}  // namespace wray::game
