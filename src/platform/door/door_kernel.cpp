// The door's heartbeat: reading the line, the time limit, the inactivity
// timeout and hang-up signals. Every wait for a key comes through here and
// blocks on the line with a timeout, so an idle node sleeps.
#include <algorithm>
#include <cstdio>

#include "platform/door/door.h"
#include "platform/door/door_log.h"
#include "platform/door/door_state.h"
#include "platform/door/signals.h"
#include "platform/os/clock.h"
#include "platform/os/streams.h"

namespace wray::door {
namespace {

constexpr std::int64_t kMinuteMs = 60000;
// Minutes left at which the caller is warned.
constexpr int kTimeWarnings[] = {5, 3, 2, 1};
}  // namespace

// Longest single wait on the line for a key while a visit ends, and of a
// service's wait unless its caller says otherwise.
constexpr int kMaxWaitMs = 1000;
// Longest wait of an idle node for a key, which its timers shorten.
constexpr int kIdleWaitMs = 5000;

namespace {

// A one-line notice on the bottom row, leaving cursor and colour as they were.
void notice(const char* text) {
  Display& o = state().out;
  int row = o.screen().row(), col = o.screen().col(), attr = o.attr();
  if (!screen_control()) {
    o.write_text(std::string("\r\n") + text + "\r\n");
    return;
  }
  o.set_cursor(25, 1);
  o.set_attr(0x0E);
  o.write_text(text);
  o.clear_eol();
  o.set_attr(attr);
  o.set_cursor(row, col);
}

void count_time() {
  DoorState& s = state();
  DoorControl& c = door_control();
  std::int64_t now = os::clock().now_ms();
  if (c.time_left != s.time_seen) {  // the program set a new limit
    s.time_seen = c.time_left;
    s.time_base_ms = now;
    s.time_warned_minutes = 0;
  }
  bool changed = false;
  while (c.time_left > 0 && now - s.time_base_ms >= kMinuteMs) {
    --c.time_left;
    s.time_base_ms += kMinuteMs;
    s.time_seen = c.time_left;
    changed = true;
  }
  if (changed) draw_status_line();
  if (c.time_left <= 0) {
    notice("Your time is up for this visit.");
    end_visit(kExitTimeUp, "Time limit reached");
  }
  for (int w : kTimeWarnings) {
    if (c.time_left == w && s.time_warned_minutes != w) {
      s.time_warned_minutes = w;
      char text[80];
      std::snprintf(text, sizeof text, "Warning: %d minute%s left in this visit.", w,
                    w == 1 ? "" : "s");
      notice(text);
    }
  }
}

// True when the caller has sent nothing for the whole inactivity timeout.
bool idle_past_timeout() {
  int timeout_s = door_control().inactivity_seconds;
  return timeout_s > 0 && os::clock().now_ms() - state().last_input_ms >= timeout_s * 1000LL;
}

std::int64_t idle_warning_ms(int timeout_s) {
  std::int64_t t = timeout_s * 1000LL;
  return t > 2 * kMinuteMs ? t - kMinuteMs : t / 2;
}

void count_idle() {
  DoorState& s = state();
  int timeout_s = door_control().inactivity_seconds;
  if (timeout_s <= 0) return;
  std::int64_t idle = os::clock().now_ms() - s.last_input_ms;
  if (idle_past_timeout()) {
    notice("No key for too long: the visit ends.");
    end_visit(kExitInactive, "Inactivity timeout");
  }
  if (!s.idle_warned && idle >= idle_warning_ms(timeout_s)) {
    s.idle_warned = true;
    char text[80];
    long left = static_cast<long>((timeout_s * 1000LL - idle + 999) / 1000);
    std::snprintf(text, sizeof text, "Are you there? Press a key within %ld seconds.", left);
    notice(text);
  }
}

void queue(const std::vector<KeyEvent>& events) { queue_keys(events, KeySourceTag::kLine); }

void take_bytes(const std::string& bytes) {
  std::vector<KeyEvent> events;
  for (unsigned char b : bytes) state().decoder.feed(b, events);
  queue(events);
}

// Reads the line once into bytes; false when it ended (the caller hung up),
// which ends the visit unless the visit is ending already.
bool read_bytes(std::string& bytes, int timeout_ms, bool ready = false) {
  DoorState& s = state();
  const ReadStatus status = ready ? s.line->read_ready(bytes) : s.line->read(bytes, timeout_ms);
  s.line_emptied = status == ReadStatus::kData && s.line->read_took_all();
  if (s.line_emptied) s.line_emptied_ms = os::clock().now_ms();
  if (status != ReadStatus::kClosed) return true;
  write_reply();  // what the caller was shown goes out before the line counts as gone
  s.line_dead = true;
  if (!s.exiting) end_visit(kExitCarrierLost, "Carrier lost (end of input)");
  return false;
}

// Milliseconds the unfinished escape sequence may still wait for its rest.
int escape_wait_left() {
  std::int64_t waited = os::clock().now_ms() - state().escape_since_ms;
  return static_cast<int>(std::clamp<std::int64_t>(kEscapeWaitMs - waited, 0, kEscapeWaitMs));
}

void release_escape() {
  std::vector<KeyEvent> events;
  state().decoder.timeout(events);
  state().escape_since_ms = -1;
  queue(events);
}

// A sequence left unfinished goes out as what it is once its time is up.
void settle_escape() {
  DoorState& s = state();
  if (s.decoder.pending() && s.escape_since_ms >= 0 && escape_wait_left() == 0) release_escape();
}

// An unfinished escape sequence waits for its rest only in a read that may
// wait, and never past kEscapeWaitMs from its first byte; a read that may
// not wait (a game reading keys between frames) leaves it pending, and a
// later read releases it once that time is up.
void read_line(int timeout_ms) {
  DoorState& s = state();
  if (!s.line) return;
  const bool may_wait = timeout_ms > 0;
  if (s.decoder.pending()) timeout_ms = std::min(timeout_ms, escape_wait_left());
  bool line_ready = false;  // the wait below saw the line readable: read it without another
  // The sysop's view and the program's own descriptor are watched in the
  // same wait; either ends it without a key.
  if (s.view.listening() || s.extra_wait_fd >= 0) {
    int fd = s.line->wait_fd();
    if (fd < 0) {
      if (s.view.listening()) s.view.poll_now();
    } else {
      for (;;) {
        std::vector<pollfd> fds{{fd, POLLIN, 0}};
        if (s.extra_wait_fd >= 0) fds.push_back({s.extra_wait_fd, POLLIN, 0});
        s.view.add_poll_fds(fds);
        // The wait also ends when a silent view connection's time is up,
        // so it is closed then even while the caller types nothing.
        const int view_wait = s.view.next_deadline_ms();
        const int wait = view_wait >= 0 && (timeout_ms < 0 || view_wait < timeout_ms) ? view_wait : timeout_ms;
        const int ready = os::wait_ready(fds.data(), fds.size(), wait);
        // A signal: nothing from the caller this time.
        if (ready < 0) return settle_escape();
        s.view.service(fds);
        if (ready > 0 && fds[0].revents) {
          line_ready = true;
          break;
        }
        if (ready > 0 || wait == timeout_ms) return settle_escape();
        timeout_ms -= wait;
      }
      timeout_ms = 0;
    }
  }
  std::string bytes;
  if (!read_bytes(bytes, timeout_ms, line_ready)) return;
  take_bytes(bytes);
  if (!s.decoder.pending()) {
    s.escape_since_ms = -1;
    return;
  }
  if (s.escape_since_ms < 0) s.escape_since_ms = os::clock().now_ms();
  if (!may_wait) return settle_escape();
  bytes.clear();
  if (!read_bytes(bytes, std::max(1, escape_wait_left()))) return;
  if (!bytes.empty()) {
    take_bytes(bytes);
    if (!s.decoder.pending()) s.escape_since_ms = -1;
    return;
  }
  release_escape();
}

}  // namespace

int ms_to_next_timer() {
  const DoorState& s = state();
  const DoorControl& c = door_control();
  if (c.time_left != s.time_seen) return 0;  // a new limit: counted at once
  const std::int64_t now = os::clock().now_ms();
  std::int64_t due = s.time_base_ms + kMinuteMs - now;
  if (int timeout_s = c.inactivity_seconds; timeout_s > 0) {
    const std::int64_t idle = now - s.last_input_ms;
    due = std::min<std::int64_t>(due, (s.idle_warned ? timeout_s * 1000LL : idle_warning_ms(timeout_s)) - idle);
  }
  return static_cast<int>(std::clamp<std::int64_t>(due, 0, kMinuteMs));
}

bool visit_should_end() {
  const DoorState& s = state();
  const DoorControl& c = door_control();
  if (hang_up_signalled() || s.line_dead) return true;
  const std::int64_t used = os::clock().now_ms() - s.time_base_ms;
  return c.time_left <= 0 || (c.time_left == s.time_seen && used >= c.time_left * kMinuteMs);
}

void queue_keys(const std::vector<KeyEvent>& events, KeySourceTag source) {
  DoorState& s = state();
  if (events.empty()) return;
  for (KeyEvent e : events) {
    e.source = source;
    s.keys.push_back(e);
  }
  s.last_input_ms = os::clock().now_ms();  // the sysop's keys keep a node awake too
  s.idle_warned = false;
}

void service(int wait_ms, int longest_ms, bool look_at_line) {
  DoorState& s = state();
  if (hang_up_signalled() && !s.exiting) end_visit(kExitCarrierLost, "Hang-up signal");
  int wait = std::clamp(wait_ms, 0, longest_ms);
  if (s.exiting) {  // the before-exit callback runs: no timers, no waiting on a dead line
    if (wait > 0) flush_output();
    if (!s.line_dead && s.keys.empty()) read_line(wait);
    return;
  }
  count_time();
  count_idle();
  if (!door_control().chat_active && take_chat_request()) door_chat();
  if (!look_at_line && wait == 0) return;
  s.line_emptied = false;
  // A wait that may block sends the reply gathered so far first.
  if (wait > 0) flush_output();
  // Keys already here come first; the line is read (and its end seen) after.
  // A timed wait still takes its time, so a loop around it never spins.
  if (s.keys.empty()) read_line(wait);
  else os::sleep_ms(wait);
}

bool next_key(KeyEvent& key, bool wait) {
  ensure_started();
  DoorState& s = state();
  // A wait that finds no key yet serves the door in the loop below; one
  // look at the line first would be a second poll for the same key.
  if (!wait || !s.keys.empty()) service(0);
  while (s.keys.empty()) {
    if (!wait) return false;
    // The before-exit callback waits for a key from a caller who is gone
    // (the line dropped, the BBS hung up, nothing typed for the whole
    // inactivity timeout): end it rather than keep the node.
    if (s.exiting && (s.line_dead || !s.line || hang_up_signalled() || idle_past_timeout()))
      throw DoorExit{s.exit_level};
    flush_output();  // the reply to the last key, before waiting for the next
    // Until the door's next timer, but at least once every few seconds
    // (a sysop's signal that lands just before the wait is seen then).
    service(kIdleWaitMs, s.exiting ? kMaxWaitMs : std::min(kIdleWaitMs, ms_to_next_timer()));
  }
  key = s.keys.front();
  s.keys.pop_front();
  bool local = key.source == KeySourceTag::kSysop || (s.line && s.line->is_local());
  door_control().last_key_source = local ? KeySource::kLocal : KeySource::kRemote;
  return true;
}

}  // namespace wray::door

