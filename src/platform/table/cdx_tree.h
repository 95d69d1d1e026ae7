// One tag's B-tree in a CDX file: searches, inserts and removals with node
// splits and merges, a bulk build from sorted keys, and an ordered walk.
//
// Every operation reads the pages it needs from the file, or from its
// shared mapping, which shows the same pages: nothing is kept between
// operations. Pages are validated as they are read (offsets inside the
// file and on a page boundary, counts that fit the page, a bounded depth,
// keys rising along the leaf chain), so a damaged or hostile file
// gives kTableErrIndex instead of a crash or an endless walk. Changes write
// new pages before the pages that point to them. The caller holds the
// index lock around changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/table/cdx_format.h"
#include "platform/table/file_map.h"

namespace wray::table {

struct Entry {
  std::string key;
  std::uint32_t recno = 0;
};

// A place in the tag kept between steps along it (by a table handle): the
// reader has just read the entry at the place, on the leaf as mapped. It
// holds while the tag's change counter is the one it was set under, since
// every change of the tag's pages changes the counter.
struct LeafCursor {
  std::uint32_t counter = 1;  // odd: not set
  std::int64_t page = 0;
  std::uint32_t recno = 0;  // the entry's record number; its key is reader.key()
  std::uint32_t ahead = 0;  // a record a few steps on in the walk's direction, or 0
  LeafReader reader;
  void clear() { counter = 1; }
};

// Interior index pages of one tag as a handle last read or wrote them while
// it held the index lock exclusively, for its next change (leaves, which
// every change of the tag rewrites, are always read afresh): they are good while the
// tag's change counter, read afresh under the next lock, is the one they
// were kept under. Every change of a tag's pages makes its counter odd and
// then even again, and the counter only grows, so an equal counter says
// that no writer on any machine has changed the tag since. Used where the
// index is read from the file (a shared file system), whose reads cost a
// trip to the server each.
struct PageCache {
  static constexpr std::size_t kMostPages = 1024;
  std::uint32_t counter = 1;  // odd: nothing kept is good
  std::unordered_map<std::int64_t, std::array<unsigned char, kPageSize>> pages;
  // Keeps the pages only if the tag's counter is still `now`.
  void check(std::uint32_t now) {
    if (now != counter) forget();
    counter = now;
  }
  void forget() {
    pages.clear();
    counter = 1;
  }
};

class TagTree {
 public:
  struct Frame {
    Node node;
    int index;
  };
  // An insert whose pages were read and checked, ready to be written: the
  // way down to the leaf and the leaf with the new entry in place.
  struct PlannedInsert {
    std::vector<Frame> path;
    Node leaf;
    bool nothing_to_do = false;  // the entry (or, unique, the key) is there
  };

  // `map` (optional) is a mapping of the same file that reads go through;
  // writes always go to fd.
  TagTree(int fd, std::int64_t header_offset, KeyShape shape, bool descending, FileMap* map = nullptr)
      : fd_(fd), header_offset_(header_offset), shape_(shape), descending_(descending), map_(map) {}

  // A size of the index file shared by the trees of one change, which hold
  // the index lock throughout: taken once (by the caller, or, when it gives
  // -1, by the first tree that adds a page) and kept up to date by every
  // page they add, so no tree looks at the file's size again.
  void share_file_size(std::int64_t* size) { shared_size_ = size; }
  // Holds back the writes of the header's root, free list and counter, for
  // the caller to write several tags' at once (head(), at header_offset());
  // everything else happens as before, in the same order.
  void defer_header_writes() { defer_heads_ = true; }
  std::string head() const { return tag_header_head(header_); }
  std::int64_t header_offset() const { return header_offset_; }
  // Starts a change (the caller holds the index lock) from the first
  // bytes of the tag's header, already read under the lock with those of
  // the other tags, instead of reading them again.
  int change_from_head(const unsigned char* head);
  // The change counter as this tree last read or set it.
  std::uint32_t change_counter() const { return header_.counter; }
  // Reads the change's pages through `cache` (checked against the tag's
  // counter by the caller), and keeps there every page read or written.
  void use_cache(PageCache* cache) { cache_ = cache; }

  // Reads the tag's header for the searches that follow (so they share one
  // read of it) and returns its change counter.
  int snapshot(std::uint32_t& counter);
  // Compares (key a, record a) with (key b, record b) in the tag's order.
  int compare(const unsigned char* a, std::uint32_t ra, const unsigned char* b,
              std::uint32_t rb) const;

  // The first entry not before (key, recno); `found` false at the end.
  // Each search sets `at` (when given) to the entry found, where the file
  // is mapped, and clears it otherwise.
  int lower_bound(const std::string& key, std::uint32_t recno, Entry& out, bool& found,
                  LeafCursor* at = nullptr);
  // The last entry before (key, recno); `found` false when none.
  int last_before(const std::string& key, std::uint32_t recno, Entry& out, bool& found,
                  LeafCursor* at = nullptr);
  int first(Entry& out, bool& found, LeafCursor* at = nullptr);
  int last(Entry& out, bool& found, LeafCursor* at = nullptr);
  // The entry after (or before) (key, recno) reached from the cursor, which
  // moves there, without a search from the root: 1 when the cursor does
  // not stand on that entry or no longer holds (then search afresh).
  int step(LeafCursor& at, const std::string& key, std::uint32_t recno, bool forward, Entry& out,
           bool& found);

