// The news screen: the day before a first of the month, pages of nineteen
// rows with wide lines counted twice, lines of other days passed over, the
// no-news texts and the caller's choice of today or yesterday.
#include "data/news_screen.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "game/score_fixture.h"

namespace wray::test {
namespace {

// The array is indexed by month, so entry 0 is filler, and the others hold the length of the month
// before: day 1 of month 3 gives last_before[3], 28. day_before gets no year, so February counts
// 28 days in leap years too.
TEST(NewsDays, TheDayBeforeTheFirstIsTheLastOfTheMonthBefore) {
  const int last_before[13] = {0, 31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(data::day_before(1, month), last_before[month]) << "month " << month;
  }
  EXPECT_EQ(data::day_before(15, 3), 14);
  EXPECT_EQ(data::day_before(31, 12), 30);
  EXPECT_EQ(data::day_before(1, 0), 31) << "a month the record never held";
}

TEST(NewsDays, OnlyCharactersOutsideBackquotePairsAreVisible) {
  EXPECT_EQ(data::visible_length("plain"), 5);
  // The two colour codes `b m` and `b c` drop out with their backquotes, leaving "Name " (5) and
  // "did it." (7), so 12.
  EXPECT_EQ(data::visible_length("`b m`Name `b c`did it."), 12);
  EXPECT_EQ(data::visible_length(""), 0);
}

// The caller's record is dated 1 March, so in the tests built on this fixture news of day 1 is
// today's and news of day 28 is yesterday's. A change of that date breaks the day numbers passed
// to add_news.
struct NewsScreenTest : testing::Test, ScoreFixture {
  NewsScreenTest() {
    add_player({"Caller", "Caller", 1, 1, 0, 0, 0, 3, 1});  // 1 March
    be_caller("Caller");
  }
  // Adds one row in call order, which is also the order the screen shows. The table is opened and
  // closed here, so the screen under test has to open it for itself.
  void add_news(const std::string& text, int day, int type = 1, bool deleted = false) {
    EXPECT_FALSE(data::open_news().failed());
    data::NewsTable& n = data::tables().news;
    table_append_start(n.table, 0);
    table_blank(n.table);
    field_assign(n.news, text);
    field_assign_long(n.day, day);
    field_assign_long(n.type, type);
    table_append(n.table);
    // The mark goes on the current row, so it must come after the append that makes the new row
    // current, and before the flush.
    if (deleted) table_delete(n.table);
    table_flush(n.table);
    table_unlock(n.table);
    data::close_news();
  }
  // Runs the screen with the keys; the caller hangs up when they run out.
  std::optional<int> read(const std::string& keys) {
    // Keys are queued before the run starts. The result tells how it ended: nullopt when the
    // screen returned by itself, kExitCarrierLost when it still wanted a key and none was left.
    screen().line().keys(keys);
    return screen().run([] { end_run_on_failure(data::news_screen()); });
  }
};

// Twenty-two lines of today between lines of yesterday.
struct BusyDayTest : NewsScreenTest {
  // The two days alternate, so a screen that counted passed-over rows would fill its page after
  // about ten lines of today. Twenty-two lines are one page of nineteen and three more.
  BusyDayTest() {
    for (int i = 1; i <= 22; ++i) {
      add_news("Today " + std::to_string(i), 1);
      add_news("Yesterday " + std::to_string(i), 28);  // passed over, not counted
    }
    // Stored last, this row would turn up on row 4 of the second page, after "Today 22", if
    // deleted rows were shown.
    add_news("Deleted today", 1, 1, true);
  }
};

TEST_F(BusyDayTest, NineteenLinesThenThePrompt) {
  EXPECT_EQ(read(""), kExitCarrierLost);
  EXPECT_EQ(screen().row(1), "News from the Murkdelve");
  EXPECT_EQ(screen().row(3), "Today 1");
  EXPECT_EQ(screen().row(21), "Today 19");
  EXPECT_EQ(screen().row(23), "Continue? (Y)/N");
  // The low four bits of the attribute are the foreground colour; the mask drops background and
  // blink. The colour changes from line to line.
  EXPECT_EQ(screen().attr_at(3, 1) & 0x0f, kLightMagenta);
  EXPECT_EQ(screen().attr_at(4, 1) & 0x0f, kLightCyan);
  EXPECT_EQ(screen().attr_at(5, 1) & 0x0f, kLightMagenta);
}

TEST_F(BusyDayTest, TheRestGoesOnFromTheTopThenTheChoice) {
  EXPECT_EQ(read("y"), kExitCarrierLost);  // hangs up at the choice
  EXPECT_EQ(screen().row(1), "Today 20");
  EXPECT_EQ(screen().row(3), "Today 22");
  EXPECT_EQ(screen().row(4), "");
  EXPECT_NE(screen().row(22).find("(T)oday's news, (Y)esterday's news, or any other key"),
            std::string::npos);
}

// The page budget worked out: the 80 W's count two rows (3 and 4), the 79 n's one (5), and sixteen
// plain lines fill rows 6 to 21, nineteen in all. Counting the stored length would make the second
// line wide as well, because its codes add ten characters.
TEST_F(NewsScreenTest, ALineOfEightyVisibleCharactersTakesTwoRows) {
  add_news("`b r`" + std::string(80, 'W') + "`b c`", 1);
  add_news("`b r`" + std::string(79, 'n') + "`b c`", 1);  // one row, though longer as stored
  for (int i = 1; i <= 20; ++i) add_news("Line " + std::to_string(i), 1);
  EXPECT_EQ(read(""), kExitCarrierLost);
  EXPECT_EQ(screen().row(3), std::string(80, 'W'));
  EXPECT_EQ(screen().row(5), std::string(79, 'n'));
  EXPECT_EQ(screen().row(6), "Line 1");
  EXPECT_EQ(screen().row(21), "Line 16");
  EXPECT_EQ(screen().row(23), "Continue? (Y)/N");
}

TEST_F(NewsScreenTest, NoAtThePromptStopsTheDay) {
  for (int i = 1; i <= 20; ++i) add_news("Line " + std::to_string(i), 1);
  EXPECT_EQ(read("n"), kExitCarrierLost);  // then hangs up at the choice
  EXPECT_EQ(screen().row(21), "Line 19");
  // The prompt is wiped once answered, while the page above it stays.
  EXPECT_EQ(screen().row(23), "");
}

// Day 1 has no rows, so no page prompt takes the key and "y" reaches the choice of day. The row of
// type 2 has the right day and is still left out.
TEST_F(NewsScreenTest, YesterdayOnTheFirstOfMarchIsTheTwentyEighth) {
  add_news("From the 28th", 28);
  add_news("From the 29th", 29);
  add_news("Of another kind", 28, 2);
  EXPECT_EQ(read("y"), kExitCarrierLost);
  EXPECT_EQ(screen().row(3), "From the 28th");
  EXPECT_EQ(screen().row(4), "");
}

TEST_F(NewsScreenTest, NoNewsForTheDayShowsTheHeadingAndTheNoNewsText) {
  add_news("Yesterday only", 28);
  EXPECT_EQ(read(""), kExitCarrierLost);
  EXPECT_EQ(screen().row(1), "News from the Murkdelve");
  EXPECT_EQ(screen().row(3), "");
  EXPECT_EQ(screen().row(19), "No news today. The Murkdelve is quiet. Too quiet.");
}

// Today is shown again twice before yesterday is picked; the empty row 19 proves that the no-news
// text is cleared when another day is drawn.
TEST_F(NewsScreenTest, TAndYPickTheDayAgain) {
  add_news("Yesterday only", 28);
  EXPECT_EQ(read("tty"), kExitCarrierLost);
  EXPECT_EQ(screen().row(3), "Yesterday only");
  EXPECT_EQ(screen().row(19), "");
}

TEST_F(NewsScreenTest, NewscallReadShowsTheScreen) {
  add_news("Through the dispatcher", 1);
  screen().line().keys("q");
  // "q" is neither T nor Y, so it leaves the choice and the run ends with nullopt, without a
  // hang-up.
  EXPECT_EQ(screen().run([] { end_run_on_failure(data::news_screen()); }), std::nullopt);
  EXPECT_EQ(screen().row(3), "Through the dispatcher");
}

// A table without rows differs from a day without news: the heading is missing too. The capital Y
// is taken like the small one.
TEST_F(NewsScreenTest, AnEmptyTableShowsNoHeadingAndAnyOtherKeyLeaves) {
  EXPECT_EQ(read("Yq"), std::nullopt);
  EXPECT_EQ(screen().row(1), "");
  EXPECT_EQ(screen().row(19), "Nothing happened yesterday, or nobody lived to tell of it.");
  EXPECT_EQ(data::tables().news.table, nullptr) << "closed again";
}

}  // namespace
}  // namespace wray::test
