// A first door run in a game directory holding only the shipped files: the
// tables it creates, with exactly their fields and tags, read back by the
// table layer, by Perl's XBase module and by the table tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "data_fixture.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

using test::GameFixture;

// These tests open the game's tables in a fresh directory and compare what appears on disk with
// the field and tag lists written out here. Each list holds lines in the form schema_lines gives,
// and an Expected row ties such a list to a file name, a directory and whether an index belongs to
// it. A test opens tables through the data module, checks the live handles with expect_schema,
// closes the tables and then lets the Perl reader or the table tool read the files. The handles
// sit in the shared data::tables(), which GameFixture resets before and after each test.
const std::vector<std::string> kPlayersSchema = {
    "field P_NAME C 36 0",      "field P_ALIAS C 36 0",  "field P_EXPER N 10 0",
    "field P_NODE N 2 0",       "field P_SEX N 1 0",     "field P_TRIES N 3 0",
    "field P_QUEST N 3 0",      "field P_CURQUEST N 3 0", "field P_YEAR N 4 0",
    "field P_DAY N 2 0",        "field P_MONTH N 2 0",   "field P_FLAG1 N 4 0",
    "field P_FLAG2 N 4 0",      "field P_FLAG3 N 4 0",   "field P_FLAG4 N 4 0",
    "field P_FLAG5 N 4 0",      "field P_FLAG6 N 5 0",   "field P_FLAG7 N 5 0",
    // Tags in the index's own order, by name.
    "tag TAG_P_ALIA P_ALIAS", "tag TAG_P_EXPE P_EXPER descending", "tag TAG_P_NAME P_NAME"};
// No tag lines here, so the Expected rows that use this list must have `indexed` false.
const std::vector<std::string> kPhoneSchema = {
    "field C_FROM C 36 0",     "field C_TO C 36 0",       "field C_COMMENT C 80 0",
    "field C_TYPE N 2 0",      "field C_TONAME C 36 0",   "field C_FROMNAME C 36 0",
    "field C_LINENUM N 1 0",   "field C_NUMLINES N 1 0",  "field C_COLOR1 N 2 0",
    "field C_CUST1 N 1 0",     "field C_CUST2 N 2 0",     "field C_CUST3 N 3 0"};
const std::vector<std::string> kZuzoduzeSchema = {
    "field VC_NAME C 36 0",   "field VC_ALIAS C 36 0", "field VC_NODE N 2 0",
    "field VC_GAMENUM N 2 0", "field VC_ONBBS N 1 0",  "field VC_CHAN1 N 3 0",
    "field VC_CHAN2 N 3 0",   "field VC_COLOR1 N 2 0", "field VC_YEAR N 4 0",
    "field VC_DAY N 2 0",     "field VC_MONTH N 2 0",  "field VC_FLAG1 N 4 0",
    "field VC_FLAG2 N 4 0",   "field VC_FLAG3 N 4 0",  "field VC_FLAG4 N 4 0",
    "field VC_SEX N 1 0",     "field VC_PAUSE N 1 0",
    "tag TAG_VC_ALI VC_ALIAS", "tag TAG_VC_NAM VC_NAME"};
const std::vector<std::string> kNewsSchema = {
    "field N_NEWS C 150 0", "field N_DAY N 2 0", "field N_TYPE N 2 0", "tag TAG_N_TYPE N_TYPE"};
const std::vector<std::string> kMessageSchema = {
    "field M_FROM C 36 0",    "field M_TO C 36 0",       "field M_COMMENT C 80 0",
    "field M_TYPE N 2 0",     "field M_FROMNAME C 36 0", "field M_TONAME C 36 0",
    "field M_NUMLINES N 1 0", "field M_CUST1 N 1 0",     "field M_CUST2 N 2 0",
    "field M_CUST3 N 3 0",    "field M_YEAR N 4 0",      "field M_DAY N 2 0",
    "field M_MONTH N 2 0",    "tag TAG_M_TO M_TO",       "tag TAG_M_TONA M_TONAME"};
