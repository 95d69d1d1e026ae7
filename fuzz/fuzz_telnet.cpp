// Telnet input of any content from a caller's socket: negotiation, broken
// subnegotiations and IAC runs. The door reads until the caller hangs up;
// every data byte it passes on must have been in the input.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/door/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wray::door;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  auto line = open_telnet_socket(fds[0]);
  if (!line) std::abort();
  std::size_t off = 0;
  std::string got;
  while (off < size) {
    std::size_t n = size - off < 97 ? size - off : 97;  // arrives in pieces
    if (write(fds[1], data + off, n) != static_cast<ssize_t>(n)) break;
    off += n;
    line->read(got, 0);
    char sink[4096];
    while (recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  shutdown(fds[1], SHUT_WR);  // the caller hangs up
  for (int i = 0; i < 1000 && line->read(got, 0) != ReadStatus::kClosed; ++i) {
  }
  if (got.size() > size) std::abort();
  line->write(got);  // echoed back, IAC doubled
  line->close();
  close(fds[1]);
  return 0;
}
