// The table layer's file calls, made through the operating-system seam.
#include "platform/table/file_io.h"

#include "platform/os/file_io.h"

namespace wray::table {

bool read_at(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  return os::read_at(fd, buffer, n, offset);
}
bool write_at(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  return os::write_at(fd, buffer, n, offset);
}
std::int64_t file_length(int fd) { return os::file_length(fd); }
bool truncate_to(int fd, std::int64_t length) { return os::truncate_to(fd, length); }

bool try_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kExclusive);
}
void release_lock(int fd, std::int64_t offset, std::int64_t length) {
  os::release_region(fd, offset, length);
}
bool wait_for_next_poll(std::int64_t& second, int& polls) {
  return os::wait_for_next_poll(second, polls);
}
bool lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return os::retry_by_seconds([&] { return try_lock(fd, offset, length); }, tries);
}

}  // namespace wray::table

namespace wray::table {
bool try_read_lock(int fd, std::int64_t offset, std::int64_t length) {
  return os::try_region_lock(fd, offset, length, os::LockKind::kShared);
}
bool read_lock_with_tries(int fd, std::int64_t offset, std::int64_t length, int tries) {
  return os::retry_by_seconds([&] { return try_read_lock(fd, offset, length); }, tries);
}
}  // namespace wray::table
