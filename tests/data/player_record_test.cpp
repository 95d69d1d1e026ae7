// The players table's typed record: what a write stores (and leaves), and
// the check of the table's fields against the catalogue when it opens.
#include <gtest/gtest.h>

#include <vector>

#include "data/player_record.h"
#include "data/table_access.h"
#include "data_fixture.h"
#include "frame/modules.h"

namespace wray {
namespace {

using test::GameFixture;

// The numbers are all different and none is zero, so two fields swapped or one left out shows up
// in expect_same. The alias keeps its colour code, which is stored as plain characters.
data::PlayerRecord sample_player() {
  data::PlayerRecord r;
  r.name = "Ann Smith";
  r.alias = "`b r`Red Ann";
  r.experience = 1234567;
  r.node = 98;
  r.sex = 2;
  r.tries = 17;
  r.quests = 5;
  r.current_quest = 23;
  r.year = 2026;
  r.month = 12;
  r.day = 31;
  return r;
}

// Year, month and day share the one flag kPlayerDate, so a write stores all three or none of them.
constexpr unsigned kEveryField = data::kPlayerName | data::kPlayerAlias | data::kPlayerExperience |
                                 data::kPlayerNode | data::kPlayerSex | data::kPlayerTries |
                                 data::kPlayerQuests | data::kPlayerCurrentQuest | data::kPlayerDate;

// Needs the players table open. write_player fills the row being built, so it has to stand between
// table_blank, which would wipe its values, and table_append, which adds the row.
void append_player(const data::PlayerRecord& r) {
  Table* t = data::tables().players.table;
  table_append_start(t, 0);
  table_blank(t);
  data::write_player(r, kEveryField);
  table_append(t);
  table_flush(t);
  table_unlock(t);
}

void expect_same(const data::PlayerRecord& got, const data::PlayerRecord& want) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.alias, want.alias);
  EXPECT_EQ(got.experience, want.experience);
  EXPECT_EQ(got.node, want.node);
  EXPECT_EQ(got.sex, want.sex);
  EXPECT_EQ(got.tries, want.tries);
  EXPECT_EQ(got.quests, want.quests);
  EXPECT_EQ(got.current_quest, want.current_quest);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
}

// 36 is the width of the name and alias fields. "Ann Smith" has 9 characters and gets 27 blanks,
// as a character field holds it.
std::string padded(std::string s) {
  s.resize(36, ' ');
  return s;
}

// The table is closed and opened again between writing and reading, so the comparisons see what
// reached the file and not values left in memory.
TEST(PlayerRecord, AWriteStoresTheNamedFieldsInTheTablesFormsAndLeavesTheRest) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  EXPECT_TRUE(data::players_open());
  const data::PlayerRecord ann = sample_player();
  append_player(ann);
  data::close_all_tables();
  EXPECT_FALSE(data::players_open());
  expect_same(data::read_player(), data::PlayerRecord{});  // closed: zeros and empty names

  EXPECT_FALSE(data::open_run_tables(2).failed());
  // The seek does more than check the index: it makes Ann's row the current one, which read_player
  // and the later write_player work on.
  ASSERT_EQ(table_seek(data::tables().players.table, padded("Ann Smith")), kTableOk);
  data::PlayerRecord want = ann;
  want.name = padded(ann.name);  // names come back as stored, blank-padded
  want.alias = padded(ann.alias);
  expect_same(data::read_player(), want);
  // The stored forms the other programs of the BBS read.
  EXPECT_EQ(std::string(field_str(data::tables().players.exper)), "   1234567");
  // Numbers are stored as text, right-aligned in the width of the field: the 7 digits of 1234567
  // get three blanks in front to fill ten places, while a year fills its four exactly.
  EXPECT_EQ(std::string(field_str(data::tables().players.year)), "2026");

  // Only the named fields change: the others keep what the row holds.
  data::PlayerRecord change;
  // The other members keep their zeros and empty names, so a write that ignored its mask would
  // wipe Ann's name and experience and fail the last comparison.
  change.tries = 18;
  change.year = 2027;
  change.month = 1;
  change.day = 2;
  data::write_player(change, data::kPlayerTries | data::kPlayerDate);
  table_flush(data::tables().players.table);
  data::close_all_tables();
  EXPECT_FALSE(data::open_run_tables(2).failed());
  ASSERT_EQ(table_seek(data::tables().players.table, padded("Ann Smith")), kTableOk);
  want.tries = 18;
  want.year = 2027;
  want.month = 1;
  want.day = 2;
  expect_same(data::read_player(), want);
}

