// Whole visits: the entry menu, the lookup with the once-a-day rule, a new
// character, the endings and their errorlevels.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/players.h"
#include "game/visit_fixture.h"
#include "host/lord_record.h"
#include "platform/os/system_calls.h"
#include "platform/table/cdx_format.h"

namespace wray::test {
namespace {

// Into the game and straight out again, then the end-of-game screens'
// keys. A key leaves the news screen; the entry level opens with a pause
// and the roaming figure's first appearance; the quest level with the
// monster screen and the legend.
constexpr const char kQuitEntryLevel[] = "\r\ryQ\r\r\r\r\r";
constexpr const char kQuitQuestLevel[] = "\ry\rQ\r\r\r\r\r";
// A new character: yes, the alias, the sex, the beginner's texts.
std::string new_character(const std::string& alias) { return "My" + alias + "\rm\r"; }

PlayerRow stored(const std::string& name, const std::string& alias, int day) {
  PlayerRow row;
  row.name = name;
  row.alias = alias;
  row.exper = 2500;  // past the beginner's texts
  row.sex = 2;
  row.quest = 3;
  row.tries = 4;
  row.curquest = 7;
  row.year = 2024;
  row.month = 6;
  row.day = day;
  return row;
}

bool logged(const Visit& visit, const std::string& line) {
  return visit.log.find(line) != std::string::npos;
}

TEST(Visit, ANewCallerPlaysOnceADay) {
  VisitFixture v;
  Visit first = v.visit({"local", "Ray Caller"}, kToEntryMenu + new_character("Rayo") + kQuitEntryLevel);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(logged(first, "Play the Game!")) << first.log;
  EXPECT_TRUE(logged(first, "QUITTIN TIME: door_exit."));
  const std::optional<PlayerRow> ray = v.player("Ray Caller");
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->alias, "Rayo");
  EXPECT_EQ(ray->sex, 1);
  EXPECT_EQ(ray->node, 0);  // off the node again
  EXPECT_EQ(ray->quest, 1);
  EXPECT_EQ(ray->tries, 0);
  EXPECT_GE(ray->curquest, 1);
  EXPECT_LE(ray->curquest, 26);
  EXPECT_EQ(std::make_tuple(ray->year, ray->month, ray->day), std::make_tuple(2024, 6, 15));
  // The game screen: the map frame with the quest name, the panel.
  const door::Screen game = first.screen_when("Experience:");
  EXPECT_EQ(game.row_text(2).substr(55, 5), "Rayo ");

  // Again the same day: sent home before any news or game, errorlevel 0.
  Visit second = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "M\r");
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(logged(second, "Return home my child")) << second.log;
  EXPECT_FALSE(logged(second, "Opening News.dbf"));
  EXPECT_FALSE(logged(second, "Play the Game!"));
  EXPECT_EQ(v.player("Ray Caller"), ray);
}

// The chat registry is shared with the sibling doors: a caller who leaves
// before this visit looked them up may be playing in one of them, so their
// record keeps its node and door, and nobody is told they left.
TEST(Visit, OnlyACallerThisVisitSignedOnIsSignedOffTheChat) {
  struct Case {
    const char* what;
    int last_day;  // of the caller's player record; 0 none
    std::string keys;
    bool signed_off;
  };
  const Case cases[] = {
      {"F at the entry menu", 14, std::string(kToEntryMenu) + "F\r", false},
      {"a second visit the same day", 15, std::string(kToEntryMenu) + "M\r", false},
      {"a new character refused", 0, std::string(kToEntryMenu) + "Mn\r", false},
      {"a game played", 14, std::string(kToEntryMenu) + "M" + kQuitEntryLevel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisitFixture v;
    if (c.last_day) v.add_player(stored("Ray Caller", "Rayo", c.last_day));
    v.add_chat_person({"Ray Caller", "Rayo", 5, 3});  // in door 3 on node 5
    EXPECT_EQ(v.visit({"local", "Ray Caller"}, c.keys).exit_code, 0);
    const std::vector<std::string> lines = v.chat_lines();
    const bool told = std::find(lines.begin(), lines.end(), "Rayo just left. Boo hoo!") != lines.end();
    EXPECT_EQ(told, c.signed_off);
    for (const std::string& line : lines) EXPECT_NE(line, " just left. Boo hoo!");
    const std::optional<ChatPerson> ray = v.chat_person("Ray Caller");
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->node, c.signed_off ? 0 : 5);
    EXPECT_EQ(ray->game, c.signed_off ? 0 : 3);
  }
}

