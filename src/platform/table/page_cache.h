// A small cache of index pages for one open table: 128 pages (66 KiB), each stamped
// with the tag it belongs to and the tag's change counter when it was read.
// A page is used again only while the tag's counter still has that value,
// so another process's change (which moves the counter) is never hidden.
// Its size is fixed: memory does not grow with the table. A page read from
// the file does not at once push out a cached page that searches have used
// since it came in (the pages near the root, which every search passes).
#pragma once

#include <cstdint>

#include "platform/table/cdx_format.h"

namespace wray::table {

class PageCache {
 public:
  static constexpr int kSlots = 128;

  // The cached page, or nullptr.
  const unsigned char* find(std::int64_t tag, std::int64_t page, std::uint32_t counter);
  // Keeps a page as written (always: an older copy of it must not stay).
  void put(std::int64_t tag, std::int64_t page, std::uint32_t counter, const unsigned char* bytes);
  // Keeps a page as read, unless its slot holds another page used since it
  // was kept (that page then loses its claim and the next offer wins).
  void offer(std::int64_t tag, std::int64_t page, std::uint32_t counter, const unsigned char* bytes);
  // This process changed the tag from counter `from` to `to` and wrote every
  // page it changed through put: the other pages stamped `from` still hold.
  void restamp(std::int64_t tag, std::uint32_t from, std::uint32_t to);
  void forget(std::int64_t page);
  void clear();

 private:
  struct Slot {
    std::int64_t tag = -1;
    std::int64_t page = -1;
    std::uint32_t counter = 0;
    bool used = false;  // found since it was kept
    unsigned char bytes[kPageSize];
  };
  static int slot_of(std::int64_t page) { return static_cast<int>((page / kPageSize) % kSlots); }
  Slot slots_[kSlots];
};

}  // namespace wray::table
