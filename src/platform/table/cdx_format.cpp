/*
 * Turns 512-byte index pages into Node values and back, and tag headers likewise. decode_node
 * reads the common fields, then takes an interior page's fixed-size entries itself or drives a
 * LeafReader through a leaf. LeafReader keeps a pointer to the page, not a copy, so the page must
 * outlive it; start() comes first, and next(), seek() and back() then move one shared cursor: the
 * entry index, the low end of the key bytes used, and the last key rebuilt. encode_node and
 * leaf_bytes work out prefixes, trailing counts and widths alike, so the size check agrees with
 * the page written.
 */
#include "platform/table/cdx_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/table/byte_order.h"
#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace wray::table {
namespace {

// All bits set means no sibling and becomes -1; other values are widened as unsigned, so a large
// offset never turns negative.
std::int64_t sibling(std::uint32_t v) { return v == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(v); }
std::uint32_t sibling_bits(std::int64_t v) { return v < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

// At least 1, so a zero value still gets a bit; 10 gives 4, because 10 >> 4 is the first shift to
// reach zero.
int bits_for(std::uint32_t v) {
  int b = 1;
  while (b < 32 && (v >> b) != 0) ++b;
  return b;
}

// The count may cover the whole key: ten filler bytes in a 10-byte key give 10, leaving nothing to
// store.
int trailing_count(const unsigned char* key, const KeyShape& s) {
  if (!s.compress_trailing) return 0;
  int n = 0;
  while (n < s.key_length && key[s.key_length - 1 - n] == s.filler) ++n;
  return n;
}

int common_prefix(const unsigned char* a, const unsigned char* b, int limit) {
  int n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

int decode_leaf(const unsigned char* p, const KeyShape& s, Node& out) {
  LeafReader reader;
  if (int rc = reader.start(p, s)) return rc;
  const int n = reader.count();
  const auto klen = static_cast<std::size_t>(s.key_length);
  // start() has held the count to 488 at most and the key length to 240, which bounds these
  // buffers whatever the page says.
  out.keys.resize(static_cast<std::size_t>(n) * klen);
  out.recnos.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (int rc = reader.next(out.recnos[static_cast<std::size_t>(i)])) return rc;
    std::memcpy(out.keys.data() + static_cast<std::size_t>(i) * klen, reader.key(), klen);
  }
  return 0;
}

int decode_interior(const unsigned char* p, const KeyShape& s, Node& out) {
  int n = le16(p + 2);
  const int step = s.key_length + 8;
  // With 10-byte keys an entry takes 18 bytes, so 27 entries (486 bytes) pass and 28 (504) are
  // refused before the loop could read past the page.
  if (n * step > kInteriorArea) return kTableErrIndex;
  out.keys.resize(static_cast<std::size_t>(n) * s.key_length);
  out.recnos.resize(static_cast<std::size_t>(n));
  out.children.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const unsigned char* e = p + 12 + i * step;
    std::memcpy(out.keys.data() + static_cast<std::size_t>(i) * s.key_length, e,
                static_cast<std::size_t>(s.key_length));
    out.recnos[static_cast<std::size_t>(i)] = be32(e + s.key_length);
    out.children[static_cast<std::size_t>(i)] = be32(e + s.key_length + 4);
  }
  return 0;
}

}  // namespace

int LeafReader::start(const unsigned char* p, const KeyShape& s) {
  page_ = p;
  shape_ = s;
  at_ = 0;
  count_ = le16(p + 2);
  rec_mask_ = le32(p + 14);
  dup_mask_ = p[18];
  trail_mask_ = p[19];
  rec_bits_ = p[20];
  dup_bits_ = p[21];
  int trail_bits = p[22];
  width_ = p[23];
  key_end_ = kPageSize;
  // Entries grow up from byte 24 and key bytes grow down from byte 512; next() and seek() refuse
  // an entry whose key bytes would cross this line.
  entries_end_ = 24 + count_ * width_;
  // The widths come from the page and are later used as shift counts and offsets, so they are
  // checked here: the three fields must fit an entry of 1 to 8 bytes, and the key must fit key_.
  bool fits = width_ >= 1 && width_ <= 8 && rec_bits_ + dup_bits_ + trail_bits <= 8 * width_ &&
              rec_bits_ <= 32 && dup_bits_ <= 8 && trail_bits <= 8 && count_ * width_ <= kLeafArea &&
              s.key_length >= 1 && s.key_length <= kMaxKey;
  // With a count of 0, next() and back() fail, seek() finds nothing and recno_at() gives 0.
  if (!fits) count_ = 0;
  return fits ? 0 : kTableErrIndex;
}

