#include "platform/table/cdx_tree.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/invariant.h"
#include "platform/table/byte_order.h"
#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace wray::table {
namespace {

constexpr int kMaxDepth = 24;
// How many entries on a step names the record to read ahead: the records
// of a walk in key order lie all over the data file.
constexpr int kReadAhead = 4;

bool underfull(const Node& node, const KeyShape& s) {
  if (node.leaf()) return leaf_bytes(node, s) < kLeafArea / 3;
  return node.size() * (s.key_length + 8) < kInteriorArea / 3;
}

void set_entry(Node& node, int i, const unsigned char* key, std::uint32_t recno) {
  std::memcpy(node.keys.data() + static_cast<std::size_t>(i) * node.key_length, key,
              static_cast<std::size_t>(node.key_length));
  node.recnos[static_cast<std::size_t>(i)] = recno;
}

}  // namespace

int TagTree::compare(const unsigned char* a, std::uint32_t ra, const unsigned char* b,
                     std::uint32_t rb) const {
  const auto n = static_cast<std::size_t>(shape_.key_length);
  int c = 0;
  if (n >= 8) {
    // Most keys differ in their first eight bytes: compared as one number
    // (the bytes in order, most significant first) before the rest.
    std::uint64_t x, y;  // equal as numbers when equal as bytes
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) c = be64(a) < be64(b) ? -1 : 1;
    else c = std::memcmp(a + 8, b + 8, n - 8);
  } else {
    c = std::memcmp(a, b, n);
  }
  if (c != 0) return (c < 0) != descending_ ? -1 : 1;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

int TagTree::load_header(bool for_change) {
  if (have_header_ && !for_change) return 0;
  unsigned char h[16];
  if (for_change && size_unknown() && mapped()) {
    // The file's length is looked at when the change first adds a page;
    // the header lies inside the file as the mapping knows it.
    file_size_ = 0;
    if (!map_->look_at(header_offset_, kTagHeaderSize, [](const unsigned char*) {})) return kTableErrIndex;
  } else if (for_change) {
    file_size_ = current_size();  // a change allocates at the true end
    if (header_offset_ + kTagHeaderSize > file_size_) return kTableErrIndex;
  }
  if (header_offset_ < 0 || header_offset_ % kPageSize) return kTableErrIndex;
  if (for_change && mapped()) {
    // Under the index lock nothing changes it: read as it stands.
    if (!map_->read(h, sizeof h, header_offset_)) return kTableErrIndex;
  } else if (!for_change && mapped()) {
    // The counter first: what is read after it is checked against it again.
    bool read = map_->look_at(header_offset_, sizeof h, [&](const unsigned char* p) {
      const std::uint32_t counter = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(p + 8), __ATOMIC_ACQUIRE);
      std::memcpy(h, p, sizeof h);
      std::memcpy(h + 8, &counter, sizeof counter);  // the bytes as loaded
    });
    if (!read) return kTableErrIndex;
  } else if (map_ && !for_change) {
    std::uint32_t counter;
    if (!map_->load32(header_offset_ + 8, true, counter) || !map_->read(h, sizeof h, header_offset_))
      return kTableErrIndex;
    put_le32(h + 8, counter);
  } else if (!read_at(fd_, h, sizeof h, header_offset_)) {
    return kTableErrIndex;
  }
  have_header_ = !for_change;
  change_loaded_ = for_change;
  return take_head(h);
}

// Root, free list, change counter and key length from a header's first
// 16 bytes.
int TagTree::take_head(const unsigned char* h) {
  header_.root = le32(h);
  std::uint32_t free_list = le32(h + 4);
  header_.free_list = free_list == 0xFFFFFFFFu ? 0 : free_list;
  header_.counter = le32(h + 8);
  header_.key_length = h[12] | (h[13] << 8);
  return header_.key_length == shape_.key_length ? 0 : kTableErrIndex;
}

int TagTree::change_from_head(const unsigned char* head) {
  if (header_offset_ < 0 || header_offset_ % kPageSize) return kTableErrIndex;
  // The file's size is looked at when the change first adds a page.
  file_size_ = 0;
  have_header_ = change_loaded_ = head_given_ = true;
  return take_head(head);
}

int TagTree::snapshot(std::uint32_t& counter) {
  have_header_ = false;
  int rc = load_header(false);
  counter = header_.counter;
  return rc;
}

// The most pages a walk may visit: the file's page count.
std::int64_t TagTree::page_bound() {
  if (file_size_ <= 0) file_size_ = file_length(fd_);
  return file_size_ / kPageSize;
}

// Makes the counter odd before a change's first page is written (it may
// be odd already: a change held open by begin_change).
int TagTree::open_change() {
  if (header_.counter & 1) return 0;
  ++header_.counter;
  if (defer_heads_) return 0;
  unsigned char b[4];
  put_le32(b, header_.counter);
  return write_at(fd_, b, 4, header_offset_ + 8) ? 0 : kTableErrWrite;
}

// Writes root, free list and counter after a change's pages: the counter
// even again, unless the change is held open for more steps.
int TagTree::save_header(bool last_step) {
  if (last_step) held_open_ = false;
  if (!held_open_ && (header_.counter & 1)) ++header_.counter;
  if (defer_heads_) return 0;
  std::string head = tag_header_head(header_);
  return write_at(fd_, head.data(), head.size(), header_offset_) ? 0 : kTableErrWrite;
}

int TagTree::begin_change() {
  if (!change_loaded_)
    if (int rc = load_header(true)) return rc;
  held_open_ = true;
  return open_change();
}

