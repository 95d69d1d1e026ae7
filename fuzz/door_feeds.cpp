// The door layer's feeds: a caller's keys through every prompt, drop-file
// and configuration text, telnet bytes from a socket.
#include "feeds.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/door/connection.h"
#include "platform/door/door_config.h"
#include "platform/door/door_testing.h"
#include "platform/door/dropfile.h"

namespace wray::fuzz {

using namespace wray::door;

bool feed_door_input(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HarnessOptions o;
  // The input's length picks the terminal: 3 bytes give neither mode, 4 give both ANSI and AVATAR,
  // 5 give ANSI alone.
  o.ansi = size % 3 != 0;
  o.avatar = size % 3 == 1;
  DoorHarness door(o);
  door.line().keys(bytes);
  bool line_ok = true;
  auto level = door.run([&] {
    // The same bytes serve as output and as keys. Passing them through "%s" keeps a percent sign
    // in the input from being read as a format, and the text printed stops at the first NUL.
    door_printf("%s", bytes.c_str());
    for (int i = 0; i < 3; ++i) door_get_key(false);
    door_get_answer("yYnN\r\n");
    std::string line;
    door_input_str(line, 40, 32, 127);
    for (unsigned char c : line) line_ok = line_ok && c >= 32 && c <= 127;
    std::string field = "old";
    door_edit_str(field, "**##**", 10, 70, 3, 0x21, '\xB0', kEditExisting | kEditAllowCancel);
    // This loop has no exit of its own; run returns only when a key read ends the visit from
    // inside.
    for (;;) door_get_key(true);
  });
  // The keys always run out: the visit ends as a hang-up, the screen intact.
  return line_ok && level == kExitCarrierLost && door.cursor_row() >= 1 &&
         door.cursor_row() <= 25 && door.cursor_col() >= 1 && door.cursor_col() <= 80;
}

bool feed_drop_file(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // The <= keeps the empty line after a final line feed: "a\n" gives "a" and "", and empty input
  // gives one empty line. A carriage return stays on its line.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  for (DropFormat f : {DropFormat::kDoor32, DropFormat::kDoorSys, DropFormat::kDorinfo}) {
    DropInfo info;
    DropFileError err;
    if (!parse_drop_file(f, lines, info, err)) {
      if (err.message.empty()) return false;  // a refusal always says why
      continue;
    }
    if (info.minutes_left < 0 || info.minutes_left > kMaxMinutes) return false;
    if (info.real_name.size() > kMaxNameLength || info.alias.size() > kMaxNameLength) return false;
    if (info.comm_type == CommType::kTelnet && info.socket_fd < 0) return false;
    DoorControl control;
    apply_drop_info(info, size % 2 == 0, control);
  }
  // One control and one settings object take all the lines, so later lines act on what earlier
  // ones left. Entries in problems are no failure; only the ranges below count, both ends
  // included.
  DoorControl control;
  DoorSettings settings;
  std::vector<std::string> problems;
  for (const std::string& l : lines) apply_config_line(l, control, settings, problems);
  return settings.page_start_minute >= 0 && settings.page_start_minute <= 1440 &&
         settings.page_end_minute >= 0 && settings.page_end_minute <= 1440 &&
         control.inactivity_seconds >= 0;
}

bool feed_telnet(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return true;
  auto line = open_telnet_socket(fds[0]);
  if (!line) return false;
  std::string got;
  for (std::size_t off = 0; off < size;) {
    // 200 bytes go as 97, 97 and 6, so a telnet sequence can be split between two reads.
    std::size_t n = size - off < 97 ? size - off : 97;  // arrives in pieces
    if (write(fds[1], data + off, n) != static_cast<ssize_t>(n)) break;
    off += n;
    line->read(got, 0);
    char sink[4096];
    // Empties whatever the line sent back so it can't pile up in the socket; MSG_DONTWAIT ends the
    // loop once nothing is waiting.
    while (recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  // Only the sending side shuts, so fds[1] can still receive the echo written below.
  shutdown(fds[1], SHUT_WR);  // the caller hangs up
  bool ended = false;
  // The bound makes a hang-up that is never reported fail the feed instead of looping forever.
  for (int i = 0; i < 1000 && !ended; ++i) ended = line->read(got, 0) == ReadStatus::kClosed;
  line->write(got);  // echoed back, IAC doubled
  line->close();
  close(fds[1]);
  // Telnet only ever removes bytes, and the hang-up is always seen.
  return ended && got.size() <= size;
}

}  // namespace wray::fuzz