// Entry i's bits: one 8-byte load where the page holds 8 bytes from the
// entry on (the bytes past its width masked off), else byte by byte.
std::uint64_t LeafReader::entry_bits(int i) const {
  const unsigned char* e = page_ + 24 + i * width_;
  std::uint64_t v = 0;
  // The load takes 8 bytes whatever the width, so it must end inside the page: with 3-byte
  // entries, entry 160 starts at 504 and qualifies, while entry 161 starts at 507 and goes byte by
  // byte.
  if (std::endian::native == std::endian::little && 24 + i * width_ + 8 <= kPageSize) {
    std::memcpy(&v, e, sizeof v);
    // Width 8 is kept apart because shifting a 64-bit value by 64 is undefined.
    return width_ == 8 ? v : v & ((std::uint64_t{1} << (8 * width_)) - 1);
  }
  // Starting from the highest byte leaves the page's first byte lowest, on a machine of either
  // byte order.
  for (int b = width_ - 1; b >= 0; --b) v = (v << 8) | e[b];
  return v;
}

void LeafReader::entry(int i, std::uint32_t& recno, int& dup, int& trail) const {
  // With 16 record bits and 4 bits for each count, the bytes 05 00 43 load as 0x430005: record 5,
  // dup 3, trail 4.
  const std::uint64_t v = entry_bits(i);
  recno = static_cast<std::uint32_t>(v) & rec_mask_;
  dup = static_cast<int>(v >> rec_bits_) & dup_mask_;
  trail = static_cast<int>(v >> (rec_bits_ + dup_bits_)) & trail_mask_;
}

int LeafReader::next(std::uint32_t& recno) {
  if (at_ >= count_) return kTableErrIndex;
  const int klen = shape_.key_length;
  int dup, trail;
  entry(at_, recno, dup, trail);
  // The first entry has no key before it to share bytes with, so a duplicate count there is an
  // error.
  if (dup + trail > klen || (at_ == 0 && dup > 0)) return kTableErrIndex;
  // A 10-byte key with dup 3 and trail 4 stores 3 bytes: they go to positions 3 to 5, and filler
  // covers 6 to 9.
  int stored = klen - dup - trail;
  key_end_ -= stored;
  if (key_end_ < entries_end_) return kTableErrIndex;
  // The first `dup` bytes are the previous key's, already in place.
  std::memcpy(key_ + dup, page_ + key_end_, static_cast<std::size_t>(stored));
  std::memset(key_ + klen - trail, shape_.filler, static_cast<std::size_t>(trail));
  ++at_;
  return 0;
}

// Must begin at entry 0, since matched starts at the full key length, which holds only while no
// entry comes before. Stored bytes are compared in the page itself and key_ is written only for
// the entry found; after a result of 1 it does not hold the last entry's key, so back() must not
// follow.
int LeafReader::seek(const unsigned char* key, std::uint32_t recno, bool descending, std::uint32_t& found) {
  const int klen = shape_.key_length;
  int matched = klen;  // bytes the entry before shares with `key` (all, before the first)
  int order = 0;       // how the entry before's key sorts against `key`
  while (at_ < count_) {
    int dup, trail;
    entry(at_, found, dup, trail);
    if (dup + trail > klen || (at_ == 0 && dup > 0)) return kTableErrIndex;
    const int stored = klen - dup - trail;
    if (key_end_ - stored < entries_end_) return kTableErrIndex;
    key_end_ -= stored;
    ++at_;
    // Seeking CATS after CARD, matched is 2 and order is -1; CARE with dup 3 still has R where the
    // sought key has T, so it is passed without a comparison.
    if (dup <= matched) {  // else: the same first difference from `key` as the entry before
      // The first `dup` bytes are key's; compare from there on.
      const unsigned char* bytes = page_ + key_end_;
      int i = dup, diff = 0;
      for (; i < klen - trail && (diff = bytes[i - dup] - key[i]) == 0; ++i) {
      }
      if (diff == 0)
        for (; i < klen && (diff = shape_.filler - key[i]) == 0; ++i) {
        }
      matched = i;
      // A smaller byte sorts before the sought key on an ascending tag and after it on a
      // descending one, hence the turned sign.
      order = diff == 0 ? 0 : ((diff < 0) != descending ? -1 : 1);
    }
    // An equal key with a lower record number still sorts before the target, so reading goes on.
    if (order > 0 || (order == 0 && found >= recno)) {
      // Rebuilt only here: the first entry not before `key` was compared
      // (the one before it shares no more with it than with `key`), so its
      // first `dup` bytes are key's.
      std::memcpy(key_, key, static_cast<std::size_t>(dup));
      std::memcpy(key_ + dup, page_ + key_end_, static_cast<std::size_t>(stored));
      std::memset(key_ + klen - trail, shape_.filler, static_cast<std::size_t>(trail));
      return 0;
    }
  }
  return 1;
}

