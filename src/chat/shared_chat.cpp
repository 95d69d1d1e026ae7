// The shared ZuzoDuze chat: the calls of chat/chat_calls.h, receiving lines from the phone table,
// the chat screen with its slash commands, the panel menu and the rewind.
//
// Receiving: a poll reads the record count (one header read) and only then
// the new records. Every record is read, since sibling doors write the table
// and keep no index of their own for it; a record for somebody else costs
// only the read of the two fields that say who it is for. A text's lines are consecutive records of one sender with
// line numbers 1, 2, 3; a reader that finds the first lines of a text but not
// yet the rest leaves them unread and looks again at its next polls, for
// kRestOfTextMs, before it shows what it has. Waiting on the chat screen
// sleeps on the caller's line and the phone file (phone_watch.cpp).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray::chat {
namespace {

using data::tables;

constexpr int kMaxLines = 3;

bool on_screen() { return chat_state().mode == ChatMode::kScreen; }

// --- Reading one text from the phone table. ---

struct PhoneLine {
  std::string from_alias, from_name, to_alias, to_name, comment;
  int line_number = 1, line_count = 1, colour = 0;
};

PhoneLine read_phone_line() {
  data::PhoneTable& p = tables().phone;
  PhoneLine l;
  l.from_alias = shown_text(field_str(p.from));
  l.from_name = shown_text(field_str(p.fromname));
  l.to_alias = shown_text(field_str(p.to));
  l.to_name = shown_text(field_str(p.toname));
  l.comment = shown_text(field_str(p.comment));
  l.line_number = field_int(p.linenum);
  l.line_count = field_int(p.numlines);
  l.colour = field_int(p.color1);
  return l;
}

// Private: to the caller's name (public: to "ALL" with no addressee name).
bool is_whisper_to_me(const PhoneLine& l) {
  return !l.to_name.empty() && same_text_nocase(l.to_name, door_control().user_name);
}
// A field's text as shown_text gives it, compared with `want` ignoring
// case, without building it: the control bytes left out, trailing blanks
// not counted.
bool shown_equals_nocase(const char* field, std::string_view want) {
  if (!want.empty() && want.back() == ' ') return false;  // shown text never ends in one
  std::size_t at = 0;
  for (const char* p = field; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) continue;
    if (at < want.size()) {
      if (std::tolower(c) != std::tolower(static_cast<unsigned char>(want[at]))) return false;
      ++at;
    } else if (c != ' ') {
      return false;
    }
  }
  return at == want.size();
}

// Whether the current phone record is a public text or a whisper to this
// caller (is_public, is_whisper_to_me), from its two addressee fields alone.
bool addressed_to_me() {
  data::PhoneTable& p = tables().phone;
  const char* to_name = field_str(p.toname);
  if (shown_equals_nocase(to_name, "")) return shown_equals_nocase(field_str(p.to), "ALL");
  const std::string& me = door_control().user_name;
  return !me.empty() && shown_equals_nocase(to_name, me);
}

bool continues(const PhoneLine& first, const PhoneLine& l, int expected_number) {
  return l.from_alias == first.from_alias && l.from_name == first.from_name &&
         l.line_number == expected_number;
}

// The lines of the text whose first record is `record`: it and the
// following records that continue it. `complete` tells whether all lines
// the text announces were found.
std::vector<PhoneLine> gather_text(std::int32_t record, std::int32_t count, bool& complete) {
  std::vector<PhoneLine> lines;
  Table* t = tables().phone.table;
  if (table_go(t, record) != kTableOk) return lines;
  lines.push_back(read_phone_line());
  const PhoneLine& first = lines.front();
  const int wanted = std::min(first.line_count, kMaxLines);
  complete = true;
  for (int number = first.line_number + 1; number <= wanted; ++number) {
    const std::int32_t next = record + static_cast<std::int32_t>(lines.size());
    if (next > count) {  // not appended yet
      complete = false;
      break;
    }
    if (table_go(t, next) != kTableOk) break;
    PhoneLine l = read_phone_line();
    if (!continues(first, l, number)) break;  // another text: shown on its own
    lines.push_back(std::move(l));
  }
  return lines;
}

