// Start-up, exit and the plumbing every other door operation stands on.
#include "platform/door/door.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "platform/door/door_config.h"
#include "platform/door/door_log.h"
#include "platform/door/door_state.h"
#include "platform/door/dropfile.h"
#include "platform/door/signals.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"

namespace wray {
namespace door {
namespace {

DoorControl g_control;
DoorState g_state;

// RIP alone decides nothing: every drop file that says RIP says ANSI too,
// and LORD's drop file gives ANSI by its graphics mode only.
Terminal terminal_of(const DoorControl& c) {
  if (c.avatar && !c.ansi) return Terminal::kAvatar;
  if (c.ansi) return Terminal::kAnsi;
  return Terminal::kAscii;
}

// The local terminal is the sysop's view (its encoder keeps an xterm's
// pending wrap in step); any other line is the caller's terminal.
void connect_display(DoorState& s, const DoorControl& c) {
  s.out.reset();
  s.out.set_remote_terminal(terminal_of(c), c.utf8_remote && terminal_of(c) == Terminal::kAnsi);
  if (s.line->is_local()) {
    s.out.set_local_utf8(locale_is_utf8());
    s.out.set_local_sink(send_remote);
    s.out.set_remote_sink(nullptr);
  } else {
    s.out.set_remote_sink(send_remote);
    s.out.set_local_sink(nullptr);
  }
}

// Reads the drop file into the control block; a missing or unreadable one
// ends the program before the visit begins.
void read_drop_file_or_fail(DoorControl& c, const DoorSettings& settings) {
  DropFileError err;
  DropInfo info;
  if (load_drop_file(c.drop_path, c.node, info, err)) {
    apply_drop_info(info, settings.use_alias, c);
    return;
  }
  if (c.drop_path.empty())
    std::fprintf(stderr, "node %d: no drop file is named for this node (SETUP.FIL, line %d)\n", c.node,
                 15 + c.node);
  else
    std::fprintf(stderr, "%s: %s\n", c.drop_path.c_str(), err.message.c_str());
  throw DoorExit{kExitStartFailure};
}

std::unique_ptr<Connection> open_line(DoorControl& c, std::string& why) {
  if (c.force_local || c.comm_type == CommType::kLocal) {
    if (auto t = open_local_terminal(STDIN_FILENO, STDOUT_FILENO)) return t;
    return open_stdio(STDIN_FILENO, STDOUT_FILENO);
  }
  if (c.comm_type == CommType::kTelnet) return open_telnet_socket(c.socket_fd, &why);
  return open_stdio(STDIN_FILENO, STDOUT_FILENO);
}

// Everything door_exit does after the callback: the last log line, the log
// closed, the line given back.
void finish(int errorlevel) {
  DoorState& s = g_state;
  char line[64];
  std::snprintf(line, sizeof line, "Exiting with errorlevel %d", errorlevel);
  if (s.started) log_line(line);
  flush_output();  // the before-exit callback's last words
  log_close();
  s.view.close();
  if (s.line) s.line->close();  // the object stays for tests to read what was sent
  s.started = false;
  os::set_wait_cancel(nullptr);
}

}  // namespace

DoorState& state() { return g_state; }

bool screen_control() {
  return (g_state.line && g_state.line->is_local()) || g_state.out.remote_has_screen_control();
}

void ensure_started() {
  if (!g_state.started && !g_state.exiting) door_init();
}

void send_remote(std::string_view bytes) {
  DoorState& s = g_state;
  if (!s.line || s.line_dead) return;
  s.reply.append(bytes);
  if (s.reply.size() >= kReplyBufferBytes) flush_output();
}

// The reply is emptied before a failure is acted on: the end of the visit
// that follows may print again.
bool write_reply() {
  DoorState& s = g_state;
  s.line_emptied = false;  // every wait comes here first: keys may come meanwhile
  if (s.reply.empty()) return true;
  const bool gone = !s.line || s.line_dead;
  const bool sent = !gone && s.line->write(s.reply);
  s.reply.clear();
  if (sent || gone) return true;
  s.line_dead = true;
  return false;
}

void flush_output() {
  if (write_reply()) return;
  // While the before-exit callback runs, its clean-up matters more than its
  // output: the rest is dropped and the callback goes on.
  if (!g_state.exiting) end_visit(kExitCarrierLost, "Carrier lost (write failed)");
}

void end_visit(int errorlevel, const char* why) {
  log_line(why);
  door_exit(errorlevel, false);
}

void reset_for_tests() {
  g_state.view.close();
  if (g_state.line) g_state.line->close();
  log_close();
  g_state.~DoorState();
  new (&g_state) DoorState();
  g_control = DoorControl{};
  reset_signal_flags();
}

void use_connection(std::unique_ptr<Connection> line, bool read_drop_file) {
  g_state.injected = std::move(line);
  g_state.skip_drop_file = !read_drop_file;
}

}  // namespace door

DoorControl& door_control() { return door::g_control; }

void door_init() {
  using namespace door;
  DoorState& s = g_state;
  DoorControl& c = g_control;
  if (s.started) return;
  s.started = true;
  std::vector<std::string> problems;
  try {
    if (c.config_reader) read_config_file(c.config_file, c, s.settings, problems);
    if (c.force_local) {
      c.ansi = true;
      c.time_left = 60;
      c.baud = 0;
      c.comm_type = CommType::kLocal;
      if (c.user_name.empty()) c.user_name = c.sysop_name;
    } else if (!s.skip_drop_file) {
      read_drop_file_or_fail(c, s.settings);
    }
    std::string why = "no line";
    s.line = s.injected ? std::move(s.injected) : open_line(c, why);
    if (!s.line) {
      std::fprintf(stderr, "door: cannot open the caller's line (socket handle %d): %s\n",
                   c.socket_fd, why.c_str());
      throw DoorExit{kExitStartFailure};
    }
    s.line->set_stalled_write_ms(c.stalled_write_seconds * 1000);
  } catch (...) {
    s.started = false;
    throw;
  }
  install_signal_handlers();
  // A table lock waited for without limit gives up when the visit ends;
  // what the caller was shown goes out before the wait (never throwing
  // through the table layer: a failed write is seen as the line's end).
  os::set_wait_cancel([] {
    write_reply();
    return visit_should_end();
  });
  connect_display(s, c);
  open_local_view();
  std::int64_t now = os::clock().now_ms();
  s.last_input_ms = now;
  s.time_base_ms = now;
  s.time_seen = c.time_left;
  if (c.log_writer && !c.log_disabled && !log_open(c.log_file)) {
    // The visit goes on without its trace; the sysop learns why at once.
    const int why = errno;
    std::fprintf(stderr, "door: the trace log is not kept: %s\n",
                 os::file_failure(os::resolve_path(c.log_file), "write", why).c_str());
  }
  char line[160];
  std::snprintf(line, sizeof line, "Door started, node %d", c.node);
  log_line(line);
  log_line("Caller: " + c.user_name);
  for (const std::string& p : problems) log_line(c.config_file + ": " + p);
  draw_status_line();
}

void door_flush() {
  if (door::g_state.started) door::flush_output();
}

void door_terminal_changed() {
  using namespace door;
  if (!g_state.started) return;  // door_init takes the flags as they are then
  const DoorControl& c = g_control;
  g_state.out.set_remote_terminal(terminal_of(c), c.utf8_remote && terminal_of(c) == Terminal::kAnsi);
}

void door_exit(int errorlevel, bool hang_up) {
  using namespace door;
  (void)hang_up;  // the BBS owns the line: it is never hung up here
  DoorState& s = g_state;
  if (s.exiting) throw DoorExit{errorlevel};  // from inside the before-exit callback
  s.exiting = true;
  s.exit_level = errorlevel;
  try {
    if (g_control.before_exit) g_control.before_exit();
  } catch (const DoorExit& nested) {
    errorlevel = nested.errorlevel;
  } catch (...) {
    finish(errorlevel);
    s.exiting = false;
    throw;
  }
  finish(errorlevel);
  s.exiting = false;
  throw DoorExit{errorlevel};
}

}  // namespace wray
