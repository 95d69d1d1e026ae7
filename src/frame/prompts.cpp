#include "frame/prompts.h"

#include <string>

#include "frame/screen.h"
#include "platform/door/colour.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr int kPromptRow = 23;
constexpr int kScreenRows = 25;  // a line feed on the last row scrolls the screen

bool is_letter(int key, char lower) { return key == lower || key == lower - 'a' + 'A'; }

// A prompt's words in their own colours on the background of the row it
// stands on, so a prompt on a screen that is not black (the pit fall's
// pay-out) paints no black box.
void print_on_row_background(const char* text) {
  constexpr int kBackgroundBits = 0x70;
  const int background = door_attrib() & kBackgroundBits;
  for (const door::ColourRun& run : door::split_colour_runs(text, door_control().colour_names)) {
    if (run.sets_attr) door_set_attrib((run.attr & ~kBackgroundBits) | background);
    else door_printf("%s", std::string(run.text).c_str());
  }
}

// The shape every one-line prompt shares: the text on a cleared line, one
// answer, the line cleared again. `accepted` lists the only keys that answer;
// null takes the first key of any kind.
int ask(int row, int column, const char* text, const char* accepted) {
  clear_line_at(row, column);
  print_on_row_background(text);
  int key = accepted ? door_get_answer(accepted) : door_get_key(true);
  clear_line_at(row, column);
  return key;
}

}  // namespace

void any_key() {
  set_fg(kGrey);
  clear_line_at(kPromptRow, 1);
  door_printf("Any Key...");
  door_get_key(true);
  clear_line_at(kPromptRow, 1);
}

void any_key_below_output() {
  const int last_text_row = door_cursor_col() > 1 ? door_cursor_row() : door_cursor_row() - 1;
  const int scroll_by = last_text_row - (kPromptRow - 1);
  if (scroll_by > 0) {
    door_set_cursor(kScreenRows, 1);
    for (int i = 0; i < scroll_by; ++i) door_printf("\r\n");
  }
  any_key();
}

void any_key_plain() {
  set_fg(kGrey);
  door_set_cursor(kPromptRow, 1);
  door_printf("Any Key...");
  door_get_key(true);
  clear_line_at(kPromptRow, 1);
}

void ready_prompt(int row, int column) {
  ask(row, column, "`b w`Ready to continue? `gy`Y or Enter", "Yy\n\r");
}

bool yes_no_prompt(int row, int column) {
  int key = ask(row, column,
                "`b g`(`b y`Y`b g`)es or (`b y`N`b g`)o? (or `b y`Enter`b g` for Yes)",
                "yYnN\n\r");
  return !is_letter(key, 'n');
}

bool continue_prompt(int row, int column) {
  int key = ask(row, column, "`b y`Continue? (`b g`Y`b y`)/N", nullptr);
  return !is_letter(key, 'n');
}

bool no_yes_prompt(int row, int column) {
  int key = ask(row, column, "`b m`(`b c`N`b m`)/`b c`Y", nullptr);
  return !is_letter(key, 'y');
}

}  // namespace wray
