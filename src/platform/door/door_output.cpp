// The output operations: text with colour sequences, cursor, colours, raw
// bytes, and the frame and window operations.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "platform/door/door.h"
#include "platform/door/door_state.h"

namespace wray {
namespace door {
namespace {

// Applies one backtick colour description to attr: the first colour word
// sets the foreground, a second the background; bright and flashing set
// their bits; unknown words are ignored. Starts from grey on black.
int colour_of(const std::string& description, const DoorControl& c) {
  int attr = 7;
  int colours_seen = 0;
  std::size_t i = 0;
  while (i < description.size()) {
    while (i < description.size() && (description[i] == ' ' || description[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < description.size() && description[i] != ' ' && description[i] != '\t') ++i;
    if (i == b) break;
    std::string word = description.substr(b, i - b);
    if (word.size() > 39) continue;
    for (int n = 0; n < 12; ++n) {
      if (strcasecmp(word.c_str(), c.colour_names[n].c_str()) != 0) continue;
      if (n == 10) attr |= 0x08;
      else if (n == 11) attr |= 0x80;
      else {
        int colour = n < 8 ? n : (n == 8 ? 6 : 7);
        if (colours_seen++ == 0) attr = (attr & 0xF8) | colour;
        else attr = (attr & 0x8F) | (colour << 4);
      }
      break;
    }
  }
  return attr;
}

// Text with backtick colour descriptions to the screen and the caller.
void write_coloured(const std::string& text) {
  DoorState& s = state();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t tick = text.find('`', i);
    if (tick == std::string::npos) {
      s.out.text(text.substr(i));
      return;
    }
    if (tick > i) s.out.text(text.substr(i, tick - i));
    std::size_t close = text.find('`', tick + 1);
    if (close == std::string::npos) return;  // an unfinished description shows nothing
    s.out.set_attr(colour_of(text.substr(tick + 1, close - tick - 1), door_control()));
    i = close + 1;
  }
}

}  // namespace
}  // namespace door

int door_printf(const char* format, ...) {
  door::ensure_started();
  va_list ap;
  va_start(ap, format);
  char small[512];
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  std::string text;
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, ap2);
    text.assign(big.data(), static_cast<std::size_t>(n));
  }
  va_end(ap2);
  door::write_coloured(text);
  return n;
}

void door_set_cursor(int row, int column) {
  door::ensure_started();
  door::state().out.move_to(row, column);
}

void door_clear_to_eol() {
  door::ensure_started();
  door::state().out.clear_eol();
}

void door_clr_scr() {
  door::ensure_started();
  door::state().out.clear_screen();
}

void door_set_attrib(int attribute) {
  door::ensure_started();
  door::state().out.set_attr(attribute);
}

void door_disp(const char* buffer, std::size_t length, bool local_echo) {
  door::ensure_started();
  (void)local_echo;  // the screen model always follows what the caller sees
  door::state().out.text(std::string(buffer, length));
}

void door_disp_emu(const std::string& text, bool remote) {
  door::ensure_started();
  (void)remote;
  door::state().out.text(text);
}

void door_repeat(char c, int count) {
  door::ensure_started();
  if (count > 0) door::state().out.text(std::string(static_cast<std::size_t>(count), c));
}

void door_putch(char c) {
  door::ensure_started();
  door::state().out.text(std::string(1, c));
}

}  // namespace wray
