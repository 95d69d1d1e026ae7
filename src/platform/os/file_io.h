// The one seam between the program and the operating system's file and lock
// calls (made through system_calls.h's table, which tests replace). The table layer, LORD's player file and lock files, and the DOS
// file services all come through here. Each wrapper states its rule; the
// rules common to all of them:
//
//   - EINTR is never a failure: the call is made again.
//   - A short read or write is continued until the whole buffer moved; end
//     of file or an error before that is a failure.
//   - Locks are fcntl open-file-description locks (F_OFD_SETLK), never
//     waited on inside the kernel: a refused lock is retried by the caller's
//     policy on the installed clock, so a test clock makes waits instant.
//   - Files read from outside (drop files, configuration, LORD's files) are
//     opened without blocking (a FIFO or a device never hangs the open),
//     must be regular files, and are read up to a stated bound.
//   - Lock files are created and opened without following symbolic links.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wray::os {

// ---- positioned and whole transfers ----

// Exactly n bytes at offset (pread/pwrite); false at end of file or on error.
// On a descriptor given fresh access (shared_fs.h) a read drops this
// machine's cached pages of the range first and a write is noted for the
// flush before the next lock release.
bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset);
bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset);
// write_at without noting the write for the flush: touches no bookkeeping,
// so any thread may call it (the caller syncs what must reach other
// machines, with sync_data).
bool write_at_untracked(int fd, const void* buffer, std::size_t n, std::int64_t offset);
// All n bytes at the file position (or appended on an O_APPEND descriptor).
bool write_all(int fd, const void* buffer, std::size_t n);
// One write(2) of all n bytes on an O_APPEND descriptor, made again when
// interrupted before it wrote anything: lines of several processes
// appending to one file never mix. False when fewer bytes went.
bool append_once(int fd, const void* buffer, std::size_t n);
// The file's length, -1 on failure.
std::int64_t file_length(int fd);
bool truncate_to(int fd, std::int64_t length);

// ---- opening, closing, naming ----

// open(2) made again when interrupted; -1 with errno.
int open_file(const std::string& path, int flags, mode_t mode);
// close(2); an interrupted close counts as done (the descriptor is gone).
int close_descriptor(int fd);
// rename(2), unlink(2), fdatasync(2): true when done, made again when
// interrupted.
bool rename_path(const std::string& from, const std::string& to);
bool unlink_path(const std::string& path);
bool sync_data(int fd);

// ---- region locks ----

enum class LockKind { kShared, kExclusive };

// One non-blocking try of an OFD lock on [offset, offset + length); two
// descriptors of one process exclude each other as two processes do.
// False with errno: EAGAIN or EACCES when another description holds a
// conflicting lock, anything else when the call itself failed.
bool try_region_lock(int fd, std::int64_t offset, std::int64_t length, LockKind kind);
// Flushes the writes of shared descriptors first (flush_shared_writes).
void release_region(int fd, std::int64_t offset, std::int64_t length);

// ---- lock waits ----

// How a wait for a lock (or a file another process holds) ended.
enum class LockWait {
  kHeld,       // the attempt succeeded
  kRefused,    // still refused after the tries allowed
  kFailed,     // the attempt failed for another reason (errno has it)
  kCancelled,  // the cancel check ended the wait
};

// A refusal worth waiting out: a conflicting lock (EAGAIN, EACCES) or a
// file held exclusively by another process (EBUSY). Every other error ends
// a wait at once.
bool is_refusal(int err);

// The check that ends a wait: installed by the door layer (the caller hung
// up, the time limit ran out, SIGTERM); nullptr: waits end only by their
// own limit. Each retry of a wait calls it; once it says stop, the wait
// goes on for at most half a second more on the installed clock (so a
// lock held for an instant is still had by the exit's last writes), then
// ends with kCancelled.
void set_wait_cancel(std::function<bool()> check);
// True when a wait that first saw the cancel at cancelled_at_ms (-1: not
// yet; set here) should end now.
bool wait_should_end(std::int64_t& cancelled_at_ms);

// Retry policy of the tables: one try counts each time the clock's second
// changes, polling in between with pauses growing from 1 to 20 ms, until
// `tries` tries were made (tries < 0: without limit). Sleeps a pause and
// reports whether this poll starts a new counted try.
bool wait_for_next_poll(std::int64_t& second, int& polls);
// Runs attempt (true: done; false with errno set) by that policy: only a
// refusal (is_refusal) is tried again; each retry asks the cancel check.
template <typename Attempt>
LockWait wait_for_lock(Attempt attempt, int tries) {
  if (attempt()) return LockWait::kHeld;
  std::int64_t second = -1, cancelled_at = -1;
  int polls = 0;
  int used = 1;
  for (;;) {
    if (!is_refusal(errno)) return LockWait::kFailed;
    if (tries >= 0 && used >= tries) return LockWait::kRefused;
    if (wait_should_end(cancelled_at)) return LockWait::kCancelled;
    if (wait_for_next_poll(second, polls)) ++used;
    if (attempt()) return LockWait::kHeld;
  }
}
template <typename Attempt>
bool retry_by_seconds(Attempt attempt, int tries) {
  return wait_for_lock(attempt, tries) == LockWait::kHeld;
}

// Retry policy of LORD's record locks: `tries` tries, `wait_ms` apart on
// the installed clock; false when every try was refused or the call failed
// for another reason than a conflicting lock.
bool region_lock_with_waits(int fd, std::int64_t offset, std::int64_t length, LockKind kind,
                            int tries, int wait_ms);

// ---- files read from outside ----

// Why a file from outside could not be read.
enum class ReadRefusal { kNone, kMissing, kNotRegular, kDirectory, kTooLarge, kError };
// A short text for a message: "is a directory", "is not a regular file" ...
const char* refusal_text(ReadRefusal why);

// Opens path (as given; callers resolve names first) with open(2) flags
// (O_CREAT makes the file with the program's mode): without blocking on a
// FIFO or device, and only when it is a regular file. Returns the
// descriptor (blocking again) or -1 with why and errno set (EISDIR for a
// directory, EINVAL for another kind of file).
int open_regular(const std::string& path, int flags, ReadRefusal& why);
// Reads the rest of fd, at most max_bytes; kTooLarge (nothing kept) when
// the file holds more.
ReadRefusal read_bounded(int fd, std::size_t max_bytes, std::string& out);
// Both: the regular file's contents up to max_bytes.
ReadRefusal read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out);

// Largest file of sysop-written text the program reads whole (setup,
// configuration, drop files, LORD's module list): far above any real one.
constexpr std::size_t kMaxTextFileBytes = 1 << 20;

// ---- lock files ----

// Creates path exclusively (O_CREAT | O_EXCL, which never follows a link
// either); -1 with errno EEXIST when something is there.
int create_exclusive(const std::string& path);
// Opens an existing file for reading without following a symbolic link in
// its last component and without blocking on a FIFO; -1 when it is a link,
// not a regular file, or missing.
int open_no_follow(const std::string& path);
// Whether the file open at fd is still linked into a directory, asked of
// the file system afresh: a network client's cached attributes may still
// show a file another machine removed. Its inode number goes to inode.
bool still_linked(int fd, std::uint64_t& inode);

}  // namespace wray::os
