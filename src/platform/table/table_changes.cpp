// Changes: appends, writing back a changed record, deletion marks, locks,
// pack and reindex. The write order keeps a table that a crash interrupts
// readable: memo blocks before the record that points to them, the record
// before the header count, index pages before the pages that lead to them.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/table/file_io.h"
#include "platform/os/file_replace.h"
#include "platform/table/fpt_format.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace {

// A lock an operation takes for itself and gives back when it ends, unless
// the table already holds it.
class ScopedLock {
 public:
  ScopedLock(Table* t, int fd, std::int64_t offset, bool already_held)
      : fd_(fd), offset_(offset), own_(!already_held) {
    rc_ = already_held ? 0 : table::lock_bytes(t, fd, offset);
  }
  ~ScopedLock() {
    if (rc_ == 0 && own_) table::unlock_bytes(fd_, offset_);
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  bool ok() const { return rc_ == 0; }
  // kTableLocked or kTableErrLock when not held.
  int rc() const { return rc_; }

 private:
  int fd_;
  std::int64_t offset_;
  bool own_;
  int rc_;
};

bool all_tags_computable(const Table* t) {
  return std::all_of(t->tags.begin(), t->tags.end(), [](const auto& g) { return g->computable; });
}

bool has_memo_changes(const Table* t) {
  return std::any_of(t->memo_new.begin(), t->memo_new.end(), [](const auto& m) { return m.has_value(); });
}

// Appends the assigned memo texts and stores their block numbers in rec.
int write_memos(Table* t, std::string& rec) {
  for (std::size_t i = 0; i < t->memo_new.size(); ++i) {
    if (!t->memo_new[i]) continue;
    const table::DbfField& f = t->fields[i]->def;
    std::uint32_t block = 0;
    if (!t->memo_new[i]->empty()) {
      if (t->fpt_fd < 0) return kTableErrMemo;
      if (int rc = table::append_memo(t->fpt_fd, *t->memo_new[i], block)) return rc;
    }
    table::store_memo_block(rec.data() + f.offset, f.width, block);
  }
  return 0;
}

void became_current(Table* t, std::uint32_t n, const std::string& rec) {
  t->record = rec;
  t->original = rec;
  std::fill(t->memo_new.begin(), t->memo_new.end(), std::nullopt);
  t->recno = n;
  t->eof = false;
  t->changed = false;
  t->appending = false;
  t->position_key.clear();
  if (t->selected && t->selected->computable) t->position_key = table::key_of(*t->selected, rec);
}

// Writes the trees' header heads (root, free list, change counter) held
// back by defer_header_writes: in one write when they were read together
// (read_heads), the bytes between them written back as they were read
// (nothing else changes them under the index lock), otherwise one write each.
int write_heads(Table* t, const std::vector<table::TagTree>& trees, const table::TagHeads& heads) {
  if (trees.empty()) return 0;
  std::int64_t hi = 0;
  bool together = !heads.bytes.empty();
  for (std::size_t i = 0; i < trees.size() && together; ++i) {
    together = heads.of(*t->tags[i]) != nullptr;
    hi = std::max(hi, trees[i].header_offset() + static_cast<std::int64_t>(trees[i].head().size()));
  }
  if (together) {
    std::string span = heads.bytes.substr(0, static_cast<std::size_t>(hi - heads.lo));
    for (const auto& tree : trees)
      span.replace(static_cast<std::size_t>(tree.header_offset() - heads.lo), 12, tree.head());
    return table::write_at(t->cdx_fd, span.data(), span.size(), heads.lo) ? 0 : kTableErrWrite;
  }
  for (const auto& tree : trees) {
    const std::string head = tree.head();
    if (!table::write_at(t->cdx_fd, head.data(), head.size(), tree.header_offset())) return kTableErrWrite;
  }
  return 0;
}

// The index pages an append keeps for the next one, where the index is
// read from the file: forgotten unless the append ends with every tag's
// counter even again, as written.
class KeptPages {
 public:
  explicit KeptPages(Table* t) : t_(t), on_(t->shared && !t->cdx_map.mapped()) {}
  ~KeptPages() {
    if (done_) return;
    for (Tag* tag : used_) tag->pages->forget();
  }
  KeptPages(const KeptPages&) = delete;
  KeptPages& operator=(const KeptPages&) = delete;
  // Lets the tree use the tag's kept pages if the counter it starts from
  // is the one they were kept under.
  void use(Tag& tag, table::TagTree& tree) {
    if (!on_) return;
    if (!tag.pages) tag.pages = std::make_unique<table::PageCache>();
    unchanged_ += tag.pages->counter == tree.change_counter();
    tag.pages->check(tree.change_counter());
    tree.use_cache(tag.pages.get());
    used_.push_back(&tag);
  }
  // No other writer changed any tag since this handle's last append.
  bool nothing_changed() const { return on_ && !t_->tags.empty() && unchanged_ == t_->tags.size(); }
  void done(const std::vector<table::TagTree>& trees) {
    for (std::size_t i = 0; i < trees.size(); ++i)
      if (std::find(used_.begin(), used_.end(), t_->tags[i].get()) != used_.end())
        t_->tags[i]->pages->counter = trees[i].change_counter();
    done_ = true;
  }