// The key before shares the current key's first `dup` bytes; the rest
// comes from the entries before it, nearest first, each filling what is
// still unknown from its stored bytes (or its trailing filler) down to
// its own shared prefix.
int LeafReader::back(std::uint32_t& recno) {
  // at_ counts entries read, so the current entry is at_ - 1 and a step back needs at least two.
  if (at_ < 2 || at_ > count_) return kTableErrIndex;
  const int klen = shape_.key_length;
  std::uint32_t r;
  int dup, trail;
  entry(at_ - 1, r, dup, trail);
  if (dup + trail > klen) return kTableErrIndex;
  const int start = key_end_ + (klen - dup - trail);  // where the entry before stores its bytes
  int at = start, known_from = klen;
  for (int j = at_ - 2; known_from > dup; --j) {
    if (j < 0) return kTableErrIndex;
    int dj, tj;
    entry(j, r, dj, tj);
    int stored = klen - dj - tj;
    if (dj + tj > klen || at + stored > kPageSize || (j == 0 && dj > 0)) return kTableErrIndex;
    if (j == at_ - 2) recno = r;
    // Bytes below dup are already in key_. With 10-byte keys and dup 4, an entry with dj 6 and tj
    // 1 gives bytes 6 to 8 from the page and byte 9 as filler; an earlier one with dj 2 and tj 0
    // then gives bytes 4 and 5, found 2 bytes into its stored bytes.
    const int from = std::max(dj, dup), filler_from = klen - tj;
    if (from < known_from) {
      const int stored_to = std::min(known_from, filler_from);
      if (stored_to > from)
        std::memcpy(key_ + from, page_ + at + (from - dj), static_cast<std::size_t>(stored_to - from));
      const int fill_from = std::max(from, filler_from);
      if (known_from > fill_from)
        std::memset(key_ + fill_from, shape_.filler, static_cast<std::size_t>(known_from - fill_from));
      known_from = from;
    }
    // An entry that fills nothing is still stepped over, because the stored bytes of the entry
    // before it begin right above its own.
    at += stored;
  }
  // The cursor now stands just after the earlier entry, so next() would read again the entry
  // stepped back from. Both fields move only here, so a failed call leaves them unchanged, though
  // key_ may be partly rewritten.
  key_end_ = start;
  --at_;
  return 0;
}

std::uint32_t LeafReader::recno_at(int index) const {
  if (index < 0 || index >= count_) return 0;
  return static_cast<std::uint32_t>(entry_bits(index)) & rec_mask_;
}

// `key` must not point into this node's own keys, because the vector's insert may move them while
// copying. A leaf ignores `child`.
void Node::insert(int at, const unsigned char* key, std::uint32_t recno, std::uint32_t child) {
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at) * key_length, key, key + key_length);
  recnos.insert(recnos.begin() + at, recno);
  if (!leaf()) children.insert(children.begin() + at, child);
}

void Node::erase(int at) {
  auto k = keys.begin() + static_cast<std::ptrdiff_t>(at) * key_length;
  keys.erase(k, k + key_length);
  recnos.erase(recnos.begin() + at);
  if (!leaf()) children.erase(children.begin() + at);
}

// Page, attributes, sibling links and key length stay, so the node can be filled again in place.
void Node::clear() {
  keys.clear();
  recnos.clear();
  children.clear();
}

// `other` must be a different node, as a vector cannot insert a range of itself; both need the
// same key length, and an interior node needs a source that has children.
void Node::append_from(const Node& other, int from, int to) {
  keys.insert(keys.end(), other.keys.begin() + static_cast<std::ptrdiff_t>(from) * key_length,
              other.keys.begin() + static_cast<std::ptrdiff_t>(to) * key_length);
  recnos.insert(recnos.end(), other.recnos.begin() + from, other.recnos.begin() + to);
  if (!leaf()) children.insert(children.end(), other.children.begin() + from, other.children.begin() + to);
}

