/*
 * Runs the door layer in-process against a scripted line and a fake clock, then reads results back
 * from the screen model and the line. The layer's state is global, so harnesses must not overlap:
 * each one resets it on construction and destruction.
 */
#include "platform/door/door_testing.h"

#include "platform/door/door_state.h"

namespace wray::door {

DoorHarness::DoorHarness(HarnessOptions o) {
  reset_for_tests();
  clock_.set_local(o.year, o.month, o.day, o.hour, o.minute, o.second);
  // Installed before door_init, so a visit started here runs on fake time.
  os::set_clock(&clock_);
  auto line = std::make_unique<ScriptedConnection>();
  // Taken before the move, which leaves line empty.
  line_ = line.get();
  use_connection(std::move(line), !o.drop_path.empty());
  DoorControl& c = door_control();
  c.config_reader = false;
  c.log_writer = false;
  c.force_local = false;
  c.ansi = o.ansi;
  c.avatar = o.avatar;
  c.time_left = o.time_left;
  c.user_name = "Test Caller";
  c.drop_path = o.drop_path;
  if (o.start) door_init();
}

DoorHarness::~DoorHarness() {
  reset_for_tests();
  // The clock is a member and dies with the harness, so it must not stay installed.
  os::set_clock(nullptr);
}

std::optional<int> DoorHarness::run(const std::function<void()>& fn) {
  try {
    fn();
    door_flush();  // what fn showed reaches the line, as the next wait would send it
  } catch (const DoorExit& e) {
    return e.errorlevel;
  }
  return std::nullopt;
}

const std::string& DoorHarness::sent() const {
  door_flush();
  return line_->sent();
}

void DoorHarness::clear_sent() {
  // Flushing first keeps output gathered earlier from turning up in a later sent().
  door_flush();
  line_->clear_sent();
}

namespace {
bool on_screen(int r, int c) { return r >= 1 && r <= kRows && c >= 1 && c <= kCols; }
}  // namespace

std::string DoorHarness::row(int r) const {
  return r >= 1 && r <= kRows ? state().out.screen().row_text(r) : std::string();
}
unsigned char DoorHarness::char_at(int r, int c) const {
  return on_screen(r, c) ? state().out.screen().cell(r, c).ch : 0;
}
int DoorHarness::attr_at(int r, int c) const {
  // Off the screen gives -1, because 0 is itself a possible attribute.
  return on_screen(r, c) ? state().out.screen().attr_at(r, c) : -1;
}
int DoorHarness::cursor_row() const { return state().out.screen().row(); }
int DoorHarness::cursor_col() const { return state().out.screen().col(); }
int DoorHarness::attr() const { return state().out.attr(); }

}  // namespace wray::door