// A players table whose field has another type or width than the game's:
// every run refuses it at open (the upgrade cannot mend it), naming the file
// and the field, with the table-error exit, and leaves the file as it is.
struct Misshapen {
  // The name becomes the test case's name, the field replaces the catalogue's field of the same
  // name, and says is the message text expected after "has the field".
  const char* name;
  FieldSpec field;
  const char* says;
};

class MisshapenPlayersField : public ::testing::TestWithParam<Misshapen> {};

// Builds a players table that matches the catalogue except for one field, then opens it in both
// modes. Mode 2, which lets a missing field pass for the upgrade, must refuse this one as well.
TEST_P(MisshapenPlayersField, IsRefusedAtOpenNamingTheFileAndTheField) {
  const Misshapen& c = GetParam();
  for (int mode : {1, 2}) {
    GameFixture g;
    std::vector<FieldSpec> fields;
    for (const FieldSpec* f = data::kPlayerFields; f->name[0]; ++f)
      fields.push_back(std::string_view(f->name) == c.field.name ? c.field : *f);
    // An entry with an empty name ends a field list. The copying loop stops at it without copying
    // it, so it is added here for table_create.
    fields.push_back({"", 0, 0, 0});
    TableSettings s;
    table_lib_init(s);
    s.report_failed_open = false;
    // Lets table_create replace a players table that is already in the game directory.
    s.refuse_overwrite = false;
    ASSERT_NE(table_create(s, g.game + "players", fields.data(), data::kPlayerTags), nullptr);
    // Closing releases the file before the run opens it, and makes the bytes read next the
    // finished file.
    table_lib_close_all(s);
    const std::string before = g.dir.read("players.dbf");

    testing::internal::CaptureStderr();
    std::optional<int> end = g.door->run([mode] { end_run_on_failure(data::open_run_tables(mode)); });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(end.has_value()) << "mode " << mode;
    EXPECT_EQ(*end, data::kExitTableError);
    // The console is checked for both forms of the field, the one found and the one needed; the
    // log just for the field's name.
    EXPECT_NE(console.find("players.dbf has the field " + std::string(c.says)), std::string::npos) << console;
    EXPECT_NE(g.log().find("players.dbf has the field " + std::string(c.field.name)), std::string::npos)
        << g.log();
    EXPECT_NE(g.log().find("; run ended."), std::string::npos) << g.log();
    EXPECT_NE(g.door->sent().find("The game's files cannot be opened."), std::string::npos);
    EXPECT_EQ(g.dir.read("players.dbf"), before);
  }
}

// The forms read type, width, decimals. The last case keeps type and width and differs in its one
// decimal alone, so all three parts must be compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, MisshapenPlayersField,
    ::testing::Values(Misshapen{"ExperienceAsText", {"P_EXPER", 'C', 10, 0}, "P_EXPER as C 10.0; the game needs N 10.0"},
                      Misshapen{"NarrowExperience", {"P_EXPER", 'N', 6, 0}, "P_EXPER as N 6.0; the game needs N 10.0"},
                      Misshapen{"ShortAlias", {"P_ALIAS", 'C', 20, 0}, "P_ALIAS as C 20.0; the game needs C 36.0"},
                      Misshapen{"DecimalQuest", {"P_CURQUEST", 'N', 3, 1}, "P_CURQUEST as N 3.1; the game needs N 3.0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wray
