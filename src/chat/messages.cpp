// Private messages: reading the caller's messages with
// delete, reply, next and stop: in the panel under the game map, or on the
// chat screen (/read), where each row of the reader is the chat's next row. A message is one record per
// line; its lines are consecutive records of one sender to one addressee,
// so the reader takes a following record as the next line only when it is
// the next record of the same message, and a deletion marks exactly the
// records it showed.
#include <algorithm>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray::chat {
namespace {

using data::tables;

constexpr int kMaxLines = 3;

struct Reader {
  std::string own_name, own_alias;
  bool say_when_none;
};

struct MessageHead {
  std::string from, from_name, to_name;
  int lines;
};

MessageHead read_head() {
  data::MessageTable& m = tables().message;
  return {shown_text(field_str(m.from)), shown_text(field_str(m.fromname)),
          shown_text(field_str(m.toname)), field_int(m.numlines)};
}

bool same_message(const MessageHead& a, const MessageHead& b) {
  return a.from == b.from && a.from_name == b.from_name && a.to_name == b.to_name &&
         a.lines == b.lines;
}

bool on_chat_screen() { return chat_state().mode == ChatMode::kScreen; }

// The chat screen's next row, cleared, with the cursor at its start.
void next_reader_row() {
  next_chat_line(1);
  clear_line_at(chat_state().chat_row, 1);
}

void say(int text) {
  if (on_chat_screen()) {
    clear_line_at(chat_state().chat_row, 1);
    talk_words(text);
    next_reader_row();
    return;
  }
  talk_rows(text, 22, 1);
  any_key();
}

// Shows the message whose first line is current; the current record is then
// its last line. Returns the record numbers of its lines.
std::vector<std::int32_t> show_message(const Reader& r) {
  data::MessageTable& m = tables().message;
  Table* t = m.table;
  const MessageHead head = read_head();
  const bool screen = on_chat_screen();
  set_fg(kLightMagenta);
  if (screen) {
    clear_line_at(chat_state().chat_row, 1);
    talk_words(467);
  } else {
    clear_rows_from(kPanelTop);
    talk_at(467, kPanelTop, 1);
    door_printf(" ");  // the words end with their own blank
  }
  door_print_typed(head.from);
  door_printf("  ");
  talk_words(468);
  door_print_typed(r.own_alias);
  door_printf("  ");
  door_printf("`b r`%d/%d/%d", field_int(m.month), field_int(m.day), field_int(m.year));
  if (field_int(m.type) == 1) talk_words(482);
  door_printf("  ");
  if (!screen) {
    set_fg(kLightCyan);
    talk_rows(469, kPanelTop, 50);
  }
  set_fg(kWhite);
  std::vector<std::int32_t> records;
  const int lines = std::clamp(head.lines, 1, kMaxLines);
  for (int i = 1; i <= lines; ++i) {
    if (i > 1) {
      const std::int32_t previous = records.back();
      table_skip(t, 1);
      if (table_eof(t) || table_record_number(t) != previous + 1 || !same_message(head, read_head())) {
        table_go(t, previous);  // the message ends here
        break;
      }
    }
    records.push_back(table_record_number(t));
    if (screen) next_reader_row();
    else door_set_cursor(kPanelTop + i, 1);
    set_fg(kWhite);
    door_print_typed(shown_text(field_str(m.comment)));
  }
  if (screen) {  // the answers under the message, as the chat's next row
    next_reader_row();
    set_fg(kLightCyan);
    talk_words(469);
  }
  return records;
}

void delete_message(const std::vector<std::int32_t>& records) {
  Table* t = tables().message.table;
  for (std::int32_t record : records) {
    if (table_go(t, record) == kTableOk) table_delete(t);
  }
  table_flush(t);
  table_unlock(t);
  if (!records.empty()) table_go(t, records.back());
  if (on_chat_screen()) {
    clear_line_at(chat_state().chat_row, 1);
    talk_words(588);
    next_reader_row();
    return;
  }
  clear_line_at(22, 1);
  talk_words(588);
  any_key();
}

void reply(const Reader& r) {
  data::MessageTable& m = tables().message;
  ComposeState& c = compose_state();
  const std::int32_t here = table_record_number(m.table);
  c.addressee_alias = shown_text(field_str(m.from));
  c.addressee_name = shown_text(field_str(m.fromname));
  c.whisper_flag = false;
  c.copy_to_all = false;
  send_text(2, 0, false, r.own_alias, r.own_name, 0);
  table_go(m.table, here);
}

bool for_reader(const Reader& r) {
  return same_text_nocase(shown_text(field_str(tables().message.toname)), r.own_name);
}

// Steps to the next message after N; false when the reading ends there.
bool next_message(const Reader& r) {
  Table* t = tables().message.table;
  table_skip(t, 1);
  if (table_eof(t) || !for_reader(r)) {
    say(470);
    return false;
  }
  return true;
}

void read_loop(const Reader& r) {
  Table* t = tables().message.table;
  for (;;) {
    if (table_eof(t) || (!table_is_deleted(t) && !for_reader(r))) {
      if (r.say_when_none) say(466);
      return;
    }
    if (table_is_deleted(t)) {
      table_skip(t, 1);
      continue;
    }
    const std::vector<std::int32_t> records = show_message(r);
    switch (door_get_answer("DdRrNnSs")) {
      case 'D': case 'd':
        delete_message(records);
        continue;  // the current record is deleted now: passed over
      case 'R': case 'r':
        reply(r);
        if (on_chat_screen()) {
          clear_line_at(chat_state().chat_row, 1);
          door_printf("Do you wish to delete the original message?");
          next_reader_row();
          if (yes_no_prompt(chat_state().chat_row, 1)) delete_message(records);
        } else {
          clear_line_at(22, 1);
          door_printf("Do you wish to delete the original message?");
          if (yes_no_prompt(23, 1)) delete_message(records);
        }
        if (!next_message(r)) return;
        continue;
      case 'N': case 'n':
        if (!next_message(r)) return;
        continue;
      default:
        if (on_chat_screen()) clear_line_at(chat_state().chat_row, 1);
        return;
    }
  }
}

// The caller's name and alias from their registry record.
Reader make_reader(bool say_when_none) {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  Reader r{door_control().user_name, player_alias(), say_when_none};
  if (seek_own_record()) {
    r.own_name = shown_text(field_str(v.name));
    r.own_alias = shown_text(field_str(v.alias));
  }
  return r;
}

// Makes the reader's first record current; false when they have none.
bool seek_first_message(const Reader& r) {
  data::MessageTable& m = tables().message;
  if (!m.table) return false;
  std::string key = r.own_name;
  key.resize(36, ' ');
  table_select_tag(m.table, m.toname_tag);
  return table_seek(m.table, key) == kTableOk;
}

}  // namespace

