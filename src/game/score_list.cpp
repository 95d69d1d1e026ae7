// The score list: every player of this game by experience, sixteen a page.
// Mode 1 shows the aliases, mode 2 (for the sysop) the players' names with
// the day of their last game in place of the node.
#include <string>

#include "data/player_record.h"
#include "data/tables.h"
#include "data/players.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr int kFirstRow = 5;
constexpr int kRowsPerPage = 16;
constexpr int kPromptRow = 23;
constexpr std::size_t kShownWidth = 37;

// Texts of the talk table.
constexpr std::int32_t kHeadingText = 525, kColumnsText = 472, kEndText = 473;
constexpr std::int32_t kHeText = 322, kSheText = 323;

// A name's first 37 characters without trailing blanks.
std::string shown_text(const std::string& stored) {
  std::string text = stored.substr(0, kShownWidth);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Deleted records take no row: the current record is the next live one.
void pass_deleted(Table* t) {
  while (!table_eof(t) && table_is_deleted(t)) table_skip(t, 1);
}

void page_heading() {
  set_fg(kBlue);
  clear_rows_from(1);
  set_fg(kMagenta);
  talk_rows(kHeadingText, 1, 1);
  clear_line_at(2, 1);
  separator_line();
  set_fg(kLightCyan);
  talk_rows(kColumnsText, 3, 1);
  set_fg(kWhite);
}

void player_row(const data::PlayerRecord& p, int row, int mode) {
  const long node = p.node;
  door_set_cursor(row, 1);
  set_fg(node != 0 ? kLightMagenta : kWhite);
  door_printf("%ld", node);
  switch (p.sex) {
    case 1: set_fg(kLightBlue); talk_at(kHeText, row, 8); break;
    case 2: set_fg(kLightRed); talk_at(kSheText, row, 8); break;
    default: break;
  }
  const bool callers_own = shown_text(p.name) == door_control().user_name;
  const int row_colour = callers_own ? kLightMagenta : kWhite;
  set_fg(row_colour);
  door_set_cursor(row, 12);
  door_printf("%s", shown_text(mode == 2 ? p.name : p.alias).c_str());
  set_fg(row_colour);  // an alias's own colour codes end with the alias
  if (mode == 2) {
    door_set_cursor(row, 1);
    door_printf("%2ld/%2ld", static_cast<long>(p.month), static_cast<long>(p.day));
  }
  door_set_cursor(row, 38);
  door_printf("%10ld", static_cast<long>(p.experience));
  door_set_cursor(row, 60);
  door_printf("%3ld/%3ld", static_cast<long>(p.quests), static_cast<long>(p.tries));
}

// One page from the current record on; the record after it is current.
void show_page(const data::PlayersTable& p, int mode) {
  page_heading();
  for (int row = kFirstRow; row < kFirstRow + kRowsPerPage && !table_eof(p.table); ++row) {
    player_row(data::read_player(), row, mode);
    table_skip(p.table, 1);
    pass_deleted(p.table);
  }
}

}  // namespace

void score_list(int mode) {
  data::flush_players();  // the caller's own record is up to date in the list
  const data::PlayersTable& p = data::tables().players;
  if (!p.table) return;
  table_select_tag(p.table, p.exper_tag);
  table_top(p.table);
  pass_deleted(p.table);
  for (;;) {
    show_page(p, mode);
    if (table_eof(p.table)) {
      talk_at(kEndText, kPromptRow, 1);
      door_get_key(true);
      break;
    }
    if (!continue_prompt(kPromptRow, 1)) break;
  }
  seek_caller_record();
}

}  // namespace wray
