/*
 * Wraps file calls in loops that absorb interruptions, and whole-buffer transfers also continue
 * after a partial one, so callers get a plain success or failure. Locking is a single non-blocking
 * attempt; waiting is kept apart, as one policy that polls by clock seconds and another with fixed
 * pauses. Writes through write_at are noted, and release_region flushes them before it unlocks, so
 * data must be written while the region is still held. Outside files pass through open_regular,
 * which vets the kind of file, then read_bounded, which limits the size.
 */
#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/os/system_calls.h"

namespace wray::os {

// ---- positioned and whole transfers ----

bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  drop_cached_range(fd, offset, n);
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t got = system_calls().pread(fd, p, n, offset);
    if (got < 0 && errno == EINTR) continue;
    // End of file (0) fails like an error, but sets no errno, and the buffer may already hold the
    // first part of the data.
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  // Noted before the first byte goes out, so a write that fails halfway is still covered by the
  // flush at the next release.
  note_written(fd);
  return write_at_untracked(fd, buffer, n, offset);
}

bool write_at_untracked(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    const ssize_t put = system_calls().pwrite(fd, p, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

bool write_all(int fd, const void* buffer, std::size_t n) {
  const auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    const ssize_t put = system_calls().write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool append_once(int fd, const void* buffer, std::size_t n) {
  for (;;) {
    const ssize_t put = system_calls().write(fd, buffer, n);
    if (put < 0 && errno == EINTR) continue;
    // A short write is not continued: the rest would be a second append, and another process's
    // line could land between the two.
    return put == static_cast<ssize_t>(n);
  }
}

std::int64_t file_length(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool truncate_to(int fd, std::int64_t length) {
  for (;;) {
    if (system_calls().ftruncate(fd, length) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// ---- region locks ----

namespace {

bool set_region(int fd, short type, std::int64_t offset, std::int64_t length) {
  // The braces zero the whole struct, which matters for l_pid: open-file-description locks are
  // refused unless it is 0. A length of 0 would mean up to the end of the file, however far it
  // grows.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  while (system_calls().lock(fd, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool try_region_lock(int fd, std::int64_t offset, std::int64_t length, LockKind kind) {
  return set_region(fd, kind == LockKind::kShared ? F_RDLCK : F_WRLCK, offset, length);
}

void release_region(int fd, std::int64_t offset, std::int64_t length) {
  // Must precede the unlock: as soon as the region is free, another machine may lock it and read,
  // and it has to find these writes.
  flush_shared_writes();
  set_region(fd, F_UNLCK, offset, length);
}

bool is_refusal(int err) { return err == EAGAIN || err == EACCES || err == EBUSY; }

namespace {
std::function<bool()> g_wait_cancel;
// How long a cancelled wait still tries.
constexpr std::int64_t kCancelGraceMs = 500;
}  // namespace

void set_wait_cancel(std::function<bool()> check) { g_wait_cancel = std::move(check); }

bool wait_should_end(std::int64_t& cancelled_at_ms) {
  const std::int64_t now = clock().now_ms();
  // The check is asked only until it first says stop; from then on the stored time decides.
  // Cancelled at 10000 ms, the wait returns false here until the clock reads 10500. The caller
  // keeps the variable for the length of one wait.
  if (cancelled_at_ms < 0) {
    if (!g_wait_cancel || !g_wait_cancel()) return false;
    cancelled_at_ms = now;
  }
  return now - cancelled_at_ms >= kCancelGraceMs;
}

bool wait_for_next_poll(std::int64_t& second, int& polls) {
  Clock& c = clock();
  if (second < 0) second = c.now_ms() / 1000;
  // Sleeping never runs past the next second. At 12300 ms 700 ms remain, so the growing pause
  // applies: 1 ms on the first poll, 20 ms from the twentieth. At 12995 ms a 20 ms pause is cut to
  // 5. The lower bound of 1 covers a second that turned between the two clock readings.
  const std::int64_t to_next = (second + 1) * 1000 - c.now_ms();
  const int pause = std::min(20, 1 + polls++);
  c.sleep_ms(static_cast<int>(std::clamp<std::int64_t>(to_next, 1, pause)));
  const std::int64_t after = c.now_ms() / 1000;
  // Any change of second counts as one try, even when the clock jumped several seconds.
  if (after == second) return false;
  second = after;
  return true;
}

bool region_lock_with_waits(int fd, std::int64_t offset, std::int64_t length, LockKind kind,
                            int tries, int wait_ms) {
  for (int t = 0; t < tries; ++t) {
    if (try_region_lock(fd, offset, length, kind)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;  // not a conflict: no use waiting
    // No pause follows the last try: three tries 100 ms apart sleep 200 ms in all. With tries of 0
    // or less the lock is not attempted.
    if (t + 1 < tries) sleep_ms(wait_ms);
  }
  return false;
}

// ---- opening, closing, naming ----

int open_file(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = system_calls().open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int close_descriptor(int fd) {
  // Interrupted, the descriptor is released all the same (Linux): never
  // closed twice, since the number may already be another file's.
  const int rc = system_calls().close(fd);
  return rc != 0 && errno == EINTR ? 0 : rc;
}

bool rename_path(const std::string& from, const std::string& to) {
  for (;;) {
    if (system_calls().rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool unlink_path(const std::string& path) {
  for (;;) {
    if (system_calls().unlink(path.c_str()) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool sync_data(int fd) {
  for (;;) {
    if (system_calls().fdatasync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// ---- files read from outside ----

const char* refusal_text(ReadRefusal why) {
  switch (why) {
    case ReadRefusal::kNone: return "read";
    case ReadRefusal::kMissing: return "is missing";
    case ReadRefusal::kNotRegular: return "is not a regular file";
    case ReadRefusal::kDirectory: return "is a directory";
    case ReadRefusal::kTooLarge: return "is too large";
    case ReadRefusal::kError: return "cannot be read";
  }
  return "cannot be read";
}

int open_regular(const std::string& path, int flags, ReadRefusal& why) {
  // O_NONBLOCK: opening a FIFO with no writer would wait for one for ever.
  const int fd = open_file(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kCreateMode);
  if (fd < 0) {
    // ENOTDIR means a component of the path is a plain file, so nothing can exist below it. EISDIR
    // comes from opening a directory for writing; opened for reading, a directory succeeds and is
    // caught by the check below.
    why = errno == ENOENT || errno == ENOTDIR ? ReadRefusal::kMissing
          : errno == EISDIR                  ? ReadRefusal::kDirectory
                                             : ReadRefusal::kError;
    return -1;
  }
  struct stat st;
  why = ReadRefusal::kNone;
  // The descriptor is examined, not the path, so the file checked is the one opened even if the
  // name is changed meanwhile.
  if (::fstat(fd, &st) != 0) why = ReadRefusal::kError;
  else if (S_ISDIR(st.st_mode)) why = ReadRefusal::kDirectory;
  else if (!S_ISREG(st.st_mode)) why = ReadRefusal::kNotRegular;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    why = ReadRefusal::kError;
  if (why != ReadRefusal::kNone) {
    close_descriptor(fd);
    // Set after the close, which could overwrite errno.
    errno = why == ReadRefusal::kDirectory ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

ReadRefusal read_bounded(int fd, std::size_t max_bytes, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    // One byte past the bound tells a file of exactly max_bytes from a larger one.
    const std::size_t want = std::min(sizeof buf, max_bytes + 1 - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadRefusal::kError;
    if (n == 0) return ReadRefusal::kNone;
    out.append(buf, static_cast<std::size_t>(n));
    // With a bound of 10, a 10-byte file gives 10 bytes and then end of file, while an 11-byte
    // file gives 11 at once and is refused. Since larger content leaves here, the size asked for
    // above stays at least 1.
    if (out.size() > max_bytes) {
      out.clear();
      return ReadRefusal::kTooLarge;
    }
  }
}

ReadRefusal read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out) {
  ReadRefusal why;
  const int fd = open_regular(path, O_RDONLY, why);
  // When the open is refused, out keeps its previous contents; read_bounded is what clears it.
  if (fd < 0) return why;
  why = read_bounded(fd, max_bytes, out);
  close_descriptor(fd);
  return why;
}

// ---- lock files ----

int create_exclusive(const std::string& path) {
  return open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCreateMode);
}

int open_no_follow(const std::string& path) {
  ReadRefusal why;
  return open_regular(path, O_RDONLY | O_NOFOLLOW, why);
}

bool still_linked(int fd, std::uint64_t& inode) {
  struct statx st;
  // AT_EMPTY_PATH makes the call ask about fd itself, not a name. If it fails, inode is left
  // unset.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK | STATX_INO, &st) != 0) return false;
  inode = st.stx_ino;
  return st.stx_nlink > 0;
}

}  // namespace wray::os