namespace wray {

using door::kMaxWaitMs;

void door_kernel() {
  door::ensure_started();
  door::service(0);
}

void door_wait(int ms) {
  door::ensure_started();
  door::service(0);  // keys that came, the line's end, the timers due
  // Then one sleep, as long as asked unless a timer falls due sooner; keys
  // typed meanwhile wait in the line for the next service. While the visit
  // ends no timers run: the usual second's bound holds.
  const int longest = door::state().exiting ? kMaxWaitMs : std::max(1, door::ms_to_next_timer());
  const int nap = std::clamp(ms, 0, longest);
  if (nap > 0) door::flush_output();
  os::sleep_ms(nap);
}

bool door_wait_key_or(int fd, int timeout_ms) {
  door::ensure_started();
  door::DoorState& s = door::state();
  door::service(0);
  if (!s.keys.empty()) return true;
  struct Watch {  // cleared however the wait ends (a hang-up ends it by exception)
    int& slot;
    ~Watch() { slot = -1; }
  } watch{s.extra_wait_fd};
  s.extra_wait_fd = fd;
  door::service(timeout_ms);
  return !s.keys.empty();
}

void door_clear_keybuffer() {
  door::ensure_started();
  door::DoorState& s = door::state();
  s.keys.clear();
  // What the line holds already goes too. When the read that took the last
  // key emptied the line and the reply to it is still unsent, anything that
  // came since was typed within these microseconds, before the caller saw
  // the reply, as if just after this clear: the line is not looked at again.
  const bool still_empty = s.line_emptied && os::clock().now_ms() - s.line_emptied_ms < door::kLineEmptiedMs;
  door::service(0, kMaxWaitMs, !still_empty);
  s.keys.clear();
}

}  // namespace wray