 private:
  Table* t_;
  bool on_;
  bool done_ = false;
  std::size_t unchanged_ = 0;  // tags whose counter is as this handle's last append left it
  std::vector<Tag*> used_;
};

// A tag a writer found damaged before writing anything: rebuilt from the
// records under the index lock the writer holds, and said so (the trace
// log names the file and the tag).
int rebuild_found_damaged(Table* t, Tag& tag) {
  const int rc = table::rebuild_damaged_tag(t, tag);
  if (t->settings->on_damaged_tag) t->settings->on_damaged_tag(t->cdx_path, tag.name, rc == 0);
  return rc;
}

// What an append reads and checks before it writes anything.
struct AppendPlan {
  std::vector<table::TagTree> trees;
  std::vector<table::TagTree::PlannedInsert> inserts;
  table::TagHeads heads;  // every tag's header start, read once
  std::optional<KeptPages> kept;
  std::int64_t cdx_size = -1;  // one look for all tags, when a page is added
  std::uint32_t n = 0;         // the new record's number
};

// Whether the tag holds the keys of record `count`, the last one counted.
// Every record counted is in every tag, so a tag without them lags the
// records: on a shared file system another machine's client put an older
// copy of the index back (ceph-fuse did, after a writer there was killed).
// kTableErrIndex then, so the append rebuilds the tag from the records.
int holds_last_record(Table* t, const Tag& tag, table::TagTree& tree, std::uint32_t count) {
  std::string last(t->header.record_length, ' ');
  // A record this client cannot read yet (a mount whose client caches,
  // which is not supported) is not checked: the append goes on as before.
  if (!t->dbf_map.read(last.data(), last.size(), table::record_offset(t->header, count))) return 0;
  const std::string key = table::key_of(tag, last);
  const bool unique = tag.header.options & table::kOptUnique;  // holds the key once, for its first record
  table::Entry e;
  bool found = false;
  if (int rc = tree.lower_bound(key, unique ? 0 : count, e, found)) return rc;
  return found && e.key == key && (unique || e.recno == count) ? 0 : kTableErrIndex;
}

// Plans an append of `rec` under the append and index locks: a killed
// writer's change mended, every tag's way to the new keys read and
// checked. Sets `damaged` to the tag whose tree failed when one did.
int plan_append(Table* t, const std::string& rec, AppendPlan& plan, std::size_t& damaged) {
  damaged = t->tags.size();  // none
  plan.trees.clear();
  plan.trees.reserve(t->tags.size());
  plan.inserts.assign(t->tags.size(), {});
  plan.heads = table::TagHeads{};
  plan.cdx_size = -1;
  if (!t->tags.empty()) {
    if (int rc = table::read_heads(t, plan.heads)) return rc;
    if (int rc = table::repair_interrupted(t, &plan.heads)) return rc;
  }
  plan.kept.emplace(t);
  for (std::size_t i = 0; i < t->tags.size(); ++i) {
    Tag& tag = *t->tags[i];
    plan.trees.push_back(table::tree_of(tag));
    plan.trees[i].share_file_size(&plan.cdx_size);
    plan.trees[i].defer_header_writes();
    if (const unsigned char* head = plan.heads.of(tag)) {
      if (int rc = plan.trees[i].change_from_head(head)) return rc;
      plan.kept->use(tag, plan.trees[i]);
    }
  }
  std::uint32_t count;
  if (int rc = table::read_count(t, count)) return rc;
  plan.n = count + 1;
  // Where another writer changed the tags since this handle's last append,
  // they must still hold the last record before this one goes in.
  if (t->shared && count > 0 && !plan.kept->nothing_changed()) {
    for (std::size_t i = 0; i < t->tags.size(); ++i) {
      damaged = i;
      if (int rc = holds_last_record(t, *t->tags[i], plan.trees[i], count)) return rc;
    }
  }
  for (std::size_t i = 0; i < t->tags.size(); ++i) {
    const Tag& tag = *t->tags[i];
    damaged = i;
    if (int rc = plan.trees[i].plan_insert(table::key_of(tag, rec), plan.n, tag.header.options & table::kOptUnique,
                                           plan.inserts[i]))
      return rc;
  }
  return 0;
}

// The order of an append: under the append and index locks, a killed
// writer's half-done change is mended and every tag's way to the new keys
// is read and checked, all before anything is written; then each tag's
// change counter goes odd, the memos, the record and the count are
// written, and each tag's keys go in, then the counters go even again
// (the tags' header writes made one where they lie together). A kill after
// the counters went odd leaves them odd, and the next writer's repair
// rebuilds those tags: a record counted is never missing from a tag.
int append_record(Table* t) {
  if (t->read_only) return table::fail(t, kTableErrReadOnly);
  if (!all_tags_computable(t)) return table::fail(t, kTableErrExpression);
  ScopedLock header(t, t->dbf_fd, table::kHeaderLockOffset, t->append_lock_held);
  if (!header.ok()) return header.rc();
  std::optional<ScopedLock> index;
  if (!t->tags.empty()) {
    index.emplace(t, t->cdx_fd, table::kIndexLockOffset, false);
    if (!index->ok()) return index->rc();
  }
  std::string rec = t->record;
  rec[0] = table::kLiveMark;
  AppendPlan plan;
  std::vector<bool> rebuilt(t->tags.size());
  for (;;) {
    std::size_t damaged = 0;
    const int rc = plan_append(t, rec, plan, damaged);
    if (rc == 0) break;
    if (rc != kTableErrIndex || damaged == rebuilt.size() || rebuilt[damaged]) return table::fail(t, rc);
    // A tag found damaged on the way: rebuilt, and the append planned
    // again, so a damaged tag costs the append one rebuild, never the record.
    plan.kept.reset();  // pages kept from the damaged tree are forgotten
    if (int healed = rebuild_found_damaged(t, *t->tags[damaged])) return table::fail(t, healed);
    rebuilt[damaged] = true;
  }
  std::vector<table::TagTree>& trees = plan.trees;
  std::vector<table::TagTree::PlannedInsert>& plans = plan.inserts;
  table::TagHeads& heads = plan.heads;
  KeptPages& kept = *plan.kept;
  const std::uint32_t n = plan.n;
  for (auto& tree : trees)
    if (int rc = tree.begin_change()) return table::fail(t, rc);
  if (int rc = write_heads(t, trees, heads)) return table::fail(t, rc);
  if (int rc = write_memos(t, rec)) return table::fail(t, rc);
  std::string bytes = rec;
  bytes.push_back(table::kEofByte);
  if (!table::write_at(t->dbf_fd, bytes.data(), bytes.size(), table::record_offset(t->header, n)))
    return table::fail(t, kTableErrWrite);
  os::Date today = os::today();
  std::string head = table::header_update_bytes(n, today.year, today.month, today.day);
  if (!table::write_at(t->dbf_fd, head.data(), head.size(), 1)) return table::fail(t, kTableErrWrite);
  for (std::size_t i = 0; i < trees.size(); ++i)
    if (int rc = trees[i].apply_insert(plans[i])) return table::fail(t, rc);
  if (int rc = write_heads(t, trees, heads)) return table::fail(t, rc);
  kept.done(trees);
  became_current(t, n, rec);
  return kTableOk;
}

// The record on disk with the fields this process changed laid over it, so
// a change never undoes another process's change to other fields.
std::string merge_changes(const Table* t, const std::string& disk) {
  std::string merged = disk;
  if (t->record[0] != t->original[0]) merged[0] = t->record[0];
  for (const auto& f : t->fields) {
    std::size_t at = static_cast<std::size_t>(f->def.offset), w = static_cast<std::size_t>(f->def.width);
    if (t->record.compare(at, w, t->original, at, w) != 0) merged.replace(at, w, t->record, at, w);
  }
  return merged;
}

}  // namespace