const std::vector<std::string> kHiscoreSchema = {
    "field D_ALIAS C 36 0", "field D_DAY N 2 0",    "field D_YEAR N 4 0",
    "field D_MONTH N 2 0",  "field D_EXPER N 10 0", "tag TAG_D_EXPE D_EXPER descending"};
const std::vector<std::string> kChatSchema = {"field C_WHO C 36 0", "field C_CHAT C 65 0"};
const std::vector<std::string> kDateSchema = {"field DT_YEAR N 4 0", "field DT_DAY N 2 0",
                                              "field DT_MONTH N 2 0"};

// The schema pointer refers to one of the lists above, which outlive every test. `indexed` has to
// agree with that list: true exactly when it holds "tag" lines, because expect_files demands or
// forbids the .cdx by this flag alone.
struct Expected {
  const char* base;
  bool in_chat_dir;
  bool indexed;
  const std::vector<std::string>* schema;
};

// The table's files as another program finds them: the data file, and the
// index when the table has tags (and no index file otherwise).
void expect_files(const std::string& dir, const Expected& e) {
  SCOPED_TRACE(e.base);
  EXPECT_TRUE(os::file_exists(dir + e.base + ".dbf"));
  // Comparing with the flag checks both directions: a missing index fails for players, and a stray
  // one fails for phone.
  EXPECT_EQ(os::file_exists(dir + e.base + ".cdx"), e.indexed);
}

// Gives back what the command writes to its standard output. Error text is caught only when the
// caller adds 2>&1 to the command.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A bad exit status is passed on as text, so callers search the output for this marker. The
    // leading newline keeps it off the command's own last line.
    if (::pclose(p) != 0) out += "\n(exit status not 0)";
  }
  return out;
}

// The fields and tags in the form the Perl reader prints them.
std::vector<std::string> perl_view(const std::vector<std::string>& schema) {
  std::vector<std::string> lines;
  for (const std::string& line : schema) {
    std::string l = line;
    // The direction is cut off with everything after it: "tag TAG_P_EXPE P_EXPER descending"
    // becomes "tag TAG_P_EXPE P_EXPER". Whether a tag descends is therefore compared only in
    // expect_schema.
    if (auto at = l.find(" descending"); at != std::string::npos) l.erase(at);
    lines.push_back(l);
  }
  return lines;
}

// What Perl's XBase module reads of the table's files.
void expect_perl_reads(const std::string& dir, const Expected& e) {
  SCOPED_TRACE(e.base);
  // The outside program gets the name as it is spelled on disk, which may differ in letter case
  // from the base name, as with the ZUZODUZE.CDX of the leftover index test.
  const std::string dbf = os::resolve_path(dir + e.base + ".dbf");
  std::string command = "/usr/bin/perl " WRAY_SOURCE_DIR "/tests/data/xbase_schema.pl '" + dbf + "'";
  if (e.indexed) command += " '" + os::resolve_path(dir + e.base + ".cdx") + "'";
  std::string out = run(command + " 2>&1");
  std::vector<std::string> got;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    // rfind with position 0 matches only at the start of the line. Other lines, such as error text
    // or the exit marker, are dropped here but still show in the failure message.
    if (line.rfind("field ", 0) == 0 || line.rfind("tag ", 0) == 0) got.push_back(line);
    // Leave before the step below: npos + 1 wraps to 0, and the loop would start over on the same
    // text for ever.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> want = perl_view(*e.schema);
  // Both sides are sorted, so this comparison ignores order; expect_schema is the one that checks
  // the order of fields and tags.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << out;
}

const std::string kTool = WRAY_BINARY_DIR "/wraydbf";

