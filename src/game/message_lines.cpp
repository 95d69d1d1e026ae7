/*
 * Plays a table of message lines in order, each with its colour, its text and its wait, so one
 * call can stop several times for a key.
 */
#include "game/message_lines.h"

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

void show_line(const MessageLine& m) {
  if (m.colour != kSameColour) set_fg(m.colour);
  // Tested before kSameRow: an entry with its own line needs a real row number.
  if (m.line) {
    clear_line_at(m.row, 1);
    door_printf("%s", m.line);
  } else if (m.row == kSameRow) {
    talk_words(m.text);
  } else {
    talk_rows(m.text, m.row, 1);
  }
  switch (m.then) {
    case Wait::kNone: break;
    case Wait::kDots: dot_pause(3); break;
    case Wait::kLongDots: dot_pause(5); break;
    case Wait::kKey: any_key(); break;
  }
}

}  // namespace

void show_lines(std::span<const MessageLine> lines) {
  for (const MessageLine& m : lines) show_line(m);
}

}  // namespace wray::game
