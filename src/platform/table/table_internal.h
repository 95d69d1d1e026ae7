// The inside of a table handle, shared by the table layer's source files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/cdx_format.h"
#include "platform/table/cdx_key.h"
#include "platform/table/cdx_tree.h"
#include "platform/table/dbf_format.h"
#include "platform/table/file_io.h"
#include "platform/table/file_map.h"
#include "platform/table/table.h"

namespace wray {

struct Field {
  Table* table;
  int index;
  const table::DbfField& def;  // the table's header holds it
  std::string text;            // field_str's buffer
};

struct Tag {
  Table* table;
  std::string name;  // as stored: at most 10 characters, upper case
  std::int64_t header_offset;
  table::TagHeader header;
  table::KeyShape shape;
  table::KeyExpression expression;
  bool computable;  // the key expression is understood
  table::KeyType key_type() const { return expression.type; }
  // For this handle's changes of the tag on a shared file system; made at
  // the first such change, so a table on a local disk carries no cache.
  std::unique_ptr<table::PageCache> pages;
};

struct Table {
  TableSettings* settings = nullptr;
  TableResult error;  // this table's error state (table_result)
  std::string dbf_path, cdx_path, fpt_path;
  int dbf_fd = -1, cdx_fd = -1, fpt_fd = -1;
  table::FileMap dbf_map, cdx_map;  // where records and index pages are read
  // On a shared file system (or one forced to count as shared): no
  // mapping, no lock-free reads of the index, every read fresh from the
  // file (os/shared_fs.h).
  bool shared = false;
  bool read_only = false;
  table::DbfHeader header;
  std::vector<std::unique_ptr<Field>> fields;
  std::vector<std::unique_ptr<Tag>> tags;
  Tag* selected = nullptr;

