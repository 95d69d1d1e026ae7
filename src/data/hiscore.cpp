// The roll of honour, "Ghost Busters at Resets": the best player of every
// reset of the game, best first, sixteen a page in a pop-up. The records are
// added by record_best_player at each reset.
#include "data/hiscore.h"

#include <string>

#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray::data {
namespace {

constexpr int kFirstRow = 5;
constexpr int kRowsPerPage = 16;
constexpr int kPromptRow = 23;
constexpr std::size_t kAliasShown = 12;

std::string shown_alias(Field* f) {
  std::string alias = std::string(field_str(f)).substr(0, kAliasShown);
  while (!alias.empty() && alias.back() == ' ') alias.pop_back();
  return alias;
}

void pass_deleted(Table* t) {
  while (!table_eof(t) && table_is_deleted(t)) table_skip(t, 1);
}

void roll_heading() {
  clear_rows_from(1);
  set_fg(kLightCyan);
  door_set_cursor(1, 1);
  door_printf("Ghost Busters at Resets");
  clear_line_at(2, 1);
  separator_line();
  set_fg(kLightMagenta);
  clear_line_at(3, 1);
  door_printf("Knight");
  clear_line_at(3, 20);
  door_printf("Experience");
  clear_line_at(3, 40);
  door_printf("Reset Date");
  set_fg(kWhite);
}

void roll_row(const data::HiscoreTable& h, int row) {
  door_set_cursor(row, 1);
  door_printf("%s", shown_alias(h.alias).c_str());
  door_set_cursor(row, 20);
  door_printf("%10ld", static_cast<long>(field_long(h.exper)));
  door_set_cursor(row, 40);
  door_printf("%2ld/%2ld/%4ld", static_cast<long>(field_long(h.month)),
              static_cast<long>(field_long(h.day)), static_cast<long>(field_long(h.year)));
}

// Pages from the current record until the end or a no at the prompt.
void roll_pages(const data::HiscoreTable& h) {
  for (;;) {
    roll_heading();
    for (int row = kFirstRow; row < kFirstRow + kRowsPerPage && !table_eof(h.table); ++row) {
      roll_row(h, row);
      table_skip(h.table, 1);
      pass_deleted(h.table);
    }
    if (table_eof(h.table)) {
      door_set_cursor(kPromptRow, 1);
      door_printf("`b w`Any Key...");
      door_get_key(true);
      return;
    }
    if (!continue_prompt(kPromptRow, 1)) return;
  }
}

}  // namespace

void show_hiscore_roll() {
  // Best first: the tag is selected, the top is current. A menu step cannot
  // hand an Outcome up yet: the run ends here on one.
  end_run_on_failure(data::open_hiscore());
  const data::HiscoreTable& h = data::tables().hiscore;
  pass_deleted(h.table);
  if (table_eof(h.table)) {
    door_set_cursor(17, 45);
    door_printf("`b f r`NO GHOST BUSTERS YET!");
    any_key();
    clear_line_at(17, 45);
    data::close_hiscore();
    return;
  }
  open_popup();
  roll_pages(h);
  data::close_hiscore();
  close_popup();
}

}  // namespace wray::data
