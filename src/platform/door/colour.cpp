/*
 * Turns the words of a colour description into a PC attribute byte and splits text into output
 * runs and colour changes. Both splitters get their attributes from parse_colour, which looks each
 * word up through find_name; the one for typed text asks is_colour_code first, so it passes on
 * only descriptions made wholly of known words. The caller chooses the name table for each call,
 * and the runs are views into the caller's text, which must outlive them.
 */
#include "platform/door/colour.h"

#include <cctype>

namespace wray::door {

namespace {

// PC colour number of each colour word (the modifiers have none).
constexpr std::array<std::uint8_t, 10> kWordColour = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};

constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kFlashingBit = 0x80;

int find_name(std::string_view word, const ColourNames& names) {
  if (word.size() > kMaxColourWord) return -1;
  std::string upper(word);
  // The cast to unsigned char matters: toupper is undefined for the negative values that bytes
  // from 0x80 up have where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < kColourWordCount; ++i)
    if (names[i] == upper) return i;
  return -1;
}

}  // namespace

const ColourNames& default_colour_names() {
  // The order must follow ColourWord, since a name's index is its meaning.
  static const ColourNames names = {"BLACK", "BLUE",  "GREEN", "CYAN", "RED",    "MAGENTA",
                                    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};
  return names;
}

const ColourNames& short_colour_names() {
  static const ColourNames names = {"BK", "BL", "G", "C", "R", "M",
                                    "Y",  "W",  "BR", "GY", "B", "F"};
  return names;
}

void set_colour_name(ColourNames& names, int index, std::string_view name) {
  if (index < 0 || index >= kColourWordCount) return;
  names[index] = std::string(name.substr(0, kMaxColourName));
}

std::uint8_t parse_colour(std::string_view description, const ColourNames& names) {
  std::uint8_t attr = 0x07;
  bool have_foreground = false;
  std::size_t pos = 0;
  while (pos < description.size()) {
    std::size_t start = description.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = description.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = description.size();
    int word = find_name(description.substr(start, end - start), names);
    pos = end;
    if (word == kBrightWord) {
      attr |= kBrightBit;
    } else if (word == kFlashingWord) {
      attr |= kFlashingBit;
    } else if (word >= 0 && !have_foreground) {
      // The modifiers were handled above, so word is at most 9 here and stays inside kWordColour.
      // With the default names, "BRIGHT YELLOW BLUE" goes 0x07, 0x0F, 0x0E, and then 0x1E by the
      // background branch.
      attr = static_cast<std::uint8_t>((attr & 0xF8) | kWordColour[word]);
      have_foreground = true;
    } else if (word >= 0) {
      attr = static_cast<std::uint8_t>((attr & 0x8F) | (kWordColour[word] << 4));
    }
  }
  return attr;
}

std::vector<ColourRun> split_colour_runs(std::string_view text, const ColourNames& names) {
  std::vector<ColourRun> runs;
  for_each_colour_run(text, names, [&](const ColourRun& run) { runs.push_back(run); });
  return runs;
}

bool is_colour_code(std::string_view description, const ColourNames& names) {
  bool any_word = false;
  for (std::size_t pos = 0; pos < description.size();) {
    std::size_t start = description.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = description.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = description.size();
    if (find_name(description.substr(start, end - start), names) < 0) return false;
    any_word = true;
    pos = end;
  }
  // An empty or blank description is no code, so two adjacent backticks in typed text are printed,
  // while split_colour_runs takes them as a change to 7.
  return any_word;
}

// A backtick that opens no colour code is output, and the search for a code
// goes on from the next backtick, which may open one.
std::vector<ColourRun> split_typed_colour_runs(std::string_view text, const ColourNames& names) {
  std::vector<ColourRun> runs;
  std::size_t run_start = 0;
  auto end_run = [&](std::size_t at) {
    if (at > run_start) runs.push_back({text.substr(run_start, at - run_start), false, 0});
  };
  for (std::size_t open = text.find('`'); open != std::string_view::npos;) {
    std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view description = text.substr(open + 1, close - open - 1);
    if (!is_colour_code(description, names)) {
      // run_start stays put, so the rejected part remains in the pending run: "a`b`RED`c" gives
      // the text "a`b", a change to 4, then "c".
      open = close;
      continue;
    }
    end_run(open);
    runs.push_back({{}, true, parse_colour(description, names)});
    run_start = close + 1;
    open = text.find('`', run_start);
  }
  end_run(text.size());
  return runs;
}

}  // namespace wray::door
