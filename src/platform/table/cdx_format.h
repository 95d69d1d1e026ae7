// The CDX compound index (FoxPro compact format), made of 512-byte pages.
// Numbers are little-endian except the record numbers and child pointers of
// interior nodes, which are big-endian.
//
// Offset 0 holds the tag directory's header; the directory is itself a
// compact index whose 10-byte keys are the tag names and whose "record
// numbers" are the offsets of the tags' headers. Each header takes 1024
// bytes (512 header, 512 expression pool):
//   0 root node   4 free-node list (0 or -1: none)   8 change counter
//   12 key length   14 options (0x01 unique, 0x08 FOR, 0x20 compact,
//   0x40 compound, 0x80 structural)   15 signature 1
//   502 order (1 descending)   504 FOR start   506 FOR length (incl. NUL)
//   508 key expression start   510 key expression length (incl. NUL)
//   512 pool: key expression, NUL, FOR expression, NUL
//
// Node page: 0 attributes (0x01 root, 0x02 leaf), 2 key count, 4 left and
// 8 right sibling (-1 none).
//   Interior: from 12, entries of key, record number, child page; each
//   entry holds the last key of its child's subtree.
//   Leaf: 12 free bytes, 14 record-number mask, 18 duplicate mask,
//   19 trailing mask, 20..22 bits for record number, duplicates, trailing
//   count, 23 bytes per entry; entries from 24 (record number in the low
//   bits, then duplicate count, then trailing count), key bytes packed from
//   the end of the page backwards, each key without its first `dup` bytes
//   (shared with the previous key) and its `trail` trailing blanks.
//
// Entries are sorted by key bytes (memcmp), then by record number. A
// descending tag keeps the keys in descending order (equal keys still by
// ascending record number) and has order 1. The update lock is one byte at
// 0x7FFFFFFE in the index file; every change adds 1 to the changed tag's
// counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wray::table {

constexpr int kPageSize = 512;
constexpr int kLeafArea = 488;       // bytes for entries and keys in a leaf
constexpr int kInteriorArea = 500;   // bytes for entries in an interior node
constexpr int kTagHeaderSize = 1024;
constexpr std::int64_t kIndexLockOffset = 0x7FFFFFFE;
constexpr std::uint16_t kNodeRoot = 0x01;
constexpr std::uint16_t kNodeLeaf = 0x02;
constexpr std::uint8_t kOptUnique = 0x01;
constexpr std::uint8_t kOptFor = 0x08;
constexpr std::uint8_t kOptTag = 0x60;        // compact + compound
constexpr std::uint8_t kOptDirectory = 0xE0;  // + structural
constexpr int kNameLength = 10;

// One decoded node; keys are stored side by side, `key_length` bytes each.
struct Node {
  std::int64_t page = 0;
  std::uint16_t attributes = kNodeLeaf | kNodeRoot;
  std::int64_t left = -1, right = -1;
  int key_length = 0;
  std::vector<unsigned char> keys;
  std::vector<std::uint32_t> recnos;
  std::vector<std::uint32_t> children;  // interior nodes only

  int size() const { return static_cast<int>(recnos.size()); }
  bool leaf() const { return attributes & kNodeLeaf; }
  bool root() const { return attributes & kNodeRoot; }
  const unsigned char* key(int i) const { return keys.data() + static_cast<std::size_t>(i) * key_length; }
  void insert(int at, const unsigned char* key, std::uint32_t recno, std::uint32_t child);
  void erase(int at);
  void clear();
  // Appends entries [from, to) of another node.
  void append_from(const Node& other, int from, int to);
};

// `filler` is the byte trailing counts stand for (blank for character
// keys); `compress_trailing` says whether trailing filler is counted.
struct KeyShape {
  int key_length;
  unsigned char filler;
  bool compress_trailing;
};