int next_toggle_colour() {
  ChatState& s = chat_state();
  const int colour = s.toggle_second ? kToggleSecond : kToggleFirst;
  s.toggle_second = !s.toggle_second;
  return colour;
}

void show_text(const std::vector<PhoneLine>& lines) {
  ChatState& s = chat_state();
  const PhoneLine& first = lines.front();
  set_fg(first.colour > 0 ? first.colour : next_toggle_colour());
  const bool whisper = is_whisper_to_me(first);
  if (on_screen()) {
    door_set_cursor(s.chat_row, 1);
    door_print_typed(first.from_alias);
    door_printf(whisper ? ": `b m`Shh! " : ": ");
  } else {
    clear_rows_from(kPanelTop);
    door_set_cursor(kPanelTop + 1, 1);
    door_print_typed(first.from_alias);
    door_printf(whisper ? " whispers: " : " says: ");
  }
  set_fg(kWhite);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (!on_screen()) door_set_cursor(kPanelTop + 1 + number, 1);  // row 18 plus the line's number
    else if (s.display_method == 2) door_set_cursor(s.chat_row, 1);
    door_print_typed(lines[i].comment);
    if (door_control().baud == 0) pause_ticks(2);
    if (on_screen()) next_chat_line(2);
  }
}

}  // namespace

Poll receive_text() {
  ChatState& s = chat_state();
  Table* t = tables().phone.table;
  if (!t) return Poll::kNothing;
  const std::int32_t count = table_record_count(t);
  while (count > s.read_pointer) {
    const std::int32_t record = s.read_pointer + 1;
    const bool readable = table_go(t, record) == kTableOk;
    if (readable && !addressed_to_me()) {
      s.read_pointer = record;  // for somebody else: nothing more is read
      continue;
    }
    bool complete = false;
    std::vector<PhoneLine> lines;
    if (readable) lines = gather_text(record, count, complete);
    if (lines.empty()) {  // unreadable: passed over
      s.read_pointer = record;
      s.rest_wait_start = -1;
      return Poll::kNothing;
    }
    if (!complete) {
      const std::int64_t now = os::clock().now_ms();
      if (s.rest_wait_start < 0) s.rest_wait_start = now;
      if (now - s.rest_wait_start < kRestOfTextMs) return Poll::kWaitingForRest;
    }
    s.rest_wait_start = -1;
    s.read_pointer = record + static_cast<std::int32_t>(lines.size()) - 1;
    show_text(lines);
    if (!on_screen() && seek_own_record() && field_int(tables().zuzoduze.pause) == 1)
      ready_prompt(23, 1);
    return Poll::kShown;
  }
  return Poll::kNothing;
}

// --- The chat screen's rows. ---

void scroll_chat_area(int rows) {
  if (rows <= 0) return;
  if (door_control().ansi || door_control().avatar) {
    door_scroll(1, 1, 80, kChatBottom, rows, 0);
  } else {
    for (int i = 0; i < rows; ++i) door_printf("\n\r");  // a plain terminal scrolls itself
  }
}

void next_chat_line(int kind) {
  ChatState& s = chat_state();
  ++s.chat_row;
  if (s.chat_row > kChatBottom) {
    s.chat_row = kChatBottom;
    scroll_chat_area(1);
  } else if (kind == 2 && s.display_method == 1) {
    door_printf("\n\r");
  }
  door_set_cursor(s.chat_row, 1);
}

void chat_prompt() {
  set_fg(kLightCyan);
  door_set_cursor(chat_state().chat_row, 1);
  door_printf(">");
}

void clear_chat_screen() {
  clear_rows_from(1);
  clear_line_at(1, 1);
  chat_state().chat_row = 1;
  chat_prompt();
}

void rewind_chat() {
  ChatState& s = chat_state();
  door_set_attrib(kLightCyan);
  if (on_screen()) talk_words(258);
  else talk_rows(258, kPanelTop, 1);
  std::string typed;
  door_input_str(typed, 2, '0', '9');
  const std::int32_t back = std::atoi(typed.c_str());
  std::int32_t position = s.read_pointer - back;
  Table* t = tables().phone.table;
  if (position <= 0) {
    s.read_pointer = 0;
  } else if (t && table_go(t, position) == kTableOk) {
    const int line = field_int(tables().phone.linenum);
    if (line >= 1 && line <= kMaxLines) position -= line;
    s.read_pointer = position;
  }
  s.rest_wait_start = -1;
  if (on_screen()) {
    clear_line_at(s.chat_row + 1, 1);
    clear_line_at(s.chat_row, 1);
  } else {
    clear_line_at(kPanelTop, 1);
  }
}

