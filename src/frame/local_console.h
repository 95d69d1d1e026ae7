// Notices for the sysop at the local console: standard error, never the
// caller's connection (which in a stdio door is standard output).
#pragma once

namespace wray {

// printf-style; each "\n" goes out as CR LF when standard error is a
// terminal in raw mode (the door layer's local console).
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wray
