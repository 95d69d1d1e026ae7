#include "platform/door/door_log.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/door/door.h"
#include "platform/door/door_state.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"

namespace wray::door {

bool log_open(const std::string& path) {
  log_close();
  int fd = os::open_file(os::resolve_path(path), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, os::kCreateMode);
  state().log_fd = fd;
  return fd >= 0;
}

void log_close() {
  if (state().log_fd >= 0) os::close_descriptor(state().log_fd);
  state().log_fd = -1;
}

bool log_is_open() { return state().log_fd >= 0; }

bool log_line(const std::string& text) {
  int fd = state().log_fd;
  if (fd < 0) return false;
  std::tm tm = os::local_now();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
  std::string line = stamp;
  // One event, one line; and no byte from a drop file, the configuration or
  // a caller may act on the terminal of the sysop reading the log.
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      line += ' ';
    } else if (b < 0x20 || b == 0x7F) {  // shown as ^A ... ^_, ^?
      line += '^';
      line += static_cast<char>(b ^ 0x40);
    } else {
      line += c;
    }
  }
  line += "\r\n";
  // One write on an O_APPEND descriptor: lines of several nodes never mix.
  return os::append_once(fd, line.data(), line.size());
}

}  // namespace wray::door

namespace wray {

bool door_log_write(const std::string& line) {
  const DoorControl& c = door_control();
  if (c.log_disabled || !c.log_writer) return true;
  door::ensure_started();
  return door::log_line(line);
}

}  // namespace wray