int TagTree::finish_change() {
  if (!held_open_) return 0;
  held_open_ = false;
  if (!(header_.counter & 1)) return 0;
  ++header_.counter;
  if (defer_heads_) return 0;
  unsigned char b[4];
  put_le32(b, header_.counter);
  return write_at(fd_, b, 4, header_offset_ + 8) ? 0 : kTableErrWrite;
}

int TagTree::interrupted(bool& out) {
  std::uint32_t c = 0;
  int rc = counter(c);
  out = (c & 1) != 0;
  return rc;
}

int TagTree::counter(std::uint32_t& out) {
  if (map_) {
    FileMap::fence();  // after the reads it checks
    return map_->load32(header_offset_ + 8, false, out) ? 0 : kTableErrIndex;
  }
  unsigned char b[4];
  if (!read_at(fd_, b, 4, header_offset_ + 8)) return kTableErrIndex;
  out = le32(b);
  return 0;
}

bool TagTree::read_bytes(void* out, std::size_t n, std::int64_t offset) {
  if (cache_ && n == kPageSize) {
    auto kept = cache_->pages.find(offset);
    if (kept != cache_->pages.end()) {
      std::memcpy(out, kept->second.data(), n);
      return true;
    }
  }
  if (!(map_ ? map_->read(out, n, offset) : read_at(fd_, out, n, offset))) return false;
  if (n == kPageSize) keep_page(offset, static_cast<const unsigned char*>(out));
  return true;
}

void TagTree::keep_page(std::int64_t page, const unsigned char* bytes) {
  if (!cache_) return;
  auto kept = cache_->pages.find(page);
  if (bytes[0] & kNodeLeaf) {
    // Leaves, where the keys change, are read afresh by every change.
    if (kept != cache_->pages.end()) cache_->pages.erase(kept);
    return;
  }
  if (kept == cache_->pages.end()) {
    if (cache_->pages.size() >= PageCache::kMostPages) cache_->pages.clear();
    kept = cache_->pages.emplace(page, std::array<unsigned char, kPageSize>{}).first;
  }
  std::memcpy(kept->second.data(), bytes, kPageSize);
}

static bool page_offset_ok(std::int64_t page) { return page >= kPageSize && page % kPageSize == 0; }

// Decoded from a copy: a page another process is changing cannot change
// under the checks.
int TagTree::read_node(std::int64_t page, Node& out) {
  unsigned char buf[kPageSize];
  if (!page_offset_ok(page) || !read_bytes(buf, sizeof buf, page)) return kTableErrIndex;
  out.page = page;
  return decode_node(buf, shape_, out);
}

// A page a change reads. Where invariants are checked, it must also keep
// the node's own rules (node_fault): the pages the change writes from it
// are held to them, and damage read from the file is an error, never a
// broken invariant. Elsewhere the reading checks alone, as for searches.
int TagTree::read_node_for_change(std::int64_t page, Node& out) {
  if (int rc = read_node(page, out)) return rc;
  return kInvariantsChecked && node_fault(out, shape_, descending_) ? kTableErrIndex : 0;
}

// Runs look(bytes) on a page where it is mapped (FileMap::look_at says what
// look may do), or on a copy read from the file; false when it cannot be read.
template <typename Look>
bool TagTree::look_at_page(std::int64_t page, Look look) {
  if (!page_offset_ok(page)) return false;
  if (mapped()) return map_->look_at(page, kPageSize, look);
  unsigned char copy[kPageSize];
  if (!read_bytes(copy, sizeof copy, page)) return false;
  look(copy);
  return true;
}

int TagTree::write_node(const Node& node) {
  unsigned char buf[kPageSize];
  if (!encode_node(node, shape_, buf)) return kTableErrIndex;
  WRAY_INVARIANT(encoded_node_fault(node, buf, shape_, descending_));
  return write_page(node.page, buf);
}

int TagTree::write_page(std::int64_t page, const unsigned char* bytes) {
  if (!write_at(fd_, bytes, kPageSize, page)) {
    if (cache_) cache_->forget();  // what the file holds there is not known
    return kTableErrWrite;
  }
  keep_page(page, bytes);
  if (file_size_ <= 0) return 0;  // not known yet: a page added looks at the file
  if (page + kPageSize > file_size_) file_size_ = page + kPageSize;
  if (shared_size_ && !size_unknown()) *shared_size_ = std::max(*shared_size_, file_size_);
  return 0;
}

int TagTree::allocate(std::int64_t& page) {
  // The file may have grown since this tree looked (another tag's change
  // planned beside this one's): new pages go after everything.
  file_size_ = std::max(file_size_, current_size());
  std::int64_t head = header_.free_list;
  header_.free_list = 0;
  // Only a page past the directory's header and pool, holding a free
  // page's zero attributes and count, is taken from the list.
  if (head >= 2 * kPageSize && head % kPageSize == 0 && head + kPageSize <= file_size_) {
    unsigned char buf[kPageSize];
    if (read_bytes(buf, sizeof buf, head) && buf[0] == 0 && buf[1] == 0 && buf[2] == 0 &&
        buf[3] == 0) {
      std::uint32_t next = le32(buf + 8);
      header_.free_list = next == 0xFFFFFFFFu ? 0 : next;
      page = head;
      return 0;
    }
  }
  page = (file_size_ + kPageSize - 1) / kPageSize * kPageSize;
  file_size_ = page + kPageSize;
  if (shared_size_) *shared_size_ = std::max(*shared_size_, file_size_);
  return 0;
}

