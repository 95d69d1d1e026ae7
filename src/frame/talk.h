// Numbered texts: the game's longer texts live in the shipped talk table as
// records (t_number, t_talk), one record per line, and are printed by number.
// The short forms talk_rows, talk_at, talk_lines and talk_words are declared
// with the other seams in frame/modules.h.
#pragma once

#include <cstdint>
#include <string>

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

// The line number of the `T` form that deletes: it removes the text's last
// line (a text has far fewer than 99 lines, so the number means "delete").
constexpr std::int32_t kTalkDeleteLine = 99;

// Prints text `number` in the given style. A number with no text shows
// "TALK DEFINED WITH NOTHING TO SAY! <number>" on row 23 and waits for the
// ready prompt on row 24.
void talk_print(std::int32_t number, int row, int column, TalkStyle style);

// The line talk_write_line stores: at most 95 characters.
std::string& talk_text_buffer();

// What a `T` form write did, for its report on the console.
enum class TalkWrite {
  kAdded, kReplaced, kDeleted, kNothingToDelete,
  kRefused,  // number outside 1 to what t_number holds, or the table is not open
  kLineRefused,  // line number 0 or negative
  kFailed,   // the table took no change (read-only or damaged)
};

// Stores talk_text_buffer as line `line` of text `number`: replaces that
// line, or adds it as the text's new last line when the text has fewer
// lines (a new text starts with it); line 99 deletes the text's last line.
// The whole write holds the table's append lock, so writers in several
// processes at once lose no line.
TalkWrite talk_store_line(std::int32_t number, std::int32_t line);
// How many lines the text has after the last write that added one (a text
// past kTalkPrintLines is longer than what is printed, and the writer says so).
int& talk_lines_after_write();

}  // namespace wray
