/*
 * Direct-mapped: a page's offset picks its one slot, and a hit needs page, tag and counter to
 * match; find marks the slot used, which spares it from one offer, while put always overwrites.
 */
#include "platform/table/page_cache.h"

#include <cstring>

namespace wray::table {

const unsigned char* PageCache::find(std::int64_t tag, std::int64_t page, std::uint32_t counter) {
  Slot& s = slots_[slot_of(page)];
  if (s.page != page || s.tag != tag || s.counter != counter) return nullptr;
  s.used = true;
  return s.bytes;
}

void PageCache::put(std::int64_t tag, std::int64_t page, std::uint32_t counter, const unsigned char* bytes) {
  Slot& s = slots_[slot_of(page)];
  s.tag = tag;
  s.page = page;
  s.counter = counter;
  s.used = false;
  std::memcpy(s.bytes, bytes, kPageSize);
}

void PageCache::offer(std::int64_t tag, std::int64_t page, std::uint32_t counter, const unsigned char* bytes) {
  Slot& s = slots_[slot_of(page)];
  // A slot that is empty, holds this page or holds an outdated page of this tag is replaced even
  // if used.
  bool stale = s.page < 0 || s.page == page || (s.tag == tag && s.counter != counter);
  if (!stale && s.used) {
    s.used = false;
    return;
  }
  put(tag, page, counter, bytes);
}

void PageCache::restamp(std::int64_t tag, std::uint32_t from, std::uint32_t to) {
  for (Slot& s : slots_)
    if (s.tag == tag && s.counter == from) s.counter = to;
}

void PageCache::forget(std::int64_t page) {
  Slot& s = slots_[slot_of(page)];
  // Another page may share the slot and must stay.
  if (s.page == page) s.page = -1;
}

void PageCache::clear() {
  for (Slot& s : slots_) s.page = -1;
}

}  // namespace wray::table
