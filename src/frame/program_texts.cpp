/*
 * Copies the program's fixed texts into the run's values and the door layer's settings.
 */
#include "frame/program_texts.h"

#include <string>

#include "frame/run_values.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr char kMakerCredit[] = "a ZuzoDuze family door";
constexpr int kStatusTitleWidth = 79;

}  // namespace

void set_game_code() { run_values().game_code = "WRAY"; }

void set_program_name() { door_control().program_name = kGameTitle; }

void set_door_texts() {
  std::string title = "  ";
  title += kGameTitle;
  title += " * ";
  title += kMakerCredit;
  // Pads or cuts to exactly 79 characters: here 2 + 24 + 3 + 22 = 51, so 28 blanks follow.
  title.resize(kStatusTitleWidth, ' ');
  DoorControl& door = door_control();
  door.status_title = title;
  door.chat_start_text = "The Wraylen of the Murkdelve wishes to have a word with you!\n\n\r";
}

}  // namespace wray