TEST(Visit, APrivilegedCallerPlaysTwiceADayOnTheQuestLevel) {
  VisitFixture v;
  v.privileged({"Sysop", "Helper"});
  v.add_player(stored("Sysop", "The Sysop", 15));
  // The quest level's monster screen and legend, then Q.
  const std::string keys = std::string(kToEntryMenu) + "M" + kQuitQuestLevel;
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    Visit played = v.visit({"local", "Sysop"}, keys);
    EXPECT_EQ(played.exit_code, 0);
    EXPECT_TRUE(logged(played, "Play the Game!")) << played.log;
    const PlayerRow sysop = *v.player("Sysop");
    EXPECT_EQ(sysop.tries, 4 + visit);   // every visit entered the quest level
    EXPECT_EQ(sysop.quest, 3 + visit);   // and the quest counters moved on
  }
}

// The quest counters move on at exit only after the quest level was
// entered; the last quest of the rotation is followed by the first.
TEST(Visit, QuestCountersMoveOnOnlyAfterTheQuestLevel) {
  VisitFixture v;
  v.privileged({"Sysop", "Helper"});  // level 2 starts on the quest level, 1 does not
  PlayerRow sysop = stored("Sysop", "The Sysop", 14);
  sysop.curquest = 26;
  v.add_player(sysop);
  v.add_player(stored("Helper", "Little Helper", 14));

  EXPECT_EQ(v.visit({"local", "Sysop"}, std::string(kToEntryMenu) + "M" + kQuitQuestLevel).exit_code, 0);
  const PlayerRow after_quest = *v.player("Sysop");
  EXPECT_EQ(after_quest.curquest, 1);
  EXPECT_EQ(after_quest.quest, 4);
  EXPECT_EQ(after_quest.tries, 5);

  EXPECT_EQ(v.visit({"local", "Helper"}, std::string(kToEntryMenu) + "M" + kQuitEntryLevel).exit_code, 0);
  const PlayerRow after_entry = *v.player("Helper");
  EXPECT_EQ(after_entry.curquest, 7);
  EXPECT_EQ(after_entry.quest, 3);
  EXPECT_EQ(after_entry.tries, 4);
}

TEST(Visit, TerminatingACharacterEndsWithErrorlevel10) {
  VisitFixture v;
  v.add_player(stored("Ray Caller", "Rayo", 14));
  v.add_player(stored("Other One", "Other", 14));
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "M\r\ryTy");
  EXPECT_EQ(visit.exit_code, 10);
  EXPECT_FALSE(v.player("Ray Caller"));
  EXPECT_EQ(v.player("Other One"), stored("Other One", "Other", 14));

  // Five aliases of one letter in a row end the new character's dialogue.
  Visit short_aliases = v.visit({"local", "Newcomer"}, std::string(kToEntryMenu) + "My" +
                                                          "a\r\rb\r\rc\r\rd\r\re\r");
  EXPECT_EQ(short_aliases.exit_code, 10);
  EXPECT_FALSE(v.player("Newcomer"));
}

TEST(Visit, AnAliasTakenOrReservedIsRefused) {
  VisitFixture v;
  v.add_player(stored("Ray Caller", "Rayo", 14));
  // A backquote without its partner would swallow the words after the alias
  // in every news line and chat line it stands in.
  Visit visit = v.visit({"local", "Newcomer"}, std::string(kToEntryMenu) + "My" + "RAYO\r\r" +
                                                   "all\r\r" + "No`va\r\r" + "Nova\rf\r" +
                                                   kQuitEntryLevel);
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_TRUE(visit.showed("one of yours stands alone"));
  const std::optional<PlayerRow> nova = v.player("Newcomer");
  ASSERT_TRUE(nova);
  EXPECT_EQ(nova->alias, "Nova");
  EXPECT_EQ(nova->sex, 2);
}

TEST(Visit, DanAndDannyEachChangeOnlyTheirOwnRecord) {
  VisitFixture v;
  v.add_player(stored("Danny", "Dan the Elder", 14));
  const PlayerRow danny = *v.player("Danny");
  // "Dan" is not Danny: a new character.
  Visit dan_visit = v.visit({"local", "Dan"}, kToEntryMenu + new_character("Young Dan") + kQuitEntryLevel);
  EXPECT_EQ(dan_visit.exit_code, 0);
  ASSERT_TRUE(v.player("Dan"));
  EXPECT_EQ(v.player("Dan")->alias, "Young Dan");
  EXPECT_EQ(v.player("Danny"), danny);
  const PlayerRow dan = *v.player("Dan");
  // Danny plays: his date moves, Dan's record stays.
  Visit danny_visit = v.visit({"local", "Danny"}, std::string(kToEntryMenu) + "M" + kQuitEntryLevel);
  EXPECT_EQ(danny_visit.exit_code, 0);
  EXPECT_EQ(v.player("Danny")->day, 15);
  EXPECT_EQ(v.player("Danny")->alias, "Dan the Elder");
  EXPECT_EQ(v.player("Dan"), dan);
}