namespace table {

int write_pending(Table* t) {
  if (!t->changed || t->eof || t->appending) return 0;
  if (t->read_only) {  // the change cannot be written: drop it
    t->record = t->original;
    t->changed = false;
    return fail(t, kTableErrReadOnly);
  }
  if (!all_tags_computable(t)) return fail(t, kTableErrExpression);
  const std::uint32_t n = t->recno;
  ScopedLock record(t, t->dbf_fd, record_lock_offset(n), t->record_lock_held == n);
  if (!record.ok()) return record.rc();
  std::string disk(t->record.size(), ' ');
  if (!read_at(t->dbf_fd, disk.data(), disk.size(), record_offset(t->header, n))) return fail(t, kTableErrRead);
  std::string merged = merge_changes(t, disk);
  std::optional<ScopedLock> header;
  if (has_memo_changes(t)) {
    header.emplace(t, t->dbf_fd, kHeaderLockOffset, t->append_lock_held);
    if (!header->ok()) return header->rc();
  }
  std::vector<std::pair<std::string, std::string>> keys;  // old, new per tag
  bool keys_change = false;
  for (auto& tag : t->tags) {
    keys.emplace_back(key_of(*tag, disk), key_of(*tag, merged));
    keys_change = keys_change || keys.back().first != keys.back().second;
  }
  // As in an append: mended and checked before anything is written, and
  // the moving keys' tags odd from before the record is written until
  // their new entries are in.
  std::optional<ScopedLock> index;
  std::vector<TagTree> trees;
  if (keys_change) {
    index.emplace(t, t->cdx_fd, kIndexLockOffset, false);
    if (!index->ok()) return index->rc();
    if (int rc = repair_interrupted(t)) return fail(t, rc);
    std::vector<bool> rebuilt(t->tags.size());
    for (std::size_t i = 0; i < t->tags.size();) {
      if (trees.size() == i) trees.push_back(tree_of(*t->tags[i]));
      if (keys[i].first == keys[i].second) {
        ++i;
        continue;
      }
      int rc = trees[i].check_path(keys[i].first, n);
      if (rc == 0) rc = trees[i].check_path(keys[i].second, n);
      if (rc == kTableErrIndex && !rebuilt[i]) {  // rebuilt, as in an append, and checked again
        if (int healed = rebuild_found_damaged(t, *t->tags[i])) return fail(t, healed);
        rebuilt[i] = true;
        trees[i] = tree_of(*t->tags[i]);
        continue;
      }
      if (rc) return fail(t, rc);
      ++i;
    }
    for (std::size_t i = 0; i < t->tags.size(); ++i)
      if (keys[i].first != keys[i].second)
        if (int rc = trees[i].begin_change()) return fail(t, rc);
  }
  if (int rc = write_memos(t, merged)) return fail(t, rc);
  if (!write_at(t->dbf_fd, merged.data(), merged.size(), record_offset(t->header, n)))
    return fail(t, kTableErrWrite);
  for (std::size_t i = 0; i < trees.size(); ++i) {
    if (keys[i].first == keys[i].second) continue;
    TagTree& tree = trees[i];
    int rc = tree.remove(keys[i].first, n);
    if (rc < 0) return fail(t, rc);
    TagTree::PlannedInsert plan;
    rc = tree.plan_insert(keys[i].second, n, t->tags[i]->header.options & kOptUnique, plan);
    if (rc == 0) rc = tree.apply_insert(plan);
    if (rc < 0) return fail(t, rc);
  }
  became_current(t, n, merged);
  return 0;
}

}  // namespace table

