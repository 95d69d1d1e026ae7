/*
 * Runs a two-way chat on one screen by reading keys one at a time and routing each to the half of
 * the side that typed it. split_chat resets the halves, borrows the door layer's shell hooks and
 * chat key, loops over take_key until Escape, then gives the settings back. The state lives in
 * g_chat, and g_chat.current must name the typing half before a key is handled, because
 * split_chat_newline works on that half alone. A terminal without cursor control gets the door
 * layer's line chat instead.
 */
#include "frame/sysop_chat.h"

#include "frame/modules.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr int kLastColumn = 79;
constexpr int kDividerRow = 12;
constexpr int kScrollLines = 2;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;

SysopChatState g_chat;

void enter_half(const ChatHalf& h) {
  door_set_cursor(h.row, h.column);
  door_set_attrib(h.colour);
}

void start_halves() {
  g_chat.current = 0;
  for (ChatHalf& h : g_chat.halves) {
    h.word_length = 0;
    h.column = 1;
    h.row = h.first_row;
  }
}

void take_over_kit_settings() {
  DoorControl& c = door_control();
  c.before_shell = shell_notice;
  c.after_shell = shell_notice_end;
  // Saved before the clears below; in the other order give_back_kit_settings would restore empty
  // texts.
  g_chat.saved_before_shell = c.before_shell_text;
  g_chat.saved_after_shell = c.after_shell_text;
  g_chat.saved_chat_key = c.chat_key;
  c.before_shell_text.clear();
  c.after_shell_text.clear();
  c.chat_key = 0;  // only Escape ends this chat
}

void give_back_kit_settings() {
  DoorControl& c = door_control();
  if (g_chat.notice_handle) door_window_remove(g_chat.notice_handle);  // away when it ended
  g_chat.notice_handle = 0;
  door_set_attrib(7);
  door_clr_scr();
  c.chat_key = g_chat.saved_chat_key;
  c.before_shell = nullptr;
  c.after_shell = nullptr;
  c.before_shell_text = g_chat.saved_before_shell;
  c.after_shell_text = g_chat.saved_after_shell;
  c.chat_active = false;  // the door layer runs no chat of its own after this one
}

void draw_divider() {
  const DoorControl& c = door_control();
  door_set_attrib(11);
  clear_rows_from(1);
  clear_line_at(kDividerRow, 1);
  door_printf(" `b r`Top: `b y`%s          `b bl`Escape to Exit          `b g`Bottom: `b y`%s   ",
              c.user_name.c_str(), c.sysop_name.c_str());
  // The caller's half starts as the current one at row 1, column 1, colour 11, and take_key calls
  // enter_half only when the half changes, so cursor and colour must already match here.
  door_set_cursor(1, 1);
  door_set_attrib(11);
}

void backspace(ChatHalf& h) {
  if (h.column <= 1) return;
  --h.column;
  if (h.word_length > 0) --h.word_length;
  door_printf("%s", "\b \b");
}

void blank(ChatHalf& h) {
  h.word_length = 0;
  // A blank due at column 79 becomes the line break itself, so it does not indent the next line.
  if (h.column == kLastColumn) {
    split_chat_newline();
    return;
  }
  ++h.column;
  door_putch(' ');
}

// A full line carries the word being typed over to the next one, unless
// the word is as long as a line.
void wrap_word(ChatHalf& h) {
  if (h.word_length > 0 && h.word_length < kLastColumn - 1) {
    // column is one past the word's last letter: with 5 letters in columns 74 to 78, the word is
    // cleared from 74, printed again on the next row, and column becomes 6. word_length stays 5,
    // so the letter that caused the wrap joins the same word.
    door_set_cursor(h.row, h.column - h.word_length);
    door_clear_to_eol();
    split_chat_newline();
    door_disp(h.word.data(), static_cast<std::size_t>(h.word_length), true);
    h.column += h.word_length;
  } else {
    split_chat_newline();
    h.word_length = 0;
  }
}

void character(ChatHalf& h, char ch) {
  if (h.column == kLastColumn) wrap_word(h);
  if (h.word_length < kLastColumn) h.word[static_cast<std::size_t>(h.word_length++)] = ch;
  ++h.column;
  door_putch(ch);
}

// One key from the half it came from; false once the chat ends.
bool take_key(int key, int half) {
  if (key == kEscape) return false;
  if (half != g_chat.current) {
    g_chat.current = half;
    enter_half(g_chat.halves[static_cast<std::size_t>(half)]);
  }
  ChatHalf& h = g_chat.halves[static_cast<std::size_t>(half)];
  if (key == '\r' || key == '\n') {
    h.word_length = 0;
    split_chat_newline();
  } else if (key == kBackspace) {
    backspace(h);
  } else if (key == ' ') {
    blank(h);
  } else if (key > ' ') {
    character(h, static_cast<char>(key));
  }
  return true;
}

}  // namespace

SysopChatState& sysop_chat_state() { return g_chat; }
void reset_sysop_chat() { g_chat = SysopChatState{}; }

void split_chat() {
  DoorControl& c = door_control();
  g_chat.chat_happened = true;
  start_halves();
  if (!c.ansi && !c.avatar) {  // no cursor control: the door layer's own chat
    door_line_chat();
    c.chat_active = false;
    return;
  }
  take_over_kit_settings();
  draw_divider();
  for (;;) {
    int key = door_get_key(true);
    int half = c.last_key_source == KeySource::kLocal ? 1 : 0;
    if (!take_key(key, half)) break;
  }
  give_back_kit_settings();
}

void split_chat_newline() {
  ChatHalf& h = g_chat.halves[static_cast<std::size_t>(g_chat.current)];
  // Scrolling two lines at once frees the last two rows: the caller's half at row 11 scrolls and
  // goes on at row 10, so the next break merely steps to 11.
  if (h.row == h.last_row) {
    door_scroll(1, h.first_row, kLastColumn, h.last_row, kScrollLines, 0);
    h.row = h.last_row - 1;
  } else {
    ++h.row;
  }
  h.column = 1;
  enter_half(h);
}

void shell_notice() {
  if (g_chat.notice_handle) return;  // up already: a second one would outlive "back"
  g_chat.notice_handle = door_window_create(17, 9, 63, 15, "DOS Shell", 31, 26, 27);
  if (!g_chat.notice_handle) return;
  door_set_attrib(27);
  door_set_cursor(11, 26);
  door_printf("%s", "The Sysop has shelled to DOS");
  door_set_cursor(13, 21);
  door_printf("%s", "He/She will return in a few moments...");
}

void shell_notice_end() {
  if (g_chat.notice_handle) door_window_remove(g_chat.notice_handle);
  g_chat.notice_handle = 0;
  // The notice moved the cursor and set its own colour, so both are put back for the half being
  // typed in.
  enter_half(g_chat.halves[static_cast<std::size_t>(g_chat.current)]);
}

}  // namespace wray