int leaf_trail(const unsigned char* key, const KeyShape& s) { return trailing_count(key, s); }

int leaf_dup(const unsigned char* key, const unsigned char* previous, const KeyShape& s) {
  // With blank filler and 10-byte keys, "AB" has 8 trailing blanks and "AB   C" has 4, so the
  // limit is 2, although the first five bytes agree.
  int limit = s.key_length - std::max(trailing_count(key, s), trailing_count(previous, s));
  return common_prefix(key, previous, limit);
}

// leaf_dup of key i and the key before it, whose trailing counts are known.
static int shared_prefix(const Node& node, int i, int trail, int previous_trail, const KeyShape& s) {
  return common_prefix(node.key(i), node.key(i - 1), s.key_length - std::max(trail, previous_trail));
}

// Rounding up to whole bytes gives the spare bits to the record number: key length 10 and record
// 1000 need 10 + 4 + 4 = 18 bits, so an entry takes 3 bytes and the record field gets 16 bits.
LeafWidths leaf_widths(int key_length, std::uint32_t max_recno) {
  LeafWidths w{};
  w.dup_bits = w.trail_bits = bits_for(static_cast<std::uint32_t>(key_length));
  int need = bits_for(max_recno) + w.dup_bits + w.trail_bits;
  w.bytes = (need + 7) / 8;
  w.rec_bits = 8 * w.bytes - w.dup_bits - w.trail_bits;
  return w;
}

int leaf_bytes(const Node& node, const KeyShape& s) {
  std::uint32_t max_recno = 0;
  int stored = 0;
  int previous_trail = 0;  // each key's trailing count found once
  for (int i = 0; i < node.size(); ++i) {
    max_recno = std::max(max_recno, node.recnos[static_cast<std::size_t>(i)]);
    int trail = trailing_count(node.key(i), s);
    int dup = i == 0 ? 0 : shared_prefix(node, i, trail, previous_trail, s);
    previous_trail = trail;
    stored += s.key_length - dup - trail;
  }
  // The largest record number sets the width of every entry: with 10-byte keys, going from 65535
  // to 65536 widens each from 3 bytes to 4, so one insertion can cost far more than its own bytes.
  return node.size() * leaf_widths(s.key_length, max_recno).bytes + stored;
}

bool node_fits(const Node& node, const KeyShape& s) {
  if (node.leaf()) return leaf_bytes(node, s) <= kLeafArea;
  return node.size() * (s.key_length + 8) <= kInteriorArea;
}

namespace {

// The first 1024 bytes of the file are the directory's header, so no node starts below that
// offset.
bool page_of_tree(std::int64_t page) { return page >= 2 * kPageSize && page % kPageSize == 0; }

// True when entry i sorts after entry i-1: keys by bytes (reversed on a
// descending tag), equal keys by rising record number.
bool rises_at(const Node& node, int i, bool descending) {
  const int c = std::memcmp(node.key(i - 1), node.key(i), static_cast<std::size_t>(node.key_length));
  if (c != 0) return (c < 0) != descending;
  // Strictly less, so the same key with the same record number twice counts as out of order.
  return node.recnos[static_cast<std::size_t>(i - 1)] < node.recnos[static_cast<std::size_t>(i)];
}

const char* links_fault(const Node& node) {
  for (std::int64_t link : {node.left, node.right}) {
    if (link == -1) continue;
    if (!page_of_tree(link)) return "a sibling link is not a page of the tree";
    if (link == node.page) return "a sibling link leads to the page itself";
  }
  if (node.left != -1 && node.left == node.right) return "both sibling links lead to one page";
  if (node.root() && (node.left != -1 || node.right != -1)) return "the root has a sibling";
  return nullptr;
}

const char* children_fault(const Node& node) {
  if (node.size() == 0) return "an interior page has no entries";
  if (node.children.size() != node.recnos.size()) return "an interior page has not one child per entry";
  // Sorting brings equal children together for the duplicate check; it works on a copy because the
  // node's children must stay in entry order.
  std::vector<std::uint32_t> seen(node.children);
  for (std::uint32_t child : seen) {
    if (!page_of_tree(child)) return "a child pointer is not a page of the tree";
    if (child == node.page) return "a child pointer leads to the page itself";
  }
  std::sort(seen.begin(), seen.end());
  if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return "two entries lead to one child page";
  return nullptr;
}

}  // namespace