namespace {

// --- Slash commands of the chat screen. ---

void reset_to_prompt() {
  next_chat_line(1);
  chat_prompt();
}

void show_help_file(const char* name) {
  clear_rows_from(1);
  door_set_cursor(1, 1);  // a page of the file from the top
  door_control().page_pausing = true;
  set_fg(kWhite);
  door_send_file(build_path(name, kGameDir));
  any_key_below_output();  // the file's last lines stay above the pause
  clear_chat_screen();
}

void choose_colour() {
  ChatState& s = chat_state();
  clear_line_at(s.chat_row, 1);
  door_printf("`bl`1=Blue `g`2=Green `c`3=Cyan `r`4=Red `m`5=Magenta `y`6=Brown `w`7=LightGray "
              "`b bk`8=DarkGray");
  next_chat_line(1);
  clear_line_at(s.chat_row, 1);
  door_printf("`b bl`9=LiteBlue `b g`10=LiteGreen `b c`11=LiteCyan `b r`12=LiteRed "
              "`b m`13=LiteMagenta `b y`14=Yellow `b w`15=White");
  next_chat_line(1);
  clear_line_at(s.chat_row, 1);
  door_printf("Select a Color to Assign to Yourself: ");
  std::string typed;
  door_input_str(typed, 2, '0', '9');
  const int colour = std::atoi(typed.c_str());
  if (colour >= 1 && colour <= 15 && seek_own_record()) {
    field_assign_int(tables().zuzoduze.color1, colour);
    table_flush(tables().zuzoduze.table);  // the caller's lines carry it from now on
    table_unlock(tables().zuzoduze.table);
  } else {
    talk_words(617);
  }
  reset_to_prompt();
}

void whisper() {
  chat_state().send_target = SendTarget::kPhone;
  compose_text(true, 0);
  reset_to_prompt();
}

void set_method(int method) {
  chat_state().display_method = method;
  door_printf("method = %d", method);
  reset_to_prompt();
}

// The waiting messages on the chat screen, oldest first, with the answers
// of the game's reader; a message deleted here is gone there too.
void read_on_screen() {
  ChatState& s = chat_state();
  clear_line_at(s.chat_row, 1);
  read_waiting_messages(true);
  chat_prompt();
}

// One line on entering: how many messages wait, and the command for them.
void tell_waiting_messages() {
  const int waiting = count_waiting_messages();
  if (waiting == 0) return;
  ChatState& s = chat_state();
  set_fg(kYellow);
  door_set_cursor(s.chat_row, 1);
  if (waiting == 1) door_printf("A message waits for you: type /read to read it.");
  else door_printf("%d messages wait for you: type /read to read them.", waiting);
  next_chat_line(1);
}

struct SlashCommand {
  const char* word;
  void (*action)();
};

constexpr SlashCommand kSlashCommands[] = {
    {"rewind", [] { rewind_chat(); chat_prompt(); }},
    {"rew", [] { rewind_chat(); chat_prompt(); }},
    {"whisper", whisper},
    {"wh", whisper},
    {"clear", clear_chat_screen},
    {"cls", clear_chat_screen},
    {"?", [] { show_help_file("vchelp.TXT"); }},
    {"help", [] { show_help_file("vchelp.TXT"); }},
    {"set color", choose_colour},
    {"colors", [] { show_help_file("COLOR.TXT"); }},
    {"list", [] { list_registry(1); chat_prompt(); }},
    {"page sysop", [] { door_page(); clear_chat_screen(); }},
    {"mail", [] { leave_message(); reset_to_prompt(); }},
    {"read", read_on_screen},
    {"1", [] { set_method(1); }},
    {"2", [] { set_method(2); }},
    {"3", [] { set_method(3); }},
    {"quit", [] { chat_state().quit_flag = true; }},
    {"q", [] { chat_state().quit_flag = true; }},
};

void slash_command() {
  set_fg(kLightCyan);
  door_printf("/");
  set_fg(kWhite);
  std::string typed;
  door_input_str(typed, 32, 32, 127);
  for (const SlashCommand& c : kSlashCommands) {
    if (same_text_nocase(typed, c.word)) {
      c.action();
      return;
    }
  }
  clear_line_at(chat_state().chat_row, 1);
  talk_words(617);
  reset_to_prompt();
}

// A line to everybody begun with the caller's first key: the three edit
// lines need rows chat_row to 23.
void line_to_everybody(int first_key) {
  ChatState& s = chat_state();
  s.send_target = SendTarget::kPhone;
  if (s.chat_row > 21) {
    scroll_chat_area(s.chat_row - 21);
    s.chat_row = 21;
    door_set_cursor(s.chat_row, 1);
  }
  if (compose_text(false, first_key) != 0) return;
  door_clear_keybuffer();
  reset_to_prompt();
  list_registry(1);
  chat_prompt();
}

}  // namespace

