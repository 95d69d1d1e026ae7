// Small text helpers for LORD's files, which are DOS text files: a line feed
// goes to disk as CR LF, and lines read are taken without their line end.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace wray::host {

// printf into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// The bytes DOS text mode writes for text: every "\n" as "\r\n".
std::string dos_text(std::string_view text);

// The line without trailing CR, LF and blanks.
std::string trim_line_end(std::string_view line);

// The text without control bytes (below 32, and 127): what goes into a
// line of LORD's text files, where a line feed would add a line.
std::string without_control_bytes(std::string_view text);

// ASCII upper case (names in LORD's files are code page 437; only a-z change).
std::string upper(std::string_view text);

}  // namespace wray::host
