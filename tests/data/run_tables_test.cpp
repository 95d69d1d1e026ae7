// The run's tables: the upgrade rename, the players' reset and ranking,
// every table opened and closed, a table held by another process, and a
// missing shipped talk table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "data/table_access.h"
#include "data/tables.h"
#include "data_fixture.h"
#include "frame/modules.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

using test::GameFixture;

// The part of a players row these tests need; add_player leaves the remaining fields blank.
struct Player {
  const char* name;
  const char* alias;
  long exper;
  int year, month, day;
};

// Needs the players table open and appends at its end, so record numbers follow the order of the
// calls. The flush puts the row in the file and the unlock gives back what the append held, so
// later opens meet neither a half-written row nor a lock.
void add_player(const Player& p) {
  data::PlayersTable& t = data::tables().players;
  table_append_start(t.table, 0);
  table_blank(t.table);
  field_assign(t.name, p.name);
  field_assign(t.alias, p.alias);
  field_assign_long(t.exper, p.exper);
  field_assign_long(t.year, p.year);
  field_assign_long(t.month, p.month);
  field_assign_long(t.day, p.day);
  table_append(t.table);
  table_flush(t.table);
  table_unlock(t.table);
}

// Opens and closes the tables one by one on top of the run's own opens, then closes everything and
// opens the players again, which shows that close_all_tables leaves a state that can be opened
// from.
TEST(DataCall, EveryTableOpensAndClosesAfterTheRunTables) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  struct OpenAndClose {
    Outcome (*open)();
    void (*close)();
  };
  for (const OpenAndClose& t :
       {OpenAndClose{data::open_news, data::close_news}, {data::open_players, data::close_players},
        {data::open_message, data::close_message}, {data::open_phone, data::close_phone},
        {data::open_zuzoduze, data::close_zuzoduze}, {data::open_talk, data::close_talk},
        {data::open_hiscore, data::close_hiscore}, {data::open_chat, data::close_chat}}) {
    EXPECT_FALSE(t.open().failed());
    t.close();
  }
  data::delete_all_players();
  EXPECT_FALSE(data::record_best_player().failed());
  data::close_all_tables();
  // The settings list the open tables, so an empty list means that no handle was left behind,
  // whichever table it belonged to.
  EXPECT_TRUE(data::tables().settings.open_tables.empty());
  EXPECT_FALSE(data::open_players().failed());
  EXPECT_NE(data::tables().players.table, nullptr);
}

// A run in mode 1 already has both tables open. The second open must succeed and add no entry to
// the list, since one close is then enough to release the table.
TEST(DataCall, ATableOpenedTwiceIsOneOpenTable) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  const std::size_t open = data::tables().settings.open_tables.size();
  EXPECT_FALSE(data::open_zuzoduze().failed());
  EXPECT_FALSE(data::open_players().failed());
  EXPECT_EQ(data::tables().settings.open_tables.size(), open);
}

// The upgrade copy is made from a real players table: filled, closed so that no handle holds the
// files, and renamed together with its index. The next open must find the row and the index under
// the players name, and the FPLAY files gone.
TEST(DataCall, TheUpgradeCopyOfThePlayersBecomesThePlayersTable) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  add_player({"Old Timer", "Grizzled", 5000, 1996, 5, 27});
  data::close_all_tables();
  ASSERT_TRUE(os::rename_file(g.game + "players.dbf", g.game + "FPLAY.DBF"));
  ASSERT_TRUE(os::rename_file(g.game + "players.cdx", g.game + "FPLAY.CDX"));
  // The first open may have logged the creation of a players table, so the search at the end
  // starts at this point and sees the second open alone.
  const std::size_t log_before = g.log().size();

  EXPECT_FALSE(data::open_run_tables(2).failed());
  data::PlayersTable& p = data::tables().players;
  ASSERT_EQ(table_record_count(p.table), 1);
  EXPECT_EQ(test::trimmed(p.alias), "Grizzled");
  EXPECT_EQ(table_seek(p.table, "Old Timer"), 0) << "the index came along";
  EXPECT_FALSE(os::file_exists(g.game + "fplay.dbf"));
  EXPECT_FALSE(os::file_exists(g.game + "fplay.cdx"));
  EXPECT_EQ(g.log().find("Creating a new Player.dbf", log_before), std::string::npos);
}

