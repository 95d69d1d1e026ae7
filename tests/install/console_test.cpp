// The sysop's console in a temporary game directory: the upgrade and the
// uninstall compared file list by file list, tables held by another door,
// an older table layout, CONFIG.CFG's other keywords, and the menu's lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/screen.h"
#include "install/console.h"
#include "install/setup_dialogue.h"
#include "install/sysop_files.h"
#include "install/table_layout.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

using Names = std::set<std::string>;

// A game directory as the console finds it: a SETUP.FIL naming the chat and bulletin directories,
// and the console's tables open. Tests add files, drive one console function through run, and
// compare snapshots from names or contents taken before and after. After a run that ended the
// program, restart must come before the next one.
struct ConsoleFixture : test::GameFixture {
  ConsoleFixture() {
    install_colour_names();
    SetupAnswers a;
    a.chat_dir = chat;
    a.bulletin_dir = game + "bull/";
    ::mkdir((game + "bull").c_str(), 0775);
    os::write_text_lines(game + "SETUP.FIL", setup_file_lines(a));
    EXPECT_FALSE(data::open_run_tables(2).failed());  // as the console starts
  }

  // Gives a set, so the order of the directory listing doesn't matter. Subdirectories and socket
  // files don't appear in it; the uninstall test looks for sockets with exists instead.
  Names names(const std::string& dir) const {
    const auto found = os::find_files(dir, "*");
    Names out(found.begin(), found.end());
    // The log grows while the game runs and would make two snapshots differ for no reason of
    // interest.
    out.erase("GAME1.LOG");  // the fixture's own trace log
    return out;
  }
  // The directory has to end in its separator, because the file name is simply appended. Comparing
  // two of these maps shows added, missing and altered files at once.
  std::map<std::string, std::string> contents(const std::string& dir) const {
    std::map<std::string, std::string> all;
    for (const std::string& n : names(dir)) os::read_file(dir + n, all[n]);
    return all;
  }
  void file(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }

  // An upgrade or uninstall ends the program; the next run starts afresh.
  void restart() {
    data::reset_tables();
    // The old harness must be gone before the new one is built. Without this line the assignment
    // below would construct the new one first and destroy the old one after it.
    door.reset();
    door::HarnessOptions later;
    // The harness does not start the door itself, so the log settings can be in place before
    // door_init runs.
    later.start = false;
    door = std::make_unique<door::DoorHarness>(later);
    door_control().log_writer = true;
    door_control().log_file = game + "GAME1.LOG";
    door_init();
    EXPECT_FALSE(data::open_run_tables(2).failed());
  }

  // Runs fn with the console's local messages (standard error) captured.
  std::optional<int> run(const std::string& keys, Outcome (*fn)(), std::string* console = nullptr) {
    // The keys are queued first, since the run reads them and doesn't return until the function is
    // finished or the program has ended.
    door->line().keys(keys);
    testing::internal::CaptureStderr();
    std::optional<int> exit = door->run([fn] { end_run_on_failure(fn()); });
    // The text is collected even if the test has no use for it, because gtest allows one capture
    // of standard error at a time.
    std::string err = testing::internal::GetCapturedStderr();
    if (console) *console = err;
    return exit;
  }
};

// ---- upgrade -------------------------------------------------------------

