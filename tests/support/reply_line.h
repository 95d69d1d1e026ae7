// A scripted caller that notes when the door writes: how many writes it had
// made when each key was read, and the clock's time at every write. Tests
// of "one write per reply" read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/connection.h"
#include "platform/os/clock.h"

namespace wray::test {

class ReplyLine : public door::ScriptedConnection {
 public:
  door::ReadStatus read(std::string& out, int timeout_ms) override {
    const door::ReadStatus status = ScriptedConnection::read(out, timeout_ms);
    if (status == door::ReadStatus::kData) writes_at_key.push_back(writes());
    return status;
  }
  bool write(std::string_view bytes) override {
    write_times_ms.push_back(os::clock().now_ms());
    replies.emplace_back(bytes);
    return ScriptedConnection::write(bytes);
  }

  // Writes made between the key read as writes_at_key[k] and the next key
  // (or the end of the line's use).
  std::size_t writes_after_key(std::size_t k) const {
    const std::size_t until = k + 1 < writes_at_key.size() ? writes_at_key[k + 1] : writes();
    return until - writes_at_key[k];
  }

  std::vector<std::size_t> writes_at_key;
  std::vector<std::int64_t> write_times_ms;
  std::vector<std::string> replies;
};

}  // namespace wray::test
