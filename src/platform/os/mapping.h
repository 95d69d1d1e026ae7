// Read-only shared mappings of files (the table layer reads its files
// through them on a local disk).
#pragma once

#include <cstddef>

namespace wray::os {

// Maps `length` bytes of fd from its start for reading, shared with every
// process's writes (MAP_SHARED); nullptr when it cannot be mapped.
const unsigned char* map_for_reading(int fd, std::size_t length);
void unmap(const unsigned char* base, std::size_t length);

}  // namespace wray::os