// The verdict is the tool's exit status; its text is only shown when the check fails.
void expect_tool_check(const std::string& dir, const Expected& e) {
  std::string out = run("'" + kTool + "' check '" + os::resolve_path(dir + e.base + ".dbf") + "' 2>&1");
  EXPECT_EQ(out.find("(exit status not 0)"), std::string::npos) << e.base << ": " << out;
}

void expect_schema(Table* t, const Expected& e) {
  // The assertion returns from this helper only, keeping schema_lines off a null table; the
  // calling test carries on.
  ASSERT_NE(t, nullptr) << e.base;
  EXPECT_EQ(test::schema_lines(t), *e.schema) << e.base;
}

TEST(FirstDoorRun, CreatesPlayersPhoneAndZuzoduzeWithTheCatalogueFieldsAndTags) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  const Expected created[] = {{"players", false, true, &kPlayersSchema},
                              {"phone", true, false, &kPhoneSchema},
                              {"zuzoduze", true, true, &kZuzoduzeSchema}};
  data::Tables& t = data::tables();
  expect_schema(t.players.table, created[0]);
  expect_schema(t.phone.table, created[1]);
  expect_schema(t.zuzoduze.table, created[2]);
  EXPECT_NE(t.talk.table, nullptr);
  // Each table in its catalogue order, at the top.
  EXPECT_EQ(tag_info(t.players.name_tag).name, "TAG_P_NAME");
  EXPECT_EQ(tag_info(t.zuzoduze.name_tag).name, "TAG_VC_NAM");
  // The handles are compared before this point and the files after it, so the other programs read
  // tables that the game has closed.
  data::close_all_tables();
  for (const Expected& e : created) {
    const std::string& dir = e.in_chat_dir ? g.chat : g.game;
    expect_files(dir, e);
    expect_perl_reads(dir, e);
  }
  // Nothing else is created before it is used.
  for (const char* later : {"news", "message", "hiscore", "chat", "date"}) {
    // Both directories are searched, so a table made too early is noticed even if it lands in the
    // wrong one.
    EXPECT_FALSE(os::file_exists(g.game + later + ".dbf")) << later;
    EXPECT_FALSE(os::file_exists(g.chat + later + ".dbf")) << later;
  }
  const std::string log = g.log();
  const char* steps[] = {"Initializing the tables.", "Opening Talk.dbf.", "Opening Player.dbf.",
                         "Creating a new Player.dbf & Tag.", "Opening Phone.dbf.",
                         "Opening ZuzoDuze.dbf.", "Creating a new Zuzoduze.dbf & Tag."};
  std::size_t at = 0;
  for (const char* step : steps) {
    // Each search starts at the previous hit, which is what enforces the order. A missing step
    // leaves `at` where it was, so the steps after it are still looked for.
    std::size_t found = log.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << " missing or out of order in\n" << log;
    if (found != std::string::npos) at = found;
  }
}

TEST(FirstDoorRun, AnIndexLeftOverWithoutItsDataFileIsReplaced) {
  GameFixture g;
  const std::string garbage(1536, '\x5A');
  g.dir.write("players.cdx", garbage);
  // The upper-case name checks that a leftover index is found whatever its letter case, although
  // the table's base name is lower case.
  g.dir.write("chat/ZUZODUZE.CDX", garbage);
  // Here the opening goes through end_run_on_failure inside the door harness, where the other
  // tests look at the Outcome themselves.
  EXPECT_EQ(g.door->run([] { end_run_on_failure(data::open_run_tables(1)); }), std::nullopt);
  expect_schema(data::tables().players.table, {"players", false, true, &kPlayersSchema});
  expect_schema(data::tables().zuzoduze.table, {"zuzoduze", true, true, &kZuzoduzeSchema});
  data::close_all_tables();
  EXPECT_NE(g.dir.read("players.cdx"), garbage);
  // A new zuzoduze.cdx beside the old file would make this list two names long.
  EXPECT_EQ(os::find_files(g.chat, "*.cdx"), std::vector<std::string>{"ZUZODUZE.CDX"})
      << "the one index file, rewritten in place";
  EXPECT_NE(g.dir.read("chat/ZUZODUZE.CDX"), garbage);
  expect_perl_reads(g.game, {"players", false, true, &kPlayersSchema});
  expect_perl_reads(g.chat, {"zuzoduze", true, true, &kZuzoduzeSchema});
}

