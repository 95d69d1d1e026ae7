// A table the run cannot use is reported where it is met and handed up as an
// Outcome: the open itself never ends the run, and the Outcome names the
// exit code and the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/table_access.h"
#include "data_fixture.h"
#include "frame/modules.h"
#include "frame/outcome.h"

namespace wray {
namespace {

using test::GameFixture;

struct Unusable {
  const char* name;
  bool shipped;                                  // the fixture copies the shipped tables
  std::function<void(GameFixture&)> spoil;       // what is wrong with the files
  std::function<Outcome()> open;
  int exit_code;
  const char* file;                              // the cause's file ends with it
};

void garbage_players(GameFixture& g) { g.dir.write("players.dbf", std::string(700, '\x5A')); }

void narrow_experience(GameFixture& g) {
  FieldSpec fields[32];
  int n = 0;
  for (const FieldSpec* f = data::kPlayerFields; f->name[0]; ++f, ++n) {
    fields[n] = *f;
    if (std::string_view(f->name) == "P_EXPER") fields[n].width = 6;
  }
  fields[n] = {"", 0, 0, 0};
  TableSettings s;
  table_lib_init(s);
  s.report_failed_open = false;
  ASSERT_NE(table_create(s, g.game + "players", fields, data::kPlayerTags), nullptr);
  table_lib_close_all(s);
}

class UnusableTable : public ::testing::TestWithParam<Unusable> {};

TEST_P(UnusableTable, IsReportedAndHandedUpWithoutEndingTheRun) {
  const Unusable& c = GetParam();
  GameFixture g(c.shipped);
  c.spoil(g);
  table_lib_init(data::tables().settings);
  data::set_door_run_settings(data::tables().settings, true);
  Outcome got;
  testing::internal::CaptureStderr();
  const std::optional<int> ended = g.door->run([&] { got = c.open(); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ended, std::nullopt) << "the open ended the run itself";
  ASSERT_TRUE(got.failed());
  EXPECT_EQ(got.exit_code, c.exit_code);
  const std::string file = got.cause.file;
  EXPECT_TRUE(file.size() >= std::string(c.file).size() &&
              file.compare(file.size() - std::string(c.file).size(), std::string::npos, c.file) == 0)
      << file;
  EXPECT_EQ(data::tables().players.table, nullptr) << "no handle of a table that cannot be used";
  // The caller was told at once, before the run that gets the Outcome ends.
  EXPECT_FALSE(g.door->sent().empty());

  // The run that is handed the Outcome ends with its exit code.
  EXPECT_EQ(g.door->run([&] { end_run_on_failure(got); }), c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableTable,
    ::testing::Values(
        Unusable{"DamagedPlayers", true, garbage_players, [] { return data::open_players(); },
                 data::kExitTableError, "players.dbf"},
        Unusable{"MisshapenPlayers", true, narrow_experience, [] { return data::open_players(); },
                 data::kExitTableError, "players.dbf"},
        Unusable{"MissingTalk", false, [](GameFixture&) {}, [] { return data::open_talk(); },
                 kExitStartFailure, "talk.dbf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Outcome, DoneEndsNothing) {
  GameFixture g;
  EXPECT_FALSE(Outcome::done().failed());
  EXPECT_EQ(g.door->run([] { end_run_on_failure(Outcome::done()); }), std::nullopt);
  EXPECT_EQ(g.door->run([] { end_run_on_failure(Outcome::stop(0)); }), 0) << "a stop with exit code 0 still ends";
}

}  // namespace
}  // namespace wray
