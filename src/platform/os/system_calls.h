// The system calls under the file seam, reached through one table of
// function pointers, so that a test can put another table in its place
// and make any call fail as a disk, a full file system or a signal would.
//
// Contract:
//   - Every file call of file_io.h, shared_fs.h and file_replace.h goes
//     through system_calls(); the real calls are the
//     default, and production pays one indirect call per system call.
//   - Each entry behaves as its system call: -1 with errno on failure; a
//     transfer may move fewer bytes than asked; any call may fail with
//     EINTR, which the seam makes again (a close interrupted has still
//     released its descriptor, as on Linux, and is not made again).
//   - lock is fcntl(fd, F_OFD_SETLK, fl).
//   - install_system_calls(nullptr) goes back to the real calls. The table
//     is process-wide and not switched while another thread makes calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace wray::os {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, std::size_t n);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*lock)(int fd, struct flock* fl);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
};

const SystemCalls& real_system_calls();
void install_system_calls(const SystemCalls* calls);

namespace detail {
extern const SystemCalls* g_system_calls;
}
inline const SystemCalls& system_calls() { return *detail::g_system_calls; }

// ---- injected faults (for tests) ----

// What the chosen call does instead of its work.
enum class FaultKind {
  kError,      // fails with the chosen errno, doing nothing
  kShortWrite, // a pwrite/write moves half the bytes (other calls: done whole)
  kInterrupt,  // fails with EINTR, doing nothing
};

struct Fault {
  int call = 0;  // the n-th call (1-based) after installing; 0: none fails
  FaultKind kind = FaultKind::kError;
  int err = EIO;
};

// Installs a table that counts every call and spoils the one fault.call
// names; calls() tells how many were made (a sweep ends when a fault's
// number was never reached). Puts the real table back when it goes.
class FaultInjection {
 public:
  explicit FaultInjection(const Fault& fault);
  ~FaultInjection();
  FaultInjection(const FaultInjection&) = delete;
  FaultInjection& operator=(const FaultInjection&) = delete;
  int calls() const;
  bool injected() const;  // the fault's call was made
};

}  // namespace wray::os