std::int64_t TagTree::current_size() {
  if (!shared_size_) return file_length(fd_);
  if (size_unknown()) *shared_size_ = file_length(fd_);
  return *shared_size_;
}

int TagTree::release(std::int64_t page) {
  unsigned char buf[kPageSize] = {};
  put_le32(buf + 4, 0xFFFFFFFFu);
  put_le32(buf + 8, static_cast<std::uint32_t>(header_.free_list));
  if (!write_at(fd_, buf, sizeof buf, page)) {
    if (cache_) cache_->forget();
    return kTableErrWrite;
  }
  keep_page(page, buf);
  header_.free_list = page;
  return 0;
}

static int leaf_lower(const TagTree& t, const Node& leaf, const unsigned char* key,
                      std::uint32_t recno) {
  int lo = 0, hi = leaf.size();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (t.compare(leaf.key(mid), leaf.recnos[static_cast<std::size_t>(mid)], key, recno) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The child an interior page leads a search for (key, recno) to, found in
// the page as stored: the same one the decoded node gives. The page may be
// changing (a mapped page): its count is read once, so every read stays
// inside it, and a changed page shows in the tag's counter afterwards.
int TagTree::interior_step(const unsigned char* p, const unsigned char* key, std::uint32_t recno,
                           std::int64_t& child) const {
  const volatile unsigned char* count = p + 2;
  const int n = count[0] | (count[1] << 8), klen = shape_.key_length, step = klen + 8;
  if (n == 0 || n * step > kInteriorArea) return kTableErrIndex;
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const unsigned char* e = p + 12 + mid * step;
    if (compare(e, be32(e + klen), key, recno) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  child = be32(p + 12 + std::min(lo, n - 1) * step + klen + 4);
  return 0;
}

// A search's way down, through the interior pages as stored (where they
// are mapped, only the entries the search compares are read): the offset
// of the leaf for (key, recno) in `page`.
int TagTree::find_leaf(const unsigned char* key, std::uint32_t recno, std::int64_t& page) {
  page = header_.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    int rc = 1;  // stays 1 at a leaf
    bool read = look_at_page(page, [&](const unsigned char* p) {
      if (!(p[0] & kNodeLeaf)) rc = interior_step(p, key, recno, page);
    });
    if (!read) return kTableErrIndex;
    if (rc != 0) return rc == 1 ? 0 : rc;
  }
  return kTableErrIndex;
}

// A change's way down: `path` receives the interior nodes passed, decoded.
int TagTree::descend(const std::string& key, std::uint32_t recno, std::vector<Frame>& path, Node& leaf) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::int64_t page = header_.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Node node;
    if (int rc = read_node_for_change(page, node)) return rc;
    if (!path.empty() && !holds_entry_of(path.back(), node)) return kTableErrIndex;
    if (node.leaf()) {
      leaf = std::move(node);
      return 0;
    }
    if (node.size() == 0) return kTableErrIndex;
    int i = leaf_lower(*this, node, k, recno);
    if (i == node.size()) --i;
    page = node.children[static_cast<std::size_t>(i)];
    path.push_back(Frame{std::move(node), i});
  }
  return kTableErrIndex;
}

// True when a child read on a change's way down ends with the entry its
// parent holds for it (as every interior entry does), so that the parent's
// entries stay in order as the change brings them up to date.
bool TagTree::holds_entry_of(const Frame& parent, const Node& child) const {
  if (child.size() == 0) return true;
  const auto i = static_cast<std::size_t>(parent.index);
  return compare(parent.node.key(parent.index), parent.node.recnos[i], child.key(child.size() - 1),
                 child.recnos.back()) == 0;
}

int TagTree::leaf_after(const Node& leaf, Node& next) {
  if (leaf.right < 0) return 1;
  if (int rc = read_node(leaf.right, next)) return rc;
  if (!next.leaf() || next.left != leaf.page) return kTableErrIndex;
  if (leaf.size() && next.size() &&
      compare(next.key(0), next.recnos[0], leaf.key(leaf.size() - 1), leaf.recnos.back()) <= 0)
    return kTableErrIndex;
  return 0;
}

int TagTree::leaf_before(const Node& leaf, Node& prev) {
  if (leaf.left < 0) return 1;
  if (int rc = read_node(leaf.left, prev)) return rc;
  if (!prev.leaf() || prev.right != leaf.page) return kTableErrIndex;
  if (leaf.size() && prev.size() &&
      compare(prev.key(prev.size() - 1), prev.recnos.back(), leaf.key(0), leaf.recnos[0]) >= 0)
    return kTableErrIndex;
  return 0;
}

// Reads a leaf's entries in turn up to the first not before (key, recno):
// 0 with that entry in `reader` and `found`, 1 when the leaf has none.
int TagTree::scan_leaf(LeafReader& reader, const unsigned char* page, const unsigned char* key,
                       std::uint32_t recno, std::uint32_t& found) const {
  if (int rc = reader.start(page, shape_)) return rc;
  return reader.seek(key, recno, descending_, found);
}

static void entry_of(const Node& n, int i, Entry& out) {
  out.key.assign(reinterpret_cast<const char*>(n.key(i)), static_cast<std::size_t>(n.key_length));
  out.recno = n.recnos[static_cast<std::size_t>(i)];
}