int table_blank(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  std::fill(t->record.begin(), t->record.end(), ' ');
  for (std::size_t i = 0; i < t->fields.size(); ++i)
    if (table::is_memo_field(t->fields[i]->def)) t->memo_new[i] = std::string();
  t->changed = true;
  return kTableOk;
}

int table_append_start(Table* t, int memo_flag) {
  if (table::stopped(t)) return table::stopped_code(t);
  // A pending change whose lock stays refused is dropped, not kept for
  // later: the buffer now fills with the new record, and writing it back
  // at the next move would put the new record's values over this one.
  const int pending = table::write_pending(t);
  if (pending < 0) return pending;
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const table::DbfField& f = t->fields[i]->def;
    if (!table::is_memo_field(f)) continue;
    if (memo_flag && !t->eof) t->memo_new[i] = field_memo(t->fields[i].get());
    else t->memo_new[i] = std::string();
  }
  t->appending = true;
  return pending;
}

int table_append(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (!t->appending)
    if (int rc = table::write_pending(t)) return rc;
  return append_record(t);
}

int table_flush(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  return table::write_pending(t);
}

int table_unlock(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  int rc = table::write_pending(t);
  if (t->append_lock_held) table::unlock_bytes(t->dbf_fd, table::kHeaderLockOffset);
  if (t->record_lock_held) table::unlock_bytes(t->dbf_fd, table::record_lock_offset(t->record_lock_held));
  t->append_lock_held = false;
  t->record_lock_held = 0;
  return rc;
}

