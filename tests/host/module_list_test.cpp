// The game's two lines in LORD's module list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "frame/paths.h"
#include "host/host_link.h"
#include "host/module_list.h"
#include "platform/door/door_config.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

// Adds the game's entry to 3RDPARTY.DAT and takes it out again, comparing the whole list byte for
// byte after each step. An entry is a command line followed by a title line; the command line
// comes from the game directory unless the module list settings hold another. Additions go to the
// end of the list, while removal rewrites it and reports on stderr, which the fixture's remove()
// captures into console for the tests to search.
class ModuleListTest : public HostTest {
 protected:
  std::string entry() const { return path_settings().game_dir + "wray LORD *"; }
  // The captured text goes into a member instead of being returned, because gtest's ASSERT macros
  // only compile in functions that return void.
  void remove() {
    testing::internal::CaptureStderr();
    ASSERT_EQ(run([] { host::remove_module_entry(); }), std::nullopt);
    console = testing::internal::GetCapturedStderr();
  }
  std::string console;
};

TEST_F(ModuleListTest, WritelordCreatesTheListAndAnnouncesTheGame) {
  ASSERT_EQ(run([] { host::add_to_lord(); }), std::nullopt);
  EXPECT_EQ(read_lord("3RDPARTY.DAT"), entry() + "\r\n`!Wraylen of the Murkdelve\r\n");
  EXPECT_NE(read_lord("LOGNOW.TXT").find("A mysterious Wraylen emerges"), std::string::npos);
  ASSERT_EQ(run([] { host::add_to_lord(); }), std::nullopt);  // no test for an entry already there
  EXPECT_EQ(read_lord("3RDPARTY.DAT"), entry() + "\r\n`!Wraylen of the Murkdelve\r\n" + entry() +
                                           "\r\n`!Wraylen of the Murkdelve\r\n");
}

TEST_F(ModuleListTest, ASettingReplacesTheCommandLine) {
  host::module_list_settings().command_line = "/bbs/doors/wray/run-in-dosemu.sh *";
  write_lord("3RDPARTY.DAT", "C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n");
  ASSERT_EQ(run([] { host::add_module_entry(); }), std::nullopt);
  EXPECT_EQ(read_lord("3RDPARTY.DAT"),
            "C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n/bbs/doors/wray/run-in-dosemu.sh *\r\n`!Wraylen of the Murkdelve\r\n");
  // Removal has to know the configured command line as well, since this one shares nothing with
  // the default entry.
  remove();
  EXPECT_EQ(read_lord("3RDPARTY.DAT"), "C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n");
}

TEST_F(ModuleListTest, TheConfigurationKeywordSetsTheCommandLine) {
  // The keyword must be registered before the line is applied. The blanks between keyword and
  // value and those at the end are dropped, while the blank before the star belongs to the value
  // and stays.
  host::add_module_list_keyword();
  DoorControl control;
  door::DoorSettings settings;
  std::vector<std::string> problems;
  door::apply_config_line("lordcommand   /bbs/doors/wray/wrapper.sh *  ", control, settings,
                          problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(host::module_list_settings().command_line, "/bbs/doors/wray/wrapper.sh *");
  ASSERT_EQ(run([] { host::add_module_entry(); }), std::nullopt);
  EXPECT_EQ(read_lord("3RDPARTY.DAT"),
            "/bbs/doors/wray/wrapper.sh *\r\n`!Wraylen of the Murkdelve\r\n");
}

// Without the added line end, the first case would run the other module's title and our command
// line together into one line. An empty list gets nothing in front of the entry.
TEST_F(ModuleListTest, AListWhoseLastLineHasNoLineEndGetsTheEntryOnItsOwnLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\OTHER\\IGM.EXE *\r\n`2Other", "C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n"},
      {"C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n", "C:\\OTHER\\IGM.EXE *\r\n`2Other\r\n"},
      {"", ""},
  };
  for (const auto& [before, kept] : cases) {
    SCOPED_TRACE(before);
    write_lord("3RDPARTY.DAT", before);
    ASSERT_EQ(run([] { host::add_module_entry(); }), std::nullopt);
    EXPECT_EQ(read_lord("3RDPARTY.DAT"), kept + entry() + "\r\n`!Wraylen of the Murkdelve\r\n");
  }
}

// Lines are judged one by one, not in pairs: a command line matches in either case and with more
// text after it, a title only as a whole, so the one ending in ", too" stays. Lines that are kept
// lose their trailing blanks.
TEST_F(ModuleListTest, RemovalKeepsEveryOtherModuleAndDropsAllOfOurLines) {
  std::string upper_entry = entry();
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : upper_entry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write_lord("3RDPARTY.DAT", "C:\\A\\ONE.EXE *\r\n`2One   \r\n" +
                                 entry() + "\r\n`!Wraylen of the Murkdelve\r\n" +
                                 "C:\\B\\TWO.BAT *  \r\n`3Two\r\n" +
                                 upper_entry + " CUSTOM\r\n`!WRAYLEN OF THE MURKDELVE  \r\n" +
                                 "`!Wraylen of the Murkdelve\r\n" +  // a second copy's title
                                 "`!Wraylen of the Murkdelve, too\r\n");
  remove();
  EXPECT_EQ(read_lord("3RDPARTY.DAT"),
            "C:\\A\\ONE.EXE *\r\n`2One\r\nC:\\B\\TWO.BAT *\r\n`3Two\r\n`!Wraylen of the Murkdelve, too\r\n");
  EXPECT_FALSE(std::filesystem::exists(lord_path("GAME.TMP")));
  // The lock file's name is the list's with its last letter turned into X; it must be gone once
  // the rewrite is over.
  EXPECT_FALSE(std::filesystem::exists(lord_path("3RDPARTY.DAX")));
  EXPECT_NE(console.find(entry() + " CUSTOM\n\r"), std::string::npos);
  std::size_t removals = 0;
  for (auto at = console.find("Removing entries"); at != std::string::npos; at = console.find("Removing entries", at + 1)) {
    ++removals;
  }
  // Two command lines, their two titles and the lone second title make five.
  EXPECT_EQ(removals, 5u);
}

TEST_F(ModuleListTest, TheRewrittenListKeepsItsMode) {
  write_lord("3RDPARTY.DAT", entry() + "\r\n`2Other\r\n");
  // Under the common umask of 022 a newly created file would lack the group's write bit, so a
  // rewrite that did not carry the mode over would show here.
  std::filesystem::permissions(lord_path("3RDPARTY.DAT"), std::filesystem::perms(0660));
  remove();
  EXPECT_EQ(read_lord("3RDPARTY.DAT"), "`2Other\r\n");
  EXPECT_EQ(std::filesystem::status(lord_path("3RDPARTY.DAT")).permissions(), std::filesystem::perms(0660));
}

TEST_F(ModuleListTest, RemovalFromAMissingListChangesNothing) {
  remove();
  EXPECT_FALSE(std::filesystem::exists(lord_path("3RDPARTY.DAT")));
  EXPECT_FALSE(std::filesystem::exists(lord_path("GAME.TMP")));
  EXPECT_NE(console.find("nothing removed"), std::string::npos);
}

}  // namespace
}  // namespace wray::test
