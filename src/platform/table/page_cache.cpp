#include "platform/table/page_cache.h"

#include <cstring>

namespace wray::table {

const unsigned char* PageCache::find(std::int64_t tag, std::int64_t page, std::uint32_t counter) const {
  const Slot& s = slots_[slot_of(page)];
  return s.page == page && s.tag == tag && s.counter == counter ? s.bytes : nullptr;
}

void PageCache::put(std::int64_t tag, std::int64_t page, std::uint32_t counter, const unsigned char* bytes) {
  Slot& s = slots_[slot_of(page)];
  s.tag = tag;
  s.page = page;
  s.counter = counter;
  std::memcpy(s.bytes, bytes, kPageSize);
}

void PageCache::restamp(std::int64_t tag, std::uint32_t from, std::uint32_t to) {
  for (Slot& s : slots_)
    if (s.tag == tag && s.counter == from) s.counter = to;
}

void PageCache::forget(std::int64_t page) {
  Slot& s = slots_[slot_of(page)];
  if (s.page == page) s.page = -1;
}

void PageCache::clear() {
  for (Slot& s : slots_) s.page = -1;
}

}  // namespace wray::table