TEST(FirstDoorRun, TheTableToolFindsTheNewTablesConsistent) {
  if (!os::file_exists(kTool)) GTEST_SKIP() << "the table tool " << kTool << " is not built";
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  // Players was already opened by the run tables, so this opens it once more, now with its files
  // in place, before the tool checks them.
  EXPECT_FALSE(data::open_players().failed());
  data::close_all_tables();
  expect_tool_check(g.game, {"players", false, true, &kPlayersSchema});
  expect_tool_check(g.chat, {"phone", true, false, &kPhoneSchema});
  expect_tool_check(g.chat, {"zuzoduze", true, true, &kZuzoduzeSchema});
}

// The sysop's reindex of a game table whose index is gone or damaged past
// reading: the tags come from the game's catalogue.
TEST(FirstDoorRun, TheTableToolRebuildsAGameTablesLostIndexFromTheCatalogue) {
  if (!os::file_exists(kTool)) GTEST_SKIP() << "the table tool " << kTool << " is not built";
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  data::close_all_tables();
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "damaged");
    if (missing) {
      // Stop if there was nothing to remove, since the "missing" pass would then prove nothing.
      // The "damaged" pass needs no such check, as it overwrites the index that the first pass had
      // rebuilt.
      ASSERT_TRUE(os::remove_file(g.chat + "zuzoduze.cdx"));
    } else {
      g.dir.write("chat/zuzoduze.cdx", std::string(3000, '\x5A'));
    }
    // The table is named without an extension here, while the check command gets the resolved .dbf
    // path.
    const std::string table = "'" + g.chat + "zuzoduze'";
    std::string out = run("'" + kTool + "' reindex " + table + " 2>&1");
    EXPECT_NE(out.find("tag TAG_VC_NAM rebuilt from the records (the game's catalogue)"), std::string::npos) << out;
    EXPECT_NE(out.find("tag TAG_VC_ALI rebuilt"), std::string::npos) << out;
    EXPECT_EQ(out.find("(exit status not 0)"), std::string::npos) << out;
    expect_tool_check(g.chat, {"zuzoduze", true, true, &kZuzoduzeSchema});
  }
}

TEST(FirstDoorRun, TheSysopFormLeavesPhoneAndZuzoduzeClosed) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(2).failed());
  EXPECT_NE(data::tables().players.table, nullptr);
  EXPECT_NE(data::tables().talk.table, nullptr);
  EXPECT_EQ(data::tables().phone.table, nullptr);
  EXPECT_EQ(data::tables().zuzoduze.table, nullptr);
  // A null handle would also be seen after a table was created and closed again, so the files
  // themselves are looked for too.
  EXPECT_FALSE(os::file_exists(g.chat + "phone.dbf"));
  EXPECT_FALSE(os::file_exists(g.chat + "zuzoduze.dbf"));
}