void read_messages(bool say_when_none) {
  data::MessageTable& m = tables().message;
  if (!tables().zuzoduze.table) return;  // no chat registry this run: nobody to read for
  end_run_on_failure(data::open_message());  // a chat step cannot hand it up yet
  const Reader r = make_reader(say_when_none);
  if (m.table) {
    if (!seek_first_message(r)) {
      if (say_when_none) say(466);
    } else {
      read_loop(r);
    }
  }
  data::close_message();
  if (!on_chat_screen()) clear_rows_from(kPanelTop);
}

int count_waiting_messages() {
  data::MessageTable& m = tables().message;
  if (!tables().zuzoduze.table) return 0;
  end_run_on_failure(data::open_message());  // a chat step cannot hand it up yet
  const Reader r = make_reader(false);
  int count = 0;
  if (seek_first_message(r)) {
    Table* t = m.table;
    while (!table_eof(t) && (table_is_deleted(t) || for_reader(r))) {
      if (table_is_deleted(t)) {
        table_skip(t, 1);
        continue;
      }
      ++count;  // a message: its first line and the lines that continue it
      const MessageHead head = read_head();
      table_skip(t, 1);
      for (int line = 2; line <= std::clamp(head.lines, 1, kMaxLines) && !table_eof(t) &&
                         !table_is_deleted(t) && same_message(head, read_head());
           ++line)
        table_skip(t, 1);
    }
  }
  data::close_message();
  seek_own_record();
  return count;
}

}  // namespace wray::chat
namespace wray::chat {

void read_waiting_messages(bool say_when_none) {
  chat_state().send_target = SendTarget::kMessage;
  read_messages(say_when_none);
}

void leave_message() {
  chat_state().send_target = SendTarget::kMessage;
  compose_text(true, 0);
}

}  // namespace wray::chat