TEST(Upgrade, PutsPackedCopiesInPlaceMovesTheChatTablesAndASecondRunChangesNothing) {
  ConsoleFixture g;
  g.file("wray", "old program");
  // instwray is the new copy of wray, and a leading F marks the new copy of a text or screen.
  // HELP.TXT has no such partner and must come through untouched.
  g.file("instwray", "new program");
  g.file("GAME.ANS", "old title");
  g.file("FGAME.ANS", "new title");
  g.file("HELP.TXT", "help, no new copy");
  // The live name is in small letters and its new copy in capitals, so the pair is found only if
  // case is ignored.
  g.file("vchelp.TXT", "old chat help");
  g.file("FVCHELP.TXT", "new chat help");
  ::chmod(g.dir.file("GAME.ANS").c_str(), 0444);  // the last upgrade made it read-only
  // An older release: the high scores as fhi, the registry in the game directory.
  {
    TableSettings s;
    table_lib_init(s);
    // Lets table_create replace files of the same name that are already there.
    s.refuse_overwrite = false;
    for (const auto* t : {&data::kHiscoreTable, &data::kZuzoduzeTable}) {
      // The high scores get their old name, while the registry keeps its name and is merely in the
      // wrong directory. One tests a rename, the other a move.
      const std::string base = g.game + (t == &data::kHiscoreTable ? "fhi" : "zuzoduze");
      Table* h = table_create(s, base, t->fields, t->tags);
      ASSERT_NE(h, nullptr);
      table_append_start(h, 0);
      // The record is blanked before its first field is set, so the fields not assigned hold no
      // leftovers.
      table_blank(h);
      field_assign(table_field_at(h, 0), "kept record");
      table_append(h);
      table_close(h);
    }
  }
  // Taken once the old files and tables are all laid out, so the expected list below can be
  // derived from it.
  const Names game_before = g.names(g.game);

  std::string console;
  EXPECT_EQ(g.run("x", upgrade_game, &console), 0);

  Names expected = game_before;
  // erase returns 1 only for a name that was in the set, so this also proves that each file
  // existed before the upgrade.
  for (const char* gone : {"instwray", "FGAME.ANS", "FVCHELP.TXT", "fhi.dbf", "fhi.cdx", "zuzoduze.dbf",
                           "zuzoduze.cdx"})
    ASSERT_EQ(expected.erase(gone), 1u) << gone;
  for (const char* added : {"hiscore.dbf", "hiscore.cdx", "news.dbf", "news.cdx", "date.dbf", "chat.dbf"})
    expected.insert(added);
  EXPECT_EQ(g.names(g.game), expected);
  // The registry has arrived in the chat directory, and the other chat tables were created beside
  // it.
  EXPECT_EQ(g.names(g.chat), (Names{"message.cdx", "message.dbf", "phone.dbf", "zuzoduze.cdx", "zuzoduze.dbf"}));
  EXPECT_EQ(g.dir.read("GAME.ANS"), "new title");
  EXPECT_EQ(g.dir.read("vchelp.TXT"), "new chat help") << "the live file keeps its own name";
  EXPECT_EQ(g.dir.read("HELP.TXT"), "help, no new copy");
  EXPECT_EQ(g.dir.read("wray"), "new program");
  // Files put in place by the upgrade are made read-only. GAME.ANS was so beforehand, which shows
  // that a read-only live file can still be replaced.
  for (const char* ro : {"GAME.ANS", "vchelp.TXT", "wray"}) EXPECT_TRUE(os::is_read_only(g.dir.file(ro))) << ro;
  EXPECT_FALSE(os::is_read_only(g.dir.file("HELP.TXT")));
  for (const std::string& base : {g.game + "hiscore", g.chat + "zuzoduze"}) {
    TableSettings s;
    table_lib_init(s);
    Table* t = table_open(s, base);
    ASSERT_NE(t, nullptr) << base;
    // One record means that the old table itself was renamed or moved; a table newly created in
    // its place would be empty.
    EXPECT_EQ(table_record_count(t), 1) << base;
    EXPECT_EQ(table_check(t), "") << base;
    table_close(t);
  }
  EXPECT_NE(console.find("Checking for HELP.TXT... it's here!\n"), std::string::npos) << console;
  EXPECT_NE(console.find("FGAME.ANS renamed to GAME.ANS and upgraded!\n"), std::string::npos);
  EXPECT_EQ(console.find("FHELP.TXT renamed"), std::string::npos);

  // Again: no packed copies, no missing tables, nothing changed.
  const auto game_files = g.contents(g.game), chat_files = g.contents(g.chat);
  // The snapshots are older than this restart, so reopening the tables must leave their bytes
  // alone as well.
  g.restart();
  EXPECT_EQ(g.run("x", upgrade_game), 0);
  EXPECT_EQ(g.contents(g.game), game_files);
  EXPECT_EQ(g.contents(g.chat), chat_files);
}