// LORD starts the game as its module: the LORD name becomes the alias, no
// alias is asked for, and LORD's drop file goes back with the time left.
TEST(Visit, FromLordTheLordNameIsTheAlias) {
  VisitFixture v;
  host::LordPlayer knight;
  host::set_text(knight, host::lord::kName, "`4Red`0Knight");
  host::set_i16(knight, host::lord::kLevel, 3);
  v.dir().write("lord/INFO.1", "0\r\n3\r\nRIP NO\r\nFAIRY NO\r\n60\r\n");
  v.dir().write("lord/player.dat",
                std::string(reinterpret_cast<const char*>(knight.bytes.data()), knight.bytes.size()));
  Visit visit = v.visit({"LORD", "1"}, std::string(kToEntryMenu) + "Mym\r" + kQuitEntryLevel);
  EXPECT_EQ(visit.exit_code, 0);
  const std::optional<PlayerRow> row = v.player("Test Caller");
  ASSERT_TRUE(row) << visit.log;
  EXPECT_EQ(row->alias, "`r`Red`b g`Knight");  // in the door's colour sequences
  EXPECT_FALSE(visit.showed("By what name shall the dark know you?"));
  EXPECT_NE(v.dir().read("lord/INFO.1"), "");
}

TEST(Visit, ChatFirstGivesARecordWithoutADateAndPlayIsAdmittedLater) {
  VisitFixture v;
  Visit chat = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "!yRayo\rm/q\rF\r");
  EXPECT_EQ(chat.exit_code, 0);
  ASSERT_TRUE(v.player("Ray Caller"));
  EXPECT_EQ(v.player("Ray Caller")->year, 0);
  Visit play = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "M\r" + kQuitEntryLevel);
  EXPECT_EQ(play.exit_code, 0);
  EXPECT_TRUE(logged(play, "Play the Game!")) << play.log;
  EXPECT_EQ(v.player("Ray Caller")->day, 15);
}

// The same new caller on two lines at once: the other node appends the
// caller's record while this one waits for the alias. This node finds that
// record under the append lock instead of making a second one, and the
// once-a-day rule sends it home.
TEST(Visit, TheSameNewCallerOnTwoNodesGetsOneRecord) {
  VisitFixture v;
  PlayerRow other_node = stored("Ray Caller", "Rayo", 15);
  other_node.node = 2;
  bool raced = false;
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "My",
                        [&](int) -> std::optional<std::string> {
                          if (raced) return std::nullopt;
                          raced = true;
                          v.add_player(other_node);
                          return std::string("Ray the Second\rm\r");
                        });
  EXPECT_TRUE(raced);
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_TRUE(logged(visit, "Return home my child")) << visit.log;
  EXPECT_FALSE(logged(visit, "Play the Game!"));
  const std::vector<PlayerRow> rows = v.players();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].alias, "Rayo");
}

// The players index's TAG_P_NAME made to lead nowhere: its root page
// (found through the tag directory, whose root is at offset 0) past the
// end of the file.
void name_tag_root_off_the_file(std::string& cdx) {
  auto le32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(cdx.at(at + i));
    return value;
  };
  table::Node directory;
  ASSERT_EQ(table::decode_node(reinterpret_cast<const unsigned char*>(cdx.data()) + le32(0),
                               table::KeyShape{10, ' ', true}, directory), 0);
  std::size_t name_tag = 0;
  for (int i = 0; i < directory.size(); ++i)
    if (std::string(reinterpret_cast<const char*>(directory.key(i)), 10) == "TAG_P_NAME") name_tag = directory.recnos[i];
  ASSERT_NE(name_tag, 0u);
  cdx.replace(name_tag, 4, std::string("\x00\xFE\xFF\x00", 4));
}