// Deleting marks rows and does not remove them, so the count stays at 3 and each record is visited
// to see its mark.
TEST(DataCall, ResetMarksEveryPlayerDeleted) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  data::delete_all_players();  // nothing to do on an empty table
  EXPECT_EQ(table_record_count(data::tables().players.table), 0);
  for (const Player& p : {Player{"Ann", "A", 1, 2024, 1, 2}, Player{"Bob", "B", 2, 2024, 1, 2},
                          Player{"Cid", "C", 3, 2024, 1, 2}}) {
    add_player(p);
  }
  data::delete_all_players();
  Table* t = data::tables().players.table;
  ASSERT_EQ(table_record_count(t), 3);  // they go at the next pack
  for (std::int32_t r = 1; r <= 3; ++r) {
    table_go(t, r);
    EXPECT_TRUE(table_is_deleted(t)) << "record " << r;
  }
}

// The best player is appended second of three, so taking the first or the last record would pick
// the wrong one; 123456 against 90 and 1000 decides.
TEST(DataCall, HiscoreAppendsTheMostExperiencedPlayer) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  EXPECT_FALSE(data::record_best_player().failed());  // empty players: nothing appended
  // With no players, the call succeeds without even creating the hiscore file.
  EXPECT_FALSE(os::file_exists(g.game + "hiscore.dbf"));
  Table* players = data::tables().players.table;
  EXPECT_TRUE(table_eof(players));

  add_player({"Zed", "Zed the Small", 90, 2024, 3, 4});
  add_player({"Max", "Maximilian the Magnificent", 123456, 2025, 11, 30});
  add_player({"Amy", "Amy", 1000, 2024, 6, 7});
  EXPECT_FALSE(data::record_best_player().failed());
  data::HiscoreTable& h = data::tables().hiscore;
  ASSERT_NE(h.table, nullptr) << "left open";
  ASSERT_EQ(table_record_count(h.table), 1);
  // The field handles read the current row, so the table is moved to its first record before they
  // are used.
  table_top(h.table);
  EXPECT_EQ(test::trimmed(h.alias), "Maximilian t");  // its first 12 characters
  EXPECT_EQ(field_long(h.exper), 123456);
  EXPECT_EQ(field_long(h.year), 2025);
  EXPECT_EQ(field_long(h.month), 11);
  EXPECT_EQ(field_long(h.day), 30);
  // The players table is left in record order at its top.
  EXPECT_EQ(table_record_number(players), 1);
  // The step from record 1 to 2 proves that no index order is left selected: Zed, record 1, comes
  // last both by name and by descending experience, so under either tag the skip would run off the
  // end.
  table_skip(players, 1);
  EXPECT_EQ(table_record_number(players), 2);
}

// A clock on which another process lets go of a file after some seconds.
class ReleasingClock : public os::FakeClock {
 public:
  // The release time is kept as an absolute time on this clock. The object takes over the
  // descriptor and closes it, so the creator must give up its own copy.
  ReleasingClock(std::int64_t start, std::int64_t release_after_ms, int fd)
      : FakeClock(start), release_at_(start + release_after_ms), fd_(fd) {}
  // Time moves on first, then the file is released if its moment has come. The release hangs on
  // sleep_ms, so it happens just when the waiting code sleeps on the installed clock.
  void sleep_ms(int ms) override {
    FakeClock::sleep_ms(ms);
    if (fd_ >= 0 && now_ms() >= release_at_) {
      ::close(fd_);
      // Marks the descriptor as closed; a later sleep would otherwise close the same number again,
      // which may belong to another file by then.
      fd_ = -1;
    }
  }

 private:
  std::int64_t release_at_;
  int fd_;
};

// Leaves a players table of one row held exclusively through a descriptor outside the table
// library, as another process would hold it, with its bytes kept for comparison.
struct HeldFixture : GameFixture {
  std::string before;
  int holder = -1;
  HeldFixture() {
    EXPECT_FALSE(data::open_run_tables(1).failed());
    add_player({"Keeper", "K", 7, 2024, 1, 1});
    // The run's own handles must go first: the exclusive open that follows would conflict with
    // them.
    data::close_all_tables();
    EXPECT_TRUE(os::read_file(game + "players.dbf", before));
    holder = os::open_shared(game + "players.dbf", O_RDWR, os::Share::kExclusive);
    EXPECT_GE(holder, 0);
  }
  // A holder of -1 means that someone else closes the descriptor. This body runs before the
  // destructor of GameFixture, so the file is free when the base cleans up.
  ~HeldFixture() {
    if (holder >= 0) ::close(holder);
  }
};

