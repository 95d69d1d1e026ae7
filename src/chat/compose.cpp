// Composing, addressing and sending: the dialogue shared by chat lines and
// private messages. The caller picks an addressee (everybody, or a person
// from the registry), writes up to three lines in a small word-wrapping
// editor, and the text is stored one record per line in `phone` or
// `message`, all lines of a text under one append lock.
#include <string>

#include "chat/chat.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/door/door_state.h"
#include "platform/os/clock.h"

namespace wray::chat {

using data::tables;

namespace {

constexpr int kNameWidth = 35;
constexpr int kLastLine = 3;
constexpr int kLineEnd = kEditWidth;          // the cursor here means "line full" on lines 1, 2
constexpr int kLastLineEnd = kEditWidth - 1;  // line 3's last usable column
constexpr unsigned char kFieldChar = 176;

bool in_panel() { return chat_state().mode == ChatMode::kPanel; }

// The panel waits for a key because compose_text clears its rows right after this; without the
// wait the words would vanish unread.
void nobody_to_address() {
  if (in_panel()) {
    talk_rows(478, 22, 1);
    any_key();
  } else {
    talk_rows(478, chat_state().chat_row, 1);
  }
}

// --- The editor. ---

class Editor {
 public:
  Editor(int kind, const std::string& prompt_alias) : kind_(kind) {
    ComposeState& c = compose_state();
    ChatState& s = chat_state();
    const bool panel = in_panel();
    // A reply (kind 2) starts low in the panel, so its three lines take rows 21 to 23; other panel
    // texts take 18 to 20. On the chat screen the text starts on the chat's current row.
    c.edit_top = panel ? (kind == 2 ? 21 : 18) : s.chat_row;
    c.edit_row = c.edit_top;
    c.edit_line = 1;
    door_set_cursor(c.edit_row, 1);
    if (!panel) {
      set_fg(c.whisper_flag ? kLightMagenta : kLightRed);
      door_print_typed(prompt_alias);
      door_printf(c.whisper_flag ? ": Shh! " : ": ");
    }
    first_col_ = door::state().out.screen().col();
    c.edit_col = first_col_;
    // Full-width blanks let cell() write at an index without growing the string; edit_text trims
    // them off afterwards.
    for (std::string& line : c.edit_lines) line.assign(kEditWidth, ' ');
    set_fg(kYellow);
  }

  // One key; false once the text is complete (Enter) or abandoned (Esc).
  bool take(int key) {
    // The prompt that send_text wrote on row 22 lies inside a reply's rows, so it stays readable
    // until the first key and is then wiped.
    if (!first_key_seen_ && in_panel() && kind_ == 2) clear_reply_rows();
    first_key_seen_ = true;
    if (key == 27) {
      abandoned_ = true;
      return false;
    }
    if (key == '\r' || key == '\n') return false;
    // Other control keys, and the 0 typed_key may return, match no branch: they change nothing and
    // editing goes on.
    if (key == '\b' || key == 127) backspace();
    else if (key == ' ') blank();
    else if (key > ' ') character(key);
    return true;
  }
  bool abandoned() const { return abandoned_; }

 private:
  ComposeState& c = compose_state();

  int start_col() const { return c.edit_line == 1 ? first_col_ : 1; }
  char& cell(int col) { return c.edit_lines[c.edit_line - 1][col - start_col()]; }
  bool at_end() const { return c.edit_line < kLastLine && c.edit_col >= kLineEnd; }
  void place_cursor() {
    door_set_cursor(c.edit_row, c.edit_col > kLastLineEnd && c.edit_line == kLastLine
                                    ? kLastLineEnd
                                    : c.edit_col);
  }

  void clear_reply_rows() {
    clear_line_at(c.edit_top + 1, 1);
    clear_line_at(c.edit_top, 1);
    set_fg(kYellow);
    place_cursor();
  }

  void next_line() {
    if (c.edit_line == kLastLine) return;
    ++c.edit_line;
    // On the bottom row the text moves up instead of the cursor moving down, and edit_top follows
    // its first line: begun on row 23, a three-line text ends with edit_top at 21. edit_text needs
    // that to clear the right rows. Panel texts end by row 23 and never scroll.
    if (c.edit_row == kChatBottom) {
      scroll_chat_area(1);
      --c.edit_top;
    } else {
      ++c.edit_row;
    }
    c.edit_col = 1;
    clear_line_at(c.edit_row, 1);
    set_fg(kYellow);
  }

  // Writes a character at the cursor; line 3's last column takes every
  // further character in place of the one before.
  void put(int key) {
    const int col = c.edit_line == kLastLine && c.edit_col > kLastLineEnd ? kLastLineEnd : c.edit_col;
    c.edit_col = col;
    place_cursor();
    cell(col) = static_cast<char>(key);
    door_putch(static_cast<char>(key));
    ++c.edit_col;
    if (c.edit_line == kLastLine && c.edit_col > kLastLineEnd) place_cursor();
  }

