#include "platform/door/door_testing.h"

#include "platform/door/door_state.h"

namespace wray::door {

DoorHarness::DoorHarness(HarnessOptions o) {
  reset_for_tests();
  clock_.set_local(o.year, o.month, o.day, o.hour, o.minute, o.second);
  os::set_clock(&clock_);
  auto line = std::make_unique<ScriptedConnection>();
  line_ = line.get();
  use_connection(std::move(line));
  DoorControl& c = door_control();
  c.config_reader = false;
  c.log_writer = false;
  c.force_local = false;
  c.ansi = o.ansi;
  c.avatar = o.avatar;
  c.time_left = o.time_left;
  c.user_name = "Test Caller";
  if (o.start) door_init();
}

DoorHarness::~DoorHarness() {
  reset_for_tests();
  os::set_clock(nullptr);
}

std::optional<int> DoorHarness::run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DoorExit& e) {
    return e.errorlevel;
  }
  return std::nullopt;
}

std::string DoorHarness::row(int r) const { return state().out.row_text(r); }
unsigned char DoorHarness::char_at(int r, int c) const { return state().out.char_at(r, c); }
int DoorHarness::attr_at(int r, int c) const { return state().out.attr_at(r, c); }
int DoorHarness::cursor_row() const { return state().out.row(); }
int DoorHarness::cursor_col() const { return state().out.col(); }
int DoorHarness::attr() const { return state().out.attr(); }

}  // namespace wray::door