// The name index damaged where the caller's key lies (its root page
// pointing past the file): the visit's search finds the damage, the tag is
// rebuilt from the records, and the known caller plays on as themselves,
// with one record, the texts shown, and the log naming the file and tag.
TEST(Visit, AKnownCallerWithADamagedNameIndexPlaysOnAndTheIndexHeals) {
  VisitFixture v;
  for (int i = 0; i < 40; ++i) v.add_player(stored("Caller " + std::to_string(100 + i), "Al" + std::to_string(i), 14));
  v.add_player(stored("Dan", "Danno", 14));
  const std::string cdx_path = v.game_dir() + "players.cdx";
  std::string cdx = v.dir().read("players.cdx");
  ASSERT_NO_FATAL_FAILURE(name_tag_root_off_the_file(cdx));
  v.dir().write("players.cdx", cdx);

  Visit visit = v.visit({"local", "Dan"}, std::string(kToEntryMenu) + "M" + kQuitEntryLevel);
  EXPECT_EQ(visit.exit_code, 0) << visit.log;
  EXPECT_FALSE(visit.showed("TALK DEFINED WITH NOTHING TO SAY")) << visit.sent;
  EXPECT_TRUE(logged(visit, "Index " + cdx_path + " tag TAG_P_NAME was found damaged; rebuilt from the records."))
      << visit.log;
  EXPECT_TRUE(logged(visit, "Play the Game!")) << visit.log;
  const std::vector<PlayerRow> players = v.players();
  EXPECT_EQ(std::count_if(players.begin(), players.end(), [](const PlayerRow& p) { return p.name == "Dan"; }), 1);
  const std::optional<PlayerRow> dan = v.player("Dan");
  ASSERT_TRUE(dan);
  EXPECT_EQ(dan->alias, "Danno");
  EXPECT_EQ(dan->day, 15);
}

// Every open of an index for writing refused, as for a process the file's
// owner and mode keep out.
int refuse_index_writes(const char* path, int flags, mode_t mode) {
  const std::string name = path;
  if ((flags & O_ACCMODE) != O_RDONLY && name.size() > 4 && name.substr(name.size() - 4) == ".cdx") {
    errno = EACCES;
    return -1;
  }
  return os::real_system_calls().open(path, flags, mode);
}

// The name search tells a name that is not there from a search that
// failed: a handle that cannot rebuild the damaged tag (it may not write
// the index) reports the failure instead of "not found"; one that can
// heals it and finds the caller.
TEST(Visit, TheNameSearchTellsAFailedIndexFromAMissingName) {
  VisitFixture v;
  for (int i = 0; i < 40; ++i) v.add_player(stored("Caller " + std::to_string(100 + i), "Al" + std::to_string(i), 14));
  v.add_player(stored("Dan", "Danno", 14));
  std::string cdx = v.dir().read("players.cdx");
  ASSERT_NO_FATAL_FAILURE(name_tag_root_off_the_file(cdx));
  v.dir().write("players.cdx", cdx);
  auto lookup = [&](bool read_only, const std::string& name) {
    TableSettings settings;
    table_lib_init(settings);
    settings.open_read_only = read_only;
    Table* t = table_open(settings, v.game_dir() + "players");
    EXPECT_NE(t, nullptr);
    const NameLookup found = lookup_exact_name(t, table_tag(t, "TAG_P_NAME"), table_field(t, "P_NAME"), name, 30);
    table_lib_close_all(settings);
    return found;
  };
  os::SystemCalls refusing = os::real_system_calls();
  refusing.open = refuse_index_writes;
  os::install_system_calls(&refusing);
  EXPECT_EQ(lookup(true, "Dan"), NameLookup::kFailed);
  os::install_system_calls(&os::real_system_calls());
  EXPECT_EQ(lookup(true, "Dan"), NameLookup::kFound) << "a reader that may write the index heals it";
  EXPECT_EQ(lookup(false, "Dan"), NameLookup::kFound);
  EXPECT_EQ(lookup(true, "Nobody"), NameLookup::kNotFound);
}

TEST(Visit, ANewCallerWhoRefusesACharacterQuits) {
  VisitFixture v;
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "Mn\r");
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_TRUE(logged(visit, "QUITTIN TIME: door_exit."));
  EXPECT_TRUE(v.players().empty());
}

TEST(Visit, NLeavesTheEntryMenuOnlyForPrivilegedCallers) {
  VisitFixture v;
  v.privileged({"Sysop", "Helper"});
  v.add_player(stored("Helper", "Little Helper", 14));
  v.add_player(stored("Ray Caller", "Rayo", 14));
  Visit helper = v.visit({"local", "Helper"}, std::string(kToEntryMenu) + "N\r");
  EXPECT_EQ(helper.exit_code, 0);
  EXPECT_TRUE(logged(helper, "User left at main menu"));
  Visit ray = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "NM\r" + kQuitEntryLevel);
  EXPECT_EQ(ray.exit_code, 0);
  EXPECT_FALSE(logged(ray, "User left at main menu"));
  EXPECT_TRUE(logged(ray, "Play the Game!"));
}

TEST(Visit, LeavingAtTheEntryMenuCreatesNoRecord) {
  VisitFixture v;
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "F\r");
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_NE(visit.log.find("User left at main menu"), std::string::npos) << visit.log;
  EXPECT_TRUE(v.players().empty());
}

}  // namespace
}  // namespace wray::test