  void backspace() {
    if (c.edit_line == kLastLine && c.edit_col > kLastLineEnd) {  // line 3 full: its last column
      c.edit_col = kLastLineEnd;
      cell(c.edit_col) = ' ';
      place_cursor();
      door_putch(' ');
      place_cursor();
    } else if (c.edit_col > start_col()) {
      --c.edit_col;
      cell(c.edit_col) = ' ';
      door_printf("\b \b");
    } else if (c.edit_line > 1) {
      --c.edit_line;
      --c.edit_row;
      c.edit_col = kLineEnd;
      place_cursor();
    }
  }

  void blank() {
    if (at_end()) next_line();
    else put(' ');
  }

  // At the end of line 1 or 2 a word begun on this line moves whole to the
  // next; a word as long as the line, or none, just goes on there.
  void character(int key) {
    if (at_end()) {
      // Walks back to the start of the word before the cursor. With "hello" in columns 74 to 78 it
      // stops at 74, and those five letters move to the next line. With a blank in column 78 it
      // stays at 79 and nothing moves; if it reaches the line's start, the word is left and split
      // here.
      int word_start = c.edit_col;
      while (word_start > start_col() && cell(word_start - 1) != ' ') --word_start;
      std::string word;
      if (word_start > start_col() && word_start < c.edit_col) {
        for (int col = word_start; col < c.edit_col; ++col) word += cell(col), cell(col) = ' ';
        door_set_cursor(c.edit_row, word_start);
        door_clear_to_eol();
      }
      next_line();
      // The moved word began after the line's first column, so it has at most 77 characters and,
      // with the new key, fits the next line's 78 columns.
      for (char ch : word) put(static_cast<unsigned char>(ch));
    }
    put(key);
  }