int table_lock_append(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (t->read_only) return table::fail(t, kTableErrReadOnly);
  if (t->append_lock_held) return kTableOk;
  if (int rc = table::lock_bytes(t, t->dbf_fd, table::kHeaderLockOffset)) return rc;
  t->append_lock_held = true;
  return kTableOk;
}

int table_lock_record(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (t->read_only) return table::fail(t, kTableErrReadOnly);
  if (t->eof) return kTableEof;
  if (int rc = table::write_pending(t)) return rc;
  if (t->record_lock_held == t->recno) return kTableOk;
  if (t->record_lock_held) table::unlock_bytes(t->dbf_fd, table::record_lock_offset(t->record_lock_held));
  t->record_lock_held = 0;
  if (int rc = table::lock_bytes(t, t->dbf_fd, table::record_lock_offset(t->recno))) return rc;
  t->record_lock_held = t->recno;
  int rc = table::load_record(t, t->recno);
  return rc < 0 ? table::fail(t, rc) : rc;
}

int table_delete(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (t->eof) return kTableEof;
  t->record[0] = table::kDeletedMark;
  t->changed = true;
  return kTableOk;
}

int table_is_deleted(Table* t) {
  if (table::stopped(t)) return 0;
  return !t->eof && t->record[0] == table::kDeletedMark ? 1 : 0;
}

