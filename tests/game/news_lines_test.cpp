// News lines of wins and deaths: LORD's lines only in the module form and
// at most three a run, every line with its names and LORD's separator.
#include "game/news_lines.h"

#include <gtest/gtest.h>

#include "data/players.h"
#include "game/game_state.h"
#include "host/host_state.h"
#include "host/lord_record.h"
#include "platform/os/dosfs.h"
#include "score_fixture.h"

namespace wray::test {
namespace {

// Every host line in the expected logs is followed by this text, so a log of two news lines holds
// four lines of the file, each ended by CR LF.
const std::string kSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

// Each test starts in the module form with a full budget of three and an empty LORD directory. The
// budget lives outside the fixture object, so it is reset both before and after a test; otherwise
// the lines spent in one test would be missing in the next.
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

// Only news lines are charged, not their separators: two wins take the budget from 3 to 1.
TEST_F(HostNewsTest, APerfectHealthWinWritesTwoLinesWithLordsName) {
  game::host_news(game::HostNews::kWin, 2, "`%Dan`0", "The Sunken Crypt");
  game::host_news(game::HostNews::kWin, 5, "`%Dan`0", "The Sunken Crypt");
  EXPECT_EQ(lognow(),
            "  `!`%Dan`0 `4rescued a Lost Child in `3The Sunken Crypt.\r\n" + kSeparator +
                "  `!`%Dan`0 `4survived with perfect health and gained a BONUS Quest.\r\n" +
                kSeparator);
  EXPECT_EQ(budget(), 1);
}

// Wins and deaths draw on the same budget. Death, win, death bring it from 3 to 0, and the two
// calls after that must leave the file as it was.
TEST_F(HostNewsTest, AfterThreeHostLinesLordHearsNothingMore) {
  game::host_news(game::HostNews::kDeath, 3, "Dan", "Bat Cave");
  game::host_news(game::HostNews::kWin, 1, "Dan", "Chest Hall");
  game::host_news(game::HostNews::kDeath, 6, "Dan", "Spook Alley");
  // The text is kept before the surplus calls, so the comparison shows that they neither add to
  // the file nor rewrite it.
  const std::string three = lognow();
  game::host_news(game::HostNews::kWin, 4, "Dan", "Seth's Road");
  game::host_news(game::HostNews::kDeath, 2, "Dan", "Zombie Pit");
  EXPECT_EQ(lognow(), three);
  EXPECT_EQ(three,
            "  `!Dan `7was bitten by a `4Vampire Bat `7at `3Bat Cave.\r\n" + kSeparator +
                "  `!Dan `7opened the Treasure Chest at `3Chest Hall.\r\n" + kSeparator +
                "  `!Dan `7was `4Spooked `7at `3Spook Alley `7in the Murkdelve.\r\n" + kSeparator);
  EXPECT_EQ(budget(), 0);
}

// Death kind 0 and win kind 6 have no text, yet each call costs one: 3 - 2 = 1 with the log still
// empty.
TEST_F(HostNewsTest, AnUnknownKindSpendsTheBudget) {
  game::host_news(game::HostNews::kDeath, 0, "Dan", "Q");
  game::host_news(game::HostNews::kWin, 6, "Dan", "Q");
  EXPECT_EQ(budget(), 1);
  EXPECT_EQ(lognow(), "");
}

// Twelve calls leave the budget at 3 and do not even create the log, so the module form must be
// checked before anything is spent or opened.
TEST_F(HostNewsTest, OutsideTheModuleFormNoHostLineIsEverWritten) {
  run_values().igm_mode = false;
  for (int kind = 1; kind <= 6; ++kind) {
    game::host_news(game::HostNews::kWin, kind, "Dan", "Q");
    game::host_news(game::HostNews::kDeath, kind, "Dan", "Q");
  }
  EXPECT_FALSE(os::file_exists(game + "LORD/LOGNOW.TXT"));
  EXPECT_EQ(budget(), 3);
}

// The game's calls: the caller's LORD name and the quest being played.
TEST_F(HostNewsTest, GameNewsTakesTheLordNameAndTheQuestOfTheRun) {
  // The name carries its own colour codes, and both expected lines keep them; in the death line
  // the possessive ending comes after the closing code.
  host::set_text(host::host_state().player, host::lord::kName, "`2Violetta`0");
  game::game().stage.quest_name = "Gloom Hall";
  game::win_host_news(3);
  game::death_host_news(2);
  EXPECT_EQ(lognow(), "  `4Violet was rescued by `!`2Violetta`0 `4at `3Gloom Hall.\r\n" + kSeparator +
                          "  `4A Zombie `7ended `!`2Violetta`0's `7quest in `3Gloom Hall.\r\n" +
                          kSeparator);
  EXPECT_EQ(budget(), 1);
  // The HostNewsTest destructor itself resets only the news lines, so the quest name and LORD name
  // set here are cleared by hand.
  game::reset_game();
  host::reset_host_state();
}

struct DeathNewsTest : testing::Test, ScoreFixture {
  DeathNewsTest() {
    add_player({"Dan", "Dan", 0, 1, 0, 0, 0, 6, 15});
    be_caller("Dan");
    // The alias differs from the player's name, so the expected lines prove which of the two is
    // printed. Its colour code follows the line's own.
    visit_state().player_alias = "`b g`Danny";
    game::game().stage.quest_name = "The Viper's Lair";
  }
  ~DeathNewsTest() override {
    game::reset_game();
    reset_visit_state();
  }
  // Returns the records in table order as "day/type text", for example "15/1 ..." for day 15 and
  // type 1. The open is checked with EXPECT because ASSERT works only in functions that return
  // void.
  std::vector<std::string> news_lines() {
    std::vector<std::string> lines;
    EXPECT_FALSE(data::open_news().failed());
    data::NewsTable& n = data::tables().news;
    for (table_top(n.table); !table_eof(n.table); table_skip(n.table, 1)) {
      lines.push_back(std::to_string(field_long(n.day)) + "/" + std::to_string(field_long(n.type)) +
                      " " + trimmed(n.news));
    }
    data::close_news();
    return lines;
  }
};

// Eight calls give six lines: kinds 0 and 7 write nothing, and kinds 1 to 6 appear in the order
// called.
TEST_F(DeathNewsTest, EachDeathWritesItsOwnLineAndOtherKindsNone) {
  for (int kind = 0; kind <= 7; ++kind) game::death_news(kind);
  const std::vector<std::string> expected = {
      "15/1 `b r`The Severed Hand `b m`tickled `b c``b g`Danny `b m`silly in `b c`The Viper's Lair.",
      "15/1 `b r`The Zombie `b m`ended `b c``b g`Danny's `b m`quest in `b c`The Viper's Lair.",
      "15/1 `b c``b g`Danny `b m`was bitten by a `b r`Vampire Bat `b m`at `b c`The Viper's Lair.",
      "15/1 `b r`A Viper `b m`ended `b c``b g`Danny's `b m`journey through `b c`The Viper's Lair.",
      "15/1 `b c``b g`Danny `b m`was crushed between the `b r`Spiked Walls `b m`at `b c`The Viper's Lair.",
      "15/1 `b c``b g`Danny `b m`was `b r`Spooked `b m`at `b c`The Viper's Lair `b m`in the Murkdelve.",
  };
  EXPECT_EQ(news_lines(), expected);
}

// Both conditions that silence the host lines are tried in turn, first the module form off, then a
// budget of 0. Two records show that neither holds back death_news.
TEST_F(DeathNewsTest, OwnLinesAreWrittenOutsideTheModuleFormAndAfterTheBudget) {
  run_values().igm_mode = false;
  game::death_news(3);
  run_values().igm_mode = true;
  game::news_lines_state().news_budget = 0;
  game::death_news(4);
  EXPECT_EQ(news_lines().size(), 2u);
  // This fixture's destructor does not restore the budget set to 0 above, so the test does it.
  game::reset_news_lines();
}

TEST(NewsLineTables, EveryLineHasItsKindsAndNoOther) {
  for (int kind = 1; kind <= 5; ++kind) EXPECT_NE(game::host_news_format(game::HostNews::kWin, kind), nullptr);
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_NE(game::host_news_format(game::HostNews::kDeath, kind), nullptr);
    EXPECT_NE(game::death_news_format(kind), nullptr);
  }
  // The values just outside the range 1 to 6, and a negative one, must give a null format rather
  // than a neighbouring entry.
  for (int kind : {0, 7, -1}) {
    EXPECT_EQ(game::host_news_format(game::HostNews::kDeath, kind), nullptr);
    EXPECT_EQ(game::death_news_format(kind), nullptr);
  }
  // Kind 6 exists for deaths only; the win lines stop at 5.
  EXPECT_EQ(game::host_news_format(game::HostNews::kWin, 6), nullptr);
}

}  // namespace
}  // namespace wray::test