  int kind_;
  int first_col_ = 1;
  bool first_key_seen_ = false;
  bool abandoned_ = false;
};

int count_lines() {
  const auto& lines = compose_state().edit_lines;
  for (int n = kLastLine; n >= 1; --n)
    if (!lines[n - 1].empty()) return n;
  return 0;
}

void append_message_text(int lines, bool to_all) {
  data::MessageTable& m = tables().message;
  ComposeState& c = compose_state();
  if (!m.table) return;
  const os::Date today = os::today();
  table_lock_append(m.table);
  // Each record repeats the sender, addressee and line count, because the reader in messages.cpp
  // joins consecutive records into one message only while these agree.
  for (int i = 0; i < lines; ++i) {
    table_append_start(m.table, 0);
    table_blank(m.table);
    field_assign(m.comment, c.edit_lines[i]);
    field_assign(m.from, c.sender_alias);
    field_assign(m.to, c.addressee_alias);
    field_assign(m.fromname, c.sender_name);
    field_assign(m.toname, c.addressee_name);
    field_assign_int(m.type, to_all ? 1 : 0);
    field_assign_int(m.numlines, lines);
    field_assign_int(m.year, today.year);
    field_assign_int(m.day, today.day);
    field_assign_int(m.month, today.month);
    table_append(m.table);
  }
  table_flush(m.table);
  table_unlock(m.table);
}

// Stores the edited text once for the current addressee (never for the
// sender themself).
void store_for_addressee(bool to_all) {
  ComposeState& c = compose_state();
  ChatState& s = chat_state();
  // Names are compared, not aliases. In send_text's copy loop this is what passes over the
  // sender's own registry record.
  if (same_text_nocase(c.addressee_name, c.sender_name)) return;
  const int lines = count_lines();
  if (!in_panel()) door_set_cursor(s.chat_row, 1);  // edit_text left the rows from here blank
  if (lines == 0) return;
  if (s.send_target == SendTarget::kMessage) {
    append_message_text(lines, to_all);
    return;
  }
  PhoneText text;
  text.from_alias = c.sender_alias;
  text.from_name = c.sender_name;
  text.to_alias = c.addressee_alias;
  text.to_name = c.addressee_name;
  text.colour = c.sender_colour;
  text.type = c.whisper_flag ? 1 : 0;
  text.lines.assign(c.edit_lines.begin(), c.edit_lines.begin() + lines);
  append_phone_text(text);
}

std::string trimmed(const std::string& s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

int typed_key(bool wait) {
  door::KeyEvent key;
  for (;;) {
    if (!door::next_key(key, wait)) return 0;
    if (key.kind == door::KeyKind::kChar) return key.ch;
    // A polling call must not block, so a cursor key ends it with 0 as well; that key has been
    // taken from the input.
    if (!wait) return 0;
  }
}

void append_phone_text(const PhoneText& text) {
  data::PhoneTable& p = tables().phone;
  if (!p.table || text.lines.empty()) return;
  const int count = static_cast<int>(text.lines.size());
  table_lock_append(p.table);  // the text's lines become consecutive records
  for (int i = 0; i < count; ++i) {
    table_append_start(p.table, 0);
    table_blank(p.table);
    field_assign(p.comment, text.lines[i]);
    field_assign(p.from, text.from_alias);
    field_assign(p.to, text.to_alias);
    field_assign(p.fromname, text.from_name);
    field_assign(p.toname, text.to_name);
    field_assign_int(p.color1, text.colour);
    field_assign_int(p.type, text.type);
    // Lines are numbered from 1, so a three-line text is stored as 1, 2 and 3 of 3, the order in
    // which a reader continues it.
    field_assign_int(p.linenum, i + 1);
    field_assign_int(p.numlines, count);
    table_append(p.table);
  }
  table_flush(p.table);
  table_unlock(p.table);
}

bool edit_text(int kind, const std::string& prompt_alias, int first_key) {
  ComposeState& c = compose_state();
  ChatState& s = chat_state();
  Editor editor(kind, prompt_alias);
  // first_key is a key the caller already typed to begin the text; 0, a blank or a control key
  // here means there is none to pass on.
  bool going = first_key > ' ' ? editor.take(first_key) : true;
  while (going) going = editor.take(typed_key(true));
  for (std::string& line : c.edit_lines) line = trimmed(line);
  if (editor.abandoned()) {
    clear_rows_from(c.edit_top);
    s.chat_row = c.edit_top;
    chat_prompt();
    return false;
  }
  if (!in_panel()) {
    // For an addressed text compose_text printed a "TO:" row just above the editor. It is cleared
    // too, and the chat goes on from that row.
    const int top = c.edit_top - (c.whisper_flag ? 1 : 0);
    clear_rows_from(top);
    s.chat_row = top;
  }
  return true;
}

int send_text(int kind, int result, bool copy_to_all, const std::string& sender_alias,
              const std::string& sender_name, int first_key) {
  ComposeState& c = compose_state();
  // store_for_addressee reads the sender from the shared state, not from parameters. compose_text
  // passes these same strings in by reference, which makes this a harmless self-assignment.
  c.sender_alias = sender_alias;
  c.sender_name = sender_name;
  if (in_panel()) {
    set_fg(kLightMagenta);
    talk_at(464, 22, 1);
  }
  bool complete = edit_text(kind, sender_alias, first_key);
  if (in_panel()) {
    talk_rows(465, kPanelTop, 50);
    const char answer = door_get_answer("CcSs");
    if (answer == 'C' || answer == 'c') return 0;
    // In the panel the answer just given, not edit_text's result, decides whether the text is
    // stored.
    complete = true;
  }
  if (!complete) return result;
  data::ZuzoduzeTable& v = tables().zuzoduze;
  // Messages are looked up by the addressee's name, so one for everybody is stored as a separate
  // copy per registry record: four callers, the sender among them, give three copies. A chat line
  // for everybody is stored once, addressed to "ALL".
  if (copy_to_all && chat_state().send_target == SendTarget::kMessage && v.table) {
    table_select_tag(v.table, v.alias_tag);
    for (table_top(v.table); !table_eof(v.table); table_skip(v.table, 1)) {
      if (table_is_deleted(v.table)) continue;
      c.addressee_alias = shown_text(field_str(v.alias));
      c.addressee_name = shown_text(field_str(v.name));
      store_for_addressee(true);
    }
  } else {
    store_for_addressee(copy_to_all);
  }
  return result;
}

bool pick_addressee() {
  ChatState& s = chat_state();
  ComposeState& c = compose_state();
  data::ZuzoduzeTable& v = tables().zuzoduze;
  const bool panel = in_panel();
  talk_rows(249, s.chat_row, 1);
  door_set_cursor(s.chat_row, 5);
  door_repeat(static_cast<char>(kFieldChar), kNameWidth);
  talk_words(479);
  door_set_cursor(s.chat_row, 5);
  set_fg(kWhite);
  std::string typed;
  door_input_str(typed, kNameWidth, 32, 122);
  door_clear_to_eol();
  if (!panel) next_chat_line(1);
  if (same_text_nocase(typed, "ALL")) {
    c.addressee_alias = "ALL";
    c.addressee_name.clear();
    c.copy_to_all = true;
    return true;
  }
  if (v.table) {
    table_select_tag(v.table, v.alias_tag);
    table_top(v.table);
    // The typed text only chooses where the offers begin in alias order; without a match they
    // begin at the top. From there each person is offered until one is accepted or the registry
    // ends, with no return to those before the start.
    if (table_seek(v.table, typed) != kTableOk) table_top(v.table);
    int offer_row = panel ? kPanelTop + 1 : s.chat_row;
    for (; !table_eof(v.table); table_skip(v.table, 1)) {
      if (table_is_deleted(v.table)) continue;
      c.addressee_alias = shown_text(field_str(v.alias));
      c.addressee_name = shown_text(field_str(v.name));
      if (same_text_nocase(c.addressee_name, door_control().user_name)) continue;
      set_fg(kLightBlue);
      clear_line_at(offer_row, 1);
      talk_words(field_int(v.sex) == 1 ? 480 : 481);
      door_printf("`b c`");
      door_print_typed(c.addressee_alias);
      door_printf("`b bl`? (`w`Y`b bl`\\`w`N`b bl`) ");
      const char answer = door_get_answer("YyNn");
      if (!panel) {
        next_chat_line(1);
        offer_row = s.chat_row;
      }
      if (answer == 'Y' || answer == 'y') {
        // Set only when a person is accepted; after "ALL" it still holds an earlier value, so
        // compose_text checks copy_to_all before using it.
        c.addressee_node = field_int(v.node);
        return true;
      }
      // Offers fill rows 18 to 23, and the seventh starts again on 18. Clearing from 19 is enough,
      // as each offer clears its own row first.
      if (panel && ++offer_row >= 24) {
        clear_rows_from(19);
        offer_row = kPanelTop + 1;
      }
    }
  }
  nobody_to_address();
  // The loop left the last person looked at in these fields, though nobody was accepted.
  c.addressee_alias.clear();
  c.addressee_name.clear();
  return false;
}

int compose_text(bool addressed, int first_key) {
  ChatState& s = chat_state();
  ComposeState& c = compose_state();
  data::ZuzoduzeTable& v = tables().zuzoduze;
  if (!v.table) return 0;
  const bool panel = in_panel();
  const bool own = seek_own_record();
  // The result starts as the caller's own node, 0 without a registry record, and becomes 0 when
  // nothing can be sent or the caller cancels in the panel.
  int result = own ? field_int(v.node) : 0;
  c.whisper_flag = false;
  c.copy_to_all = false;
  if (table_record_count(v.table) <= 1) {
    nobody_to_address();
    if (panel) clear_rows_from(kPanelTop);
    return 0;
  }
  const bool messages = s.send_target == SendTarget::kMessage;
  // Paired with close_message near the end under the same condition; a return added in between
  // would leave the table open.
  if (messages) end_run_on_failure(data::open_message());  // a chat step cannot hand it up yet
  set_fg(kLightMagenta);
  c.addressee_alias.assign(kNameWidth, ' ');
  c.addressee_name.assign(kNameWidth, ' ');
  // The sender's details are taken now because pick_addressee and the copy loop move the registry
  // away from the caller's own record.
  c.sender_alias = own ? shown_text(field_str(v.alias)) : player_alias();
  c.sender_name = own ? shown_text(field_str(v.name)) : door_control().user_name;
  c.sender_colour = own ? field_int(v.color1) : 0;
  if (panel) s.chat_row = kPanelTop;
  // pick_addressee moves chat_row as it prints; this keeps the row where the dialogue began, so
  // its questions can be cleared and replaced by the "TO:" row.
  const int remembered = s.chat_row;
  bool chosen = true;
  if (addressed) {
    c.whisper_flag = true;
    chosen = pick_addressee();
    if (!chosen) result = 0;
  } else {
    c.addressee_alias = "ALL";
    c.addressee_name.clear();
  }
  if (chosen) {
    const bool to_person = addressed && !c.copy_to_all;
    // A text to one person depends on that person's node, one to everybody on the caller's own.
    // Messages skip the test, so a person with node 0 can still be sent one.
    const int node = to_person ? c.addressee_node : result;
    if (!messages && node == 0) {  // chat reaches only people inside a door
      if (panel) {
        clear_line_at(22, 1);
        talk_words(587);
        any_key();
      } else {
        talk_rows(587, s.chat_row, 1);
      }
      result = 0;
    } else {
      if (panel) {
        clear_line_at(kPanelTop, 1);
        set_fg(kWhite);
        door_printf("TO: ");
        door_print_typed(c.addressee_alias);
        clear_rows_from(kPanelTop + 1);
      } else if (addressed) {
        set_fg(kWhite);
        clear_rows_from(remembered);
        clear_line_at(remembered, 1);
        door_printf("TO: ");
        door_print_typed(c.addressee_alias);
        s.chat_row = remembered;
        next_chat_line(1);
      }
      result = send_text(1, result, c.copy_to_all, c.sender_alias, c.sender_name, first_key);
    }
  }
  // Picking and copying moved the registry's position, so the caller's own record is made current
  // again.
  seek_own_record();
  if (messages) data::close_message();
  if (panel) clear_rows_from(kPanelTop);
  return result;
}

}  // namespace wray::chat
