// The output operations: text with colour sequences, cursor, colours, raw
// bytes, frames, windows and scrolling. All of it goes through the Display.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/door/door.h"
#include "platform/door/door_state.h"

namespace wray {

// Formats first and reads colour sequences afterwards, so sequences that arrive through %s
// arguments take effect like those in the format itself. The result is vsnprintf's count, which
// includes the bytes of colour sequences and so can exceed the columns shown; on a negative count
// nothing is written.
int door_printf(const char* format, ...) {
  door::ensure_started();
  va_list ap;
  va_start(ap, format);
  char small[512];
  va_list ap2;
  // The first vsnprintf uses up ap, so the second pass over a long text needs its own copy,
  // released on the error path too.
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  std::vector<char> big;  // only for a text longer than the small buffer
  std::string_view text(small, static_cast<std::size_t>(n));
  // n leaves out the terminator: 511 characters still fit in small, while 512 need a second pass
  // into 513 bytes.
  if (static_cast<std::size_t>(n) >= sizeof small) {
    big.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, ap2);
    text = std::string_view(big.data(), static_cast<std::size_t>(n));
  }
  va_end(ap2);
  door::state().out.write_colour_text(text, door_control().colour_names);
  return n;
}

// The text is not a format, so a percent sign in it needs no doubling.
void door_print_typed(std::string_view text) {
  door::ensure_started();
  door::state().out.write_typed_text(text, door_control().colour_names);
}

void door_set_cursor(int row, int column) {
  door::ensure_started();
  door::state().out.set_cursor(row, column);
}

// Answered from the screen model; the caller's terminal is not asked.
int door_cursor_row() {
  door::ensure_started();
  return door::state().out.screen().row();
}

int door_cursor_col() {
  door::ensure_started();
  return door::state().out.screen().col();
}

void door_clear_to_eol() {
  door::ensure_started();
  door::state().out.clear_eol();
}

void door_clr_scr() {
  door::ensure_started();
  door::state().out.clear_screen();
}

// Only the low eight bits count: 0x107 sets 0x07.
void door_set_attrib(int attribute) {
  door::ensure_started();
  door::state().out.set_attr(static_cast<std::uint8_t>(attribute));
}

int door_attrib() {
  door::ensure_started();
  return door::state().out.attr();
}

// The length is explicit, so the buffer needs no terminator and may hold NUL bytes.
void door_disp(const char* buffer, std::size_t length, bool local_echo) {
  door::ensure_started();
  door::state().out.write_raw(std::string_view(buffer, length), local_echo);
}

void door_disp_emu(const std::string& text, bool remote) {
  door::ensure_started();
  door::state().out.write_emu(text, remote);
}

// The cast keeps characters above 127 positive where char is signed: '\xDB' arrives as 219, not
// -37.
void door_repeat(char c, int count) {
  door::ensure_started();
  door::state().out.repeat(static_cast<std::uint8_t>(c), count);
}

// The view points at the parameter itself, so it is valid only during this call.
void door_putch(char c) {
  door::ensure_started();
  door::state().out.write_text(std::string_view(&c, 1));
}

void door_scroll(int left, int top, int right, int bottom, int distance, int flags) {
  door::ensure_started();
  door::state().out.scroll(left, top, right, bottom, distance, static_cast<unsigned>(flags));
}

void door_draw_box(int left, int top, int right, int bottom) {
  door::ensure_started();
  door::state().out.draw_box(left, top, right, bottom);
}

// Keep the returned handle: door_window_remove takes it to name the window. Each attribute is cut
// to its low eight bits.
int door_window_create(int left, int top, int right, int bottom, const std::string& title,
                       int frame_attr, int title_attr, int inside_attr) {
  door::ensure_started();
  return door::state().out.window_create(left, top, right, bottom, title,
                                         static_cast<std::uint8_t>(frame_attr),
                                         static_cast<std::uint8_t>(title_attr),
                                         static_cast<std::uint8_t>(inside_attr));
}

void door_window_remove(int handle) {
  door::ensure_started();
  door::state().out.window_remove(handle);
}

}  // namespace wray
