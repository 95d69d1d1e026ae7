/*
 * Converts UTF-8 sources to lines of code-page-437 bytes, and such lines to file content with CR
 * LF. Bad characters do not stop the decoding: they are recorded with their place and become ?, so
 * one character stays one byte and later columns still match the source.
 */
#include "source_text.h"

#include <cstdio>

#include "platform/os/cp437.h"

namespace wray::gen {

std::string describe(const SourceError& error) {
  std::string place = error.file;
  if (error.line > 0) place += ":" + std::to_string(error.line);
  if (error.column > 0) place += ":" + std::to_string(error.column);
  return place + ": " + error.reason;
}

namespace {

// Decodes one UTF-8 sequence at text[i]; 0 bytes used when it is invalid.
int decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
             : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The shift leaves the lead byte's payload bits. For ┐, bytes E2 94 90, the mask is 0x0F and c
  // runs 0x2, 0x94, 0x2510.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past Unicode's end. C0 80 decodes to 0, below
  // the 0x80 that two bytes must reach.
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return length;
}

std::string character_name(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace

SourceText decode_source(const std::string& file, std::string_view utf8,
                         bool allow_escape, Errors& errors) {
  SourceText out;
  out.file = file;
  // Left in place, the mark would stand before the first line's key and keep it from matching.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);  // byte-order mark
  std::size_t start = 0;
  // A final newline adds no empty line: "a\n" gives one line, and ends_with_newline keeps the
  // difference from "a".
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    bool has_newline = end != std::string_view::npos;
    std::string_view raw = utf8.substr(start, has_newline ? end - start : std::string_view::npos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    int line_number = static_cast<int>(out.lines.size()) + 1;
    std::string line;
    for (std::size_t i = 0; i < raw.size();) {
      int column = static_cast<int>(line.size()) + 1;
      char32_t c = 0;
      int used = decode_utf8(raw, i, c);
      if (used == 0) {
        errors.push_back({file, line_number, column, "not valid UTF-8"});
        line += '?';
        // Advances a single byte to find the next valid start, so one broken sequence can give
        // several faults.
        ++i;
        continue;
      }
      i += used;
      int byte = -1;
      // Escape is a control character and would be refused below, so files that may hold it are
      // handled first.
      if (c == 0x1B && allow_escape) {
        byte = 0x1B;
      } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        errors.push_back({file, line_number, column,
                          "control character " + character_name(c) +
                              " (write its screen glyph instead, e.g. ☺ for byte 1)"});
      } else {
        byte = os::cp437_byte(c);
        if (byte < 0) {
          errors.push_back({file, line_number, column,
                            "character " + character_name(c) + " is not in code page 437"});
        }
      }
      line += byte < 0 ? '?' : static_cast<char>(byte);
    }
    out.lines.push_back(std::move(line));
    out.ends_with_newline = has_newline;
    start = has_newline ? end + 1 : utf8.size();
  }
  return out;
}

std::string text_file_bytes(const SourceText& source) {
  std::string bytes;
  for (std::size_t i = 0; i < source.lines.size(); ++i) {
    bytes += source.lines[i];
    // The last line gets a break only if the source had one: "a\nb" becomes "a\r\nb".
    if (i + 1 < source.lines.size() || source.ends_with_newline) bytes += "\r\n";
  }
  return bytes;
}

}  // namespace wray::gen