TEST(Upgrade, ATableADoorHoldsIsNeitherMovedNorCreatedAnew) {
  ConsoleFixture g;
  TableSettings s;
  table_lib_init(s);
  Table* old = table_create(s, g.game + "zuzoduze", data::kZuzoduzeFields, data::kZuzoduzeTags);
  ASSERT_NE(old, nullptr);
  table_close(old);
  // The descriptor denies others nothing, yet having the file open is enough for the upgrade to
  // treat the table as in use.
  const int door_fd = os::open_shared(g.game + "zuzoduze.dbf", O_RDONLY, os::Share::kDenyNone);
  ASSERT_GE(door_fd, 0);
  std::string console;
  // A table in use is reported on the console but doesn't make the upgrade fail; the exit code is
  // still 0.
  EXPECT_EQ(g.run("x", upgrade_game, &console), 0);
  ::close(door_fd);
  EXPECT_TRUE(os::file_exists(g.game + "zuzoduze.dbf"));
  EXPECT_FALSE(os::file_exists(g.chat + "zuzoduze.dbf")) << "no empty registry over the old one";
  EXPECT_NE(console.find(g.game + "zuzoduze.dbf is in use by another process"), std::string::npos) << console;
}

TEST(Upgrade, AnOlderLayoutIsRebuiltWithTheCataloguesFieldsKeepingEveryRecord) {
  ConsoleFixture g;
  // The fixture has opened the console's tables, the players among them. They must be closed
  // before a table of the same name is created over them.
  data::close_all_tables();
  // Players as an older release wrote them: no P_CURQUEST, no P_FLAG6/7.
  std::vector<FieldSpec> older;
  // The catalogue's field list ends with an entry whose name is empty, which is what stops the
  // loop.
  for (const FieldSpec* f = data::kPlayerFields; f->name[0]; ++f) {
    const std::string n = f->name;
    if (n != "P_CURQUEST" && n != "P_FLAG6" && n != "P_FLAG7") older.push_back(*f);
  }
  // table_create receives a bare pointer without a count, so the copied list needs the same empty
  // end entry.
  older.push_back({"", 0, 0, 0});
  TableSettings s;
  table_lib_init(s);
  s.refuse_overwrite = false;
  Table* t = table_create(s, g.game + "players", older.data(), data::kPlayerTags);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(table_field(t, "P_NAME"), "Player " + std::to_string(i));
    field_assign_long(table_field(t, "P_EXPER"), 100 * (i + 1));
    table_append(t);
    // Deleting marks the record just appended and leaves it in the table, so the count stays at
    // three and the rebuild has a mark to carry over.
    if (i == 1) table_delete(t);
  }
  table_close(t);
  EXPECT_EQ(install::missing_fields(data::kPlayersTable), (std::vector<std::string>{"P_CURQUEST", "P_FLAG6", "P_FLAG7"}));

  EXPECT_TRUE(install::bring_layout_up_to_date(data::kPlayersTable));

  EXPECT_EQ(install::missing_fields(data::kPlayersTable), std::vector<std::string>{});
  t = table_open(s, g.game + "players");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(test::schema_lines(t).size(), 18u + 3u);
  ASSERT_EQ(table_record_count(t), 3);
  std::vector<std::string> seen;
  // The walk from the top also visits records marked as deleted, so it can check order, values and
  // marks together.
  for (table_top(t); !table_eof(t); table_skip(t, 1))
    seen.push_back(test::trimmed(table_field(t, "P_NAME")) + " " + std::to_string(field_long(table_field(t, "P_EXPER"))) +
                   (table_is_deleted(t) ? " deleted" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"Player 0 100", "Player 1 200 deleted", "Player 2 300"}));
  table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  // The walk above didn't need the name index; this lookup does. A 0 means that the exact key was
  // found.
  EXPECT_EQ(table_seek(t, "Player 2"), 0) << "the index holds the records";
  EXPECT_EQ(table_check(t), "");
  table_close(t);
  // The replaced table stays beside the new one, data and index each under its old name with .old
  // added.
  EXPECT_TRUE(os::file_exists(g.game + "players.dbf.old"));
  EXPECT_TRUE(os::file_exists(g.game + "players.cdx.old"));
}

