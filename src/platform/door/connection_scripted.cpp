#include "platform/door/connection.h"
#include "platform/door/door_state.h"
#include "platform/os/clock.h"

namespace wray::door {

ScriptedConnection& ScriptedConnection::keys(std::string_view bytes) {
  steps_.push_back({Step::kBytes, std::string(bytes), 0});
  return *this;
}

ScriptedConnection& ScriptedConnection::sysop_keys(std::string_view bytes) {
  steps_.push_back({Step::kSysopBytes, std::string(bytes), 0});
  return *this;
}

ScriptedConnection& ScriptedConnection::pause_ms(std::int64_t ms) {
  steps_.push_back({Step::kPause, {}, ms});
  return *this;
}

ScriptedConnection& ScriptedConnection::hang_up() {
  steps_.push_back({Step::kHangUp, {}, 0});
  return *this;
}

ScriptedConnection& ScriptedConnection::hold_open(bool on) {
  hold_open_ = on;
  return *this;
}

ScriptedConnection& ScriptedConnection::fail_writes_after(std::size_t bytes) {
  write_limit_ = bytes;
  return *this;
}

// Time passes only on the installed clock, so a fake clock makes every wait
// instant while timers still see it.
ReadStatus ScriptedConnection::read(std::string& out, int timeout_ms) {
  if (dropped_ || closed_) return ReadStatus::kClosed;
  std::int64_t budget = timeout_ms > 0 ? timeout_ms : 0;
  while (!steps_.empty()) {
    Step& s = steps_.front();
    if (s.kind == Step::kBytes) {
      out += s.bytes;
      steps_.pop_front();
      return ReadStatus::kData;
    }
    if (s.kind == Step::kSysopBytes) {  // typed at the sysop's keyboard meanwhile
      take_sysop_keys(s.bytes);
      steps_.pop_front();
      return ReadStatus::kTimeout;
    }
    if (s.kind == Step::kHangUp) {
      dropped_ = reply_before_drop_ = true;
      return ReadStatus::kClosed;
    }
    // A pause ends at a time on the clock, however the clock got there.
    std::int64_t now = os::clock().now_ms();
    if (s.until < 0) s.until = now + s.ms;
    std::int64_t left = s.until - now;
    if (left > budget) {
      os::sleep_ms(static_cast<int>(budget));
      return ReadStatus::kTimeout;
    }
    if (left > 0) {
      os::sleep_ms(static_cast<int>(left));
      budget -= left;
    }
    steps_.pop_front();
  }
  if (!hold_open_) {
    dropped_ = reply_before_drop_ = true;
    return ReadStatus::kClosed;
  }
  os::sleep_ms(static_cast<int>(budget));
  return ReadStatus::kTimeout;
}

// A line that dropped at a read still takes what the door had gathered to
// send before that read: the caller had it on screen before hanging up.
bool ScriptedConnection::write(std::string_view bytes) {
  ++writes_;
  if (closed_ || (dropped_ && !reply_before_drop_)) return false;
  reply_before_drop_ = false;
  if (sent_.size() + bytes.size() > write_limit_) {
    dropped_ = true;
    return false;
  }
  sent_.append(bytes);
  if (copy_) copy_->append(bytes);
  return true;
}

}  // namespace wray::door
