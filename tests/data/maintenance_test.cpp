// Daily maintenance and the reset: the age test, the news window, whole runs
// on fixture tables with a fixed "today", a run while a door holds a table,
// the repairs it reports and its plain output for cron.
#include "data/maintenance.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/tables.h"
#include "data_fixture.h"
#include "frame/modules.h"
#include "platform/door/signals.h"
#include "platform/os/dosfs.h"
#include "platform/os/system_calls.h"
#include "support/fault_cases.h"
#include <algorithm>
#include <cctype>
#include <fstream>

namespace wray {
namespace {

using test::GameFixture;
using Value = std::variant<long, std::string>;
using Row = std::map<std::string, Value>;

// The limit is the same day one month back: that day itself is already old, the next one is not.
// The year is what tells last year's March 25th, old on February 20th, from an April 1st just
// ahead of March 20th, which stays.
TEST(AgeTest, TheYearCountsAndTheDayDecidesTheMonthBefore) {
  struct Case {
    int year, month, day;
    os::Date today;
    bool old;
  } cases[] = {
      {2024, 12, 5, {2025, 1, 5}, true},   // January 5th: December 5th goes
      {2024, 12, 6, {2025, 1, 5}, false},  // December 6th stays
      {2025, 2, 3, {2025, 3, 3}, true},    // March 3rd: February 3rd goes
      {2025, 2, 4, {2025, 3, 3}, false},   // February 4th stays
      {2025, 3, 3, {2025, 3, 3}, false},   // today
      {2025, 1, 25, {2025, 3, 20}, true},  // two months back, whatever the day
      {2024, 3, 25, {2025, 2, 20}, true},  // a missed run: last year's March
      {2024, 2, 20, {2025, 2, 20}, true},  // a year to the day
      {2025, 4, 1, {2025, 3, 20}, false},  // dated after today
      {0, 12, 5, {2025, 1, 5}, true},      // no year: month and day alone
      {0, 12, 6, {2025, 1, 5}, false},
      {0, 2, 4, {2025, 3, 3}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::is_old(c.year, c.month, c.day, c.today), c.old)
        << c.month << "/" << c.day << "/" << c.year << " on " << c.today.month << "/" << c.today.day;
  }
}

// A news record has a day but no month, so a day number above today's must come from last month.
// On the 10th, 8 to 10 stay, 7 is too old and 11 is last month's; by the same rule 31 goes on the
// 2nd.
TEST(NewsWindow, ThreeDaysStayAndTheFirstRemovesNothing) {
  struct Case {
    int news_day, today;
    bool stale;
  } cases[] = {
      {7, 10, true}, {8, 10, false}, {9, 10, false}, {10, 10, false}, {11, 10, true},
      {31, 1, false}, {30, 1, false}, {15, 1, false}, {1, 1, false},
      {30, 2, true}, {31, 2, true}, {1, 2, false}, {2, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data::news_is_stale(c.news_day, c.today), c.stale) << c.news_day << " on " << c.today;
}

// ---- whole runs -------------------------------------------------------------

// A game directory with the shipped tables, the clock on `today` at noon.
struct MaintFixture : GameFixture {
  MaintFixture(int year, int month, int day) {
    door->clock().set_local(year, month, day, 12, 0, 0);
    today = {year, month, day};
    // maintenance_settings is shared by the whole process, so it is put back to its defaults here
    // and again in the destructor; a test that asks for plain output then cannot affect the next.
    data::maintenance_settings() = {};
    data::maintenance_settings().output = data::MaintenanceOutput::kScreen;
    // own goes with the tables the tests open themselves. The three changes below follow
    // table_lib_init, so that they are made on an initialised struct.
    table_lib_init(own);
    own.report_failed_open = false;
    own.refuse_overwrite = false;
    own.lock_tries = -1;
  }
  ~MaintFixture() { data::maintenance_settings() = {}; }

  // A door run that ended leaves the door layer stopped; the next run
  // gets a fresh scripted line.
  void restart_door() {
    // The old harness is destroyed before make_unique builds the new one; with a plain assignment
    // both would exist for a moment.
    door.reset();
    door::HarnessOptions later;
    // With start off, the log file can be named before door_init runs. The new harness also has a
    // new clock, so the date has to be set again.
    later.start = false;
    door = std::make_unique<door::DoorHarness>(later);
    door->clock().set_local(today.year, today.month, today.day, 12, 0, 0);
    door_control().log_writer = true;
    door_control().log_file = game + "GAME1.LOG";
    door_init();
  }

  // The tables' files, created the way a door run creates them.
  void create_tables() {
    EXPECT_FALSE(data::open_run_tables(1).failed());
    for (Outcome (*open)() : {data::open_message, data::open_chat, data::open_news, data::open_hiscore})
      EXPECT_FALSE(open().failed());
    EXPECT_FALSE(data::open_date_shared().failed());
    data::close_all_tables();
  }

  std::string path(const data::TableSchema& s) {
    return (s.directory == data::kInChatDir ? chat : game) + std::string(s.base_name);
  }

  // Goes through the table layer rather than writing bytes, so that the index tags follow the new
  // records. Fields a row does not name stay blank. A failed ASSERT leaves just this helper, and
  // the calling test runs on.
  void add(const data::TableSchema& s, const std::vector<Row>& rows) {
    Table* t = table_open(own, path(s));
    ASSERT_NE(t, nullptr) << s.base_name;
    for (const Row& row : rows) {
      table_append_start(t, 0);
      table_blank(t);
      for (const auto& [name, value] : row) {
        Field* f = table_field(t, name);
        ASSERT_NE(f, nullptr) << name;
        // The type held by the variant picks the call, so a row's numbers have to be stored as
        // long.
        if (auto* n = std::get_if<long>(&value)) field_assign_long(f, *n);
        else field_assign(f, std::get<std::string>(value));
      }
      table_append(t);
    }
    table_flush(t);
    table_close(t);
  }

  // One field of every live record, in record order.
  std::vector<std::string> column(const data::TableSchema& s, const char* field) {
    std::vector<std::string> out;
    Table* t = table_open(own, path(s));
    if (!t) return out;
    Field* f = table_field(t, field);
    for (table_top(t); !table_eof(t); table_skip(t, 1)) {
      // Marked records stay in the file until a pack, and table_skip still lands on them.
      if (table_is_deleted(t)) continue;
      // Text fields are padded on the right and numbers on the left, so both ends are trimmed: a
      // day stored as " 3" compares as "3".
      std::string v = field_str(f);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      out.push_back(v);
    }
    table_close(t);
    return out;
  }

  std::optional<int> run(int mode) {
    return door->run([mode] { end_run_on_failure(run_maintenance(mode)); });
  }

  // The run's trace, kept in the game directory.
  std::string maint_log() const { return dir.read(data::kMaintenanceLog); }

  // The table layer's check on every table of the catalogue.
  void expect_every_table_consistent() {
    for (const data::TableSchema* s : data::kAllTables) {
      Table* t = table_open(own, path(*s));
      ASSERT_NE(t, nullptr) << s->base_name;
      EXPECT_EQ(table_check(t), "") << s->base_name;
      table_close(t);
    }
  }

  // Every file of both directories with its contents.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all;
    for (const std::string& dir : {game, chat})
      for (const std::string& name : os::find_files(dir, "*")) {
        if (name == "GAME1.LOG" || name == data::kMaintenanceLog) continue;
        os::read_file(dir + name, all[dir + name]);
      }
    return all;
  }

  TableSettings own;
  os::Date today;
};

Row message(const char* text, int year, int month, int day) {
  return {{"M_FROM", std::string("Ann")}, {"M_TO", std::string("Bob")}, {"M_COMMENT", std::string(text)},
          {"M_YEAR", long(year)}, {"M_MONTH", long(month)}, {"M_DAY", long(day)}};
}
// VC_GAMENUM and VC_ONBBS start above zero, so a test can see the run set them to 0.
Row registry(const char* name, long node, int year, int month, int day) {
  return {{"VC_NAME", std::string(name)}, {"VC_ALIAS", std::string(name)}, {"VC_NODE", node},
          {"VC_GAMENUM", long(7)}, {"VC_ONBBS", long(1)}, {"VC_YEAR", long(year)},
          {"VC_MONTH", long(month)}, {"VC_DAY", long(day)}};
}
Row player(const char* alias, long exper, long node, int year, int month, int day) {
  return {{"P_NAME", std::string(alias) + " Name"}, {"P_ALIAS", std::string(alias)}, {"P_EXPER", exper},
          {"P_NODE", node}, {"P_YEAR", long(year)}, {"P_MONTH", long(month)}, {"P_DAY", long(day)}};
}
Row news(int day) { return {{"N_NEWS", "news of " + std::to_string(day)}, {"N_DAY", long(day)}, {"N_TYPE", long(1)}}; }

using S = std::vector<std::string>;

TEST(Maintenance, APlainRunOnJanuaryFifthRemovesWhatIsAMonthOldAndClearsTheNodes) {
  MaintFixture g(2025, 1, 5);
  g.create_tables();
  g.add(data::kMessageTable, {message("december 5", 2024, 12, 5), message("december 6", 2024, 12, 6),
                              message("a year ago", 2024, 1, 6)});
  g.add(data::kZuzoduzeTable, {registry("Stale", 3, 2024, 12, 4), registry("Fresh", 98, 2025, 1, 4)});
  g.add(data::kPhoneTable, {{{"C_FROM", std::string("Ann")}, {"C_COMMENT", std::string("hi")}}});
  g.add(data::kNewsTable, {news(2), news(3), news(4), news(5), news(6)});
  g.add(data::kPlayersTable, {player("Newbie", 0, 0, 2025, 1, 5), player("Gone", 900, 0, 2024, 11, 30),
                              player("Active", 500, 4, 2024, 12, 20)});

  EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt);

