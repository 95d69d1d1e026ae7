#include "platform/table/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/clock.h"

namespace wray::table {

bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    ssize_t put = ::pwrite(fd, p, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

std::int64_t file_length(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool truncate_to(int fd, std::int64_t length) { return ::ftruncate(fd, length) == 0; }

static bool set_lock(int fd, short type, std::int64_t offset, std::int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool try_lock(int fd, std::int64_t offset, std::int64_t length) {
  return set_lock(fd, F_WRLCK, offset, length);
}

void release_lock(int fd, std::int64_t offset, std::int64_t length) {
  set_lock(fd, F_UNLCK, offset, length);
}

// Sleeps a little (the pause grows from 1 to 20 ms while a lock stays
// refused) and reports whether the clock's second changed since the last
// counted try, which is when the next try counts.
bool wait_for_next_poll(std::int64_t& second, int& polls) {
  os::Clock& clock = os::clock();
  if (second < 0) second = clock.now_ms() / 1000;
  std::int64_t now = clock.now_ms();
  std::int64_t to_next = (second + 1) * 1000 - now;
  int pause = std::min(20, 1 + polls++);
  clock.sleep_ms(static_cast<int>(std::clamp<std::int64_t>(to_next, 1, pause)));
  std::int64_t after = clock.now_ms() / 1000;
  if (after == second) return false;
  second = after;
  return true;
}

bool lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return retry_by_seconds([&] { return try_lock(fd, offset, length); }, tries);
}

}  // namespace wray::table

namespace wray::table {
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length) {
  return set_lock(fd, F_RDLCK, offset, length);
}
bool read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return retry_by_seconds([&] { return try_read_lock(fd, offset, length); }, tries);
}
}  // namespace wray::table
