// Numbered texts on the screen: the four styles the game prints its longer
// texts in. The texts themselves live in the talk table; data/talk.h looks
// them up and hands them here (talk_rows, talk_at, talk_lines and
// talk_words in frame/modules.h do both).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wray {

enum class TalkStyle : int {
  kRows = 1,   // at (row + k - 1, column), cleared to the end first, one blank after
  kAt = 2,     // at (row + k - 1, column), nothing cleared
  kLines = 4,  // at the cursor, each line followed by "\n\r"
  kWords = 5,  // at the cursor, each line followed by one blank
};

// At most this many characters of a line are printed, and this many lines.
constexpr int kTalkPrintWidth = 95;
constexpr int kTalkPrintLines = 23;

// One numbered text as it is printed: its lines (at most kTalkPrintLines,
// each at most kTalkPrintWidth characters, trailing blanks removed), or why
// there are none.
struct TalkText {
  enum class Source { kFound, kMissing, kTableClosed };
  std::int32_t number = 0;
  Source source = Source::kMissing;
  std::vector<std::string> lines;
};

// Prints the text in the given style. A text with no lines shows "TALK
// DEFINED WITH NOTHING TO SAY! <number>" on row 23 and waits for the ready
// prompt on row 24; one asked for before the talk table is open prints
// nothing and is noted in the log.
void talk_print(const TalkText& text, int row, int column, TalkStyle style);

}  // namespace wray
