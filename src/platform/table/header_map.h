// A read-only shared mapping of the first pages of an index file, where the
// tag headers are, so a search reads a tag's change counter without a
// system call. On Linux a MAP_SHARED mapping shows the same page-cache pages
// that other processes' pwrite changes, so it hides nothing. Only the
// headers are mapped (at most kMaxBytes): memory does not grow with the
// table. This layer never shortens an open index file (pack and reindex put
// a new file in place of it), so the mapped range stays inside the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wray::table {

class HeaderMap {
 public:
  static constexpr std::int64_t kMaxBytes = 64 * 1024;

  HeaderMap() = default;
  ~HeaderMap() { unmap(); }
  HeaderMap(const HeaderMap&) = delete;
  HeaderMap& operator=(const HeaderMap&) = delete;

  // Maps [0, end) of fd, cut to kMaxBytes and the file's length (nothing
  // when the mapping fails: at() then finds nothing).
  void map(int fd, std::int64_t end);
  void unmap();
  // The mapped bytes at offset (n of them), or nullptr when not mapped.
  const unsigned char* at(std::int64_t offset, std::int64_t n) const;

 private:
  void* base_ = nullptr;
  std::size_t length_ = 0;  // whole memory pages
  std::int64_t end_ = 0;     // the bytes asked for
};

// The little-endian 32-bit word at p, read as one load (p 4-byte aligned).
// `acquire`: later reads are not done before it.
std::uint32_t load_le32(const unsigned char* p, bool acquire);

}  // namespace wray::table
