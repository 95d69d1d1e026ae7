// A read-only shared mapping of an index file, so that searches read
// pages from memory instead of asking the kernel for each. Writes still go
// through pwrite (the page cache keeps both views the same); the mapping
// grows when the file has grown past it. Index files are never truncated
// while open (rebuilds write a new file and rename it into place).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wray::table {

class IndexMap {
 public:
  IndexMap() = default;
  ~IndexMap();
  IndexMap(const IndexMap&) = delete;
  IndexMap& operator=(const IndexMap&) = delete;

  // Maps the file behind fd (after a rebuild, the new one).
  void reset(int fd);
  // The bytes [offset, offset + length), remapping when the file has grown;
  // nullptr when they lie past the end of the file.
  const unsigned char* at(std::int64_t offset, std::int64_t length);
  std::int64_t size() const { return size_; }

 private:
  void unmap();
  int fd_ = -1;
  const unsigned char* base_ = nullptr;
  std::int64_t size_ = 0;
};

}  // namespace wray::table