TEST(FirstUse, TheOtherTablesAppearWhenTheirModulesOpenThem) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  const struct {
    Outcome (*open)();
    void (*close)();
    Expected e;
  } uses[] = {{data::open_news, data::close_news, {"news", false, true, &kNewsSchema}},
              {data::open_message, data::close_message, {"message", true, true, &kMessageSchema}},
              {data::open_hiscore, data::close_hiscore, {"hiscore", false, true, &kHiscoreSchema}},
              {data::open_chat, data::close_chat, {"chat", false, false, &kChatSchema}}};
  data::Tables& t = data::tables();
  // These point at the handles rather than copying them, because each handle is set by open and
  // cleared by close. The order must match `uses`, as one index serves both arrays.
  Table* const* handles[] = {&t.news.table, &t.message.table, &t.hiscore.table, &t.chat.table};
  for (std::size_t i = 0; i < std::size(uses); ++i) {
    EXPECT_FALSE(uses[i].open().failed());
    expect_schema(*handles[i], uses[i].e);
    uses[i].close();
    EXPECT_EQ(*handles[i], nullptr);
    const std::string& dir = uses[i].e.in_chat_dir ? g.chat : g.game;
    expect_files(dir, uses[i].e);
    expect_perl_reads(dir, uses[i].e);
  }
  EXPECT_FALSE(data::open_date().failed());
  expect_schema(t.date.table, {"date", false, false, &kDateSchema});
  // The fields below are read from the current record, so the test stops here unless there is
  // exactly one.
  ASSERT_EQ(table_record_count(t.date.table), 1);
  EXPECT_EQ(field_long(t.date.day), 0);  // no reset yet
  // A year never written is four blanks, the field's full width, and not the digit 0.
  EXPECT_EQ(std::string(field_str(t.date.year)), "    ");
}

TEST(FirstUse, EveryTagHandleIsBoundToItsTag) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  // The three tables stay open, because the tag handles collected below are valid only while their
  // tables are.
  for (Outcome (*open)() : {data::open_news, data::open_message, data::open_hiscore}) EXPECT_FALSE(open().failed());
  data::Tables& t = data::tables();
  const struct {
    Tag* handle;
    const char* expression;
  } tags[] = {{t.players.exper_tag, "P_EXPER"},  {t.players.alias_tag, "P_ALIAS"},
              {t.players.name_tag, "P_NAME"},    {t.news.type_tag, "N_TYPE"},
              {t.message.to_tag, "M_TO"},        {t.message.toname_tag, "M_TONAME"},
              {t.zuzoduze.alias_tag, "VC_ALIAS"}, {t.zuzoduze.name_tag, "VC_NAME"},
              {t.talk.number_tag, "t_number"},   {t.hiscore.exper_tag, "D_EXPER"}};
  for (const auto& tag : tags) {
    ASSERT_NE(tag.handle, nullptr) << tag.expression;
    // The expression tells neighbouring tags apart: a to_tag bound to the wrong message tag would
    // give M_TONAME instead of M_TO.
    EXPECT_EQ(tag_info(tag.handle).expression, tag.expression);
  }
}

TEST(FirstUse, TheChatterBoardStartsWithItsFourLines) {
  GameFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  EXPECT_FALSE(data::open_chat().failed());
  data::ChatTable& c = data::tables().chat;
  const char* want[][2] = {{"RozaZuda", "Where is everybody? Did they get lost in the Murkdelve?"},
                           {"Davuzer", "I'm a strong, tough warrior!"},
                           {"Wraylen", "Beware the Cyclops! Beware the Cyclops in the Murkdelve!"},
                           {"Dazur", "Who's brave enough to enter the Viper's Lair?"}};
  // An assertion, because the loop indexes `want` by record and a fifth record would read past its
  // end.
  ASSERT_EQ(table_record_count(c.table), 4);
  int n = 0;
  for (table_top(c.table); !table_eof(c.table); table_skip(c.table, 1), ++n) {
    // Character fields come padded with blanks to their width, 36 for the name and 65 for the
    // line, so they are trimmed before comparing.
    EXPECT_EQ(test::trimmed(c.who), want[n][0]);
    EXPECT_EQ(test::trimmed(c.chat), want[n][1]);
  }
  // Opened again, the board is not seeded twice.
  data::close_chat();
  EXPECT_FALSE(data::open_chat().failed());
  // A second seeding would make this 8.
  EXPECT_EQ(table_record_count(data::tables().chat.table), 4);
}

}  // namespace
}  // namespace wray
