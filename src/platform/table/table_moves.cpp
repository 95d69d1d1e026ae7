// Lookups and moves: the current record in record-number or tag order.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/table/file_io.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace table {

TagTree tree_of(const Tag& tag) {
  Table* t = tag.table;
  return TagTree(t->cdx_fd, tag.header_offset, tag.shape, tag.header.descending, &t->cdx_map);
}

void map_files(Table* t) {
  t->dbf_map.map(t->dbf_fd, !t->shared);
  t->cdx_map.map(t->cdx_fd, !t->shared);
  t->cursor_tag = nullptr;  // it pointed into the old mapping
}

void use_fresh_access(Table* t, int fd) {
  if (fd < 0) return;
  const os::FileSystem fs = os::file_system_of(fd);
  os::use_fresh_access(fd);
  if (!fs.shared) return;
  t->shared = true;
  os::note_shared_directory(os::dir_name(t->dbf_path), fs);
}

std::string key_of(const Tag& tag, const std::string& record) {
  return make_key(tag.expression, tag.table->header.fields, record.data());
}

namespace {
int lock_result(Table* t, os::LockWait end) {
  switch (end) {
    case os::LockWait::kHeld: return 0;
    case os::LockWait::kFailed: return fail(t, kTableErrLock);
    default: return kTableLocked;
  }
}
}  // namespace

int lock_bytes(Table* t, int fd, std::int64_t offset) {
  return lock_result(t, lock_with_tries(fd, offset, 1, t->settings->lock_tries));
}

void unlock_bytes(int fd, std::int64_t offset) { release_lock(fd, offset, 1); }

// The count as stored now (a count past the end of the file shows when a
// record is read: open and check compare it with the size).
int read_count(Table* t, std::uint32_t& count) {
  return t->dbf_map.load32(4, true, count) ? 0 : kTableErrRead;
}

int load_record(Table* t, std::uint32_t n, const std::string* key) {
  bool locked = false;
  if (t->settings->lock_on_read && !t->read_only && t->record_lock_held != n) {
    if (int rc = lock_bytes(t, t->dbf_fd, record_lock_offset(n))) return rc;
    locked = true;
  }
  bool ok = t->dbf_map.read(t->record.data(), t->record.size(), record_offset(t->header, n));
  if (locked) unlock_bytes(t->dbf_fd, record_lock_offset(n));
  if (!ok) return kTableErrRead;
  t->original = t->record;
  std::fill(t->memo_new.begin(), t->memo_new.end(), std::nullopt);
  t->recno = n;
  t->eof = false;
  t->changed = false;
  t->appending = false;
  t->position_key.clear();  // found in the tag by the next skip when not computable
  if (key) t->position_key = *key;
  else if (t->selected && t->selected->computable) t->position_key = key_of(*t->selected, t->record);
  return 0;
}

void set_eof(Table* t, std::uint32_t count) {
  std::fill(t->record.begin(), t->record.end(), ' ');
  t->original = t->record;
  std::fill(t->memo_new.begin(), t->memo_new.end(), std::nullopt);
  t->recno = count + 1;
  t->eof = true;
  t->changed = false;
  t->appending = false;
  t->position_key.clear();
}

IndexReadGuard::IndexReadGuard(Table* table) : t(table) {
  rc = t->cdx_fd < 0 ? 0 : lock_result(t, read_lock_with_tries(t->cdx_fd, kIndexLockOffset, 1, t->settings->lock_tries));
  held = rc == 0;
}

IndexReadGuard::~IndexReadGuard() { release(); }

void IndexReadGuard::release() {
  if (held && t->cdx_fd >= 0) release_lock(t->cdx_fd, kIndexLockOffset, 1);
  held = false;
}

int rebuild_damaged_tag(Table* t, Tag& tag) {
  int rc = tree_of(tag).begin_change();
  if (rc == 0) rc = repair_interrupted(t);
  // The handle's copy of the header, as the rebuild left it.
  if (rc == 0) rc = read_tag_header(t->cdx_fd, tag.header_offset, file_length(t->cdx_fd), tag.header);
  t->cursor_tag = nullptr;
  return rc;
}

