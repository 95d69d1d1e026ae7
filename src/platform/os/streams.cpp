/*
 * Moves bytes over pipes, terminals and sockets with poll and single system calls, sorting each
 * result into data, nothing yet or gone. read_waiting goes from wait_readable to read_now, which
 * makes one attempt. write_whole loops over write_once and turns to wait_writable when the
 * descriptor is full. The functions share no state: how a signal is handled rests on errno and the
 * stop callback passed in.
 */
#include "platform/os/streams.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace wray::os {
namespace {

ssize_t read_once(int fd, StreamKind kind, char* buf, std::size_t n) {
  return kind == StreamKind::kSocket ? ::recv(fd, buf, n, MSG_DONTWAIT) : ::read(fd, buf, n);
}

ssize_t write_once(int fd, StreamKind kind, const char* p, std::size_t n) {
  return kind == StreamKind::kSocket ? ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, p, n);
}

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

StreamRead read_now(int fd, StreamKind kind, std::string& out, std::size_t max_bytes) {
  if (fd < 0) return StreamRead::kEnded;
  char buf[4096];
  const ssize_t n = read_once(fd, kind, buf, std::min(max_bytes, sizeof buf));
  if (n > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    return StreamRead::kData;
  }
  if (n < 0 && (errno == EINTR || would_block(errno))) return StreamRead::kNothing;
  return StreamRead::kEnded;
}

StreamRead wait_readable(int fd, int timeout_ms) {
  if (fd < 0) return StreamRead::kEnded;
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r == 0 || (r < 0 && errno == EINTR)) return StreamRead::kNothing;
  if (r < 0) return StreamRead::kEnded;
  // A hang-up or error on fd also wakes poll and counts as kData here; the read that follows then
  // reports the end.
  return StreamRead::kData;
}

StreamRead read_waiting(int fd, StreamKind kind, std::string& out, int timeout_ms) {
  const StreamRead ready = wait_readable(fd, timeout_ms);
  return ready == StreamRead::kData ? read_now(fd, kind, out) : ready;
}

bool receive_all_now(int fd, std::string& out, std::size_t limit) {
  char buf[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      // Checked after appending, so out can pass the limit by up to one buffer: with limit 4000
      // and 3900 bytes held, a full read leaves 4924 and returns false.
      if (out.size() > limit) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && would_block(errno);
  }
}

int wait_ready(pollfd* fds, std::size_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }

bool wait_writable(int fd, int timeout_ms, bool (*stop)()) {
  // A fixed end keeps repeated signals from stretching the wait: with 1000 ms, a signal after 400
  // ms leaves 600 for the next poll.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    if (r == 0 || errno != EINTR || (stop && stop())) return false;
  }
}

bool write_whole(int fd, StreamKind kind, std::string_view bytes, int stalled_ms, bool (*stop)()) {
  if (fd < 0) return false;
  while (!bytes.empty()) {
    if (stop && stop()) return false;  // gone already: do not block on it
    const ssize_t n = write_once(fd, kind, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR && !(stop && stop())) continue;
    // The stall time starts afresh each time the descriptor is full, so it bounds one pause and
    // not the whole write.
    if (n < 0 && errno == EAGAIN && wait_writable(fd, stalled_ms, stop)) continue;
    return false;
  }
  return true;
}

long send_now(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A partial send is returned as it is; the unsent tail is left to the caller.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return would_block(errno) ? 0 : -1;
  }
}

bool send_blocking(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace wray::os