namespace {

// Runs work while this handle is the only one open on the file: pack and
// reindex replace files that other processes would otherwise be reading.
template <typename Work>
int alone(Table* t, Work work) {
  // Raising the share lock to a write lock fails, and keeps the read lock,
  // while any other description has the file open.
  if (!os::take_share_mode(t->dbf_fd, os::Share::kExclusive)) return table::fail(t, kTableErrHeld);
  int rc = work();
  // The files now open (replaced ones included) go back to this handle's
  // share mode.
  const os::Share share = t->settings->open_exclusive ? os::Share::kExclusive : os::Share::kDenyNone;
  for (int fd : {t->dbf_fd, t->cdx_fd, t->fpt_fd}) if (fd >= 0) os::take_share_mode(fd, share);
  return rc;
}

// Puts a finished replacement in place of one of the table's files. The
// new file is held exclusively before its name is given to it, so no
// other process opens it until the work is done.
bool adopt(Table* t, os::Replacement& r, int& fd) {
  os::take_share_mode(r.fd, os::Share::kExclusive);
  if (!os::commit_replacement(r)) {
    table::note_failure(r.fd, "rename");
    return false;
  }
  if (fd >= 0) os::close_file(fd);
  fd = r.fd;
  r.fd = -1;
  table::use_fresh_access(t, fd);
  return true;
}

// Writes the live records into a new data file and puts it in place.
int compact_records(Table* t) {
  std::uint32_t count;
  if (int rc = table::read_count(t, count)) return rc;
  std::string header(t->header.header_length, '\0');
  if (!table::read_at(t->dbf_fd, header.data(), header.size(), 0)) return kTableErrRead;
  os::Replacement r;
  if (!os::begin_replacement(t->dbf_path, r, t->dbf_fd)) {
    table::note_failure(r.temp.empty() ? t->dbf_path : r.temp, "create");
    return kTableErrCreate;
  }
  std::string rec(t->header.record_length, ' ');
  std::uint32_t kept = 0;
  int rc = 0;
  for (std::uint32_t n = 1; n <= count && rc == 0; ++n) {
    if (!table::read_at(t->dbf_fd, rec.data(), rec.size(), table::record_offset(t->header, n))) rc = kTableErrRead;
    else if (rec[0] != table::kDeletedMark &&
             !table::write_at(r.fd, rec.data(), rec.size(), table::record_offset(t->header, ++kept)))
      rc = kTableErrWrite;
  }
  os::Date today = os::today();
  std::string head = table::header_update_bytes(kept, today.year, today.month, today.day);
  header.replace(1, head.size(), head);
  char eof = table::kEofByte;
  if (rc == 0 && (!table::write_at(r.fd, header.data(), header.size(), 0) ||
                  !table::write_at(r.fd, &eof, 1, table::record_offset(t->header, kept + 1))))
    rc = kTableErrWrite;
  if (rc == 0 && !adopt(t, r, t->dbf_fd)) rc = kTableErrWrite;
  os::abandon_replacement(r);
  return rc;
}

}  // namespace

namespace table {
namespace {

// The tags a rebuilt index gets, as plans for write_index_file.
void plan_tags(Table* t, const TagSpec* catalogue, std::vector<TagPlan>& plans,
               std::vector<std::string>& not_rebuilt) {
  std::vector<TagHeader> defs;
  std::vector<std::string> names;
  for (const TagSpec* g = catalogue; g && g->name && g->name[0]; ++g) {
    const TagSpec one[] = {*g, {"", "", "", 0, 0}};
    std::vector<TagHeader> d;
    std::vector<std::string> n;
    if (check_tags(one, t->header, d, n) != 0) {
      not_rebuilt.push_back("tag " + std::string(g->name) + ": not rebuilt: its key expression " + g->expression +
                            " does not fit the table's fields");
      continue;
    }
    if (std::find(names.begin(), names.end(), n[0]) != names.end()) continue;
    defs.push_back(d[0]);
    names.push_back(n[0]);
  }
  for (std::size_t i = 0; i < defs.size(); ++i) plans.push_back(tag_plan(defs[i], names[i], 0));
  auto planned = [&](const std::string& name) {
    return std::any_of(plans.begin(), plans.end(), [&](const TagPlan& p) { return p.name == name; });
  };
  for (auto& tag : t->tags) {
    if (planned(tag->name)) continue;
    TagPlan plan = tag_plan(tag->header, tag->name, tag->header_offset);
    if (!tag->computable) {
      plan.from_records = false;
      plan.key_type = tag->key_type();
      int rc = tree_of(*tag).walk([&](const Entry& e) {
        plan.keys.push_back(e);
        return true;
      });
      if (rc) {
        not_rebuilt.push_back("tag " + tag->name + ": dropped: its key expression " + tag->header.expression +
                              " is not understood and its keys cannot be read");
        continue;
      }
      not_rebuilt.push_back("tag " + tag->name + ": keys kept as they were: its key expression " +
                            tag->header.expression + " is not understood");
    }
    plans.push_back(std::move(plan));
  }
  // What could not be read, unless the catalogue gave it anew.
  for (const auto& p : t->index_problems) {
    if (p.tag.empty() ? catalogue != nullptr && !plans.empty() : planned(p.tag)) continue;
    not_rebuilt.push_back((p.tag.empty() ? std::string("the index") : "tag " + p.tag) + ": not rebuilt: " + p.text);
  }
  // Old header offsets only where every tag keeps its place.
  bool same = plans.size() == t->tags.size() &&
              std::all_of(plans.begin(), plans.end(), [](const TagPlan& p) { return p.offset != 0; });
  if (!same) {
    std::vector<std::int64_t> offsets = fresh_tag_offsets(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) plans[i].offset = offsets[i];
  }
}

// Sets the data file's production-index flag (a table that had no index).
int set_index_flag(Table* t) {
  const std::uint8_t flags = t->header.flags | kFlagHasCdx;
  if (flags == t->header.flags) return 0;
  if (!write_at(t->dbf_fd, &flags, 1, 28)) return kTableErrWrite;
  t->header.flags = flags;
  return 0;
}

}  // namespace

int rebuild_index(Table* t, const TagSpec* catalogue, std::vector<std::string>& not_rebuilt) {
  std::vector<TagPlan> plans;
  plan_tags(t, catalogue, plans, not_rebuilt);
  // Nothing that can be rebuilt: the files stay as they are, and the
  // report says why.
  if (plans.empty()) return 0;
  os::Replacement r;
  if (!os::begin_replacement(t->cdx_path, r, t->cdx_fd >= 0 ? t->cdx_fd : t->dbf_fd)) {
    note_failure(r.temp.empty() ? t->cdx_path : r.temp, "create");
    return kTableErrCreate;
  }
  int rc = write_index_file(t, r.fd, plans);
  if (rc == 0 && !adopt(t, r, t->cdx_fd)) rc = kTableErrWrite;
  os::abandon_replacement(r);
  map_files(t);  // the new file, if it is in place
  if (rc == 0) rc = load_tags(t, false);
  if (rc == 0) t->index_problems.clear();
  if (rc == 0) rc = set_index_flag(t);
  return rc;
}

}  // namespace table