int TagTree::lower_bound(const std::string& key, std::uint32_t recno, Entry& out, bool& found,
                         LeafCursor* at) {
  found = false;
  if (at) at->clear();
  if (int rc = load_header()) return rc;
  if (static_cast<int>(key.size()) != shape_.key_length) return kTableErrIndex;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::int64_t page;
  if (int rc = find_leaf(k, recno, page)) return rc;
  // Read straight into the cursor's reader, which the cursor keeps only
  // when it is set below (a reader is some hundred bytes).
  std::optional<LeafReader> scratch;
  if (!at) scratch.emplace();
  LeafReader& reader = at ? at->reader : *scratch;
  std::uint32_t r = 0;
  int scan = 0;
  if (!look_at_page(page, [&](const unsigned char* p) { scan = scan_leaf(reader, p, k, recno, r); }))
    return kTableErrIndex;
  if (scan < 0) return scan;
  if (scan == 0) {
    out.key.assign(reinterpret_cast<const char*>(reader.key()), key.size());
    out.recno = r;
    found = true;
    if (at && mapped() && !(header_.counter & 1)) {
      at->counter = header_.counter;
      at->page = page;
      at->recno = r;
      at->ahead = 0;
    }
    return 0;
  }
  // Past the leaf's last entry: the first entry of a leaf after it.
  Node cur;
  if (int rc = read_node(page, cur)) return rc;
  for (std::int64_t steps = 0; steps == 0 || cur.size() == 0; ++steps) {
    Node next;
    int rc = leaf_after(cur, next);
    if (rc == 1) return 0;
    if (rc < 0 || steps > page_bound()) return rc < 0 ? rc : kTableErrIndex;
    cur = std::move(next);
  }
  // An interior entry that leads to the wrong child lands before the
  // target: found so, a step along the tag would go backwards (for ever).
  if (compare(cur.key(0), cur.recnos[0], k, recno) < 0) return kTableErrIndex;
  entry_of(cur, 0, out);
  found = true;
  place(at, cur.page, 0);
  return 0;
}

int TagTree::last_before(const std::string& key, std::uint32_t recno, Entry& out, bool& found,
                         LeafCursor* at) {
  found = false;
  if (at) at->clear();
  if (int rc = load_header()) return rc;
  if (static_cast<int>(key.size()) != shape_.key_length) return kTableErrIndex;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::int64_t page;
  Node cur;
  if (int rc = find_leaf(k, recno, page)) return rc;
  if (int rc = read_node(page, cur)) return rc;
  int i = leaf_lower(*this, cur, k, recno) - 1;
  for (std::int64_t steps = 0; i < 0; ++steps) {
    Node prev;
    int rc = leaf_before(cur, prev);
    if (rc == 1) return 0;
    if (rc < 0 || steps > page_bound()) return rc < 0 ? rc : kTableErrIndex;
    cur = std::move(prev);
    i = cur.size() - 1;
  }
  if (compare(cur.key(i), cur.recnos[static_cast<std::size_t>(i)], k, recno) >= 0) return kTableErrIndex;
  entry_of(cur, i, out);
  found = true;
  place(at, cur.page, i);
  return 0;
}

// The first (or last) leaf of the tree, reached along its edge.
int TagTree::edge_leaf(bool last, Node& cur) {
  std::int64_t page = header_.root;
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxDepth) return kTableErrIndex;
    if (int rc = read_node(page, cur)) return rc;
    if (cur.leaf()) return 0;
    if (cur.size() == 0) return kTableErrIndex;
    page = last ? cur.children.back() : cur.children.front();
  }
}

int TagTree::edge(bool last, Entry& out, bool& found, LeafCursor* at) {
  found = false;
  if (at) at->clear();
  if (int rc = load_header()) return rc;
  Node cur;
  if (int rc = edge_leaf(last, cur)) return rc;
  for (std::int64_t steps = 0; cur.size() == 0; ++steps) {
    Node next;
    int rc = last ? leaf_before(cur, next) : leaf_after(cur, next);
    if (rc == 1) return 0;
    if (rc < 0 || steps > page_bound()) return rc < 0 ? rc : kTableErrIndex;
    cur = std::move(next);
  }
  entry_of(cur, last ? cur.size() - 1 : 0, out);
  found = true;
  place(at, cur.page, last ? cur.size() - 1 : 0);
  return 0;
}

int TagTree::first(Entry& out, bool& found, LeafCursor* at) { return edge(false, out, found, at); }
int TagTree::last(Entry& out, bool& found, LeafCursor* at) { return edge(true, out, found, at); }

// Sets the cursor on entry `index` of a mapped leaf, under the counter the
// search ran with (a search that saw a change going on sets none).
void TagTree::place(LeafCursor* at, std::int64_t page, int index) {
  if (!at || !mapped() || (header_.counter & 1)) return;
  LeafCursor c{header_.counter, page, 0, 0, {}};
  bool ok = false;
  look_at_page(page, [&](const unsigned char* p) {
    if (c.reader.start(p, shape_) != 0 || index >= c.reader.count()) return;
    for (int i = 0; i <= index; ++i)
      if (c.reader.next(c.recno) != 0) return;
    ok = true;
  });
  if (ok) *at = c;
}

