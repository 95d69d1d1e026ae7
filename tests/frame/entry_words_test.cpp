/*
 * Runs the word-driven calls entrycall and hosttextcall and checks what each word leaves behind in
 * the run values, the door's control block, the host line, the console or the log. Both calls
 * return the value plus one whether or not the word is known, so the result alone does not tell a
 * match. The run values and the host line outlive a single call, which is why tests reset them or
 * check that an unknown word leaves them as they were.
 */
#include <gtest/gtest.h>

#include "frame/modules.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door_testing.h"
#include "support/tempdir.h"

namespace wray {
namespace {

TEST(EntryCall, WordsSetTheGameValues) {
  door::DoorHarness door;
  reset_run_values();
  door.clear_sent();
  // Words match whole and by case: "Gamename" and "game" both miss "gamename", and the empty game
  // code proves it.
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
  // The title is filled up with blanks to 79 characters.
  EXPECT_EQ(title.size(), 79u);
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
  // The capital L makes the word unknown, so the line set by "lognow2" stays.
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

TEST(EntryCall, GoHomeLogsTheFarewellAndEndsTheVisitWithErrorlevelZero) {
  test::TempDir dir;
  door::HarnessOptions later;
  // The start is held back so that the log settings are in place before door_init runs.
  later.start = false;
  door::DoorHarness door(later);
  door.control().log_writer = true;
  door.control().log_file = dir.file("GAME1.LOG");
  door_init();
  reset_screen_state();
  door.line().keys(" ");
  // The call does not return: run hands back the exit code 0, where a normal return would give
  // nullopt.
  EXPECT_EQ(door.run([] { entrycall("gohome", 0); }), 0);
  EXPECT_NE(dir.read("GAME1.LOG").find(
                "\"Return home my child, perhaps you may visit another day.\""),
            std::string::npos);
  reset_screen_state();
}

}  // namespace
}  // namespace wray