const char* node_fault(const Node& node, const KeyShape& shape, bool descending) {
  if (!page_of_tree(node.page)) return "the node is not on a page of the tree";
  if (node.attributes & ~(kNodeRoot | kNodeLeaf)) return "the attributes hold unknown bits";
  // Comes before the order check, which reads node.key(i) for every entry and relies on the buffer
  // holding them all.
  if (node.key_length != shape.key_length ||
      node.keys.size() != static_cast<std::size_t>(node.size()) * static_cast<std::size_t>(node.key_length))
    return "the keys are not one key length each";
  if (const char* fault = links_fault(node)) return fault;
  if (!node.leaf())
    if (const char* fault = children_fault(node)) return fault;
  for (int i = 1; i < node.size(); ++i)
    if (!rises_at(node, i, descending)) return "the keys are out of order";
  return nullptr;
}

const char* encoded_node_fault(const Node& node, const unsigned char* page, const KeyShape& shape,
                               bool descending) {
  if (const char* fault = node_fault(node, shape, descending)) return fault;
  if (!node_fits(node, shape)) return "the keys do not fit the page's room";
  // The fit was checked just above, so this difference cannot be negative.
  if (node.leaf() && le16(page + 12) != kLeafArea - leaf_bytes(node, shape))
    return "the leaf's free bytes do not match its keys";
  Node back;
  // decode_node leaves the page offset alone, so it is set here by hand.
  back.page = node.page;
  if (decode_node(page, shape, back) != 0) return "the page written cannot be read back";
  if (back.attributes != node.attributes || back.left != node.left || back.right != node.right ||
      back.keys != node.keys || back.recnos != node.recnos || back.children != node.children)
    return "the page written reads back as another node";
  return nullptr;
}

// The children are cleared first because decode_leaf does not touch them, and `out` may have held
// an interior node. On an error `out` is left partly filled.
int decode_node(const unsigned char* page, const KeyShape& shape, Node& out) {
  out.attributes = le16(page);
  out.left = sibling(le32(page + 4));
  out.right = sibling(le32(page + 8));
  out.key_length = shape.key_length;
  out.children.clear();
  return out.leaf() ? decode_leaf(page, shape, out) : decode_interior(page, shape, out);
}

// The page is cleared and its header written before the size is known, so a false result leaves
// `p` overwritten.
bool encode_node(const Node& node, const KeyShape& s, unsigned char* p) {
  std::memset(p, 0, kPageSize);
  put_le16(p, node.attributes);
  put_le16(p + 2, static_cast<std::uint32_t>(node.size()));
  put_le32(p + 4, sibling_bits(node.left));
  put_le32(p + 8, sibling_bits(node.right));
  const int klen = s.key_length;
  if (!node.leaf()) {
    if (node.size() * (klen + 8) > kInteriorArea) return false;
    for (int i = 0; i < node.size(); ++i) {
      unsigned char* e = p + 12 + i * (klen + 8);
      std::memcpy(e, node.key(i), static_cast<std::size_t>(klen));
      put_be32(e + klen, node.recnos[static_cast<std::size_t>(i)]);
      put_be32(e + klen + 4, node.children[static_cast<std::size_t>(i)]);
    }
    return true;
  }
  std::uint32_t max_recno = 0;
  // The widths depend on the largest record number, so it must be found before the first entry is
  // packed.
  for (auto r : node.recnos) max_recno = std::max(max_recno, r);
  LeafWidths w = leaf_widths(klen, max_recno);
  int key_end = kPageSize;
  const int entries_end = 24 + node.size() * w.bytes;
  if (entries_end > kPageSize) return false;
  int previous_trail = 0;
  for (int i = 0; i < node.size(); ++i) {
    const unsigned char* k = node.key(i);
    int trail = trailing_count(k, s);
    int dup = i == 0 ? 0 : shared_prefix(node, i, trail, previous_trail, s);
    previous_trail = trail;
    int stored = klen - dup - trail;
    key_end -= stored;
    // Checked before the copy, so key bytes never overwrite the entry area.
    if (key_end < entries_end) return false;
    std::memcpy(p + key_end, k + dup, static_cast<std::size_t>(stored));
    std::uint64_t v = node.recnos[static_cast<std::size_t>(i)] |
                      (static_cast<std::uint64_t>(dup) << w.rec_bits) |
                      (static_cast<std::uint64_t>(trail) << (w.rec_bits + w.dup_bits));
    for (int b = 0; b < w.bytes; ++b) p[24 + i * w.bytes + b] = static_cast<unsigned char>(v >> (8 * b));
  }
  // The gap between entries and key bytes, equal to kLeafArea less leaf_bytes(), which
  // encoded_node_fault compares.
  put_le16(p + 12, static_cast<std::uint32_t>(key_end - entries_end));
  // Shifting a 32-bit 1 by 32 or more is undefined, so the full mask is written out.
  put_le32(p + 14, w.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << w.rec_bits) - 1);
  p[18] = static_cast<unsigned char>((1u << w.dup_bits) - 1);
  p[19] = static_cast<unsigned char>((1u << w.trail_bits) - 1);
  p[20] = static_cast<unsigned char>(w.rec_bits);
  p[21] = static_cast<unsigned char>(w.dup_bits);
  p[22] = static_cast<unsigned char>(w.trail_bits);
  p[23] = static_cast<unsigned char>(w.bytes);
  return true;
}

