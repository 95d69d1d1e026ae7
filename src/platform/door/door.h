// The door layer: every operation the game uses to talk to the caller and to
// the BBS. One global control block is filled by the program before
// door_init and read after it. Every operation may be called before
// door_init; the layer then starts itself first.
//
// All output goes through one 80x25 screen model and is encoded for the
// caller's terminal (ANSI, AVATAR or plain ASCII). door_exit never returns:
// it runs the before-exit callback, closes the log and throws DoorExit, which
// main catches to return the errorlevel as the exit code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wray {

// Thrown by door_exit; carries the errorlevel up to main.
struct DoorExit {
  int errorlevel;
};

// Where the last key came from.
enum class KeySource : std::uint8_t { kRemote = 0, kLocal = 1 };

// How a connection reaches the caller, as the drop file gives it.
enum class CommType : std::uint8_t { kLocal = 0, kStdio = 1, kTelnet = 2 };

// Errorlevels of the endings the door layer itself decides.
constexpr int kExitStartFailure = 1;  // no drop file, no line
constexpr int kExitCarrierLost = 2;   // end of input, hang-up, write error, SIGHUP/SIGTERM/SIGINT
constexpr int kExitTimeUp = 3;        // the visit's time limit
constexpr int kExitInactive = 4;      // no key within the inactivity timeout

// Status-line types the program uses.
constexpr int kStatusLineFirst = 0;
constexpr int kStatusLineNone = 8;

// The control block. Texts are std::string; where a field has a width the
// door layer cuts values read from outside to it.
struct DoorControl {
  // Caller and BBS.
  int node = 0;                     // node number
  std::string user_name;            // the caller's name, at most 35 characters
  std::string user_alias;           // the caller's handle from the drop file
  std::string sysop_name = "Sysop";
  std::string bbs_name;
  std::string location;             // caller's location, when the drop file has one
  int security_level = 0;
  std::string program_name;         // the game's title
  std::string drop_path;            // where the BBS drop file is (file or directory)
  // Where the caller is, for the sysop's node list (wrayspy); empty: the title.
  std::function<std::string()> describe_activity;

  // Connection.
  bool force_local = false;         // local console, no drop file, ANSI on, 60 minutes
  CommType comm_type = CommType::kLocal;
  int socket_fd = -1;               // inherited socket of a telnet caller
  bool ansi = false;
  bool avatar = false;
  bool rip = false;
  bool utf8_remote = false;         // encode remote output as UTF-8 (configuration)
  std::uint32_t baud = 0;           // 0 for a local caller
  int time_left = 60;               // minutes left in this visit

  // Sysop services.
  int paging = 2;                   // 0 never, 1 always, 2 within the paging hours
  bool page_pausing = true;         // "Continue?" after a screenful in door_send_file
  int status_line = kStatusLineFirst;
  std::string status_title;         // title text of the status line
  std::string chat_start_text;      // shown to the caller when the sysop starts a chat
  bool chat_active = false;
  KeySource last_key_source = KeySource::kRemote;
  int chat_key = 3;                 // local key that starts a chat (Ctrl-C on the console)
  std::string before_shell_text;
  std::string after_shell_text;
  // Unix-domain socket (relative to the working directory) on which a
  // remote caller's node offers its local view to wrayspy; empty: none.
  std::string local_view_socket;

  // Configuration file and log.
  bool config_reader = true;        // read config_file at door_init
  std::string config_file = "CONFIG.CFG";
  bool log_writer = true;           // log present (the play forms)
  bool log_disabled = false;        // door_log_write does nothing and reports success
  std::string log_file = "DOOR.LOG";

  // Inactivity timeout in seconds (0 = none); the configuration may change it.
  int inactivity_seconds = 300;
  // A write to the caller that cannot go out for this many seconds ends the
  // visit as carrier loss (the caller stopped reading); the configuration may change it.
  int stalled_write_seconds = 30;

