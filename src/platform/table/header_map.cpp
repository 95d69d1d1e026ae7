/*
 * Maps the start of an index file for reading and hands out bounds-checked pointers into it. A
 * caller calls map(), asks at() for the bytes and reads a word through load_le32. Those pointers
 * last only until the next map() or unmap().
 */
#include "platform/table/header_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>

#include "platform/table/file_io.h"

namespace wray::table {

void HeaderMap::map(int fd, std::int64_t end) {
  unmap();
  // A negative fd or a failed length lookup ends up at or below zero, so nothing is mapped.
  end = std::min({end, kMaxBytes, fd < 0 ? 0 : file_length(fd)});
  if (end <= 0) return;
  long page = ::sysconf(_SC_PAGESIZE);
  // Whole pages: 5000 bytes with 4096-byte pages map 8192.
  std::size_t length = static_cast<std::size_t>((end + page - 1) / page * page);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  base_ = p;
  length_ = length;
  end_ = end;
}

void HeaderMap::unmap() {
  if (base_) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  end_ = 0;
}

const unsigned char* HeaderMap::at(std::int64_t offset, std::int64_t n) const {
  // Checked against end_, not length_, so the padding of the last page is never handed out.
  if (!base_ || offset < 0 || n < 0 || offset + n > end_) return nullptr;
  return static_cast<const unsigned char*>(base_) + offset;
}

std::uint32_t load_le32(const unsigned char* p, bool acquire) {
  const auto* word = reinterpret_cast<const std::uint32_t*>(p);
  std::uint32_t v = __atomic_load_n(word, acquire ? __ATOMIC_ACQUIRE : __ATOMIC_RELAXED);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

}  // namespace wray::table