  // 0 when inserted (or, for a unique tag, when the key is already there).
  int insert(const std::string& key, std::uint32_t recno, bool unique);
  // An insert in two steps: plan reads and checks every page on the way
  // and writes nothing, so damage shows before a caller writes anything
  // else; apply writes it. Nothing may change the tree in between (the
  // caller holds the index lock throughout).
  int plan_insert(const std::string& key, std::uint32_t recno, bool unique, PlannedInsert& plan);
  int apply_insert(PlannedInsert& plan);
  // 0 when removed, 1 when the entry was not there.
  int remove(const std::string& key, std::uint32_t recno);
  // Reads (and checks) the pages a change at (key, recno) would pass.
  int check_path(const std::string& key, std::uint32_t recno);

  // A change of several steps (a record's key moving from one entry to
  // another, or a record counted in the data file before its keys are
  // in): begin_change makes the change counter odd before the caller's
  // first write, every step in between keeps it odd, and finish_change
  // makes it even. A writer killed in between leaves it odd, which tells
  // the next writer (holding the index lock, so no live writer has a
  // change open) that the tree may miss keys or be half split.
  int begin_change();
  int finish_change();
  // True when the tag's change counter is odd.
  int interrupted(bool& out);

  // Writes a tree of the sorted entries at the end of the file and makes it
  // the tag's tree (the old pages are left unused).
  int build(const std::vector<Entry>& sorted);

  // Calls visit for every entry in order; stops early when visit is false.
  int walk(const std::function<bool(const Entry&)>& visit);

  // Levels from the root to the leaves (1: the root is a leaf).
  int depth(int& out);

  // Checks the whole tree from its root: every page inside the file and
  // reached once (no loops), every interior entry equal to the last entry
  // of its child's subtree, all leaves on one level and linked in key
  // order, the keys rising. Collects the entries in order. 0, or
  // kTableErrIndex with the first fault in `problem`.
  int verify(std::vector<Entry>& entries, std::string& problem);

  // The tag header's change counter. A change makes it odd while pages are
  // being written and even again when they are done, so a reader that saw
  // the same even value before and after reading saw no change halfway.
  int counter(std::uint32_t& out);

 private:
  int load_header(bool for_change = false);
  int take_head(const unsigned char* h);
  int open_change();
  int save_header(bool last_step = true);
  struct VerifyState;
  int verify_node(std::int64_t page, int depth, VerifyState& state, std::size_t& last);
  bool read_bytes(void* out, std::size_t n, std::int64_t offset);
  void keep_page(std::int64_t page, const unsigned char* bytes);
  int read_node(std::int64_t page, Node& out);
  int read_node_for_change(std::int64_t page, Node& out);
  bool holds_entry_of(const Frame& parent, const Node& child) const;
  std::string built_tree_fault(const std::vector<Entry>& sorted);
  bool mapped() const { return map_ && map_->mapped(); }
  int scan_leaf(LeafReader& reader, const unsigned char* page, const unsigned char* key, std::uint32_t recno,
                std::uint32_t& found) const;
  template <typename Look>
  bool look_at_page(std::int64_t page, Look look);
  int find_leaf(const unsigned char* key, std::uint32_t recno, std::int64_t& page);
  int interior_step(const unsigned char* page, const unsigned char* key, std::uint32_t recno,
                    std::int64_t& child) const;
  int write_node(const Node& node);
  int write_page(std::int64_t page, const unsigned char* bytes);
  int allocate(std::int64_t& page);
  int release(std::int64_t page);
  int descend(const std::string& key, std::uint32_t recno, std::vector<Frame>& path, Node& leaf);
  int store(Node& node, std::vector<Frame>& path);
  int split(Node& node, std::vector<Frame>& path);
  int shrink(Node& node, std::vector<Frame>& path);
  int merge_siblings(const Node& left, Node& right, bool& merged);
  int relink(std::int64_t page, bool set_left, std::int64_t value);
  int sync_parent(const Node& node, std::vector<Frame>& path);
  int leaf_after(const Node& leaf, Node& next);
  int leaf_before(const Node& leaf, Node& prev);
  int edge(bool last, Entry& out, bool& found, LeafCursor* at);
  void place(LeafCursor* at, std::int64_t page, int index);
  int step_within(LeafCursor& at, bool forward, std::int64_t& sibling);
  int step_to_sibling(LeafCursor& at, bool forward, std::int64_t sibling);
  int edge_leaf(bool last, Node& cur);

  int fd_;
  std::int64_t header_offset_;
  KeyShape shape_;
  bool descending_;
  FileMap* map_;
  TagHeader header_;
  bool have_header_ = false;    // a snapshot was taken
  bool held_open_ = false;      // begin_change was called: steps keep the counter odd
  bool change_loaded_ = false;  // header_ was read for a change
  std::int64_t file_size_ = 0;  // known size (changes), or 0 until needed
  std::int64_t* shared_size_ = nullptr;
  bool defer_heads_ = false;
  bool head_given_ = false;  // change_from_head: the change's header is read
  PageCache* cache_ = nullptr;
  bool unreadable_ = false;  // the last verify() met a page it could not read
  std::int64_t current_size();  // the file's size now, for a change
  bool size_unknown() const { return shared_size_ && *shared_size_ < 0; }
  std::int64_t page_bound();
};

}  // namespace wray::table
