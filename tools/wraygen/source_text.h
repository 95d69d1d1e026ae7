// Reads a UTF-8 content source as lines of code-page-437 bytes, one byte per
// character, so a column in the source is an index into the converted line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source_error.h"

namespace wray::gen {

struct SourceText {
  std::string file;                // the name used in refusals
  std::vector<std::string> lines;  // code-page-437 bytes, without line ends
  bool ends_with_newline = false;
};

// Splits at LF (a CR before it is dropped) and converts every character.
// Invalid UTF-8, control characters and characters code page 437 lacks are
// refused with their place; they stand as '?' in the result so that the
// callers can go on looking for further faults. With allow_escape, the ESC
// control character of ANSI sequences passes through as byte 27.
SourceText decode_source(const std::string& file, std::string_view utf8,
                         bool allow_escape, Errors& errors);

// The bytes of a converted art or help file: its lines ended with CR LF
// (the last one only when the source ended with a line break).
std::string text_file_bytes(const SourceText& source);

}  // namespace wray::gen