// A file step of the swap that fails (here a directory in the way of the
// old index's keeping name) puts the old files back: the table is never
// missing, and no half-done new layout is left beside it.
TEST(Upgrade, ARebuildThatCannotSwapLeavesTheTableAsItWas) {
  // One missing field is enough to call for a rebuild. The new layout can be built, but putting it
  // in place fails, so the steps already taken must be undone.
  ConsoleFixture g;
  data::close_all_tables();
  std::vector<FieldSpec> older;
  for (const FieldSpec* f = data::kPlayerFields; f->name[0]; ++f)
    if (std::string(f->name) != "P_FLAG7") older.push_back(*f);
  older.push_back({"", 0, 0, 0});
  TableSettings s;
  table_lib_init(s);
  s.refuse_overwrite = false;
  Table* t = table_create(s, g.game + "players", older.data(), data::kPlayerTags);
  ASSERT_NE(t, nullptr);
  table_append_start(t, 0);
  table_blank(t);
  field_assign(table_field(t, "P_NAME"), "Kept Player");
  table_append(t);
  table_close(t);
  // The slash makes players.cdx.old a directory, and a file can't be renamed onto a directory.
  g.file("players.cdx.old/in-the-way", "a directory");
  const auto before = g.contents(g.game);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(install::bring_layout_up_to_date(data::kPlayersTable));
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("was left as it was"), std::string::npos) << console;
  // Names and bytes both match the earlier snapshot, so the old table and index are back and no
  // new or .old file was left in the directory.
  EXPECT_EQ(g.contents(g.game), before) << console;
  t = table_open(s, g.game + "players");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(table_record_count(t), 1);
  EXPECT_EQ(table_check(t), "");
  table_close(t);
}

// ---- uninstall -----------------------------------------------------------

// Every file the game may have left, in the cases a sysop's copy may show.
const char* const kGameFiles[] = {
    "wray", "instwray", "wraydbf", "GAME.ANS", "FGAME.ANS", "WRAYLEN.ANS", "vchelp.TXT", "HELP.TXT",
    "SETUP.FIL", "CONFIG.CFG", "CONFIG1.CFG", "CONFIG2.CFG", "GAME1.LOG", "game12.log", "LOG.3",
    "DOOR.LOG", "MAINT.LOG", "quest.dbf", "quest.cdx", "quest.fpt", "talk.dbf", "talk.cdx", "players.dbf", "players.cdx",
    "fHI.DBF", "date.dbf", "WHATS.NEW",
    // the old files an upgrade keeps beside a table it rebuilt
    "players.dbf.old", "players.cdx.old", "news.dbf.old", "news.cdx.old", "hiscore.dbf.old", "date.dbf.old"};
// Files of the sysop's own and of other doors beside them.
const char* const kOtherFiles[] = {"GAMES.LOG", "CONFIGX.CFG", "LOG.TXT", "QUEST.TXT", "LORD.CFG", "notes.txt"};

// A Unix-domain socket file, as a node's local view leaves one.
void make_socket(const std::string& path) {
  // The calls are checked with ASSERT macros, which leave just this helper when they fail; the
  // calling test goes on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy below adds no terminator. The zeroed structure supplies it, provided the path is
  // shorter than the array, hence less than and not less or equal.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  // bind creates the file, and closing the descriptor doesn't remove it. That leaves a socket on
  // disk with nobody listening, which is what the uninstall has to find.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  ::close(fd);
}

