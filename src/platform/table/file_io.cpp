// The table layer's file calls and locks, made through the operating-system
// seam, with their failures noted for the table's error result.
#include "platform/table/file_io.h"

#include <cerrno>

namespace wray::table {

// Replaces the thread's whole record, so an earlier path does not linger. The operation pointer is
// kept, not copied, so pass a string literal. errno is read here: call this before anything that
// could change it.
void note_failure(int fd, const char* operation, bool ended) {
  last_failure() = SystemFailure{fd, operation, ended ? 0 : errno, {}};
}

void note_failure(const std::string& path, const char* operation) {
  last_failure() = SystemFailure{-1, operation, errno, path};
}

bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  // Cleared so that a stale errno is not taken for this read's: a failure that leaves it 0 is
  // noted as the file ending early, with sys_errno 0.
  errno = 0;
  if (os::read_at(fd, buffer, n, offset)) return true;
  note_failure(fd, "read", errno == 0);
  return false;
}

bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  // Without this reset, a leftover errno would hide the case tested below, where the write fails
  // without setting one.
  errno = 0;
  if (os::write_at(fd, buffer, n, offset)) return true;
  if (errno == 0) errno = ENOSPC;  // a write that moved nothing: the disk is full
  note_failure(fd, "write");
  return false;
}

bool truncate_to(int fd, std::int64_t length) {
  if (os::truncate_to(fd, length)) return true;
  note_failure(fd, "truncate");
  return false;
}

// Notes nothing on false, since a refusal is ordinary while waiting; noted() records only a wait
// that ends in kFailed.
bool try_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kExclusive);
}
void release_lock(int fd, std::int64_t offset, std::int64_t length) {
  os::release_region(fd, offset, length);
}
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kShared);
}

namespace {
os::LockWait noted(int fd, os::LockWait end) {
  if (end == os::LockWait::kFailed) note_failure(fd, "lock");
  return end;
}
}  // namespace

os::LockWait lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return noted(fd, os::wait_for_lock([&] { return try_lock(fd, offset, length); }, tries));
}
os::LockWait read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return noted(fd, os::wait_for_lock([&] { return try_read_lock(fd, offset, length); }, tries));
}

}  // namespace wray::table