  EXPECT_EQ(g.column(data::kMessageTable, "M_COMMENT"), S{"december 6"});
  EXPECT_EQ(g.column(data::kZuzoduzeTable, "VC_NAME"), S{"Fresh"});
  for (const char* f : {"VC_NODE", "VC_GAMENUM", "VC_ONBBS"})
    EXPECT_EQ(g.column(data::kZuzoduzeTable, f), S{"0"}) << f;
  EXPECT_EQ(g.column(data::kPhoneTable, "C_FROM"), S{});
  EXPECT_EQ(g.column(data::kNewsTable, "N_DAY"), (S{"3", "4", "5"}));
  EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{"Active"});
  EXPECT_EQ(g.column(data::kPlayersTable, "P_NODE"), S{"0"});
  EXPECT_EQ(g.column(data::kChatTable, "C_WHO").size(), 4u) << "the board keeps its lines";
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{});
  // A new date table first holds today.
  EXPECT_EQ(g.column(data::kDateTable, "DT_MONTH"), S{"1"});
  EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"5"});
  EXPECT_EQ(g.column(data::kDateTable, "DT_YEAR"), S{"2025"});
  EXPECT_EQ(g.door->row(1).substr(25), "Last reset of the game: 1/5/2025");
  g.expect_every_table_consistent();
  EXPECT_NE(g.maint_log().find("Delete Old Players."), std::string::npos);
}