// The neighbouring entry in the cursor's own leaf: 0 when the cursor moved
// there; otherwise the sibling page to go on to (-1: none) and 2.
int TagTree::step_within(LeafCursor& c, bool forward, std::int64_t& sibling) {
  int rc = 1;
  bool read = look_at_page(c.page, [&](const unsigned char* p) {
    if (c.reader.page() != p) return;  // set on another mapping
    int index = c.reader.at() - 1;     // the current entry's
    const std::uint32_t link = le32(p + (forward ? 8 : 4));
    if (forward ? index + 1 < c.reader.count() : index > 0) {
      c.ahead = c.reader.recno_at(index + (forward ? kReadAhead : -kReadAhead));
      // Near the leaf's end the next leaf is fetched ahead instead.
      if (c.ahead == 0 && link != 0xFFFFFFFFu) map_->prefetch(link, kPageSize);
      rc = forward ? c.reader.next(c.recno) : c.reader.back(c.recno);
      return;
    }
    sibling = link == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(link);
    rc = 2;
  });
  return read ? rc : kTableErrIndex;
}

// Onto the first (or last) entry of the next (or previous) leaf, which
// must link back to the cursor's and hold keys beyond the cursor's: 1 when
// it is empty (left to a fresh search).
int TagTree::step_to_sibling(LeafCursor& c, bool forward, std::int64_t sibling) {
  int rc = 1;
  LeafReader r;
  std::uint32_t recno = 0;
  bool read = look_at_page(sibling, [&](const unsigned char* p) {
    if (!(p[0] & kNodeLeaf) || le32(p + (forward ? 4 : 8)) != static_cast<std::uint32_t>(c.page)) {
      rc = kTableErrIndex;
      return;
    }
    if ((rc = r.start(p, shape_)) != 0) return;
    if (r.count() == 0) {
      rc = 1;
      return;
    }
    for (int i = 0, n = forward ? 1 : r.count(); i < n && rc == 0; ++i) rc = r.next(recno);
    if (rc == 0 && (compare(r.key(), recno, c.reader.key(), c.recno) > 0) != forward) rc = kTableErrIndex;
  });
  if (!read) return kTableErrIndex;
  if (rc == 0) c.page = sibling, c.recno = recno, c.reader = r;
  return rc;
}

int TagTree::step(LeafCursor& c, const std::string& key, std::uint32_t recno, bool forward, Entry& out,
                  bool& found) {
  found = false;
  if (int rc = load_header()) return rc;
  const auto klen = static_cast<std::size_t>(shape_.key_length);
  if (!mapped() || (c.counter & 1) || c.counter != header_.counter || c.recno != recno || key.size() != klen ||
      std::memcmp(c.reader.key(), key.data(), klen) != 0)
    return 1;
  std::int64_t sibling = -1;
  int rc = step_within(c, forward, sibling);
  if (rc == 2) {
    if (sibling < 0) return c.clear(), 0;  // the end of the tag
    rc = step_to_sibling(c, forward, sibling);
  }
  if (rc != 0) return c.clear(), rc;
  out.key.assign(reinterpret_cast<const char*>(c.reader.key()), klen);
  out.recno = c.recno;
  found = true;
  return 0;
}

int TagTree::insert(const std::string& key, std::uint32_t recno, bool unique) {
  PlannedInsert plan;
  if (int rc = plan_insert(key, recno, unique, plan)) return rc;
  return apply_insert(plan);
}

int TagTree::plan_insert(const std::string& key, std::uint32_t recno, bool unique, PlannedInsert& plan) {
  plan = PlannedInsert{};
  if (static_cast<int>(key.size()) != shape_.key_length) return kTableErrIndex;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (unique) {
    Entry e;
    bool found;
    if (int rc = lower_bound(key, 0, e, found)) return rc;
    if (found && e.key == key) return plan.nothing_to_do = true, 0;
  }
  if (!head_given_)
    if (int rc = load_header(true)) return rc;
  if (int rc = descend(key, recno, plan.path, plan.leaf)) return rc;
  Node& leaf = plan.leaf;
  int i = leaf_lower(*this, leaf, k, recno);
  if (i < leaf.size() && compare(leaf.key(i), leaf.recnos[static_cast<std::size_t>(i)], k, recno) == 0)
    return plan.nothing_to_do = true, 0;
  leaf.insert(i, k, recno, 0);
  return 0;
}

// The last step of a change: the counter ends even.
int TagTree::apply_insert(PlannedInsert& plan) {
  if (plan.nothing_to_do) return finish_change();
  if (!change_loaded_)
    if (int rc = load_header(true)) return rc;
  if (int rc = open_change()) return rc;
  if (int rc = store(plan.leaf, plan.path)) return rc;
  return save_header(true);
}

int TagTree::check_path(const std::string& key, std::uint32_t recno) {
  if (static_cast<int>(key.size()) != shape_.key_length) return kTableErrIndex;
  if (int rc = load_header(true)) return rc;
  std::vector<Frame> path;
  Node leaf;
  return descend(key, recno, path, leaf);
}

int TagTree::remove(const std::string& key, std::uint32_t recno) {
  if (static_cast<int>(key.size()) != shape_.key_length) return kTableErrIndex;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (int rc = load_header(true)) return rc;
  std::vector<Frame> path;
  Node leaf;
  if (int rc = descend(key, recno, path, leaf)) return rc;
  int i = leaf_lower(*this, leaf, k, recno);
  if (i == leaf.size() || compare(leaf.key(i), leaf.recnos[static_cast<std::size_t>(i)], k, recno) != 0)
    return 1;
  leaf.erase(i);
  if (int rc = open_change()) return rc;
  if (int rc = shrink(leaf, path)) return rc;
  return save_header(false);
}

int TagTree::store(Node& node, std::vector<Frame>& path) {
  unsigned char buf[kPageSize];
  if (!encode_node(node, shape_, buf)) return split(node, path);
  WRAY_INVARIANT(encoded_node_fault(node, buf, shape_, descending_));
  if (int rc = write_page(node.page, buf)) return rc;
  return sync_parent(node, path);
}

