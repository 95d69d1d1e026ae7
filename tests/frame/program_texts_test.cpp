// The program's own name and fixed texts, as start-up and the sysop's
// console set them.
#include <gtest/gtest.h>

#include <string>

#include "frame/program_texts.h"
#include "frame/run_values.h"
#include "platform/door/door_testing.h"

namespace wray {
namespace {

TEST(ProgramTexts, SetTheGameCodeTheProgramNameAndTheDoorTexts) {
  door::DoorHarness door;
  reset_run_values();
  door.clear_sent();
  set_game_code();
  EXPECT_EQ(run_values().game_code, "WRAY");
  set_program_name();
  EXPECT_EQ(door.control().program_name, "Wraylen of the Murkdelve");
  set_door_texts();
  const std::string& title = door.control().status_title;
  EXPECT_EQ(title.size(), 79u);
  EXPECT_EQ(title.rfind("  Wraylen of the Murkdelve * ", 0), 0u);
  EXPECT_EQ(title.back(), ' ');
  EXPECT_EQ(door.control().chat_start_text,
            "The Wraylen of the Murkdelve wishes to have a word with you!\n\n\r");
  EXPECT_EQ(door.sent(), "");  // nothing reaches the caller
  reset_run_values();
}

}  // namespace
}  // namespace wray