int table_pack(Table* t) {
  if (table::stopped(t)) return table::stopped_code(t);
  if (t->read_only) return table::fail(t, kTableErrReadOnly);
  // Keys kept as they were would point at the old record numbers, and a
  // tag whose header cannot be read would be left out: reindex first.
  if (!all_tags_computable(t)) return table::fail(t, kTableErrExpression);
  if (!t->index_problems.empty()) return table::fail(t, kTableErrIndex);
  if (int rc = table::write_pending(t)) return rc;
  int rc = alone(t, [&] {
    // Every tag goes odd before the new data file is put in place: a pack
    // stopped before its new index is in leaves tags that the next writer
    // or search rebuilds from the new records, never keys that lead to the
    // old record numbers.
    for (auto& tag : t->tags)
      if (int r = table::tree_of(*tag).begin_change()) return table::fail(t, r);
    int r = compact_records(t);
    table::map_files(t);  // the new data file, if it is in place
    if (r) return table::fail(t, r);
    std::vector<std::string> not_rebuilt;
    if (t->cdx_fd >= 0)
      if (int r = table::rebuild_index(t, nullptr, not_rebuilt)) return table::fail(t, r);
    return 0;
  });
  if (rc) return rc;
  return table_top(t) < 0 ? t->error.code : kTableOk;
}

int table_rebuild_index(Table* t, const TagSpec* catalogue, std::vector<std::string>& not_rebuilt) {
  not_rebuilt.clear();
  if (table::stopped(t)) return table::stopped_code(t);
  if (t->read_only) return table::fail(t, kTableErrReadOnly);
  if (int rc = table::write_pending(t)) return rc;
  int rc = alone(t, [&] {
    int r = table::rebuild_index(t, catalogue, not_rebuilt);
    return r ? table::fail(t, r) : 0;
  });
  if (rc) return rc;
  return table_top(t) < 0 ? t->error.code : kTableOk;
}

int table_reindex(Table* t) {
  std::vector<std::string> not_rebuilt;
  int rc = table_rebuild_index(t, nullptr, not_rebuilt);
  if (rc == 0 && !not_rebuilt.empty()) return table::fail(t, kTableErrIndex);
  return rc;
}

}  // namespace wray