TEST(Maintenance, NewsOnTheFirstAndTheSecond) {
  for (int today : {1, 2}) {
    // A new fixture for each pass, so that the second run does not count news the first has
    // already trimmed.
    MaintFixture g(2025, 3, today);
    g.create_tables();
    g.add(data::kNewsTable, {news(30), news(31), news(1), news(2)});
    EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt);
    const S kept = today == 1 ? S{"30", "31", "1", "2"} : S{"1", "2"};
    EXPECT_EQ(g.column(data::kNewsTable, "N_DAY"), kept)
        << "on the " << today;
  }
}

TEST(Maintenance, FormMResetsOnTheFirstOnlyAndTheBestPlayerBecomesTheGhostBuster) {
  const std::vector<Row> players = {player("Middling", 300, 0, 2025, 3, 28),
                                    player("Champion With A Long Alias", 7000, 2, 2025, 3, 30),
                                    player("Zero", 0, 0, 2025, 3, 31)};
  {
    MaintFixture g(2025, 4, 1);
    g.create_tables();
    g.add(data::kPlayersTable, players);
    EXPECT_EQ(g.run(data::kMaintenanceMonthly), std::nullopt);
    EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{}) << "every player goes at a reset";
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{"Champion Wit"});
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_EXPER"), S{"7000"});
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_MONTH"), S{"3"}) << "the player's last visit";
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_DAY"), S{"30"});
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_YEAR"), S{"2025"});
    EXPECT_EQ(g.column(data::kDateTable, "DT_MONTH"), S{"4"});
    EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"1"});
    g.expect_every_table_consistent();
    EXPECT_NE(g.maint_log().find("Reset Players."), std::string::npos);
  }
  {
    MaintFixture g(2025, 4, 2);
    g.create_tables();
    g.add(data::kPlayersTable, players);
    Table* d = table_open(g.own, g.path(data::kDateTable));  // as an earlier reset left it
    ASSERT_NE(d, nullptr);
    field_assign_long(table_field(d, "DT_YEAR"), 2025);
    field_assign_long(table_field(d, "DT_MONTH"), 3);
    field_assign_long(table_field(d, "DT_DAY"), 1);
    table_flush(d);
    table_close(d);
    EXPECT_EQ(g.run(data::kMaintenanceMonthly), std::nullopt);
    EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), (S{"Middling", "Champion With A Long Alias"}));
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{});
    EXPECT_EQ(g.column(data::kDateTable, "DT_MONTH"), S{"3"}) << "no reset, no new reset date";
    EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"1"});
  }
}