int heal_tag(Table* t, Tag& tag) {
  if (t->read_only) return heal_tag_from_read_only(t, tag);
  if (int rc = lock_bytes(t, t->cdx_fd, kIndexLockOffset)) return rc;
  const int rc = rebuild_damaged_tag(t, tag);
  unlock_bytes(t->cdx_fd, kIndexLockOffset);
  return rc;
}

// A handle that only reads the records heals the index through a
// descriptor of its own that may write it, where the file lets this
// process write it: the rebuild reads the records and writes index pages
// only. Where it may not, the damage stays the handle's error.
int heal_tag_from_read_only(Table* t, Tag& tag) {
  int writable = os::open_shared(t->cdx_path, O_RDWR, os::Share::kDenyNone);
  if (writable < 0) return kTableErrReadOnly;
  use_fresh_access(t, writable);
  const int own = t->cdx_fd;
  t->cdx_fd = writable;
  int rc = lock_bytes(t, writable, kIndexLockOffset);
  if (rc == 0) {
    rc = rebuild_damaged_tag(t, tag);
    unlock_bytes(writable, kIndexLockOffset);
  }
  t->cdx_fd = own;
  os::close_file(writable);
  return rc;
}

int repair_under_lock(Table* t) {
  if (int rc = lock_bytes(t, t->cdx_fd, kIndexLockOffset)) return rc;
  int rc = repair_interrupted(t);
  unlock_bytes(t->cdx_fd, kIndexLockOffset);
  return rc;
}

}  // namespace table