  // The words of the colour mini-language, in table order: eight colours,
  // brown, grey, bright, flashing.
  std::array<std::string, 12> colour_names{
      "BLACK", "BLUE",  "GREEN", "CYAN",   "RED",    "MAGENTA",
      "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};

  // Callbacks.
  std::function<void()> before_exit;
  std::function<void()> before_chat;
  std::function<void()> after_chat;
  std::function<void()> before_shell;
  std::function<void()> after_shell;
};

// The one control block.
DoorControl& door_control();

// Start-up and exit.
void door_init();
// hang_up is accepted and ignored: the BBS owns the line and hangs up itself.
[[noreturn]] void door_exit(int errorlevel, bool hang_up);

// The caller's terminal as the control block's ANSI and AVATAR flags say now,
// for a program that learns it after door_init (LORD's module reads it from
// LORD's drop file): ANSI when ansi is set, AVATAR when only avatar is,
// plain text otherwise; boxes and windows follow.
void door_terminal_changed();

// Output. What the operations send is gathered and goes to the caller in
// one write when the program next waits (a key, door_wait, a lock), at
// door_flush, or once a large reply fills the buffer.
void door_flush();
int door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text a caller typed, shown as typed but for its colour codes: a backtick
// that opens no code of colour names is shown, never taken as one.
void door_print_typed(std::string_view text);
void door_set_cursor(int row, int column);
// Where the cursor stands now (row 1-25, column 1-80).
int door_cursor_row();
int door_cursor_col();
void door_clear_to_eol();
void door_clr_scr();
void door_set_attrib(int attribute);
// The attribute output is drawn in now.
int door_attrib();
void door_disp(const char* buffer, std::size_t length, bool local_echo);
void door_disp_emu(const std::string& text, bool remote);
void door_repeat(char c, int count);
void door_putch(char c);
void door_scroll(int left, int top, int right, int bottom, int distance, int flags);
void door_draw_box(int left, int top, int right, int bottom);
int door_window_create(int left, int top, int right, int bottom, const std::string& title,
                       int frame_attr, int title_attr, int inside_attr);
void door_window_remove(int handle);
// Shows a file unchanged; 0 when it is missing, 1 when shown.
int door_send_file(const std::string& name);

// Input.
// The key's character (1-255), 0 when wait is false and none is waiting.
int door_get_key(bool wait);
// Waits for a key in accepted (case-insensitive) and returns it as written there.
char door_get_answer(const char* accepted);
// A line of at most max_length characters in [lowest, highest], without Enter.
void door_input_str(std::string& buffer, int max_length, int lowest, int highest);

// door_edit_str flags and results.
constexpr int kEditFieldMode = 1;    // a field of its own (accepted; every edit is one here)
constexpr int kEditExisting = 2;     // start from the buffer's contents
constexpr int kEditAllowCancel = 4;  // Escape cancels, leaving the buffer unchanged
constexpr int kEditAccepted = 1;
constexpr int kEditCancelled = 2;
// Edits buffer in a field drawn at (row, column) as wide as mask: `#` digits,
// `*` any printable character, other mask characters are shown and skipped.
int door_edit_str(std::string& buffer, const std::string& mask, int row, int column,
                  int normal_attr, int highlight_attr, char fill, int flags);
void door_clear_keybuffer();
// Waits up to timeout_ms (at most a second) for a key or for `fd` to turn
// readable: a program that also waits on another source (a file-change
// watch) sleeps on both at once. -1 waits for a key alone. True when a key
// is waiting; the line, timers and signals are serviced as in any key wait.
bool door_wait_key_or(int fd, int timeout_ms);

// Sysop services.
void door_page();
void door_chat();
// The kit's own line-by-line chat, as door_chat runs it when the before-chat
// callback leaves the chat active; for a callback that hands over to it.
void door_line_chat();
void door_set_statusline(int type);
void door_kernel();
// Serves the door like door_kernel, then sleeps ms, or until the door's
// next timer (time limit, inactivity) when that comes sooner: one timed
// wait, for pauses that must not spin. Keys typed meanwhile are read at
// the next service.
void door_wait(int ms);
// Appends one time-stamped line to the log; false when the log cannot be written.
bool door_log_write(const std::string& line);

// Adds a keyword of the program's own to the configuration file read at
// door_init; apply receives the keyword's value. A second call for the same
// keyword (in any case) replaces the first.
void door_config_keyword(const std::string& keyword,
                         std::function<void(const std::string& value)> apply);

}  // namespace wray