// Nobody lets go here, so the run waits its full time and then ends with exit code 0, unlike a
// damaged table, which ends it with an error code. The caller, the console and the log each get a
// message of their own.
TEST(HeldTable, ADoorRunWaitsThenEndsTheVisitWithoutReplacingIt) {
  HeldFixture g;
  const std::int64_t start = g.door->clock().now_ms();
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.door->run([] { end_run_on_failure(data::open_run_tables(1)); }), 0);
  const std::string console = testing::internal::GetCapturedStderr();
  const std::int64_t waited = g.door->clock().now_ms() - start;
  EXPECT_GE(waited, data::kHeldWaitSeconds * 1000);
  // The wait may overrun by less than ten seconds: with the 30 seconds the log names, from 30000
  // up to but not including 40000 ms passes.
  EXPECT_LT(waited, (data::kHeldWaitSeconds + 10) * 1000);
  std::string after;
  ASSERT_TRUE(os::read_file(g.game + "players.dbf", after));
  EXPECT_EQ(after, g.before) << "the held table is never created anew";
  EXPECT_NE(g.door->sent().find("busy with the sysop's upkeep"), std::string::npos);
  EXPECT_NE(g.door->sent().find("Please come back in a few minutes."), std::string::npos);
  EXPECT_NE(console.find("Shared open of " + g.game + "players.dbf failed!"), std::string::npos) << console;
  EXPECT_NE(console.find("Notify the sysop!"), std::string::npos);
  EXPECT_NE(g.log().find("stayed held by another process for 30 seconds; visit ended."), std::string::npos)
      << g.log();
  // The fixture's own setup may have logged a creation, so the search begins where the log first
  // says the table is held.
  EXPECT_EQ(g.log().find("Creating a new Player.dbf & Tag.", g.log().find("is held")), std::string::npos);
}

// The holder lets go after 5000 ms, well inside the wait, so the same run opens its tables and
// returns normally. The Keeper row must still be there, found through the index.
TEST(HeldTable, ADoorRunGoesOnWhenTheOtherProcessLetsGoInTime) {
  HeldFixture g;
  ReleasingClock clock(g.door->clock().now_ms(), 5000, g.holder);
  g.holder = -1;  // the clock closes it
  // The clock is installed for the whole process. The door's own is put back right after the run,
  // because this one is a local object that is destroyed before the fixture.
  os::set_clock(&clock);
  EXPECT_EQ(g.door->run([] { end_run_on_failure(data::open_run_tables(1)); }), std::nullopt);
  os::set_clock(&g.door->clock());
  data::PlayersTable& p = data::tables().players;
  ASSERT_NE(p.table, nullptr);
  EXPECT_EQ(table_record_count(p.table), 1);
  EXPECT_EQ(table_seek(p.table, "Keeper"), 0);
  EXPECT_NE(data::tables().zuzoduze.table, nullptr);
  EXPECT_NE(g.door->sent().find("busy with the sysop's upkeep"), std::string::npos);
  EXPECT_NE(g.log().find("is held by another process; waiting."), std::string::npos);
}

// The file exists but is no table. The run must end with an error code, name that code in the log
// and leave the 700 bytes untouched, since replacing the file would lose whatever players it held.
TEST(DamagedTable, EndsTheVisitWithTheTableErrorAndLeavesTheFile) {
  GameFixture g;
  const std::string garbage(700, '\x5A');
  g.dir.write("players.dbf", garbage);
  testing::internal::CaptureStderr();
  std::optional<int> end = g.door->run([] { end_run_on_failure(data::open_run_tables(2)); });
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end.has_value());
  EXPECT_NE(*end, 0);
  EXPECT_EQ(g.dir.read("players.dbf"), garbage) << "never created anew";
  EXPECT_NE(g.log().find("A table error ended the run (exit code " + std::to_string(*end) + ")."),
            std::string::npos)
      << g.log();
}

// A players index gone or damaged: rebuilt from the catalogue at the next
// open, so a seek by name finds every player (no second character).
class UnusableGameIndex : public ::testing::TestWithParam<bool> {};

