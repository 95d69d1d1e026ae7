// The table layer's locks, made through the operating-system seam.
#include "platform/table/file_io.h"

namespace wray::table {

bool try_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kExclusive);
}
// Takes no lock kind, so it serves both exclusive and shared locks.
void release_lock(int fd, std::int64_t offset, std::int64_t length) {
  os::release_region(fd, offset, length);
}
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kShared);
}

// Each try calls try_lock again on the same range; after true the caller holds the lock and has to
// release it.
bool lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return os::retry_by_seconds([&] { return try_lock(fd, offset, length); }, tries);
}
// Same retry as lock_with_tries, but shared, so several readers can hold the range together.
bool read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return os::retry_by_seconds([&] { return try_read_lock(fd, offset, length); }, tries);
}

}  // namespace wray::table
