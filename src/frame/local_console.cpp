#include "frame/local_console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/terminal.h"

namespace wray {
namespace {

// A terminal in raw mode (the door layer's local console) needs the CR a
// terminal in line mode adds itself.
bool needs_carriage_return(int fd) {
  termios modes{};
  if (!os::is_terminal(fd) || !os::terminal_modes(fd, modes)) return false;
  return !((modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR));
}

}  // namespace

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.pop_back();

  const bool add_cr = needs_carriage_return(STDERR_FILENO);
  std::string out;
  for (char c : text) {
    if (c == '\n' && add_cr) out += '\r';
    out += c;
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace wray
