// The score list: paging after sixteen players, the caller's own row, the
// sysop's mode with names and dates, deleted players left out.
#include <gtest/gtest.h>

#include "score_fixture.h"

namespace wray::test {
namespace {

// A fixture built on two bases: gtest makes a new object for each test, so the ScoreFixture
// constructor sets up the tables anew and no test sees the players of another.
struct ScoreListTest : testing::Test, ScoreFixture {
  // Players "Name<i>" / "Alias<i>" with experience 1000 - i, i from 1.
  void add_numbered(int count, int first = 1) {
    for (int i = first; i < first + count; ++i) {
      // The values follow the field order of ScorePlayer: experience, sex, quests, tries, node,
      // month, day. An odd i gets sex 2 and shows as She, an even one He. For i = 1 that gives 999
      // experience, sex 2 and "1/  2" for quests and tries.
      add_player({"Name" + std::to_string(i), "Alias" + std::to_string(i), 1000L - i, 1 + i % 2,
                  i, 2 * i, 0, 3, i});
    }
  }
};

TEST_F(ScoreListTest, SeventeenPlayersAskAfterSixteen) {
  add_numbered(17);
  be_caller("Name3");
  screen().line().keys("");  // the caller hangs up at the prompt
  EXPECT_EQ(screen().run([] { score_list(1); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(1), "Those Who Went Down into the Murkdelve");
  EXPECT_EQ(screen().row(3).substr(0, 10), "Node   Sex");
  EXPECT_EQ(screen().row(5), "0      She Alias1                           999              1/  2");
  EXPECT_EQ(screen().row(20).substr(0, 18), "0      He  Alias16");
  // Sixteen players fill rows 5 to 20, so an empty row 21 shows that the seventeenth waits for the
  // answer.
  EXPECT_EQ(screen().row(21), "");
  EXPECT_EQ(screen().row(23), "Continue? (Y)/N");
}

TEST_F(ScoreListTest, TheSeventeenthComesOnAPageOfItsOwn) {
  add_numbered(17);
  be_caller("Name3");
  // The y answers the prompt after the sixteenth player, the x the closing "Press any key".
  screen().line().keys("yx");
  EXPECT_EQ(screen().run([] { score_list(1); }), std::nullopt);
  EXPECT_EQ(screen().row(5).substr(0, 18), "0      She Alias17");
  EXPECT_EQ(screen().row(6), "");
  EXPECT_EQ(screen().row(23), "That is everybody. Press any key...");
  // The caller's record is current again.
  EXPECT_EQ(trimmed(data::tables().players.name), "Name3");
}

TEST_F(ScoreListTest, NoAtThePromptEndsTheList) {
  add_numbered(20);
  be_caller("Name1");
  screen().line().keys("n");
  EXPECT_EQ(screen().run([] { score_list(1); }), std::nullopt);
  EXPECT_EQ(screen().row(20).substr(0, 18), "0      He  Alias16");
  // An empty prompt row shows both that the question was wiped and that the closing line is not
  // printed after a no.
  EXPECT_EQ(screen().row(23), "");
}

TEST_F(ScoreListTest, SixteenPlayersAndDeletedOnesFillOnePage) {
  add_numbered(16);
  // With 5000 experience this one would head the list if deleted players were shown. The next one
  // would come seventeenth and bring up the prompt.
  add_player({"Gone", "Gone", 5000, 1, 1, 1, 0, 3, 3, true});
  add_player({"Gone2", "Gone2", 1, 1, 1, 1, 0, 3, 3, true});  // last by experience
  be_caller("Name1");
  screen().line().keys("x");
  EXPECT_EQ(screen().run([] { score_list(1); }), std::nullopt);
  EXPECT_EQ(screen().row(5).substr(0, 17), "0      She Alias1");
  EXPECT_EQ(screen().row(20).substr(0, 18), "0      He  Alias16");
  EXPECT_EQ(screen().row(23), "That is everybody. Press any key...") << "no prompt, no empty page";
}

TEST_F(ScoreListTest, TheCallersRowIsLightMagentaAndPlayersInTheGameShowTheirNode) {
  add_player({"Someone Else", "Other", 300, 2, 1, 1, 0});
  add_player({"The Caller", "`b r`Me", 200, 1, 1, 1, 4});
  add_player({"The Caller 2", "Close", 100, 0, 1, 1, 0});  // a longer name is not the caller's
  be_caller("The Caller");
  screen().line().keys("x");
  EXPECT_EQ(screen().run([] { score_list(1); }), std::nullopt);
  EXPECT_EQ(screen().row(5), "0      She Other                            300              1/  1");
  EXPECT_EQ(screen().row(6), "4      He  Me                               200              1/  1");
  // Sex 0 prints neither He nor She, but the column keeps its width.
  EXPECT_EQ(screen().row(7), "0          Close                            100              1/  1");
  EXPECT_EQ(screen().attr_at(5, 12), kWhite);
  EXPECT_EQ(screen().attr_at(5, 1), kWhite) << "not in the game";
  EXPECT_EQ(screen().attr_at(6, 1), kLightMagenta) << "on node 4 now";
  // The alias begins with a colour code that takes up no columns, so Me starts at column 12. The
  // mask keeps only the foreground bits of the attribute.
  EXPECT_EQ(screen().attr_at(6, 12) & 0x0f, kLightRed) << "the alias's own colour code";
  EXPECT_EQ(screen().attr_at(6, 38), kLightMagenta) << "the caller's own row";
  EXPECT_EQ(screen().attr_at(7, 38), kWhite);
  EXPECT_EQ(screen().attr_at(6, 8), kLightBlue);
  EXPECT_EQ(screen().attr_at(5, 8), kLightRed);
}

TEST_F(ScoreListTest, ModeTwoShowsNamesAndTheDayOfTheLastGame) {
  add_player({"Real Name", "Alias", 300, 2, 4, 9, 12, 11, 5});
  add_player({"Second", "Alias2", 200, 1, 0, 0, 0, 1, 28});
  be_caller("Second");
  screen().line().keys("x");
  EXPECT_EQ(screen().run([] { score_list(2); }), std::nullopt);
  // The first column now holds month and day, each padded to two places, so the node number 12
  // appears nowhere.
  EXPECT_EQ(screen().row(5), "11/ 5  She Real Name                        300              4/  9");
  EXPECT_EQ(screen().row(6), " 1/28  He  Second                           200              0/  0");
}

}  // namespace
}  // namespace wray::test