int read_tag_header(int fd, std::int64_t offset, std::int64_t file_size, TagHeader& out) {
  unsigned char h[kTagHeaderSize];
  // A header must start on a page boundary and lie wholly inside the file.
  if (offset < 0 || offset % kPageSize || offset + kTagHeaderSize > file_size ||
      !read_at(fd, h, sizeof h, offset))
    return kTableErrIndex;
  out.root = le32(h);
  std::uint32_t free_list = le32(h + 4);
  // Both spellings of an empty free list become 0, the form tag_header_head writes back.
  out.free_list = free_list == 0xFFFFFFFFu ? 0 : free_list;
  out.counter = le32(h + 8);
  out.key_length = le16(h + 12);
  out.options = h[14];
  out.descending = le16(h + 502) == 1;
  if (out.key_length < 1 || out.key_length > 240) return kTableErrIndex;
  auto pool_text = [&](int start, int length) {
    // A text that is empty or would run past the 512-byte pool is read as an empty string, not as
    // an error.
    if (start < 0 || length <= 0 || start + length > 512) return std::string();
    const char* s = reinterpret_cast<const char*>(h + 512 + start);
    // The stored length counts the closing NUL, so strnlen drops it and stops at an earlier one
    // too.
    return std::string(s, strnlen(s, static_cast<std::size_t>(length)));
  };
  out.expression = pool_text(le16(h + 508), le16(h + 510));
  out.filter = pool_text(le16(h + 504), le16(h + 506));
  return 0;
}

std::string tag_header_head(const TagHeader& h) {
  unsigned char b[12];
  put_le32(b, static_cast<std::uint32_t>(h.root));
  put_le32(b + 4, static_cast<std::uint32_t>(h.free_list));
  put_le32(b + 8, h.counter);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

std::string build_tag_header(const TagHeader& h) {
  // The zero fill supplies the NUL after each pool text and every header byte not set below.
  std::string out(kTagHeaderSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::string head = tag_header_head(h);
  std::memcpy(p, head.data(), head.size());
  put_le16(p + 12, static_cast<std::uint32_t>(h.key_length));
  p[14] = h.options;
  p[15] = 1;
  put_le16(p + 502, h.descending ? 1 : 0);
  // Texts are cut at 220 bytes, so both with their NULs take at most 442 of the pool's 512 bytes.
  std::size_t expr_len = std::min<std::size_t>(h.expression.size(), 220);
  std::size_t filter_len = std::min<std::size_t>(h.filter.size(), 220);
  // The FOR text starts just past the key expression's NUL: a 4-byte expression fills 0 to 3, its
  // NUL is at 4, and the FOR text begins at 5.
  put_le16(p + 504, static_cast<std::uint32_t>(expr_len + 1));
  put_le16(p + 506, static_cast<std::uint32_t>(filter_len + 1));
  put_le16(p + 508, 0);
  put_le16(p + 510, static_cast<std::uint32_t>(expr_len + 1));
  std::memcpy(p + 512, h.expression.data(), expr_len);
  std::memcpy(p + 512 + expr_len + 1, h.filter.data(), filter_len);
  return out;
}

}  // namespace wray::table
