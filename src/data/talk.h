// The numbered texts in the talk table (records t_number, t_talk, one per
// line): looking a text up for the printers of frame/talk.h, and storing a
// line of one (the `T` form). talk_rows, talk_at, talk_lines and talk_words,
// declared in frame/modules.h, are defined here: each looks its text up and
// prints it.
#pragma once

#include <cstdint>
#include <string>

#include "frame/talk.h"

namespace wray {

// Text `number` as the printers show it (empty, and why, when there is none).
TalkText talk_text(std::int32_t number);

// The line number of the `T` form that deletes: it removes the text's last
// line (a text has far fewer than 99 lines, so the number means "delete").
constexpr std::int32_t kTalkDeleteLine = 99;

// The line talk_store_line stores: at most 95 characters.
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
// The largest text number the table's number field holds; 0 while the
// table is closed.
long talk_largest_number();
// The talk table's error code (its last failed operation), 0 while closed.
int talk_table_error();

// The writer's buffer and count back as at program start.
void reset_talk_writes();

}  // namespace wray
