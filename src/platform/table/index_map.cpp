/*
 * Hands out pointers into a read-only mapping of a file, which is mapped whole again when a
 * request reaches past the mapped size.
 */
#include "platform/table/index_map.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace wray::table {

IndexMap::~IndexMap() { unmap(); }

void IndexMap::unmap() {
  if (base_) ::munmap(const_cast<unsigned char*>(base_), static_cast<std::size_t>(size_));
  base_ = nullptr;
  size_ = 0;
}

void IndexMap::reset(int fd) {
  unmap();
  fd_ = fd;
}

const unsigned char* IndexMap::at(std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length < 0) return nullptr;
  if (offset + length > size_) {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < offset + length) return nullptr;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    // The old mapping goes only once the new one exists, so a failure keeps it; pointers from
    // earlier calls end here.
    unmap();
    base_ = static_cast<const unsigned char*>(p);
    size_ = st.st_size;
  }
  return base_ + offset;
}

}  // namespace wray::table