  std::string record;    // the record buffer
  std::string original;  // the record as last read or written
  // Assigned memo texts by field index, as far as the last memo field.
  std::vector<std::optional<std::string>> memo_new;
  std::uint32_t recno = 0;  // 0 while there is no current record
  std::string position_key;  // current record's key in the selected tag
  // Where the last search or step through `cursor_tag` landed, so the
  // next skip steps on from there instead of searching from the root.
  table::LeafCursor cursor;
  const Tag* cursor_tag = nullptr;
  table::Entry walk[2];  // a skip's place and its next one; a seek's result and target
  bool eof = true;
  bool changed = false;
  bool appending = false;
  bool append_lock_held = false;       // taken by table_lock_append
  std::uint32_t record_lock_held = 0;  // taken by table_lock_record
  // What an open for repair found wrong with the index (empty otherwise):
  // the tag it concerns ("" for the whole index) and what is wrong.
  struct IndexProblem {
    std::string tag, text;
  };
  std::vector<IndexProblem> index_problems;
};

namespace table {

// Sets the table's error state to error with its cause, and returns error:
// the last system failure noted (file_io.h) gives the file, step and
// errno; without one, the step is `operation` (or "check") on the file
// the code concerns, with no errno.
int fail(Table* t, int error, const char* operation = nullptr);
// True (and no work to do) when the table's error state is set; the
// value to return then. Starts an operation: no failure noted yet.
inline bool stopped(Table* t) {
  clear_failure();
  return !t || t->error.code < 0;
}
inline int stopped_code(Table* t) { return t ? t->error.code : kTableErrField; }

TagTree tree_of(const Tag& tag);
// Maps the data and index files for reading (after they are opened or
// replaced); on a shared file system they are read with pread instead.
void map_files(Table* t);
// Gives a descriptor of the table fresh access on a shared file system
// (os::use_fresh_access), marks the table shared, and reports the
// directory to the door's notice once.
void use_fresh_access(Table* t, int fd);
std::string key_of(const Tag& tag, const std::string& record);

// Locks with the table's lock_tries: 0 when held, kTableLocked while still
// refused (or the wait was cancelled), kTableErrLock (the table's error
// state set) when the lock call failed.
int lock_bytes(Table* t, int fd, std::int64_t offset);
void unlock_bytes(int fd, std::int64_t offset);

int read_count(Table* t, std::uint32_t& count);
// Makes record n current (n within the count); 0 or a table error.
// `key`: the record's key in the selected tag, when it was found there.
int load_record(Table* t, std::uint32_t n, const std::string* key = nullptr);
void set_eof(Table* t, std::uint32_t count);
// Writes a pending change of the current record; 0, kTableLocked or error.
int write_pending(Table* t);
// Rewrites the index file with its tags rebuilt from the records (see
// table_rebuild_index); the table's Tag objects stay valid.
int rebuild_index(Table* t, const TagSpec* catalogue, std::vector<std::string>& not_rebuilt);
// Checks a create's tag list against the fields: the tags' headers and
// names (upper case, cut to 10 characters).
int check_tags(const TagSpec* tags, const DbfHeader& h, std::vector<TagHeader>& defs,
               std::vector<std::string>& names);

// A tag of a new index file: its header, its name, where its header goes,
// and its keys: built from the records, or (a tag whose expression is not
// understood) the keys given, kept as they were.
struct TagPlan {
  TagHeader def;
  std::string name;
  std::int64_t offset = 0;
  bool from_records = true;
  KeyType key_type = KeyType::kChar;  // for kept keys
  std::vector<Entry> keys;            // for kept keys
};
inline TagPlan tag_plan(const TagHeader& def, const std::string& name, std::int64_t offset) {
  TagPlan p;
  p.def = def;
  p.name = name;
  p.offset = offset;
  return p;
}
// Writes a new index file with the planned tags (a header offset kept from
// the old file lets open handles keep finding their tag).
int write_index_file(Table* t, int fd, std::vector<TagPlan>& tags);
// Header offsets for the tags of a new index file.
std::vector<std::int64_t> fresh_tag_offsets(std::size_t tags);
// The sorted entries the records give a tag.
int collect_keys(Table* t, const Tag& tag, std::uint32_t count, std::vector<Entry>& out);
// Builds a tag's tree anew from the records, in the index file as it is
// (new pages at its end). The caller holds the index lock.
int rebuild_tag_in_place(Table* t, const Tag& tag);
// The first bytes of every tag's header (root, free list, change counter,
// key length), read under the index lock in one read where the headers lie
// near each other, as they do in every index this layer writes.
struct TagHeads {
  std::int64_t lo = 0;
  std::string bytes;  // empty: the headers lie far apart, each read alone
  // The tag's header bytes, or nullptr when they were not read here.
  const unsigned char* of(const Tag& tag) const {
    if (bytes.empty() || tag.header_offset < lo ||
        tag.header_offset + kTagHeaderSize > lo + static_cast<std::int64_t>(bytes.size()))
      return nullptr;
    return reinterpret_cast<const unsigned char*>(bytes.data()) + (tag.header_offset - lo);
  }
};
int read_heads(Table* t, TagHeads& heads);

// The repair a writer makes under the index lock before its own change:
// every tag whose change counter a killed writer left odd is rebuilt from
// the records, so a record counted in the data file is in every tag and a
// half-done split is gone. With `heads` the counters are taken from them,
// and they are read again after a rebuild.
int repair_interrupted(Table* t, TagHeads* heads = nullptr);
// Heals a tag that a move found damaged, under the index lock: marks it
// for rebuilding with the mark a killed writer leaves (its change counter
// odd), then makes repair_interrupted's repair, so a node killed in
// between leaves the mark for the next writer to rebuild.
int heal_tag(Table* t, Tag& tag);
// heal_tag's work for a writer that holds the index lock already: sets the
// tag's mark (the odd change counter a killed writer leaves) and rebuilds
// every marked tag from the records.
int rebuild_damaged_tag(Table* t, Tag& tag);
// heal_tag for a read-only handle: through a writable descriptor of the
// index where this process may write it; kTableErrReadOnly where not.
int heal_tag_from_read_only(Table* t, Tag& tag);
// Reads the tag directory and the tags' headers into t->tags, keeping the
// Tag objects of tags that were there (their handles stay valid). With
// `tolerant` a damaged directory or tag header is noted in
// t->index_problems instead of failing.
int load_tags(Table* t, bool tolerant);

// Holds the index's shared lock while trees are read, so a reader never
// walks pages that a writer (holding the lock exclusively) is changing.
struct IndexReadGuard {
  Table* t;
  bool held = false;
  int rc = 0;  // lock_bytes' value: why it is not held
  explicit IndexReadGuard(Table* table);
  ~IndexReadGuard();
  void release();
  IndexReadGuard(const IndexReadGuard&) = delete;
  IndexReadGuard& operator=(const IndexReadGuard&) = delete;
};

// Takes the index lock and makes repair_interrupted's repair (a search
// that found a killed writer's change).
int repair_under_lock(Table* t);

// Runs a search of the tag's tree (read, which may run twice) without a
// lock when the tag's change counter is even before it and the same after
// it; otherwise again under the index's shared lock. On a shared file
// system always under the lock: the pages read are fresh only under it.
template <typename Read>
int read_tree(Table* t, const Tag& tag, Read read) {
  std::uint32_t before, after;
  if (!t->shared) {
    TagTree tree = tree_of(tag);
    if (tree.snapshot(before) == 0 && !(before & 1)) {
      int rc = read(tree);
      // A page read now could be one a writer was changing, unless the
      // counter held.
      if (tree.counter(after) == 0 && after == before) return rc;
    }
  }
  IndexReadGuard lock(t);
  if (!lock.held) return lock.rc;
  TagTree tree = tree_of(tag);
  if (int rc = tree.snapshot(before)) return rc;
  if ((before & 1) && !t->read_only) {
    // Odd under the shared lock: no writer is at work, one was killed in
    // the middle of a change. Mended first, so this search misses nothing.
    lock.release();
    if (int rc = repair_under_lock(t); rc != 0) return rc;
    IndexReadGuard again(t);
    if (!again.held) return again.rc;
    TagTree fresh = tree_of(tag);
    if (int rc = fresh.snapshot(before)) return rc;
    return read(fresh);
  }
  return read(tree);
}

}  // namespace table
}  // namespace wray
