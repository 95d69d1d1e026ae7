/*
 * Keeps the current colours and the popup handle in one shared state and sends them to the door
 * layer. Setting one colour sends both, so the other is preserved. The clearing helpers move the
 * real cursor, and callers have to allow for that.
 */
#include "frame/screen.h"

#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

ScreenState state;

constexpr int kLastRow = 24;
constexpr const char kSeparator[] =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
static_assert(sizeof kSeparator - 1 == 77);

// Foreground in the low four bits, background above it: 7 on 1 gives 23.
int attribute(int fg, int bg) { return (fg & 15) + 16 * (bg & 15); }

}  // namespace

ScreenState& screen_state() { return state; }
void reset_screen_state() { state = ScreenState{}; }

void install_colour_names() {
  door_control().colour_names = {"BK", "BL", "G", "C", "R", "M",
                                 "Y",  "W",  "BR", "GY", "B", "F"};
}

void set_fg(int colour) {
  state.current_fg = colour & 15;
  door_set_attrib(attribute(state.current_fg, state.current_bg));
}

void set_bg(int colour) {
  state.current_bg = colour & 15;
  door_set_attrib(attribute(state.current_fg, state.current_bg));
}

void clear_rows_from(int row) {
  // Rows below 1 start at 1, and a row past 24 clears nothing.
  for (int r = row < 1 ? 1 : row; r <= kLastRow; ++r) {
    door_set_cursor(r, 1);
    door_clear_to_eol();
  }
}

void clear_line_at(int row, int column) {
  door_set_cursor(row, column);
  door_clear_to_eol();
  door_set_cursor(row, column);
}

void separator_line() {
  set_fg(kGrey);
  door_printf("%s", kSeparator);
}

void open_popup() {
  state.popup_handle = door_window_create(1, 1, 80, 23, "", 0, 15, 15);
  // Sent directly, so the stored colours stay as they were for the next set_fg or set_bg.
  if (state.popup_handle != 0) door_set_attrib(15);
}

void close_popup() {
  // Handle 0 means no popup is open, so closing twice is harmless.
  if (state.popup_handle == 0) return;
  door_window_remove(state.popup_handle);
  state.popup_handle = 0;
}

bool file_exists(const std::string& path) {
  return !os::find_files(os::dir_name(path), os::base_name(path)).empty();
}

}  // namespace wray
