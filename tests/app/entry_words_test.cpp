/*
 * Drives the word dispatchers entrycall and hosttextcall, which take a word and a value, act on
 * the word and hand back the value plus one. Effects are read where they land: run values, door
 * control, the host line, the bytes sent to the caller or the log. Run values, paths, tables and
 * screen state outlive a single test, so the tests that depend on them reset them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door_testing.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

TEST(EntryCall, WordsSetTheGameValues) {
  door::DoorHarness door;
  reset_run_values();
  door.clear_sent();
  // Words match whole and in exact case, so neither Gamename nor game counts as gamename. An
  // unknown word still returns its value plus one: 4 gives 5 and -3 gives -2.
  EXPECT_EQ(entrycall("Gamename", 4), 5);
  EXPECT_EQ(entrycall("game", 4), 5);
  EXPECT_EQ(entrycall("nosuchword", -3), -2);
  EXPECT_EQ(run_values().game_code, "");
  EXPECT_EQ(door.sent(), "");  // unknown words print nothing

  EXPECT_EQ(entrycall("gamename", 9), 10);
  EXPECT_EQ(run_values().game_code, "WRAY");
  EXPECT_EQ(entrycall("progname", 0), 1);
  EXPECT_EQ(door.control().program_name, "Wraylen of the Murkdelve");
  EXPECT_EQ(entrycall("doorinits", 0), 1);
  const std::string& title = door.control().status_title;
  EXPECT_EQ(title.size(), 79u);
  // With start position 0, rfind can match only at the very beginning, which makes this a prefix
  // check.
  EXPECT_EQ(title.rfind("  Wraylen of the Murkdelve * ", 0), 0u);
  EXPECT_EQ(title.back(), ' ');
  EXPECT_EQ(door.control().chat_start_text,
            "The Wraylen of the Murkdelve wishes to have a word with you!\n\n\r");
  reset_run_values();
}

TEST(HostTextCall, FillsTheHostLineAndSaysUninstalledOnTheConsole) {
  door::DoorHarness door;
  EXPECT_EQ(hosttextcall("lognow1", 1), 2);
  EXPECT_EQ(host_line(), "`#A mysterious Wraylen emerges from the shadows...\n");
  EXPECT_EQ(hosttextcall("lognow2", 0), 1);
  EXPECT_EQ(host_line(), "`!The murkdelve...the Murkdelve...the MURKDELVE!\n");
  // The wrong case makes this an unknown word, so the host line must still hold the text lognow2
  // put there.
  EXPECT_EQ(hosttextcall("Lognow1", 0), 1);
  EXPECT_EQ(host_line(), "`!The murkdelve...the Murkdelve...the MURKDELVE!\n");
  door.clear_sent();
  testing::internal::CaptureStderr();
  EXPECT_EQ(hosttextcall("uninstalled", 0), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Uninstalled... The Wraylen will HAUNT you for this!"),
            std::string::npos);
  EXPECT_EQ(door.sent(), "");  // never to the caller
}

// The words that print a numbered text print exactly what the text's own
// printer does, in the same style, from the shipped talk table.
TEST(EntryCall, TextWordsPrintTheirNumberedTexts) {
  test::TempDir dir;
  ASSERT_TRUE(test::copy_shipped_tables(dir.path()));
  reset_path_settings();
  path_settings().game_dir = dir.path() + "/";
  path_settings().chat_dir = dir.path() + "/chat/";
  ::mkdir(path_settings().chat_dir.c_str(), 0775);
  reset_run_values();
  data::reset_tables();
  door::DoorHarness door;
  install_colour_names();
  EXPECT_FALSE(data::open_run_tables(1).failed());
  ASSERT_NE(data::tables().talk.table, nullptr);

  struct Case {
    Dispatcher call;
    const char* word;
    std::function<void()> same;  // what the word must print
  };
  const Case cases[] = {
      {entrycall, "domail1", [] { talk_lines(522); }},
      {entrycall, "domail2", [] { door_printf("\n\n"); talk_words(523); }},
      {entrycall, "sendmail", [] { talk_words(524); }},
      {entrycall, "nonews1", [] { talk_words(536); }},
      {entrycall, "nonews2", [] { talk_words(537); }},
      {entrycall, "magicname", [] { talk_words(538); }},
      {entrycall, "quittin", [] { talk_lines(539); }},
      {hosttextcall, "lordsub", [] { talk_lines(592); }},
  };
  // Colour, screen and cursor are set alike before each printing, so a difference can come only
  // from print itself. The bytes of this preparation are dropped by clear_sent just before print
  // runs.
  auto printed = [&](const std::function<void()>& print) {
    door_set_attrib(7);
    door_clr_scr();
    door_set_cursor(5, 3);
    door.clear_sent();
    print();
    return door.sent();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string expected = printed(c.same);
    // Both sides could agree on the same filler for an absent text, so equality alone would not
    // show that the text exists.
    EXPECT_EQ(expected.find("NOTHING TO SAY"), std::string::npos);  // the text is shipped
    CallValue result = 0;
    EXPECT_EQ(printed([&] { result = c.call(c.word, 6); }), expected);
    EXPECT_EQ(result, 7);
  }
  // These settings and tables refer to files under dir, so they are reset before dir goes out of
  // scope.
  data::reset_tables();
  reset_path_settings();
  reset_run_values();
}

TEST(EntryCall, GoHomeLogsTheFarewellAndEndsTheVisitWithErrorlevelZero) {
  test::TempDir dir;
  // The harness leaves the door unstarted so that the log settings are in place when door_init
  // runs.
  door::HarnessOptions later;
  later.start = false;
  door::DoorHarness door(later);
  door.control().log_writer = true;
  door.control().log_file = dir.file("GAME1.LOG");
  door_init();
  reset_screen_state();
  // The farewell waits for a key, so one is queued before the run.
  door.line().keys(" ");
  EXPECT_EQ(door.run([] { entrycall("gohome", 0); }), 0);
  EXPECT_NE(dir.read("GAME1.LOG").find(
                "\"Return home my child, perhaps you may visit another day.\""),
            std::string::npos);
  reset_screen_state();
}

}  // namespace
}  // namespace wray
