/*
 * Stores one line through the talk table and turns the outcome into a console message and an exit
 * code. Added, replaced and deleted lines give 0, a failed write or an empty text with nothing to
 * delete gives 1, and numbers out of range give kExitBadArguments.
 */
#include "app/talk_writer.h"

#include "app/command_line.h"
#include "data/talk.h"
#include "frame/local_console.h"

namespace wray {

int talk_write_line(std::int32_t number, std::int32_t line, const std::string& text) {
  // talk_store_line takes only the two numbers, so the text has to be in the shared buffer before
  // the call.
  talk_text_buffer() = text;
  switch (talk_store_line(number, line)) {
    case TalkWrite::kAdded:
      console_printf("Text %ld: line added.\n", static_cast<long>(number));
      // Only a warning: the line is stored, so the exit code stays 0.
      if (talk_lines_after_write() > kTalkPrintLines) {
        console_printf("Text %ld now has %d lines; only the first %d are shown.\n", static_cast<long>(number),
                       talk_lines_after_write(), kTalkPrintLines);
      }
      return 0;
    case TalkWrite::kReplaced:
      console_printf("Text %ld: line %ld replaced.\n", static_cast<long>(number), static_cast<long>(line));
      return 0;
    case TalkWrite::kDeleted: console_printf("Text %ld: last line deleted.\n", static_cast<long>(number)); return 0;
    case TalkWrite::kNothingToDelete:
      console_printf("Text %ld has no lines to delete.\n", static_cast<long>(number));
      return 1;
    case TalkWrite::kFailed:
      console_printf("Text %ld could not be written (table error %d): is the talk table read-only?\n",
                     static_cast<long>(number), talk_table_error());
      return 1;
    case TalkWrite::kLineRefused:
      console_printf("Text %ld: line %ld cannot be written: lines count from 1 (99 deletes the last).\n",
                     static_cast<long>(number), static_cast<long>(line));
      return kExitBadArguments;
    case TalkWrite::kRefused:
      console_printf("Text %ld cannot be written: text numbers run from 1 to %ld and the talk table must be open.\n",
                     static_cast<long>(number), talk_largest_number());
      return kExitBadArguments;
  }
  return 1;
}

}  // namespace wray
