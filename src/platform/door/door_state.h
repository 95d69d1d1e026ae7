// The door layer's own state, shared by its source files. One plain struct;
// reset_for_tests() puts everything back as at program start.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/door/connection.h"
#include "platform/door/door_config.h"
#include "platform/door/display.h"
#include "platform/door/door.h"
#include "platform/door/key_decoder.h"
#include "platform/door/local_view.h"

namespace wray::door {

struct DoorState {
  bool started = false;
  bool exiting = false;            // door_exit is running the before-exit callback
  int exit_level = 0;              // errorlevel of the exit in progress
  bool line_dead = false;          // a write failed: nothing more is sent
  std::unique_ptr<Connection> line;
  // The reply gathered for the caller: sent in one write when the program
  // next waits (flush_output), or sooner when it grows past kReplyBufferBytes.
  std::string reply;
  std::unique_ptr<Connection> injected;  // a line handed in before door_init
  bool skip_drop_file = false;           // with it: the test gives the caller's data
  Display out;

  KeyDecoder decoder;
  std::int64_t escape_since_ms = -1;  // when the unfinished sequence began
  std::deque<KeyEvent> keys;
  // The last read of the line took all it held, and nothing was sent to the
  // caller or waited for since (door_clear_keybuffer need not look again
  // soon after it, kLineEmptiedMs).
  bool line_emptied = false;
  std::int64_t line_emptied_ms = 0;
  int extra_wait_fd = -1;          // door_wait_key_or: the program's descriptor, during its wait

  LocalView view;             // the sysop's wrayspy, when the node offers one
  KeyDecoder sysop_decoder;   // the sysop's keys through it

  // Timers, in milliseconds on the installed clock.
  std::int64_t time_base_ms = 0;   // when time_seen minutes were left
  int time_seen = 0;               // time left as last counted (minutes)
  std::int64_t last_input_ms = 0;  // inactivity
  int time_warned_minutes = 0;     // last time-left warning given (0 none)
  bool idle_warned = false;

  DoorSettings settings;  // from the configuration file

  int log_fd = -1;
};

DoorState& state();
// Starts the layer when the program did not call door_init first.
void ensure_started();
// Ends the visit because the line dropped, time ran out or the caller idled.
[[noreturn]] void end_visit(int errorlevel, const char* why);
// Puts the layer back as at program start.
void reset_for_tests();
// A line to use instead of the one the drop file names (tests).
// With read_drop_file the drop file is still read for the caller's data.
void use_connection(std::unique_ptr<Connection> line, bool read_drop_file = false);
// The sysop's keys, typed through the local view (one read of their terminal).
void take_sysop_keys(std::string_view bytes);
// Queues decoded keys with who typed them; any key is activity.
void queue_keys(const std::vector<KeyEvent>& events, KeySourceTag source);
// Services the line, signals and timers, waiting up to wait_ms (at most
// longest_ms) for input.
// look_at_line false: the timers and signals only, the line left unread.
void service(int wait_ms, int longest_ms = 1000, bool look_at_line = true);
// Milliseconds until the time limit or the inactivity timeout next needs
// the door's attention.
int ms_to_next_timer();
// True when a wait outside the key loop (a table lock) should give up: the
// caller hung up or the line died, SIGTERM came, or the time limit ran out.
bool visit_should_end();
// The next key, waiting for one when wait is set; false when none (no wait).
bool next_key(KeyEvent& key, bool wait);
// True within the configured paging hours on the installed clock.
bool paging_hours_now();
// Offers the local view on the control block's socket path (door_init).
void open_local_view();
// Redraws the local view's status line.
void draw_status_line();
// True when the terminal can place the cursor (the console, ANSI, AVATAR).
bool screen_control();
// Gathers bytes for the caller; they go out at the next flush_output.
void send_remote(std::string_view bytes);
// Sends the gathered reply in one write; a failed write is carrier loss
// (ends the visit unless it is ending already). Does nothing when empty.
void flush_output();
// The same without ending the visit: false, with the line marked dead, when
// the write failed (for waits inside other layers, which must not unwind).
bool write_reply();
// A reply larger than this goes out at once, in pieces of this size.
constexpr std::size_t kReplyBufferBytes = 64 * 1024;
// How long after a read that emptied the line door_clear_keybuffer trusts
// it to be empty still (a turn that took longer, or waited in a layer the
// door does not see, has the line looked at again).
constexpr std::int64_t kLineEmptiedMs = 2;

}  // namespace wray::door