// The guide's second cron line runs form M again on the first: the month's
// reset is done already, and the callers who came in between stay.
TEST(Maintenance, FormMResetsOnceOnTheFirst) {
  MaintFixture g(2025, 4, 1);
  g.create_tables();
  g.add(data::kPlayersTable, {player("March Best", 7000, 0, 2025, 3, 30)});
  EXPECT_EQ(g.run(data::kMaintenanceMonthly), std::nullopt);
  // The first run has stored April 1st in the date table, and with that date there the second run
  // of form M leaves the players alone. Early Bird has 40 experience and today's date, so the
  // daily removal does not take this record either.
  g.add(data::kPlayersTable, {player("Early Bird", 40, 0, 2025, 4, 1)});
  g.restart_door();
  EXPECT_EQ(g.run(data::kMaintenanceMonthly), std::nullopt);
  EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{"Early Bird"});
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{"March Best"});
  EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"1"});
  // Form R still resets whenever it is asked to.
  g.restart_door();
  // Same day, same stored date, yet this form empties players again and adds Early Bird behind
  // March Best.
  EXPECT_EQ(g.run(data::kMaintenanceReset), std::nullopt);
  EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{});
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), (S{"March Best", "Early Bird"}));
}

TEST(Maintenance, FormRResetsAnyDayAndAnEmptyPlayersTableAddsNoGhostBuster) {
  MaintFixture g(2025, 6, 17);
  g.create_tables();
  // High has the earlier date and the second record, so experience alone makes it the winner.
  g.add(data::kPlayersTable, {player("Low", 10, 0, 2025, 6, 16), player("High", 20, 0, 2025, 6, 10)});
  EXPECT_EQ(g.run(data::kMaintenanceReset), std::nullopt);
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{"High"});
  EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{});

  // The next day, with players now empty: the stored day moving to 18 tells a reset without a
  // winner from a run that did nothing.
  g.door->clock().set_local(2025, 6, 18, 12, 0, 0);
  EXPECT_EQ(g.run(data::kMaintenanceReset), std::nullopt);
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{"High"}) << "nothing added for no players";
  EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"18"}) << "the reset still ran";
  g.expect_every_table_consistent();
}

