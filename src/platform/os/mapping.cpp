/*
 * Wraps mmap and munmap so that a failed mapping shows as a null pointer instead of MAP_FAILED,
 * which unmap then accepts.
 */
#include "platform/os/mapping.h"

#include <sys/mman.h>

namespace wray::os {

const unsigned char* map_for_reading(int fd, std::size_t length) {
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(p);
}

void unmap(const unsigned char* base, std::size_t length) {
  if (base) ::munmap(const_cast<unsigned char*>(base), length);
}

}  // namespace wray::os