// lstat reports whatever has the name, sockets included, and doesn't follow a symbolic link.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void lay_out(const ConsoleFixture& g) {
  // Each file holds its own name as its content. Files already present are skipped, so tables the
  // test has opened are not overwritten with a few bytes of text; lay_out must therefore come
  // after the tables are opened.
  for (const char* f : kGameFiles)
    if (!os::file_exists(g.dir.file(f))) g.file(f, f);
  for (const char* f : kOtherFiles) g.file(f, f);
  ::chmod(g.dir.file("GAME.ANS").c_str(), 0444);
  ::chmod(g.dir.file("wray").c_str(), 0555);
  g.file("bull/WRAYBULL.ANS", "top ten");
  g.file("bull/WRAYBULL.ASC", "top ten");
}

TEST(Uninstall, DeletesOnlyTheGamesOwnFilesAndAsksBeforeTheSharedChatTables) {
  ConsoleFixture g;
  EXPECT_FALSE(data::open_news().failed());
  EXPECT_FALSE(data::open_run_tables(1).failed());  // the chat tables a door run made
  EXPECT_FALSE(data::open_run_tables(2).failed());  // the console's own: the texts and the players
  lay_out(g);
  // Two sockets with the same number: the game's own goes by its name, the other must stay.
  make_socket(g.game + "WRAYSPY.1");
  make_socket(g.game + "OTHER.1");
  g.file("chat/zuzoduze.dbf.old", "an older registry");
  std::string console;
  // The LORD entry: no; the shared chat tables: yes; then any key.
  EXPECT_EQ(g.run("ny" "x", uninstall_game, &console), 0);

  // What remains must be exactly the sysop's files, so a game file left behind and a foreign file
  // deleted would both show up here.
  Names others(std::begin(kOtherFiles), std::end(kOtherFiles));
  EXPECT_EQ(g.names(g.game), others) << console;
  EXPECT_EQ(g.names(g.chat), Names{}) << console;
  EXPECT_EQ(g.names(g.game + "bull/"), Names{});
  EXPECT_FALSE(exists(g.game + "WRAYSPY.1")) << "the node's view socket goes";
  EXPECT_TRUE(exists(g.game + "OTHER.1"));
  EXPECT_NE(console.find("  CONFIG2.CFG... gone!\n"), std::string::npos) << console;
  EXPECT_NE(console.find("  game12.log... gone!\n"), std::string::npos);
  // lay_out made GAME.ANS and wray read-only, so the uninstall has to change their mode on the
  // way.
  EXPECT_NE(console.find("Changing to read-write\n"), std::string::npos);
  // The farewell is the sysop's, on the console; the caller's line never sees it.
  EXPECT_NE(console.find("Uninstalled... The Wraylen will HAUNT you for this!"), std::string::npos);
  EXPECT_EQ(g.door->sent().find("HAUNT"), std::string::npos);
}

