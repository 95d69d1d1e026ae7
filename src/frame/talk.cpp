/*
 * Prints a looked-up text line by line in one of four styles, or reports why there is none.
 * talk_print settles the source first, so print_line sees only the lines of a found text.
 */
#include "frame/talk.h"

#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray {
namespace {

void print_line(const std::string& line, int row, int column, TalkStyle style) {
  switch (style) {
    case TalkStyle::kRows:
      clear_line_at(row, column);
      door_printf("%s ", line.c_str());
      break;
    case TalkStyle::kAt:
      door_set_cursor(row, column);
      door_printf("%s", line.c_str());
      break;
    case TalkStyle::kLines:
      door_printf("%s\n\r", line.c_str());
      break;
    case TalkStyle::kWords:
      door_printf("%s ", line.c_str());
      break;
  }
}

void show_missing(std::int32_t number) {
  clear_line_at(23, 1);
  door_printf("TALK DEFINED WITH NOTHING TO SAY! %ld", static_cast<long>(number));
  // The wait comes before row 23 is cleared, so the number stays readable until the prompt is
  // answered.
  ready_prompt(24, 1);
  clear_line_at(23, 1);
}

}  // namespace

void talk_print(const TalkText& text, int row, int column, TalkStyle style) {
  switch (text.source) {
    case TalkText::Source::kTableClosed:  // before the tables are opened: nothing to print from
      door_log_write("Text " + std::to_string(text.number) + " asked for while the talk table is closed.");
      return;
    case TalkText::Source::kMissing:
      show_missing(text.number);
      return;
    case TalkText::Source::kFound:
      break;
  }
  // k counts from 0: with row 3, the third line goes to row 5. kLines and kWords ignore row and
  // column.
  for (std::size_t k = 0; k < text.lines.size(); ++k)
    print_line(text.lines[k], row + static_cast<int>(k), column, style);
}

}  // namespace wray