// The parent's entry for a node holds the node's last key; brings it up to
// date after the node changed, up to the root as far as needed.
int TagTree::sync_parent(const Node& node, std::vector<Frame>& path) {
  if (path.empty() || node.size() == 0) return 0;
  Frame& f = path.back();
  int last = node.size() - 1;
  if (std::memcmp(f.node.key(f.index), node.key(last), static_cast<std::size_t>(shape_.key_length)) == 0 &&
      f.node.recnos[static_cast<std::size_t>(f.index)] == node.recnos.back())
    return 0;
  set_entry(f.node, f.index, node.key(last), node.recnos.back());
  Node parent = std::move(f.node);
  path.pop_back();
  return store(parent, path);
}

int TagTree::split(Node& node, std::vector<Frame>& path) {
  const int n = node.size();
  if (n < 2) return kTableErrIndex;
  Node left, right;
  int mid = n / 2;
  for (int tries = 0; tries <= n; ++tries) {
    left = Node{};
    right = Node{};
    left.key_length = right.key_length = node.key_length;
    left.attributes = right.attributes = node.attributes & ~kNodeRoot;
    left.append_from(node, 0, mid);
    right.append_from(node, mid, n);
    bool left_ok = node_fits(left, shape_), right_ok = node_fits(right, shape_);
    if (left_ok && right_ok) break;
    if (left_ok == right_ok) return kTableErrIndex;
    mid += left_ok ? 1 : -1;
    if (mid < 1 || mid >= n) return kTableErrIndex;
  }
  if (int rc = allocate(left.page)) return rc;
  right.page = node.page;
  left.left = node.left;
  left.right = right.page;
  right.left = left.page;
  right.right = node.right;
  // The new page first, then the pages that lead to it.
  if (int rc = write_node(left)) return rc;
  if (int rc = write_node(right)) return rc;
  if (left.left >= 0)
    if (int rc = relink(left.left, false, left.page)) return rc;
  if (path.empty()) {
    Node root;
    root.key_length = node.key_length;
    root.attributes = kNodeRoot;
    root.insert(0, left.key(left.size() - 1), left.recnos.back(), static_cast<std::uint32_t>(left.page));
    root.insert(1, right.key(right.size() - 1), right.recnos.back(), static_cast<std::uint32_t>(right.page));
    if (int rc = allocate(root.page)) return rc;
    if (int rc = write_node(root)) return rc;
    header_.root = root.page;
    return 0;
  }
  Frame f = std::move(path.back());
  path.pop_back();
  Node& parent = f.node;
  set_entry(parent, f.index, right.key(right.size() - 1), right.recnos.back());
  parent.insert(f.index, left.key(left.size() - 1), left.recnos.back(), static_cast<std::uint32_t>(left.page));
  return store(parent, path);
}

int TagTree::relink(std::int64_t page, bool set_left, std::int64_t value) {
  Node n;
  if (int rc = read_node_for_change(page, n)) return rc;
  (set_left ? n.left : n.right) = value;
  return write_node(n);
}

// Moves every entry of `left` into its right-hand sibling when both are of
// one kind and the entries fit one page: the merged page keeps `right`'s
// place, and `left`'s page is freed after the merged page is written. On a
// merge `right` holds the merged node and `merged` is set.
int TagTree::merge_siblings(const Node& left, Node& right, bool& merged) {
  merged = false;
  if (left.leaf() != right.leaf()) return 0;
  // Neighbours under one parent: linked to each other, keys rising across.
  if (left.right != right.page || right.left != left.page) return kTableErrIndex;
  if (left.size() && right.size() &&
      compare(left.key(left.size() - 1), left.recnos.back(), right.key(0), right.recnos[0]) >= 0)
    return kTableErrIndex;
  Node both = left;
  both.append_from(right, 0, right.size());
  if (!node_fits(both, shape_)) return 0;
  both.page = right.page;
  both.left = left.left;
  both.right = right.right;
  both.attributes = right.attributes;
  if (int rc = write_node(both)) return rc;
  if (left.left >= 0)
    if (int rc = relink(left.left, false, both.page)) return rc;
  if (int rc = release(left.page)) return rc;
  right = std::move(both);
  merged = true;
  return 0;
}

int TagTree::shrink(Node& node, std::vector<Frame>& path) {
  if (path.empty()) {
    if (!node.leaf() && node.size() == 0) {
      node.attributes = kNodeRoot | kNodeLeaf;
      node.children.clear();
    } else if (!node.leaf() && node.size() == 1) {
      Node child;
      if (int rc = read_node_for_change(node.children[0], child)) return rc;
      child.attributes |= kNodeRoot;
      child.left = child.right = -1;
      if (int rc = write_node(child)) return rc;
      header_.root = child.page;
      return release(node.page);
    }
    return write_node(node);
  }
  if (node.size() == 0) {
    if (node.left >= 0)
      if (int rc = relink(node.left, false, node.right)) return rc;
    if (node.right >= 0)
      if (int rc = relink(node.right, true, node.left)) return rc;
    Frame f = std::move(path.back());
    path.pop_back();
    f.node.erase(f.index);
    if (int rc = release(node.page)) return rc;
    return shrink(f.node, path);
  }
  Frame& f = path.back();
  if (underfull(node, shape_)) {
    if (f.index + 1 < f.node.size()) {
      Node next;
      if (int rc = read_node_for_change(f.node.children[static_cast<std::size_t>(f.index) + 1], next)) return rc;
      bool merged = false;
      if (int rc = merge_siblings(node, next, merged)) return rc;
      if (merged) {
        Frame up = std::move(path.back());
        path.pop_back();
        up.node.erase(up.index);
        return shrink(up.node, path);
      }
    } else if (f.index > 0) {
      Node prev;
      if (int rc = read_node_for_change(f.node.children[static_cast<std::size_t>(f.index) - 1], prev)) return rc;
      bool merged = false;
      if (int rc = merge_siblings(prev, node, merged)) return rc;
      if (merged) {
        Frame up = std::move(path.back());
        path.pop_back();
        up.node.erase(up.index - 1);
        set_entry(up.node, up.index - 1, node.key(node.size() - 1), node.recnos.back());
        return shrink(up.node, path);
      }
    }
  }
  if (int rc = write_node(node)) return rc;
  return sync_parent(node, path);
}