// A caller who deleted a character today left a marked record the pack has
// not removed yet: it is no longer a player and cannot be the Ghost Buster.
TEST(Maintenance, ADeletedCharacterIsNeverTheGhostBuster) {
  for (bool any_left : {true, false}) {
    MaintFixture g(2025, 6, 17);
    g.create_tables();
    std::vector<Row> rows = {player("Quitter", 9000, 0, 2025, 6, 17)};
    // With Stayer present, its 20 must win against the marked record's 9000; without it the roll
    // has to stay empty.
    if (any_left) rows.push_back(player("Stayer", 20, 0, 2025, 6, 16));
    g.add(data::kPlayersTable, rows);
    Table* t = table_open(g.own, g.path(data::kPlayersTable));
    ASSERT_NE(t, nullptr);
    // Record order puts Quitter first, because it was appended first. table_delete marks the
    // record and leaves it in the file for the run to meet.
    table_top(t);
    table_delete(t);
    table_flush(t);
    table_close(t);
    EXPECT_EQ(g.run(data::kMaintenanceReset), std::nullopt);
    EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), any_left ? S{"Stayer"} : S{});
    EXPECT_EQ(g.column(data::kPlayersTable, "P_ALIAS"), S{});
  }
}

// A stop asked for while a door holds a table (systemd's stop, a kill from
// cron, Ctrl-C) ends the wait at once, with nothing changed.
TEST(Maintenance, ASigtermWhileWaitingForAHeldTableEndsTheRunAtOnce) {
  MaintFixture g(2025, 4, 1);
  g.create_tables();
  g.add(data::kPlayersTable, {player("Champion", 7000, 1, 2025, 3, 30)});
  const auto before = g.files();
  const int door_fd = os::open_shared(g.game + "players.dbf", O_RDWR, os::Share::kDenyNone);
  ASSERT_GE(door_fd, 0);

  std::raise(SIGTERM);
  testing::internal::CaptureStderr();
  const std::optional<int> exit = g.run(data::kMaintenanceMonthly);
  const std::string console = testing::internal::GetCapturedStderr();
  ::close(door_fd);
  door::reset_signal_flags();

  EXPECT_EQ(exit, data::kExitTableHeld);
  EXPECT_NE(console.find("Maintenance was stopped while " + g.game + "players.dbf was in use"), std::string::npos)
      << console;
  EXPECT_LT(g.door->clock().slept_ms(), 2000) << "it did not wait out the 60 seconds";
  EXPECT_EQ(g.files(), before);
}

TEST(Maintenance, ATableADoorHoldsStopsTheRunBeforeAnythingChanges) {
  MaintFixture g(2025, 4, 1);
  g.create_tables();
  // A completed run would remove this message, empty phone and clear players, so equal files
  // afterwards show that none of those steps had begun.
  g.add(data::kMessageTable, {message("old", 2024, 1, 1)});
  g.add(data::kPhoneTable, {{{"C_FROM", std::string("Ann")}}});
  g.add(data::kPlayersTable, {player("Champion", 7000, 1, 2025, 3, 30)});
  const auto before = g.files();
  // A door on another node has the players table open (shared).
  const int door_fd = os::open_shared(g.game + "players.dbf", O_RDWR, os::Share::kDenyNone);
  ASSERT_GE(door_fd, 0);

  testing::internal::CaptureStderr();
  const std::optional<int> exit = g.run(data::kMaintenanceMonthly);
  const std::string console = testing::internal::GetCapturedStderr();
  ::close(door_fd);

  EXPECT_EQ(exit, data::kExitTableHeld);
  EXPECT_NE(console.find(g.game + "players.dbf is still in use by another process after 60 seconds."),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("Maintenance changed nothing."), std::string::npos);
  EXPECT_EQ(g.files(), before) << "no table replaced, packed or created, no reset date stored";
  // The wait is counted on the harness's clock. The message speaks of 60 seconds; 59000 leaves a
  // second's margin.
  EXPECT_GE(g.door->clock().slept_ms(), 59000) << "it waited for the door first";

  // Once the door has gone the same run does the month's reset.
  g.restart_door();
  EXPECT_EQ(g.run(data::kMaintenanceMonthly), std::nullopt);
  EXPECT_EQ(g.column(data::kHiscoreTable, "D_ALIAS"), S{"Champion"});
  EXPECT_EQ(g.column(data::kDateTable, "DT_DAY"), S{"1"});
}

