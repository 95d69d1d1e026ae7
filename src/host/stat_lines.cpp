/*
 * The two value helpers build on stat_at, which places the cursor and prints the label; the value
 * follows wherever the label ended.
 */
#include "host/stat_lines.h"

#include <cstdarg>

#include "frame/screen.h"
#include "host/host_text.h"
#include "host/numbers.h"
#include "platform/door/door.h"

namespace wray::host {

void stat_at(int row, int column, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = vformat(fmt, args);
  va_end(args);
  door_set_cursor(row, column);
  set_fg(kLightMagenta);
  // Passed as an argument, so a percent sign in the finished text is not read as a format.
  door_printf("%s", text.c_str());
}

void stat_number_at(int row, int column, const char* label, std::int32_t value) {
  stat_at(row, column, "%s", label);
  set_fg(kLightCyan);
  door_printf("%s", with_thousands(value).c_str());
}

void stat_text_at(int row, int column, const char* label, const std::string& text) {
  stat_at(row, column, "%s`b c`%.*s", label, static_cast<int>(text.size()), text.c_str());
}

}  // namespace wray::host
