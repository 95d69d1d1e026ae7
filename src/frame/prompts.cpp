#include "frame/prompts.h"

#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr int kPromptRow = 23;

bool is_letter(int key, char lower) { return key == lower || key == lower - 'a' + 'A'; }

}  // namespace

void any_key() {
  set_fg(kGrey);
  clear_line_at(kPromptRow, 1);
  door_printf("Any Key...");
  door_get_key(true);
  clear_line_at(kPromptRow, 1);
}

void any_key_plain() {
  set_fg(kGrey);
  door_set_cursor(kPromptRow, 1);
  door_printf("Any Key...");
  door_get_key(true);
  clear_line_at(kPromptRow, 1);
}

void ready_prompt(int row, int column) {
  clear_line_at(row, column);
  door_printf("`b w`Ready to continue? `gy`Y or Enter");
  door_get_answer("Yy\n\r");
  clear_line_at(row, column);
}

bool yes_no_prompt(int row, int column) {
  clear_line_at(row, column);
  door_printf("`b g`(`b y`Y`b g`)es or (`b y`N`b g`)o? (or `b y`Enter`b g` for Yes)");
  char answer = door_get_answer("yYnN\n\r");
  clear_line_at(row, column);
  return !is_letter(answer, 'n');
}

bool continue_prompt(int row, int column) {
  clear_line_at(row, column);
  door_printf("`b y`Continue? (`b g`Y`b y`)/N");
  int key = door_get_key(true);
  clear_line_at(row, column);
  return !is_letter(key, 'n');
}

bool no_yes_prompt(int row, int column) {
  clear_line_at(row, column);
  door_printf("`b m`(`b c`N`b m`)/`b c`Y");
  int key = door_get_key(true);
  clear_line_at(row, column);
  return !is_letter(key, 'y');
}

}  // namespace wray
