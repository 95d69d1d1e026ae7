/*
 * Rewrites backquote codes in one pass: convert_lord_colours copies plain characters and swaps
 * each code for the sequence that sequence_for finds in kCodes.
 */
#include "host/lord_colours.h"

namespace wray::host {
namespace {

struct ColourCode {
  char code;
  const char* sequence;
};

constexpr ColourCode kCodes[] = {
    {'1', "`bl`"},   {'2', "`g`"},    {'3', "`c`"},    {'4', "`r`"},   {'5', "`m`"},
    {'6', "`y`"},    {'7', "`w`"},    {'8', "`gr`"},   {'9', "`b bl`"}, {'0', "`b g`"},
    {'!', "`b c`"},  {'@', "`b r`"},  {'#', "`b m`"},  {'$', "`b y`"}, {'%', "`b w`"},
};

const char* sequence_for(char code) {
  for (const ColourCode& c : kCodes) {
    if (c.code == code) return c.sequence;
  }
  return "";
}

}  // namespace

std::string convert_lord_colours(std::string_view source) {
  std::string out;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '`') {
      out += source[i];
    } else if (i + 1 < source.size()) {
      // The index moves on to the code character here, so the next pass does not copy it: "`2Bo"
      // becomes "`g`Bo".
      out += sequence_for(source[++i]);
    }
  }
  return out;
}

}  // namespace wray::host
