// The scores in a whole visit: the list from the entry menu, the news
// screen at the start of the game, and the bulletins every exit from the
// game writes into SETUP.FIL's bulletin directory.
#include <gtest/gtest.h>

#include "game/visit_fixture.h"
#include "platform/os/dosfs.h"

namespace wray::test {
namespace {

TEST(ScoresVisit, TheEntryMenuListsThePlayersAndTheExitWritesTheBulletins) {
  VisitFixture v;
  std::string setup = "Line 2: LORD\r\nlord/\r\nLine 4: chat\r\nchat/\r\nLine 6: bulletins\r\nbull/\r\n";
  for (int i = 7; i <= 14; ++i) setup += "label\r\n";
  for (int node = 0; node <= 3; ++node) setup += v.game_dir() + "node" + std::to_string(node) + "\r\n";
  v.dir().write("SETUP.FIL", setup);
  ASSERT_TRUE(os::make_dir(v.game_dir() + "bull"));
  PlayerRow best;
  best.name = "Best Player";
  best.alias = "`b r`Top`b w`Dog";
  best.exper = 5000;
  best.sex = 2;
  best.quest = 4;
  best.tries = 6;
  best.year = 2024;
  best.month = 6;
  best.day = 14;  // played yesterday, so today's visit may play
  v.add_player(best);
  PlayerRow caller = best;
  caller.name = "Ray Caller";
  caller.alias = "Runner Up";
  caller.exper = 10000;
  caller.sex = 1;
  v.add_player(caller);

  // The list from the entry menu, then play: the news screen, and the caller
  // hangs up in the game.
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "V" + "x" + "M" + "q");
  EXPECT_EQ(visit.exit_code, 2) << "the caller hung up";
  const door::Screen list = visit.screen_when("That is everybody.");
  EXPECT_EQ(list.row_text(5).substr(0, 20), "0      He  Runner Up");
  EXPECT_EQ(list.row_text(6).substr(0, 17), "0      She TopDog");
  EXPECT_NE(visit.sent.find("No news today."), std::string::npos);
  std::string plain;
  ASSERT_TRUE(os::read_file(v.game_dir() + "bull/WRAYBULL.ASC", plain)) << visit.log;
  EXPECT_NE(plain.find(" M    4/  6        10000   Runner Up\r\n F    4/  6         5000   TopDog\r\n"),
            std::string::npos)
      << plain;
  EXPECT_TRUE(os::file_exists(v.game_dir() + "bull/WRAYBULL.ANS"));
  EXPECT_NE(visit.log.find("Creating ANSI Bulletin."), std::string::npos);
  // The caller's record was saved after the bulletins, and no other.
  EXPECT_EQ(v.player("Best Player")->day, 14);
  EXPECT_EQ(v.player("Best Player")->exper, 5000);
  EXPECT_EQ(v.player("Ray Caller")->day, 15);
  EXPECT_EQ(v.player("Ray Caller")->node, 0);
}

}  // namespace
}  // namespace wray::test
