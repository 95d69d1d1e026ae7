// The chat module: the shared ZuzoDuze chat (chat screen and panel), private
// messages, the chatter board, and the composing and sending of texts that
// chat and messages share. Other modules call it through chat/chat_calls.h;
// the functions here are for the module's own files and its tests.
//
// Lines travel between processes as records of the `phone` table in the
// shared chat folder. A sender appends all lines of one text under one
// append lock, so they are consecutive records; a reader takes a record as
// the next line of a text only when it continues it (same sender, next line
// number). Everything read back from the shared tables, which other doors
// write too, is shown without control bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chat/chat_calls.h"

namespace wray::chat {

// Rows of the two views: the panel under the game map, and the chat
// screen's scrolling area.
constexpr int kPanelTop = 17;
constexpr int kChatBottom = 23;
// Colours of lines whose sender chose none, taken in turn.
constexpr int kToggleFirst = 13, kToggleSecond = 11;
// How long a reader waits for the missing lines of a text it began.
constexpr std::int64_t kRestOfTextMs = 2000;

enum class ChatMode : int { kPanel = 1, kScreen = 2 };
enum class SendTarget : int { kPhone = 1, kMessage = 2 };

struct ChatState {
  ChatMode mode = ChatMode::kPanel;
  int chat_row = 2;                  // output row of the chat screen, 1 to 23
  std::int32_t read_pointer = 0;     // last phone record this process has read
  bool reading_on = true;            // the panel shows incoming lines
  int display_method = 1;            // placement of continuation lines (1 to 3)
  SendTarget send_target = SendTarget::kPhone;
  bool toggle_second = false;        // the next uncoloured line takes colour 11
  bool quit_flag = false;            // ends the chat screen
  std::int64_t rest_wait_start = -1; // when the reader began waiting for a text's rest
  // This visit registered the caller: only then does leaving sign them off
  // (a caller who leaves before the lookup may be in a sibling door).
  bool signed_on = false;
};

struct ComposeState {
  std::string addressee_alias, addressee_name;  // "ALL" and blank for everybody
  int addressee_node = 0;                       // VC_NODE of the person picked
  std::string sender_alias, sender_name;
  int sender_colour = 0;
  bool whisper_flag = false;
  bool copy_to_all = false;
  std::array<std::string, 3> edit_lines;        // 79 characters while editing
  int edit_row = 0, edit_line = 1, edit_col = 1, edit_top = 0;
};

ChatState& chat_state();
ComposeState& compose_state();
void reset_chat();

// --- Text from the shared tables and from callers. ---

constexpr int kEditWidth = 79;
// A field's text shown to a caller: trailing blanks removed, control bytes
// (below 32, and 127) left out.
std::string shown_text(const char* field);
bool same_text_nocase(const std::string& a, const std::string& b);
// A key the caller typed, 0 when none is waiting (wait false); cursor keys
// are passed over, so they never become text.
int typed_key(bool wait);

// --- The registry (zuzoduze). ---

// Makes the caller's own record current: the one whose VC_NAME is the
// caller's name exactly. False when there is none.
bool seek_own_record();
void register_caller();
void sign_off_caller();
void list_registry(int columns);  // 1 and 3 aliases, 2 names

// --- The chat: receiving, the chat screen, the panel. ---

enum class Poll { kNothing, kShown, kWaitingForRest };
// One receiving poll: passes over records for others, shows at most one text
// for this caller.
Poll receive_text();
void run_chat_screen();
void panel_menu();
void rewind_chat();
void clear_chat_screen();  // "syschatcarat"
void chat_prompt();
// The chat screen's next line: kind 1 after the caller's own output, 2 after
// a received line.
void next_chat_line(int kind);
// Moves the chat screen's rows 1 to 23 up by `rows`.
void scroll_chat_area(int rows);
// Sleeps until the caller types, the phone table changes, or the fallback
// interval passes. The change is seen through inotify, which reports only
// this machine's writes: a line written by a node on another machine that
// shares the chat directory waits for the interval (and is then read, as
// every poll reads the table afresh).
constexpr int kChatFallbackMs = 1000;
void wait_for_chat_activity();
void close_phone_watch();
// Whether the wait watches the phone file with inotify (on unless switched
// off). Off, a node sees every line as it sees another machine's: the
// tests of the fallback timer switch it off.
void set_phone_watch_inotify(bool on);

// --- Composing, addressing and sending. ---

// One text of up to three lines for the phone table, appended as
// consecutive records under one append lock.
struct PhoneText {
  std::string from_alias, from_name, to_alias, to_name;
  int colour = 0;
  int type = 0;  // 1 for a whisper
  std::vector<std::string> lines;
};
void append_phone_text(const PhoneText& text);

int compose_text(bool addressed, int first_key);
bool pick_addressee();
bool edit_text(int kind, const std::string& prompt_alias, int first_key);
int send_text(int kind, int result, bool copy_to_all, const std::string& sender_alias,
              const std::string& sender_name, int first_key);

// --- Messages and the chatter board. ---

// Reads the caller's messages: in the panel, or on the chat screen when it
// runs (the same answers, each row the chat's next).
void read_messages(bool say_when_none);
// How many messages wait for the caller (deleted ones not counted).
int count_waiting_messages();

}  // namespace wray::chat