TEST(Maintenance, SaysWhatItRepairedOfWhatAKilledNodeLeft) {
  MaintFixture g(2025, 5, 10);
  g.create_tables();
  g.add(data::kNewsTable, {news(9)});
  // A record the index does not know (the index from before its append put
  // back), and a pack's temporary file a killed node left.
  const std::string index_before = g.dir.read("news.cdx");
  g.add(data::kNewsTable, {news(10)});
  // After this the data file holds days 9 and 10 while the restored index knows just 9.
  g.dir.write("news.cdx", index_before);
  g.dir.write("news.dbf.999999999-1.new", "half a table");  // no such process
  {
    Table* t = table_open(g.own, g.path(data::kNewsTable));
    ASSERT_NE(t, nullptr);
    // Without this, a fixture that came out undamaged could not be told from a repair that said
    // nothing.
    ASSERT_NE(table_check(t), "") << "the fixture is damaged";
    table_close(t);
  }

  data::maintenance_settings().output = data::MaintenanceOutput::kPlain;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt);
  const std::string screen = testing::internal::GetCapturedStdout();
  // The capture has to be ended though its text is not used; gtest allows one capture of a stream
  // at a time.
  testing::internal::GetCapturedStderr();
  EXPECT_NE(screen.find("Repaired " + g.game + "news.dbf:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Removed 1 temporary file a stopped process left beside " + g.game + "news.dbf."),
            std::string::npos)
      << screen;
  // Both days are inside the window for the 10th, so a day missing here would have been lost by
  // the repair, not removed for its age.
  EXPECT_EQ(g.column(data::kNewsTable, "N_DAY"), (S{"9", "10"}));
  EXPECT_FALSE(os::file_exists(g.game + "news.dbf.999999999-1.new"));
  g.expect_every_table_consistent();
}

// An index a crash or a careless copy lost is rebuilt, not a reason to stop.
TEST(Maintenance, ALostIndexIsRebuiltFromTheCatalogue) {
  for (const char* damage : {"missing", "garbage"}) {
    MaintFixture g(2025, 5, 10);
    g.create_tables();
    g.add(data::kNewsTable, {news(9), news(10)});
    if (std::string(damage) == "missing") ::unlink((g.game + "news.cdx").c_str());
    else g.dir.write("news.cdx", std::string(1024, 'x'));
    data::maintenance_settings().output = data::MaintenanceOutput::kPlain;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt) << damage;
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.column(data::kNewsTable, "N_DAY"), (S{"9", "10"})) << damage;
    g.expect_every_table_consistent();
  }
}