// Reads a compact leaf's entries in order, each key rebuilt from the one
// before it (decoding a leaf, and searches that stop at the entry sought).
class LeafReader {
 public:
  static constexpr int kMaxKey = 240;
  // 0, or kTableErrIndex when the page's widths or count do not fit it.
  int start(const unsigned char* page, const KeyShape& shape);
  int count() const { return count_; }
  // Rebuilds the next entry (count() of them) into key(); 0 or kTableErrIndex.
  int next(std::uint32_t& recno);
  // Reads on to the first entry not before (key, recno) in the leaf's
  // order (keys by bytes, reversed when `descending`, then record numbers
  // rising), as that many next() calls would, but rebuilds only that
  // entry's key: an entry that shares more with the one before than the
  // one before shares with `key` sorts as that one did. 0 with the entry
  // in key() and `found`, 1 when the leaf has none, or kTableErrIndex.
  int seek(const unsigned char* key, std::uint32_t recno, bool descending, std::uint32_t& found);
  const unsigned char* key() const { return key_; }
  // Steps back to the entry before the last one read (at() of 2 or more),
  // its key rebuilt from the key in hand and the bytes the entries before
  // it store; 0 or kTableErrIndex.
  int back(std::uint32_t& recno);
  // The record number of a later entry (its bits only, no key), 0 past
  // the last; for reading ahead.
  std::uint32_t recno_at(int index) const;
  // Entries read so far, and the page they are read from.
  int at() const { return at_; }
  const unsigned char* page() const { return page_; }

 private:
  // Entry i's record number, duplicate and trailing counts.
  void entry(int i, std::uint32_t& recno, int& dup, int& trail) const;
  std::uint64_t entry_bits(int i) const;

  const unsigned char* page_ = nullptr;
  KeyShape shape_{};
  int count_ = 0, at_ = 0, key_end_ = 0, entries_end_ = 0;
  std::uint32_t rec_mask_ = 0;
  int dup_mask_ = 0, trail_mask_ = 0, rec_bits_ = 0, dup_bits_ = 0, width_ = 0;
  unsigned char key_[kMaxKey] = {};
};

// Decodes a page; 0 or kTableErrIndex when its counts or sizes do not fit.
int decode_node(const unsigned char* page, const KeyShape& shape, Node& out);
// Encodes a node; false when it does not fit one page.
bool encode_node(const Node& node, const KeyShape& shape, unsigned char* page);
// Bytes a leaf's entries and keys would take (compare with kLeafArea).
int leaf_bytes(const Node& node, const KeyShape& shape);
// A leaf key's compressed trailing filler bytes, and the bytes it takes over
// from the key before it in the node: the common prefix, stopping where
// either key's trailing filler begins, because readers such as Perl's XBase
// rebuild the previous key without it.
int leaf_trail(const unsigned char* key, const KeyShape& shape);
int leaf_dup(const unsigned char* key, const unsigned char* previous, const KeyShape& shape);
bool node_fits(const Node& node, const KeyShape& shape);

// What breaks a node's page-local rules, or nullptr: its page and
// attributes, its keys rising in the tag's order (`descending`), an
// interior node's entries each with a child page (past the header, not the
// node itself, not twice), and sibling links that are pages or none, never
// the node itself, and none on the root. Where invariants are checked, a
// change holds each page it reads (damage is then an error) and each page
// it writes to them.
const char* node_fault(const Node& node, const KeyShape& shape, bool descending);
// For a node just encoded into `page`: node_fault, the leaf's free bytes as
// leaf_bytes counts them, and the page decoding back to the same node.
const char* encoded_node_fault(const Node& node, const unsigned char* page, const KeyShape& shape,
                               bool descending);

struct TagHeader {
  std::int64_t root = 0;
  std::int64_t free_list = 0;
  std::uint32_t counter = 0;
  int key_length = 0;
  std::uint8_t options = kOptTag;
  bool descending = false;
  std::string expression;
  std::string filter;
};

int read_tag_header(int fd, std::int64_t offset, std::int64_t file_size, TagHeader& out);
std::string build_tag_header(const TagHeader& h);
// The first 12 bytes (root, free list, counter) after a change.
std::string tag_header_head(const TagHeader& h);

// Leaf entry bit widths for a key length and a largest record number.
struct LeafWidths {
  int rec_bits, dup_bits, trail_bits, bytes;
};
LeafWidths leaf_widths(int key_length, std::uint32_t max_recno);

}  // namespace wray::table