int TagTree::build(const std::vector<Entry>& sorted) {
  if (int rc = load_header(true)) return rc;
  if (int rc = open_change()) return rc;
  const int klen = shape_.key_length;
  std::int64_t next_page = (file_size_ + kPageSize - 1) / kPageSize * kPageSize;

  // Leaves: as many entries as fit, keeping the running byte count.
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t start = 0;
  std::uint32_t max_recno = 0;
  int stored = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto* k = reinterpret_cast<const unsigned char*>(sorted[i].key.data());
    int trail = leaf_trail(k, shape_);
    int dup = 0;
    if (i > start) dup = leaf_dup(k, reinterpret_cast<const unsigned char*>(sorted[i - 1].key.data()), shape_);
    std::uint32_t m = std::max(max_recno, sorted[i].recno);
    int bytes = static_cast<int>(i - start + 1) * leaf_widths(klen, m).bytes + stored + klen - dup - trail;
    if (bytes > kLeafArea && i > start) {
      groups.emplace_back(start, i);
      start = i;
      max_recno = sorted[i].recno;
      stored = klen - trail;
    } else {
      max_recno = m;
      stored += klen - dup - trail;
    }
  }
  if (start < sorted.size() || groups.empty()) groups.emplace_back(start, sorted.size());

  struct Item {
    std::string key;
    std::uint32_t recno;
    std::int64_t page;
  };
  std::vector<Item> level;
  const bool single = groups.size() == 1;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Node leaf;
    leaf.key_length = klen;
    leaf.attributes = kNodeLeaf | (single ? kNodeRoot : 0);
    leaf.page = next_page + static_cast<std::int64_t>(g) * kPageSize;
    leaf.left = g == 0 ? -1 : leaf.page - kPageSize;
    leaf.right = g + 1 == groups.size() ? -1 : leaf.page + kPageSize;
    for (std::size_t i = groups[g].first; i < groups[g].second; ++i)
      leaf.insert(leaf.size(), reinterpret_cast<const unsigned char*>(sorted[i].key.data()),
                  sorted[i].recno, 0);
    if (int rc = write_node(leaf)) return rc;
    if (leaf.size())
      level.push_back({sorted[groups[g].second - 1].key, sorted[groups[g].second - 1].recno, leaf.page});
    else
      level.push_back({std::string(static_cast<std::size_t>(klen), '\0'), 0, leaf.page});
  }
  next_page += static_cast<std::int64_t>(groups.size()) * kPageSize;

  const std::size_t per_node = static_cast<std::size_t>(kInteriorArea / (klen + 8));
  while (level.size() > 1) {
    std::size_t count = (level.size() + per_node - 1) / per_node;
    std::vector<Item> up;
    for (std::size_t g = 0; g < count; ++g) {
      Node node;
      node.key_length = klen;
      node.attributes = count == 1 ? kNodeRoot : 0;
      node.page = next_page + static_cast<std::int64_t>(g) * kPageSize;
      node.left = g == 0 ? -1 : node.page - kPageSize;
      node.right = g + 1 == count ? -1 : node.page + kPageSize;
      std::size_t end = std::min(level.size(), (g + 1) * per_node);
      for (std::size_t i = g * per_node; i < end; ++i)
        node.insert(node.size(), reinterpret_cast<const unsigned char*>(level[i].key.data()),
                    level[i].recno, static_cast<std::uint32_t>(level[i].page));
      if (int rc = write_node(node)) return rc;
      up.push_back({level[end - 1].key, level[end - 1].recno, node.page});
    }
    next_page += static_cast<std::int64_t>(count) * kPageSize;
    level = std::move(up);
  }
  header_.root = level[0].page;
  header_.free_list = 0;
  if (int rc = save_header(true)) return rc;
  WRAY_INVARIANT(built_tree_fault(sorted));
  return 0;
}

// Where invariants are checked: what verify() finds wrong with a tree just
// built from `sorted`, or that it holds other entries. A page that cannot be
// read (an I/O error) is no fault of the build and is not judged.
std::string TagTree::built_tree_fault(const std::vector<Entry>& sorted) {
  if (defer_heads_) return "";  // the root is not in the file yet
  std::vector<Entry> entries;
  std::string problem;
  have_header_ = false;
  int rc = verify(entries, problem);
  have_header_ = false;
  if (rc != 0) return unreadable_ ? "" : "the tree built " + problem;
  if (entries.size() != sorted.size()) return "the tree built holds another count of entries";
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].key != sorted[i].key || entries[i].recno != sorted[i].recno)
      return "the tree built holds other entries than it was given";
  return "";
}