// The decoy, the held table and the keys are three traps in one run: a wrong directory, a deletion
// despite another user and an extra question would each give a different result.
TEST(Uninstall, FromTheReleaseCopyItReadsNoSetupFileAndKeepsAHeldChatTable) {
  ConsoleFixture g;
  EXPECT_FALSE(data::open_run_tables(1).failed());
  // The door's tables are opened just to create the chat files, then closed again so that the game
  // itself holds none of them.
  data::close_all_tables();
  EXPECT_FALSE(data::open_run_tables(2).failed());
  lay_out(g);
  // A SETUP.FIL it must not read: its chat directory is not the one in use.
  SetupAnswers decoy;
  decoy.chat_dir = g.game + "nowhere/";
  os::write_text_lines(g.game + "SETUP.FIL", setup_file_lines(decoy));
  // Set after the fixture is complete, so the tables were opened in the normal way and just the
  // uninstall runs as the release copy.
  path_settings().install_copy = true;
  const int door_fd = os::open_shared(g.chat + "zuzoduze.dbf", O_RDONLY, os::Share::kDenyNone);
  ASSERT_GE(door_fd, 0);
  std::string console;
  // No LORD question: "y" answers the chat tables' question, "x" the last
  // key (a second question would take "x" and wait for more).
  EXPECT_EQ(g.run("y" "x", uninstall_game, &console), 0);
  ::close(door_fd);
  // The other chat files are gone, which shows that the directory in use was searched and not the
  // decoy's. The registry's index was not held and went with them.
  EXPECT_EQ(g.names(g.chat), (Names{"zuzoduze.dbf"})) << console;
  EXPECT_NE(console.find("ZUZODUZE.DBF is in use by another process; it was not deleted."), std::string::npos)
      << console;
}

// ---- install and the menu ------------------------------------------------

TEST(DoorConfig, RewritesOnlyTheFossilLinesAndKeepsTheOtherKeywords) {
  ConsoleFixture g;
  for (const auto& [answer, fossil] : {std::pair{"n", "NoFossil"}, std::pair{"y", "; NoFossil"}}) {
    // The file is written anew for each answer, so the second pass doesn't start from the first
    // one's result.
    os::write_text_lines(g.game + "CONFIG.CFG", {"SysopName Joe", "; NoFossil", "InactivityTimeout 120"});
    g.door->line().keys(answer);
    EXPECT_EQ(g.door->run(create_door_config), std::nullopt);
    std::vector<std::string> lines;
    ASSERT_TRUE(os::read_text_lines(g.game + "CONFIG.CFG", lines));
    // The old NoFossil line is dropped from the middle and three lines are put at the top. The two
    // other keywords follow unchanged and in their order.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "; Add semicolon if you wish to run with a fossil.",
                         "; Remove semicolon from following line if you wish to run with no fossil.",
                         fossil, "SysopName Joe", "InactivityTimeout 120"}))
        << answer;
  }
}

TEST(Console, TheResetLineNamesTheLinuxCommandAndSevenLeaves) {
  ConsoleFixture g;
  // 5 asks for the reset text, y answers the prompt after it, and 7 leaves the menu; nullopt shows
  // that the console returned and didn't end the program.
  g.door->line().keys("5y7");
  EXPECT_EQ(g.door->run([] { end_run_on_failure(sysop_console(1)); }), std::nullopt);
  g.door->line().keys("5");
  // The exit code is of no interest here. Stopping at the prompt keeps the reset text on the
  // screen, where the next line can read it.
  g.door->run([] { end_run_on_failure(sysop_console(1)); });  // hangs up at the ready prompt
  EXPECT_EQ(g.door->row(9), "To RESET the game, exit to the shell and type: wray maint R");
}

TEST(Console, AboutAndADeclinedUninstallGoBackToTheMenu) {
  ConsoleFixture g;
  const auto before = g.contents(g.game);
  // 4 opens the about text and x leaves it, 6 asks for the uninstall and n declines, and 7 leaves
  // from the menu.
  g.door->line().keys("4x6n7");
  EXPECT_EQ(g.door->run([] { end_run_on_failure(sysop_console(1)); }), std::nullopt);
  EXPECT_EQ(g.contents(g.game), before);
  EXPECT_NE(g.door->sent().find("Uninstall deletes the game's files"), std::string::npos);
}