// Under cron a night with nothing to remove mails nothing: standard output
// and standard error stay empty, and the trace is in MAINT.LOG. A night that
// removes something says what, in one line.
TEST(Maintenance, FromCronOnlyANightThatRemovedSomethingPrintsASummary) {
  MaintFixture g(2025, 5, 10);
  g.create_tables();
  data::maintenance_settings().output = data::MaintenanceOutput::kPlain;
  struct Night {
    std::function<void()> before;
    std::string out;
  };
  const Night nights[] = {
      {[] {}, ""},
      {[&] {
         g.add(data::kNewsTable, {news(7), news(10)});
         g.add(data::kMessageTable, {message("old", 2025, 3, 1), message("older", 2025, 2, 1),
                                     message("new", 2025, 5, 9)});
       },
       "wray maint: removed 2 message lines and 1 news line.\n"},
      {[] {}, ""},  // the same tables again: nothing left to remove
  };
  for (const Night& night : nights) {
    night.before();
    g.restart_door();
    g.door->clear_sent();
    ::unlink(g.dir.file(data::kMaintenanceLog).c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, night.out);
    EXPECT_EQ(err, "");
    const std::string log = g.dir.read(data::kMaintenanceLog);
    for (const char* line : {" Open Talk.\r\n", " Close Players.\r\n", " Packing & Reindexing Zuzoduze.\r\n",
                             " Last reset of the game: 5/10/2025\r\n", " Maintenance complete.\r\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find('`'), std::string::npos) << "no colour sequences";
    EXPECT_EQ(g.door->sent().find("Maintenance"), std::string::npos) << "nothing on the door's line";
  }
  EXPECT_EQ(g.column(data::kMessageTable, "M_COMMENT"), S{"new"});
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// What maintenance leaves of the fixture's tables, table by table.
std::map<std::string, S> outcome(MaintFixture& g) {
  return {{"messages", g.column(data::kMessageTable, "M_COMMENT")},
          {"registry", g.column(data::kZuzoduzeTable, "VC_NAME")},
          {"registry nodes", g.column(data::kZuzoduzeTable, "VC_NODE")},
          {"news", g.column(data::kNewsTable, "N_DAY")},
          {"players", g.column(data::kPlayersTable, "P_ALIAS")},
          {"player nodes", g.column(data::kPlayersTable, "P_NODE")}};
}

// Puts the game directory back as it was before a run.
void restore(MaintFixture& g, const std::map<std::string, std::string>& files) {
  for (const auto& [path, bytes] : g.files())
    if (!files.count(path)) os::remove_file(path);
  for (const auto& [path, bytes] : files) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}

// A maintenance run with each of its system calls failed in turn: a run
// that says it is done did all of it, one that fails says so with a
// non-zero exit, nothing that stays is ever lost, and the next run (as
// cron makes it the next night) completes the work on consistent tables.
// One sweep per fault, so the five run side by side.
class InjectedMaintenanceFaults : public testing::TestWithParam<test::FaultCase> {};

TEST_P(InjectedMaintenanceFaults, MaintenanceFailedAtEachCall) {
  const test::FaultCase& fault = GetParam();
  MaintFixture g(2025, 1, 5);
  g.create_tables();
  g.add(data::kMessageTable, {message("december 5", 2024, 12, 5), message("december 6", 2024, 12, 6)});
  g.add(data::kZuzoduzeTable, {registry("Stale", 3, 2024, 12, 4), registry("Fresh", 98, 2025, 1, 4)});
  g.add(data::kNewsTable, {news(2), news(4)});
  g.add(data::kPlayersTable, {player("Gone", 900, 0, 2024, 11, 30), player("Active", 500, 4, 2024, 12, 20)});
  const std::map<std::string, std::string> before = g.files();
  ASSERT_EQ(g.run(data::kMaintenancePlain), std::nullopt);
  const std::map<std::string, S> done = outcome(g);
  ASSERT_EQ(done.at("players"), S{"Active"});
  int cases = 0;
  {
    for (int call = 1;; ++call) {
      restore(g, before);
      g.restart_door();
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      std::optional<int> exit;
      bool reached = false;
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        exit = g.run(data::kMaintenancePlain);
        reached = injection.injected();
      }
      data::reset_tables();  // what the run's end left open closes, as at a process's exit
      const std::map<std::string, S> now = outcome(g);
      if (!exit) {
        EXPECT_EQ(now, done) << where << ": reported done";
      } else {
        EXPECT_NE(*exit, 0) << where;
      }
      if (fault.retried()) {
        EXPECT_EQ(exit, std::nullopt) << where << ": not retried";
      }
      // What no run removes is there, whatever the fault did.
      for (const char* kept : {"december 6"})
        EXPECT_NE(std::find(now.at("messages").begin(), now.at("messages").end(), kept), now.at("messages").end())
            << where << ": lost " << kept;
      EXPECT_NE(std::find(now.at("players").begin(), now.at("players").end(), "Active"), now.at("players").end())
          << where << ": lost the active player";
      EXPECT_NE(std::find(now.at("registry").begin(), now.at("registry").end(), "Fresh"), now.at("registry").end())
          << where << ": lost a fresh registry entry";
      if (exit) {  // the next night's run
        g.restart_door();
        EXPECT_EQ(g.run(data::kMaintenancePlain), std::nullopt) << where << ": the next run";
        data::reset_tables();
        EXPECT_EQ(outcome(g), done) << where << ": after the next run";
      }
      g.expect_every_table_consistent();
      if (!reached) break;
      ++cases;
      if (HasFailure()) break;
    }
  }
  std::printf("maintenance, %s: %d injected cases\n", fault.name, cases);
  RecordProperty("maintenance", cases);
  EXPECT_GT(cases, 0);
}

INSTANTIATE_TEST_SUITE_P(EachFault, InjectedMaintenanceFaults, testing::ValuesIn(test::kFaultCases),
                         [](const testing::TestParamInfo<test::FaultCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace wray
