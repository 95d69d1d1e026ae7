// Running the door layer inside a test: a scripted caller, a fake clock, the
// screen model to read back. Typical use:
//
//   wray::door::DoorHarness door;          // door started, ANSI caller
//   door.line().keys("y\r");
//   EXPECT_EQ(door.run([] { my_prompt(); }), std::nullopt);   // no exit
//   EXPECT_EQ(door.row(23), "Ready to continue? Y or Enter");
//
// When the script's keys run out the caller hangs up, so a test that asks
// for more keys than it gave ends with DoorExit instead of waiting forever.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/door/connection.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray::door {

// Set the fields one by one (designated initializers of a struct with a
// string member warn under -Wextra).
struct HarnessOptions {
  bool ansi = true;
  bool avatar = false;
  bool start = true;           // call door_init at once
  int time_left = 60;
  // A drop file to read at door_init (the line stays the scripted one).
  std::string drop_path;
  // Local time the fake clock starts at.
  int year = 2024, month = 6, day = 15, hour = 12, minute = 0, second = 0;
};

class DoorHarness {
 public:
  explicit DoorHarness(HarnessOptions options = {});
  ~DoorHarness();
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  // The scripted caller: keys, pauses and hang-ups to come.
  ScriptedConnection& line() { return *line_; }
  os::FakeClock& clock() { return clock_; }
  DoorControl& control() { return door_control(); }
  // Starts the door when the options said not to.
  void start() { door_init(); }

  // Runs fn; the errorlevel when it ended the visit (DoorExit), else nullopt.
  std::optional<int> run(const std::function<void()>& fn);

  // The screen model: row text (trailing blanks removed), one cell, cursor.
  std::string row(int row) const;
  unsigned char char_at(int row, int col) const;
  int attr_at(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;
  int attr() const;
  // Bytes sent to the caller so far (what is gathered goes out first), and
  // forgetting them.
  const std::string& sent() const;
  void clear_sent();

 private:
  os::FakeClock clock_;
  ScriptedConnection* line_;  // owned by the door layer
};

}  // namespace wray::door
