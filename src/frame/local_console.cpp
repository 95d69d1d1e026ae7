#include "frame/local_console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace wray {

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

  const bool terminal = isatty(STDERR_FILENO);
  std::string out;
  for (char c : text) {
    if (c == '\n' && terminal) out += '\r';
    out += c;
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace wray