TEST(Console, TheInstallsLastWordStaysInSightAboveItsPause) {
  ConsoleFixture g;
  std::string chat = g.chat;
  chat.pop_back();  // the dialogue adds the separator itself
  // Install, no FOSSIL, no LORD, the chat folder, no bulletins, no node 0,
  // one node; the keys end at the closing pause.
  g.door->line().keys("1yn" "n" + chat + "\r" "\r" "n" "1\r" "/bbs/node1/DOOR.SYS\r");
  EXPECT_EQ(g.door->run([] { end_run_on_failure(sysop_console(1)); }), 2);  // hung up at the pause
  EXPECT_EQ(g.door->row(23), "Any Key...");
  // rfind with position 0 can match just at the start, so this tests how the row begins and lets
  // the rest vary.
  EXPECT_EQ(g.door->row(22).rfind("Installation complete.", 0), 0u) << g.door->row(22);
}

TEST(Console, ADeclinedInstallWritesNothing) {
  ConsoleFixture g;
  const Names before = g.names(g.game);
  g.door->line().keys("1n");
  // Declining the install ends the program with code 0, unlike a declined uninstall, which goes
  // back to the menu.
  EXPECT_EQ(g.door->run([] { end_run_on_failure(sysop_console(1)); }), 0);
  EXPECT_EQ(g.names(g.game), before);
}

// ---- file steps ----------------------------------------------------------

TEST(NameForms, HashIsANodeNumberAndNothingElse) {
  test::TempDir d;
  for (const char* f : {"GAME1.LOG", "game12.LOG", "GAME.LOG", "GAMES.LOG", "GAME1A.LOG", "CONFIG.CFG",
                        "CONFIG7.CFG", "CONFIGX.CFG", "LOG.3", "LOG.TXT", "LOG.", "WRAYSPY.2"})
    d.write(f, "x");
  using V = std::vector<std::string>;
  // The # needs at least one digit and accepts several, so 12 passes while GAME.LOG, GAMES.LOG and
  // GAME1A.LOG don't. Letters match in either case, and the name comes back as it is spelled on
  // disk.
  EXPECT_EQ(install::match_name_form(d.path(), "GAME#.LOG"), (V{"GAME1.LOG", "game12.LOG"}));
  EXPECT_EQ(install::match_name_form(d.path(), "CONFIG#.CFG"), (V{"CONFIG7.CFG"}));
  EXPECT_EQ(install::match_name_form(d.path(), "config.cfg"), (V{"CONFIG.CFG"}));
  // "LOG." has nothing after the dot and LOG.TXT has letters there, so neither is a node's log.
  EXPECT_EQ(install::match_name_form(d.path(), "LOG.#"), (V{"LOG.3"}));
  // The last argument asks for sockets, and WRAYSPY.2 is an ordinary file here. It is left out
  // although its name fits.
  EXPECT_EQ(install::match_name_form(d.path(), "WRAYSPY.#", true), V{}) << "a regular file is no socket";
}

TEST(FileSteps, AMoveAcrossFileSystemsCopiesChecksAndThenDeletes) {
  struct stat a {}, b {};
  // A rename can't cross from one file system to another, so the copying path is reached only if
  // the two directories are on different devices. Where they aren't, the test is skipped.
  if (::stat("/tmp", &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "/tmp and /dev/shm are one file system here";
  test::TempDir here;
  // The process number keeps test runs going on at the same time from using one target file.
  const std::string there = "/dev/shm/wray-move-" + std::to_string(::getpid());
  here.write("zuzoduze.cdx", std::string(5000, 'k'));
  std::string why;
  EXPECT_EQ(install::move_file(here.file("zuzoduze.cdx"), there, why), install::FileStep::kDone) << why;
  std::string moved;
  EXPECT_TRUE(os::read_file(there, moved));
  EXPECT_EQ(moved, std::string(5000, 'k'));
  EXPECT_FALSE(os::file_exists(here.file("zuzoduze.cdx")));
  // The copy is first written under a temporary name beside the target, ending in .new. None may
  // remain once the move is done.
  EXPECT_EQ(os::find_files("/dev/shm", os::base_name(there) + ".*.new"), std::vector<std::string>{}) << "no temporary left";
  ::unlink(there.c_str());
}

}  // namespace
}  // namespace wray
