// The table layer's file calls: the operating-system seam's whole-buffer
// positioned reads and writes and its retry policy, and the one-byte OFD
// locks the tables use between processes, retried through the injectable
// clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/file_io.h"

namespace wray::table {

// True when exactly n bytes were read or written at offset; the file's
// length (-1 on failure); cutting it to a length.
using os::file_length;
using os::read_at;
using os::truncate_to;
using os::write_at;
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
// until `tries` tries were made (tries < 0: without limit). True when held.
bool lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);
bool read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries);

}  // namespace wray::table
