// News lines of wins and deaths: LORD's lines only in the module form and
// at most three a run, every line with its names and LORD's separator.
#include "game/news_lines.h"

#include <gtest/gtest.h>

#include "platform/os/dosfs.h"
#include "score_fixture.h"

namespace wray::test {
namespace {

const std::string kSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

struct HostNewsTest : testing::Test, GameFixture {
  HostNewsTest() {
    game::reset_news_lines();
    path_settings().lord_dir = game + "LORD/";
    os::make_dir(game + "LORD");
    run_values().igm_mode = true;
  }
  ~HostNewsTest() override { game::reset_news_lines(); }
  std::string lognow() { return dir.read("LORD/LOGNOW.TXT"); }
  int budget() { return game::news_lines_state().news_budget; }
};

TEST_F(HostNewsTest, APerfectHealthWinWritesTwoLinesWithLordsName) {
  game::host_news("won", 2, "`%Dan`0", "The Sunken Crypt");
  game::host_news("won", 5, "`%Dan`0", "The Sunken Crypt");
  EXPECT_EQ(lognow(),
            "  `!`%Dan`0 `4rescued a Lost Child in `3The Sunken Crypt.\r\n" + kSeparator +
                "  `!`%Dan`0 `4survived with perfect health and gained a BONUS Quest.\r\n" +
                kSeparator);
  EXPECT_EQ(budget(), 1);
}

TEST_F(HostNewsTest, AfterThreeHostLinesLordHearsNothingMore) {
  game::host_news("zap", 3, "Dan", "Bat Cave");
  game::host_news("won", 1, "Dan", "Chest Hall");
  game::host_news("zap", 6, "Dan", "Spook Alley");
  const std::string three = lognow();
  game::host_news("won", 4, "Dan", "Seth's Road");
  game::host_news("zap", 2, "Dan", "Zombie Pit");
  EXPECT_EQ(lognow(), three);
  EXPECT_EQ(three,
            "  `!Dan `7was bitten by a `4Vampire Bat `7at `3Bat Cave.\r\n" + kSeparator +
                "  `!Dan `7opened the Treasure Chest at `3Chest Hall.\r\n" + kSeparator +
                "  `!Dan `7was `4Spooked `7at `3Spook Alley `7in the Murkdelve.\r\n" + kSeparator);
  EXPECT_EQ(budget(), 0);
}

TEST_F(HostNewsTest, AnUnknownKindSpendsTheBudgetAndAnUnknownWordDoesNot) {
  game::host_news("zap", 0, "Dan", "Q");
  game::host_news("won", 6, "Dan", "Q");
  EXPECT_EQ(budget(), 1);
  game::host_news("died", 1, "Dan", "Q");
  EXPECT_EQ(budget(), 1);
  EXPECT_EQ(lognow(), "");
}

TEST_F(HostNewsTest, OutsideTheModuleFormNoHostLineIsEverWritten) {
  run_values().igm_mode = false;
  for (int kind = 1; kind <= 6; ++kind) {
    game::host_news("won", kind, "Dan", "Q");
    game::host_news("zap", kind, "Dan", "Q");
  }
  EXPECT_FALSE(os::file_exists(game + "LORD/LOGNOW.TXT"));
  EXPECT_EQ(budget(), 3);
}

TEST(NewsLineTables, EveryLineHasItsKindsAndNoOther) {
  for (int kind = 1; kind <= 5; ++kind) EXPECT_NE(game::host_news_format("won", kind), nullptr);
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_NE(game::host_news_format("zap", kind), nullptr);
    EXPECT_NE(game::death_news_format(kind), nullptr);
  }
  for (int kind : {0, 7, -1}) {
    EXPECT_EQ(game::host_news_format("zap", kind), nullptr);
    EXPECT_EQ(game::death_news_format(kind), nullptr);
  }
  EXPECT_EQ(game::host_news_format("won", 6), nullptr);
}

}  // namespace
}  // namespace wray::test