void run_chat_screen() {
  ChatState& s = chat_state();
  door_log_write("Entering Zuzoduze.");
  s.mode = ChatMode::kScreen;
  s.quit_flag = false;
  s.chat_row = 2;
  set_fg(kLightCyan);
  clear_line_at(1, 1);
  door_printf("Welcome to Zuzoduze! /Q=Quit /?=Help");
  tell_waiting_messages();
  chat_prompt();
  while (!s.quit_flag) {
    const int key = typed_key(false);
    if (key == 0) {
      switch (receive_text()) {
        case Poll::kShown: chat_prompt(); break;
        case Poll::kNothing:
        case Poll::kWaitingForRest: wait_for_chat_activity(); break;
      }
    } else if (key == '/') {
      slash_command();
    } else if (key > ' ' && key != 127) {
      line_to_everybody(key);
    }
  }
  clear_rows_from(1);
  s.mode = ChatMode::kPanel;
}

void panel_menu() {
  ChatState& s = chat_state();
  clear_rows_from(kPanelTop);
  door_set_attrib(kLightCyan);
  talk_rows(253, kPanelTop, 1);
  switch (door_get_key(true)) {
    case '*':
      compose_text(false, 0);
      break;
    case '1':
      compose_text(true, 0);
      break;
    case '2':
      s.reading_on = !s.reading_on;
      door_set_attrib(kLightCyan);
      talk_rows(s.reading_on ? 254 : 255, kPanelTop, 1);
      any_key();
      break;
    case '3':
      if (seek_own_record()) {
        data::ZuzoduzeTable& v = tables().zuzoduze;
        const bool pausing = field_int(v.pause) != 1;
        field_assign_int(v.pause, pausing ? 1 : 0);
        table_flush(v.table);
        table_unlock(v.table);
        door_set_attrib(kLightMagenta);
        talk_rows(pausing ? 256 : 257, kPanelTop, 1);
        any_key();
      }
      break;
    case '4':
      rewind_chat();
      break;
    default:
      clear_line_at(kPanelTop, 1);
  }
}

}  // namespace wray::chat
namespace wray::chat {

void sign_on_to_chat() {
  chat_state().send_target = SendTarget::kPhone;
  register_caller();
}

void sign_off_from_chat() {
  chat_state().send_target = SendTarget::kPhone;
  sign_off_caller();
}

void flush_chat_record() {
  chat_state().send_target = SendTarget::kPhone;
  if (Table* t = data::tables().zuzoduze.table) table_flush(t), table_unlock(t);
}

void show_waiting_chat() {
  chat_state().send_target = SendTarget::kPhone;
  if (chat_state().reading_on) receive_text();
}

void open_chat_panel() {
  chat_state().send_target = SendTarget::kPhone;
  panel_menu();
}

void list_chat_callers(int columns) {
  chat_state().send_target = SendTarget::kPhone;
  list_registry(columns);
}

void enter_chat_screen() {
  chat_state().send_target = SendTarget::kPhone;
  clear_rows_from(1);
  set_chat_stage();
  run_chat_screen();
}

void redraw_chat_screen() {
  chat_state().send_target = SendTarget::kPhone;
  clear_chat_screen();
}

}  // namespace wray::chat
