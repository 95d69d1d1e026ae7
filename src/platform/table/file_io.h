// The table layer's file calls: the operating-system seam's whole-buffer
// positioned reads and writes and its retry policy, and the one-byte OFD
// locks the tables use between processes, retried through the injectable
// clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file_io.h"

namespace wray::table {

// The last system call of the table layer that failed (this thread): on
// which descriptor, in which step, with which errno. The I/O calls below
// note their failures here; table::fail takes the cause from it.
struct SystemFailure {
  int fd = -1;
  const char* operation = nullptr;  // "read", "write", "truncate", "lock" ...
  int sys_errno = 0;                // 0: the file ended before the bytes asked for
  std::string path;                 // the file, where no descriptor names it
};
inline SystemFailure& last_failure() {
  thread_local SystemFailure failure;
  return failure;
}
// Cheap when nothing was noted (every operation starts with it).
inline void clear_failure() {
  SystemFailure& f = last_failure();
  if (!f.operation) return;
  f.fd = -1;
  f.operation = nullptr;
  f.sys_errno = 0;
  f.path.clear();
}
// Notes a failure of `operation` on fd with the errno now (0 when `ended`).
void note_failure(int fd, const char* operation, bool ended = false);
void note_failure(const std::string& path, const char* operation);

// True when exactly n bytes were read or written at offset; the file's
// length (-1 on failure); cutting it to a length. A failure is noted.
bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset);
bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset);
bool truncate_to(int fd, std::int64_t length);
using os::file_length;
// Waits for a condition by the tables' retry policy (opens refused because
// another process holds the file): one try each time the clock's second
// changes, `tries` tries (tries < 0: without limit).
using os::retry_by_seconds;

// An exclusive byte-range lock on the open file description (F_OFD_SETLK),
// so two handles in one process exclude each other like two processes do.
bool try_lock(int fd, std::int64_t offset, std::int64_t length);
void release_lock(int fd, std::int64_t offset, std::int64_t length);
// A shared lock on the same bytes (readers of an index exclude its writer).
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length);

// Tries the lock; while it is refused, retries it by the tables' policy
// until `tries` tries were made (tries < 0: without limit), or the wait's
// cancel check ends it. kHeld; kRefused or kCancelled; kFailed when the
// lock call failed otherwise (noted as a "lock" failure).
os::LockWait lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);
os::LockWait read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);

}  // namespace wray::table
