// The chatter board: the last ten sayings callers carved on the wall, each
// under its author, and the caller's own line added. Older lines are marked
// deleted as new ones come, so ten stay visible until maintenance packs the
// table.
#include <string>

#include "chat/chat.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray::chat {
namespace {

using data::tables;

constexpr int kKeptLines = 10;
constexpr int kAuthorWidth = 35;
constexpr int kLineWidth = 65;
constexpr unsigned char kFieldChar = 176;

void show_board() {
  data::ChatTable& c = tables().chat;
  table_top(c.table);
  clear_rows_from(1);
  clear_line_at(1, 1);
  int row = 1;
  for (; !table_eof(c.table); table_skip(c.table, 1)) {
    if (table_is_deleted(c.table)) continue;
    set_fg(kLightMagenta);
    door_set_cursor(row, 1);
    door_print_typed(shown_text(field_str(c.who)).substr(0, kAuthorWidth));
    set_fg(kWhite);
    door_set_cursor(row + 1, 1);
    door_print_typed(shown_text(field_str(c.chat)).substr(0, kLineWidth));
    row += 2;
  }
}

// Marks the oldest line still shown once the table holds more than ten.
void keep_ten() {
  Table* t = tables().chat.table;
  table_top(t);
  if (table_record_count(t) <= kKeptLines) return;
  for (; !table_eof(t); table_skip(t, 1)) {
    if (table_is_deleted(t)) continue;
    table_delete(t);
    table_flush(t);
    table_unlock(t);
    return;
  }
}

void add_line() {
  data::ChatTable& c = tables().chat;
  clear_rows_from(21);
  clear_line_at(21, 1);
  talk_words(590);
  door_set_cursor(22, 1);
  door_repeat(static_cast<char>(kFieldChar), kLineWidth);
  door_set_cursor(22, 1);
  set_fg(kWhite);
  std::string typed;
  door_input_str(typed, kLineWidth, 32, 122);
  clear_line_at(23, 1);
  talk_words(591);
  const char answer = door_get_answer("CcSs");
  if (answer == 'C' || answer == 'c') return;
  table_append_start(c.table, 0);
  table_blank(c.table);
  field_assign(c.who, player_alias().substr(0, kAuthorWidth));
  field_assign(c.chat, typed);
  table_append(c.table);
  table_flush(c.table);
  table_unlock(c.table);
  keep_ten();
}

}  // namespace

void chatter_board() {
  end_run_on_failure(data::open_chat());  // a menu step cannot hand it up yet
  if (tables().chat.table) {
    for (;;) {
      show_board();
      set_fg(kLightCyan);
      talk_rows(589, 23, 1);
      const char answer = door_get_answer("CcNn");
      if (answer == 'N' || answer == 'n') break;
      add_line();
    }
  }
  data::close_chat();
  clear_rows_from(1);
}

}  // namespace wray::chat
