// The roll of honour: no Ghost Busters yet, one page and two, aliases cut
// to twelve characters, equal experience.
#include <gtest/gtest.h>

#include "game/score_fixture.h"
#include "data/hiscore.h"
#include "data/tables.h"

namespace wray::test {
namespace {

// Checks the roll of honour by storing busters in the real hiscore table and reading back the
// screen that show_hiscore_roll draws. add_buster opens and closes the table around each record,
// so the roll starts from a closed table. The scripted keys decide where a run stops: once they
// run out at a prompt, the run ends with kExitCarrierLost and the page is still there to inspect.
struct RollTest : testing::Test, ScoreFixture {
  void add_buster(const std::string& alias, long exper, int month, int day, int year) {
    EXPECT_FALSE(data::open_hiscore().failed());
    data::HiscoreTable& h = data::tables().hiscore;
    table_append_start(h.table, 0);
    table_blank(h.table);
    field_assign(h.alias, alias);
    field_assign_long(h.exper, exper);
    field_assign_long(h.month, month);
    field_assign_long(h.day, day);
    field_assign_long(h.year, year);
    table_append(h.table);
    table_flush(h.table);
    table_unlock(h.table);
    data::close_hiscore();
  }
  // Experience falls as i rises, so rank follows the number: Buster1 has 99999 and Buster17 has
  // 99983. i is also the day of January, so count must stay within 31.
  void add_numbered(int count) {
    for (int i = 1; i <= count; ++i) add_buster("Buster" + std::to_string(i), 100000L - i, 1, i, 1996);
  }
};

TEST_F(RollTest, AnEmptyRollSaysSoAndClearsItsLine) {
  screen().line().keys("");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(17), std::string(44, ' ') + "NO GHOST BUSTERS YET!");
  // The mask keeps the flash bit and the foreground colour and ignores the background bits.
  EXPECT_EQ(screen().attr_at(17, 45) & 0x8f, 0x80 | kLightRed) << "bright red, flashing";
  EXPECT_EQ(screen().row(1), "") << "nothing else is shown";
}

// The text goes on row 17 because the empty notice is drawn there; on another row it would survive
// even without a restore.
TEST_F(RollTest, AnEmptyRollLeavesTheScreenAsItWas) {
  door_set_cursor(17, 1);
  door_printf("map row");
  screen().line().keys("x");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), std::nullopt);
  EXPECT_EQ(screen().row(17), "map row");
  EXPECT_EQ(data::tables().hiscore.table, nullptr) << "closed again";
}

// Entries start at row 5, so sixteen end at row 20.
TEST_F(RollTest, SixteenBustersFillOnePage) {
  add_numbered(16);
  screen().line().keys("");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(1).substr(0, 24), "Ghost Busters at Resets");
  EXPECT_EQ(screen().row(3).substr(0, 49), "Knight             Experience          Reset Date");
  EXPECT_EQ(screen().row(5).substr(0, 49), "Buster1                 99999           1/ 1/1996");
  EXPECT_EQ(screen().row(20).substr(0, 49), "Buster16                99984           1/16/1996");
  EXPECT_EQ(screen().row(23).substr(0, 10), "Any Key...");
}

TEST_F(RollTest, SeventeenBustersTakeASecondPage) {
  add_numbered(17);
  screen().line().keys("");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(20).substr(0, 8), "Buster16");
  EXPECT_EQ(screen().row(23).substr(0, 15), "Continue? (Y)/N");
}

// The "y" answers the first page's prompt, and the line then runs out at the second's. Row 6 held
// Buster2 before, so it also shows the old page was cleared.
TEST_F(RollTest, TheSecondPageHoldsTheSeventeenth) {
  add_numbered(17);
  screen().line().keys("y");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(5).substr(0, 49), "Buster17                99983           1/17/1996");
  EXPECT_EQ(screen().row(6).find("Buster"), std::string::npos) << "nothing below";
  EXPECT_EQ(screen().row(23).substr(0, 10), "Any Key...");
}

// Best is added last yet comes first, so experience sets the order; the two with 500 appear in the
// order they were added.
TEST_F(RollTest, LongAliasesAreCutAndEqualExperienceShowsBoth) {
  add_buster("Thirteen Char", 500, 12, 31, 2025);
  add_buster("Twin", 500, 3, 4, 2026);
  add_buster("Best", 900, 5, 6, 1999);
  screen().line().keys("");
  EXPECT_EQ(screen().run([] { data::show_hiscore_roll(); }), kExitCarrierLost);
  EXPECT_EQ(screen().row(5).substr(0, 49), "Best                      900           5/ 6/1999");
  EXPECT_EQ(screen().row(6).substr(0, 49), "Thirteen Cha              500          12/31/2025");
  EXPECT_EQ(screen().row(7).substr(0, 49), "Twin                      500           3/ 4/2026");
}

}  // namespace
}  // namespace wray::test
