// The sysop's services: paging within the paging hours, the chat, the
// status line of the local view. A sysop without a keyboard on the node (a
// stdio or socket door) answers a page or starts a chat by sending the
// node's process SIGUSR1; on the local console the chat key does it.
#include <cstdio>

#include "platform/door/door.h"
#include "platform/door/door_log.h"
#include "platform/door/door_state.h"
#include "platform/door/signals.h"
#include "platform/os/clock.h"

namespace wray {
namespace door {
namespace {

constexpr int kPageSeconds = 10;
// How long a page's last word stays readable: the program clears or redraws
// the screen as soon as the page returns.
constexpr int kPageWordMs = 3000;

std::string clock_text(int minute) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
  return buf;
}

// The kit's own line chat: the caller's keys are echoed with word wrap until
// the sysop ends the chat.
void line_chat() {
  DoorControl& c = door_control();
  Display& o = state().out;
  o.write_text("\r\n");
  o.write_text(c.chat_start_text.empty() ? "The sysop wants to chat with you.\r\n\r\n"
                                   : c.chat_start_text);
  while (c.chat_active) {
    if (take_chat_request()) break;  // the sysop ends it the way it began
    int key = door_get_key(false);
    if (key == 0) {
      service(500);
      continue;
    }
    if (key == 27 && c.last_key_source == KeySource::kLocal) break;
    if (key == '\r' || key == '\n') o.write_text("\r\n");
    else if (key == '\b' || key == 127) o.write_text("\b \b");
    else if (key >= 32) {
      o.write_text(std::string(1, static_cast<char>(key)));
      if (o.screen().col() >= 79) o.write_text("\r\n");
    }
  }
  o.write_text("\r\nChat ended.\r\n");
}

}  // namespace

// The status line: two rows below the 25-row screen of a local terminal that
// has them, never sent to a remote caller and never part of the screen model.
void draw_status_line() {
  DoorState& s = state();
  const DoorControl& c = door_control();
  if (!s.line || !s.line->is_local() || s.line->local_rows() < 27) return;
  std::string bytes = "\x1b""7";  // save the cursor
  if (c.status_line == kStatusLineNone) {
    bytes += "\x1b[0m\x1b[26;1H\x1b[K\x1b[27;1H\x1b[K";
  } else {
    char info[120];
    std::snprintf(info, sizeof info, " %.35s  node %d  %d min left  %s", c.user_name.c_str(),
                  c.node, c.time_left, c.ansi ? "ANSI" : (c.avatar ? "AVATAR" : "ASCII"));
    std::string title = c.status_title.empty() ? " " + c.program_name : c.status_title;
    bytes += "\x1b[0;30;47m\x1b[26;1H" + title.substr(0, 79) + "\x1b[K";
    bytes += "\x1b[27;1H" + std::string(info).substr(0, 79) + "\x1b[K\x1b[0m";
  }
  bytes += "\x1b""8";  // back where the game's cursor was, in its colour
  s.line->write(bytes);
}

bool paging_hours_now() {
  const DoorSettings& s = state().settings;
  std::tm tm = os::local_now();
  int now = tm.tm_hour * 60 + tm.tm_min;
  if (s.page_start_minute == s.page_end_minute) return true;
  if (s.page_start_minute < s.page_end_minute)
    return now >= s.page_start_minute && now < s.page_end_minute;
  return now >= s.page_start_minute || now < s.page_end_minute;  // across midnight
}

// Waits a moment for the caller to read the page's last word; a key ends
// the wait (and stays for the program).
void let_the_caller_read() {
  const std::int64_t until = os::clock().now_ms() + kPageWordMs;
  while (state().keys.empty() && os::clock().now_ms() < until)
    service(static_cast<int>(until - os::clock().now_ms()));
}

}  // namespace door

void door_page() {
  door::ensure_started();
  DoorControl& c = door_control();
  door::Display& o = door::state().out;
  const door::DoorSettings& s = door::state().settings;
  if (c.paging == 0 || (c.paging == 2 && !door::paging_hours_now())) {
    o.write_text("\r\nThe sysop is not available now. Paging hours are " +
           door::clock_text(s.page_start_minute) + " to " + door::clock_text(s.page_end_minute) +
           ".\r\n");
    door::log_line("Caller paged the sysop outside the paging hours");
    door::let_the_caller_read();
    return;
  }
  door::log_line("Caller paged the sysop");
  o.write_text("\r\nPaging the sysop");
  for (int i = 0; i < door::kPageSeconds; ++i) {
    o.write_text(".\a");
    std::int64_t until = os::clock().now_ms() + 1000;
    while (os::clock().now_ms() < until) {
      if (door::take_chat_request()) {
        door_chat();
        return;
      }
      door::service(static_cast<int>(until - os::clock().now_ms()));
    }
  }
  o.write_text("\r\nThe sysop did not answer.\r\n");
  door::let_the_caller_read();
}

void door_line_chat() {
  door::ensure_started();
  door::line_chat();
}

void door_chat() {
  door::ensure_started();
  DoorControl& c = door_control();
  door::log_line("Sysop chat started");
  c.chat_active = true;
  if (c.before_chat) c.before_chat();
  if (c.chat_active) door::line_chat();
  c.chat_active = false;
  if (c.after_chat) c.after_chat();
  door::log_line("Sysop chat ended");
}

void door_set_statusline(int type) {
  door::ensure_started();
  door_control().status_line = type;
  door::draw_status_line();
}

}  // namespace wray