namespace {

using table::Entry;

// Prepares a move: writes a pending change and checks the error state.
int begin_move(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  int rc = table::write_pending(t);
  return rc;
}

// Makes the entry current, or sets end-of-file when there is none.
int land(Table* t, const Entry* e) {
  if (!e) {
    std::uint32_t count;
    if (int rc = table::read_count(t, count)) return table::fail(t, rc);
    table::set_eof(t, count);
    return kTableEof;
  }
  if (e->recno < 1) return table::fail(t, kTableErrIndex);
  if (int rc = table::load_record(t, e->recno, &e->key)) {
    if (rc > 0) return rc;  // a refused lock is a result, not an error state
    return table::fail(t, rc == kTableErrRead ? kTableErrIndex : rc);
  }
  return kTableOk;
}

int land_record(Table* t, std::uint32_t n) {
  if (int rc = table::load_record(t, n)) return rc < 0 ? table::fail(t, rc) : rc;
  return kTableOk;
}

bool same_name(const std::string& a, const std::string& b, std::size_t limit) {
  std::size_t la = std::min(a.size(), limit), lb = std::min(b.size(), limit);
  if (la != lb) return false;
  for (std::size_t i = 0; i < la; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The current record's key in a tag whose expression is not understood
// (a foreign table's tag): looked up in the tag itself, by a walk.
int find_position(Table* t) {
  bool found = false;
  std::string key;
  int rc = table::read_tree(t, *t->selected, [&](table::TagTree& tree) {
    found = false;
    return tree.walk([&](const Entry& e) {
      if (e.recno != t->recno) return true;
      key = e.key;
      found = true;
      return false;
    });
  });
  if (rc) return rc < 0 ? table::fail(t, rc) : rc;
  if (!found) return table::fail(t, kTableErrExpression);  // its place is not known
  t->position_key = key;
  return 0;
}

// One step along the selected tag from a position (an empty key: end of
// file): on from the handle's cursor while it holds, else by a search from
// the root, which sets the cursor where it lands.
int tag_step(Table* t, table::TagTree& tree, const Entry& from, bool forward, Entry& e, bool& found) {
  table::LeafCursor* at = &t->cursor;
  if (from.key.empty()) return forward ? (found = false, 0) : tree.last(e, found, at);
  if (t->cursor_tag == t->selected) {
    int rc = tree.step(*at, from.key, from.recno, forward, e, found);
    if (at->ahead) t->dbf_map.prefetch(table::record_offset(t->header, at->ahead), t->record.size());
    if (rc != 1) return rc;
  }
  return forward ? tree.lower_bound(from.key, from.recno + 1, e, found, at)
                 : tree.last_before(from.key, from.recno, e, found, at);
}

// Runs a search of the selected tag that sets the handle's cursor.
template <typename Search>
int search_selected(Table* t, Search search) {
  int rc = table::read_tree(t, *t->selected, search);
  t->cursor_tag = rc == 0 ? t->selected : nullptr;
  return rc;
}

// Makes a move, and once more after healing the selected tag when the
// move found it damaged: a damaged index costs one rebuild of the tag,
// never the table. A tag whose key expression is not understood, or an
// index this process may not write, cannot be rebuilt: the damage stays
// the error state.
template <typename Move>
int healing(Table* t, Move move) {
  const int rc = move();
  Tag* tag = t ? t->selected : nullptr;
  if (rc != kTableErrIndex || !tag || !tag->computable || t->cdx_fd < 0) return rc;
  const TableResult found = t->error;
  t->error = TableResult{};
  const int healed = table::heal_tag(t, *tag);
  if (healed == kTableErrReadOnly) t->error = found;  // the index may not be written here
  else if (healed < 0) table::fail(t, healed);
  else if (healed > 0) t->error = found;  // the lock stayed refused: the damage stands
  if (t->settings->on_damaged_tag) t->settings->on_damaged_tag(t->cdx_path, tag->name, healed == 0);
  return healed == 0 ? move() : rc;
}

}  // namespace

Field* table_field(Table* t, const std::string& name) {
  if (table::stopped(t)) return nullptr;
  for (auto& f : t->fields)
    if (same_name(f->def.name, name, 11)) return f.get();
  return nullptr;
}

Tag* table_tag(Table* t, const std::string& name) {
  if (table::stopped(t)) return nullptr;
  for (auto& g : t->tags)
    if (same_name(g->name, name, table::kNameLength)) return g.get();
  return nullptr;
}

int table_select_tag(Table* t, Tag* tag) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (tag && tag->table != t) return table::fail(t, kTableErrTag);
  t->selected = tag;
  t->cursor_tag = nullptr;
  t->position_key.clear();
  if (tag && tag->computable && !t->eof) t->position_key = table::key_of(*tag, t->original);
  return kTableOk;
}

static int top_once(Table* t) {
  if (int rc = begin_move(t)) return rc;
  if (t->selected) {
    Entry e;
    bool found = false;
    int rc = search_selected(t, [&](table::TagTree& tree) { return tree.first(e, found, &t->cursor); });
    if (rc) return rc < 0 ? table::fail(t, rc) : rc;
    return land(t, found ? &e : nullptr);
  }
  std::uint32_t count;
  if (int rc = table::read_count(t, count)) return table::fail(t, rc);
  if (count == 0) {
    table::set_eof(t, 0);
    return kTableEof;
  }
  return land_record(t, 1);
}

int table_top(Table* t) {
  return healing(t, [t] { return top_once(t); });
}

int table_go(Table* t, std::int32_t record) {
  if (int rc = begin_move(t)) return rc;
  std::uint32_t count;
  if (int rc = table::read_count(t, count)) return table::fail(t, rc);
  if (record < 1 || static_cast<std::uint32_t>(record) > count) return kTableNoRecord;
  return land_record(t, static_cast<std::uint32_t>(record));
}

static int skip_once(Table* t, std::int32_t count) {
  if (int rc = begin_move(t)) return rc;
  if (count == 0) return kTableOk;
  bool forward = count > 0;
  std::int64_t steps = forward ? count : -static_cast<std::int64_t>(count);
  if (t->eof && forward) return kTableEof;
  if (!t->selected) {
    std::uint32_t records;
    if (int rc = table::read_count(t, records)) return table::fail(t, rc);
    std::int64_t target = t->eof ? static_cast<std::int64_t>(records) + 1 : t->recno;
    target += forward ? steps : -steps;
    if (target > static_cast<std::int64_t>(records)) {
      table::set_eof(t, records);
      return kTableEof;
    }
    if (target < 1) {
      if (records == 0) return table::set_eof(t, 0), kTableEof;
      land_record(t, 1);
      return kTableBof;
    }
    return land_record(t, static_cast<std::uint32_t>(target));
  }
  if (!t->eof && t->position_key.size() != static_cast<std::size_t>(t->selected->shape.key_length))
    if (int rc = find_position(t)) return rc;
  // The handle's own entries, so a step allocates nothing; `at` ends on
  // the last entry reached.
  Entry& at = t->walk[0];
  Entry& next = t->walk[1];
  bool found = true, moved = false;
  int rc = search_selected(t, [&](table::TagTree& tree) {
    at.key.assign(t->eof ? std::string_view() : std::string_view(t->position_key));
    at.recno = t->recno;
    found = true;
    moved = false;
    for (std::int64_t i = 0; i < steps; ++i) {
      if (int r = tag_step(t, tree, at, forward, next, found)) return r;
      if (!found) break;
      std::swap(at, next);
      moved = true;
    }
    return 0;
  });
  if (rc) return rc < 0 ? table::fail(t, rc) : rc;
  if (found) return land(t, &at);
  if (forward) return land(t, nullptr);
  if (moved) land(t, &at);
  else if (!t->eof) land_record(t, t->recno);
  return kTableBof;
}

int table_skip(Table* t, std::int32_t count) {
  return healing(t, [t, count] { return skip_once(t, count); });
}

int table_eof(Table* t) {
  if (table::stopped(t)) return 1;
  return t->eof ? 1 : 0;
}

static int seek_once(Table* t, const std::string& target, std::size_t compare_length) {
  Entry& e = t->walk[0];  // the handle's own, so a seek allocates nothing
  bool found = false;
  int rc = search_selected(
      t, [&](table::TagTree& tree) { return tree.lower_bound(target, 0, e, found, &t->cursor); });
  if (rc) return rc < 0 ? table::fail(t, rc) : rc;
  rc = land(t, found ? &e : nullptr);
  if (rc != kTableOk) return rc;
  return std::memcmp(e.key.data(), target.data(), compare_length) == 0 ? kTableOk : kTableAfter;
}

static int seek_key(Table* t, const std::string& target, std::size_t compare_length) {
  return healing(t, [&] { return seek_once(t, target, compare_length); });
}

int table_seek(Table* t, const std::string& key) {
  if (int rc = begin_move(t)) return rc;
  if (!t->selected) return kTableErrTag;
  const Tag& tag = *t->selected;
  if (tag.expression.is_date && key.size() == 8) {  // CCYYMMDD, as the field holds it
    int y = std::atoi(key.substr(0, 4).c_str()), m = std::atoi(key.substr(4, 2).c_str());
    return seek_key(t, table::number_key(static_cast<double>(table::julian_day(y, m, std::atoi(key.substr(6).c_str())))), 8);
  }
  if (tag.key_type() != table::KeyType::kChar) return table_seek_number(t, std::atof(key.c_str()));
  std::size_t length = std::min(key.size(), static_cast<std::size_t>(tag.shape.key_length));
  // The text, then padding that sorts before every key sharing it in the
  // tag's order; built in the handle's own buffer.
  std::string& target = t->walk[1].key;
  target.assign(key, 0, length);
  target.resize(static_cast<std::size_t>(tag.shape.key_length), tag.header.descending ? '\xFF' : '\0');
  return seek_key(t, target, length);
}

int table_seek_number(Table* t, double key) {
  if (int rc = begin_move(t)) return rc;
  if (!t->selected) return kTableErrTag;
  const Tag& tag = *t->selected;
  switch (tag.key_type()) {
    case table::KeyType::kNumber: return seek_key(t, table::number_key(key), 8);
    case table::KeyType::kInteger: return seek_key(t, table::integer_key(static_cast<std::int32_t>(key)), 4);
    case table::KeyType::kChar: break;
  }
  return kTableErrTag;
}

std::int32_t table_record_number(Table* t) {
  if (table::stopped(t)) return -1;
  return static_cast<std::int32_t>(t->recno);
}

std::int32_t table_record_count(Table* t) {
  if (table::stopped(t)) return -1;
  std::uint32_t count;
  if (int rc = table::read_count(t, count)) return table::fail(t, rc);
  return static_cast<std::int32_t>(count);
}

}  // namespace wray
