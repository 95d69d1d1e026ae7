// The backtick colour mini-language of door_printf: text between two
// backticks is a colour description, not output. A description is split into
// words at blanks and tabs; each word is upper-cased and compared exactly with
// the twelve colour names, in table order. Every description starts from grey
// on black (7): the first colour word sets the foreground (bright, flashing
// and background bits kept), each later colour word sets the background
// (flashing and foreground bits kept); the bright and flashing names set bits
// 3 and 7; words matching no name are ignored. A lone backtick with no partner
// is printed as it is.
//
// Text a caller typed (chat lines, board lines, messages, aliases from the
// shared tables) is read more strictly: only a pair whose words are all
// colour names is a colour code; any other backtick shows as typed, so a
// stray one never hides the words after it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wray::door {

// Index in the colour-name table: 0-9 colours, then the two modifiers.
enum ColourWord : int {
  kBlackWord, kBlueWord, kGreenWord, kCyanWord, kRedWord, kMagentaWord,
  kYellowWord, kWhiteWord, kBrownWord, kGreyWord, kBrightWord, kFlashingWord,
  kColourWordCount
};

// Longest colour name kept; longer names are cut.
constexpr std::size_t kMaxColourName = 32;
// Longest description word compared; a longer word matches no name.
constexpr std::size_t kMaxColourWord = 39;

using ColourNames = std::array<std::string, kColourWordCount>;

// The kit's own names (BLACK, BLUE, ... BRIGHT, FLASHING).
const ColourNames& default_colour_names();
// The game's short names, installed at start-up: BK BL G C R M Y W BR GY B F.
const ColourNames& short_colour_names();

// Sets one name (cut to kMaxColourName characters).
void set_colour_name(ColourNames& names, int index, std::string_view name);

// The attribute one description (the text between the backticks) gives.
std::uint8_t parse_colour(std::string_view description, const ColourNames& names);

// One piece of a formatted text: output text, or a colour change.
struct ColourRun {
  std::string_view text;     // output bytes (empty for a colour change)
  bool sets_attr = false;
  std::uint8_t attr = 0;     // the new attribute when sets_attr
};

// Hands each output run and colour change of a formatted text to `take`, in
// order, without gathering them (the door's printing does this per call).
template <typename Take>
void for_each_colour_run(std::string_view text, const ColourNames& names, Take&& take) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('`', pos);
    std::size_t close = open == std::string_view::npos ? open : text.find('`', open + 1);
    if (close == std::string_view::npos) {  // no (complete) description left
      take(ColourRun{text.substr(pos), false, 0});
      break;
    }
    if (open > pos) take(ColourRun{text.substr(pos, open - pos), false, 0});
    take(ColourRun{{}, true, parse_colour(text.substr(open + 1, close - open - 1), names)});
    pos = close + 1;
  }
}

// Splits a formatted text into output runs and colour changes, in order.
std::vector<ColourRun> split_colour_runs(std::string_view text, const ColourNames& names);

// True when a description has at least one word and every word is a name.
bool is_colour_code(std::string_view description, const ColourNames& names);
// Splits text a caller typed: colour changes only for colour codes; text
// runs may hold backticks, which are output.
std::vector<ColourRun> split_typed_colour_runs(std::string_view text, const ColourNames& names);

}  // namespace wray::door