int TagTree::depth(int& out) {
  if (int rc = load_header()) return rc;
  std::int64_t page = header_.root;
  for (out = 1; out <= kMaxDepth; ++out) {
    Node node;
    if (int rc = read_node(page, node)) return rc;
    if (node.leaf()) return 0;
    if (node.size() == 0) return kTableErrIndex;
    page = node.children.front();
  }
  return kTableErrIndex;
}

int TagTree::walk(const std::function<bool(const Entry&)>& visit) {
  Entry e;
  bool found;
  if (int rc = first(e, found)) return rc;
  if (!found) return 0;
  // Find the first leaf again to walk the chain from it.
  Node cur;
  if (int rc = edge_leaf(false, cur)) return rc;
  for (std::int64_t steps = 0;; ++steps) {
    for (int i = 0; i < cur.size(); ++i) {
      entry_of(cur, i, e);
      if (!visit(e)) return 0;
    }
    Node next;
    int rc = leaf_after(cur, next);
    if (rc == 1) return 0;
    if (rc < 0 || steps > page_bound()) return rc < 0 ? rc : kTableErrIndex;
    cur = std::move(next);
  }
}

struct TagTree::VerifyState {
  std::vector<Entry>& entries;
  std::string& problem;
  std::vector<bool> seen;  // by page number
  int leaf_level = -1;
  std::int64_t previous_leaf = -1, previous_right = -1;
};

static std::string page_text(const char* what, std::int64_t page) {
  return std::string(what) + " " + std::to_string(page);
}

int TagTree::verify(std::vector<Entry>& entries, std::string& problem) {
  entries.clear();
  problem.clear();
  file_size_ = 0;
  unreadable_ = false;
  if (int rc = load_header()) return unreadable_ = true, problem = "the tag header cannot be read", rc;
  VerifyState state{entries, problem, std::vector<bool>(static_cast<std::size_t>(page_bound()) + 1), -1, -1, -1};
  std::size_t last = 0;
  if (int rc = verify_node(header_.root, 1, state, last)) return rc;
  if (state.previous_right != -1) {
    problem = page_text("the last leaf, page", state.previous_leaf) + ", links on to page " +
              std::to_string(state.previous_right);
    return kTableErrIndex;
  }
  return 0;
}

// Checks the subtree at `page`; `last` receives the count of entries
// collected when its last entry was (0: none yet).
int TagTree::verify_node(std::int64_t page, int level, VerifyState& state, std::size_t& last) {
  auto fault = [&](std::string text) {
    state.problem = std::move(text);
    return kTableErrIndex;
  };
  if (level > kMaxDepth) return fault("the tree is more than 24 levels deep (its pages loop)");
  if (!page_offset_ok(page)) return fault(page_text("a page pointer,", page) + ", is not a page of the file");
  if (page + kPageSize > page_bound() * kPageSize) return fault(page_text("page", page) + " lies outside the file");
  auto index = static_cast<std::size_t>(page / kPageSize);
  if (state.seen[index]) return fault(page_text("page", page) + " is reached twice (the tree loops)");
  state.seen[index] = true;
  Node node;
  unsigned char bytes[kPageSize];
  if (!read_bytes(bytes, sizeof bytes, page))
    return unreadable_ = true, fault(page_text("page", page) + " cannot be read");
  node.page = page;
  if (decode_node(bytes, shape_, node)) return fault(page_text("page", page) + " cannot be read as an index page");
  if (node.leaf()) {
    if (state.leaf_level < 0) state.leaf_level = level;
    if (level != state.leaf_level)
      return fault(page_text("leaf page", page) + " is on level " + std::to_string(level) + ", the first leaf on " +
                   std::to_string(state.leaf_level));
    if (node.left != state.previous_leaf || (state.previous_leaf >= 0 && state.previous_right != page))
      return fault(page_text("leaf page", page) + "'s sibling links do not match the tree");
    for (int i = 0; i < node.size(); ++i) {
      const Entry* prev = state.entries.empty() ? nullptr : &state.entries.back();
      if (prev && compare(reinterpret_cast<const unsigned char*>(prev->key.data()), prev->recno, node.key(i),
                          node.recnos[static_cast<std::size_t>(i)]) >= 0)
        return fault(page_text("leaf page", page) + " has its keys out of order");
      state.entries.emplace_back();
      entry_of(node, i, state.entries.back());
    }
    state.previous_leaf = page;
    state.previous_right = node.right;
    last = state.entries.size();
    return 0;
  }
  if (node.size() == 0) return fault(page_text("interior page", page) + " has no entries");
  for (int i = 0; i < node.size(); ++i) {
    const auto child = static_cast<std::int64_t>(node.children[static_cast<std::size_t>(i)]);
    const std::size_t had = state.entries.size();
    std::size_t end = 0;
    if (int rc = verify_node(child, level + 1, state, end)) return rc;
    if (state.entries.size() == had)
      return fault(page_text("interior page", page) + " leads to page " + std::to_string(child) +
                   ", which holds no keys");
    const Entry& child_last = state.entries[end - 1];
    if (std::memcmp(child_last.key.data(), node.key(i), static_cast<std::size_t>(shape_.key_length)) != 0 ||
        child_last.recno != node.recnos[static_cast<std::size_t>(i)])
      return fault(page_text("interior page", page) + ", entry " + std::to_string(i + 1) +
                   ", does not match the last key of its child page " + std::to_string(child));
    last = end;
  }
  return 0;
}

}  // namespace wray::table
