// Whole-buffer positioned reads and writes, and the one-byte OFD locks the
// tables use between processes, retried through the injectable clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wray::table {

// True when exactly n bytes were read or written at offset.
bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset);
bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset);
// The file's current length, -1 on failure.
std::int64_t file_length(int fd);
bool truncate_to(int fd, std::int64_t length);

// An exclusive byte-range lock on the open file description (F_OFD_SETLK),
// so two handles in one process exclude each other like two processes do.
bool try_lock(int fd, std::int64_t offset, std::int64_t length);
void release_lock(int fd, std::int64_t offset, std::int64_t length);

// Tries the lock; while it is refused, polls it again and counts one try
// each time the clock's second changes, until `tries` tries were made
// (tries < 0: without limit). True when the lock is held.
bool lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);

// Waits for a condition the same way (used for opens refused because
// another process holds the file). `attempt` returns true on success.
template <typename Attempt>
bool retry_by_seconds(Attempt attempt, int tries);

bool wait_for_next_poll(std::int64_t& second, int& polls);

template <typename Attempt>
bool retry_by_seconds(Attempt attempt, int tries) {
  if (attempt()) return true;
  std::int64_t second = -1;
  int polls = 0;
  int used = 1;
  while (tries < 0 || used < tries) {
    if (wait_for_next_poll(second, polls)) ++used;
    if (attempt()) return true;
  }
  return false;
}

}  // namespace wray::table

namespace wray::table {
// A shared lock on the same bytes (readers of an index exclude its writer).
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length);
bool read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);
}  // namespace wray::table