// One body serves both cases: the index is removed, or overwritten with 2048 bytes that are no
// index. Either way the run must go on, with the rows kept and both tags working.
TEST_P(UnusableGameIndex, IsRebuiltFromTheCatalogueAndLogged) {
  const bool missing = GetParam();
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  add_player({"Ann", "A", 10, 2024, 1, 2});
  add_player({"Bob", "B", 30, 2024, 1, 2});
  data::close_all_tables();
  if (missing) {
    ASSERT_TRUE(os::remove_file(g.game + "players.cdx"));
  } else {
    g.dir.write("players.cdx", std::string(2048, '\x5A'));
  }
  // The setup's log entries are cut off here, so that a creation logged by the first open does not
  // count against the rebuild.
  const std::size_t log_before = g.log().size();
  EXPECT_EQ(g.door->run([] { end_run_on_failure(data::open_run_tables(2)); }), std::nullopt);
  data::PlayersTable& p = data::tables().players;
  ASSERT_NE(p.table, nullptr);
  ASSERT_NE(p.name_tag, nullptr);
  EXPECT_EQ(table_record_count(p.table), 2);
  EXPECT_EQ(table_seek(p.table, "Bob"), 0);
  EXPECT_EQ(table_record_number(p.table), 2);
  // Checks the order of the rebuilt tag: with Bob at 30 and Ann at 10, descending order puts Bob
  // on top, whereas an ascending rebuild would give Ann.
  table_select_tag(p.table, p.exper_tag);
  table_top(p.table);
  EXPECT_EQ(test::trimmed(p.name), "Bob") << "the descending tag as the catalogue has it";
  // An empty report means the check found nothing wrong between table and index.
  EXPECT_EQ(table_check(p.table), "");
  const std::string log = g.log().substr(log_before);
  EXPECT_NE(log.find(std::string(missing ? "index file missing" : "index file damaged") +
                     "; rebuilding its index from the catalogue."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("players: index rebuilt."), std::string::npos) << log;
  EXPECT_EQ(log.find("Creating a new Player.dbf"), std::string::npos) << "the players are kept";
}

INSTANTIATE_TEST_SUITE_P(DataCall, UnusableGameIndex, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Missing" : "Damaged"; });

// A players table of an older layout, without P_CURQUEST: the open ends the
// run naming the table and the field, and leaves the file as it is.
// An older players layout: a play run ends naming the field; the sysop's
// console goes on, so that its upgrade can rebuild the table.
TEST(DataCall, ATableWithoutACatalogueFieldEndsAPlayRunNamingItButNotTheConsole) {
  // The same file gets two outcomes: mode 1 ends with kExitTableError, while mode 2 runs on and
  // leaves the table for the upgrade. The console message appears in both, and the file keeps its
  // bytes in both.
  for (int mode : {1, 2}) {
    GameFixture g;
    const FieldSpec old_fields[] = {{"P_NAME", 'C', 36, 0}, {"P_ALIAS", 'C', 36, 0}, {"P_EXPER", 'N', 10, 0},
                                    {"P_NODE", 'N', 2, 0},  {"P_SEX", 'N', 1, 0},    {"P_TRIES", 'N', 3, 0},
                                    {"P_QUEST", 'N', 3, 0}, {"P_YEAR", 'N', 4, 0},   {"P_DAY", 'N', 2, 0},
                                    {"P_MONTH", 'N', 2, 0}, {"", 0, 0, 0}};
    TableSettings s;
    table_lib_init(s);
    s.report_failed_open = false;
    // Allows the old layout to replace a players table already in the game directory.
    s.refuse_overwrite = false;
    Table* t = table_create(s, g.game + "players", old_fields, data::kPlayerTags);
    ASSERT_NE(t, nullptr);
    table_lib_close_all(s);
    const std::string before = g.dir.read("players.dbf");
    testing::internal::CaptureStderr();
    std::optional<int> end = g.door->run([mode] { end_run_on_failure(data::open_run_tables(mode)); });
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("players.dbf has no field P_CURQUEST"), std::string::npos) << console;
    if (mode == 1) {
      ASSERT_TRUE(end.has_value());
      EXPECT_EQ(*end, data::kExitTableError) << "a documented code, never the table code";
      EXPECT_NE(g.log().find("players.dbf has no field P_CURQUEST; run ended."), std::string::npos) << g.log();
    } else {
      EXPECT_FALSE(end.has_value()) << "the console runs, its upgrade rebuilds the table";
      EXPECT_NE(g.log().find("players.dbf has no field P_CURQUEST; left for the upgrade."), std::string::npos)
          << g.log();
      // The run in mode 2 went on and may have left tables open, so they are closed before the
      // file is compared and the fixture goes away.
      data::close_all_tables();
    }
    EXPECT_EQ(g.dir.read("players.dbf"), before);
  }
}

// Without the shipped tables the run stops at talk.dbf, with kExitStartFailure and not the table
// error. That players.dbf is absent too fixes the order: the talk table is checked before the
// players table is created.
TEST(MissingTalk, TheRunEndsNamingTheFileOnTheConsoleAndInTheLog) {
  GameFixture g(/*shipped=*/false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.door->run([] { end_run_on_failure(data::open_run_tables(1)); }), kExitStartFailure);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find(g.game + "talk.dbf are missing"), std::string::npos) << console;
  EXPECT_NE(g.log().find("Shipped table " + g.game + "talk.dbf is missing; run ended."), std::string::npos)
      << g.log();
  EXPECT_FALSE(os::file_exists(g.game + "talk.dbf")) << "never created";
  EXPECT_FALSE(os::file_exists(g.game + "players.dbf")) << "the run ended before the players";
}

}  // namespace
}  // namespace wray
