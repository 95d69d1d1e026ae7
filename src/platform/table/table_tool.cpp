// Inspection for the table tool: tags, printable keys, consistency check.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/table/file_io.h"
#include "platform/table/fpt_format.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace {

// Gives a stored key in readable form according to the tag's type. Number and integer keys are
// binary and must have their full length, since they are decoded straight from the bytes;
// character keys lose their trailing blanks, so "AB   " becomes "AB".
std::string key_text(const Tag& tag, const std::string& key) {
  char buf[64];
  switch (tag.key_type()) {
    case table::KeyType::kNumber:
      std::snprintf(buf, sizeof buf, "%.15g", table::key_number(reinterpret_cast<const unsigned char*>(key.data())));
      return buf;
    case table::KeyType::kInteger:
      std::snprintf(buf, sizeof buf, "%d", table::key_integer(reinterpret_cast<const unsigned char*>(key.data())));
      return buf;
    case table::KeyType::kChar: break;
  }
  std::string s = key;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Results are cut at 511 characters, which keeps a long expression or name from overrunning the
// buffer.
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Compares without regard to case. The casts matter because toupper is undefined for the negative
// values that bytes above 127 have where char is signed.
bool same_field_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Problems of one kind beyond this many are counted, not listed.
constexpr int kListedPerKind = 10;

// Collects lines into the caller's list, with a limit for each kind. For 13 problems of a kind it
// holds ten lines and "... and 3 more". end_kind must close every kind, or its count would eat
// into the next one's limit.
struct Findings {
  std::vector<std::string>& lines;
  int kind_count = 0;
  void add(std::string line) {
    if (++kind_count <= kListedPerKind) lines.push_back(std::move(line));
  }
  // Ends a kind: how many more there were.
  void end_kind(const char* what) {
    if (kind_count > kListedPerKind)
      lines.push_back(format("... and %d more %s", kind_count - kListedPerKind, what));
    kind_count = 0;
  }
};

// Field types a FoxPro 2.x or Visual FoxPro table may hold.
bool known_type(char type) { return type && std::strchr("CNFDLMGPIYTBVWQ0", type) != nullptr; }

void check_fields(Table* t, Findings& found) {
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const table::DbfField& f = t->fields[i]->def;
    if (!known_type(f.type))
      found.add(format("field %s has unknown type 0x%02X", f.name.c_str(), static_cast<unsigned char>(f.type)));
    else if ((f.type == 'D' && f.width != 8) || (f.type == 'L' && f.width != 1) ||
             (table::is_memo_field(f) && f.width != 10 && f.width != 4))
      found.add(format("field %s of type %c has width %d", f.name.c_str(), f.type, f.width));
    // Stops at the first earlier match, so a repeated name is reported once for each later field:
    // the same name in fields 1, 2 and 3 gives the pairs 1 and 2, and 1 and 3.
    for (std::size_t j = 0; j < i; ++j)
      if (same_field_name(t->fields[j]->def.name, f.name)) {
        found.add(format("field name %s is used twice (fields %zu and %zu)", f.name.c_str(), j + 1, i + 1));
        break;
      }
  }
  found.end_kind("field problems");
}

// Reads the records one by one and checks each deletion mark and each memo reference. The caller
// has already made sure that the file is long enough for `count` records.
void check_records(Table* t, std::uint32_t count, Findings& found) {
  std::string rec(t->header.record_length, ' ');
  std::uint32_t next_block = 0;
  int block_size = 0;
  std::int64_t memo_size = 0;
  // If the memo file is not open or its header cannot be read, block_size stays 0, and the loop
  // below takes that as the sign of a missing or damaged memo file.
  if (t->fpt_fd >= 0 && table::read_fpt_header(t->fpt_fd, next_block, block_size) == 0)
    memo_size = table::file_length(t->fpt_fd);
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (!t->dbf_map.read(rec.data(), rec.size(), table::record_offset(t->header, n))) {
      found.add(format("record %u cannot be read", n));
      // The first unreadable record ends this check, so the records after it are not looked at.
      break;
    }
    if (rec[0] != table::kLiveMark && rec[0] != table::kDeletedMark)
      found.add(format("record %u has deletion mark 0x%02X", n, static_cast<unsigned char>(rec[0])));
    for (const auto& f : t->fields) {
      if (!table::is_memo_field(f->def)) continue;
      const char* at = rec.data() + f->def.offset;
      std::uint32_t block = 0;
      if (!table::parse_memo_block(at, f->def.width, block)) {
        found.add(format("record %u: memo field %s holds \"%s\", not a block number", n, f->def.name.c_str(),
                         std::string(at, static_cast<std::size_t>(f->def.width)).c_str()));
        continue;
      }
      // Block 0 stands for an empty memo, so there is nothing to follow.
      if (block == 0) continue;
      std::string text;
      // The tests run from cheap to costly. With 64-byte blocks, block 100 starts at byte 6400, so
      // a file of exactly 6400 bytes is already too short. The product is taken in 64 bits because
      // a large block number would overflow 32.
      if (block_size == 0)
        found.add(format("record %u: memo %s at block %u, but the memo file is missing or damaged", n,
                         f->def.name.c_str(), block));
      else if (static_cast<std::int64_t>(block) * block_size >= memo_size)
        found.add(format("record %u: memo %s at block %u lies past the end of the memo file", n, f->def.name.c_str(),
                         block));
      else if (table::read_memo(t->fpt_fd, block, text) != 0)
        found.add(format("record %u: memo %s at block %u runs past the end of the memo file", n,
                         f->def.name.c_str(), block));
    }
  }
  found.end_kind("record problems");
}

// The tag's header as far as it can be checked without its tree.
bool check_tag_header(Table* t, const Tag& tag, Findings& found) {
  const char* name = tag.name.c_str();
  const std::int64_t size = table::file_length(t->cdx_fd);
  const table::TagHeader& h = tag.header;
  if ((h.options & 0x60) != 0x60)
    found.add(format("tag %s: its header's options 0x%02X are not a compact index tag's", name, h.options));
  else if (h.root < table::kPageSize || h.root % table::kPageSize || h.root + table::kPageSize > size)
    found.add(format("tag %s: its root page %lld lies outside the index file", name, static_cast<long long>(h.root)));
  else if (!tag.computable)
    found.add(format("tag %s: its key expression \"%s\" (key length %d) is not understood; its keys cannot be checked",
                     name, h.expression.c_str(), h.key_length));
  else
    return true;
  return false;
}

std::string entry_text(const Tag& tag, const table::Entry& e) {
  return format("record %u (key \"%s\")", e.recno, key_text(tag, e.key).c_str());
}

// Compares the keys stored in the tree with keys computed afresh from the records. Damage that
// prevents either list from being built ends the check with a single finding, as a comparison
// would then report nothing but consequences.
void check_tag(Table* t, const Tag& tag, std::uint32_t count, Findings& found) {
  if (!check_tag_header(t, tag, found)) return;
  table::TagTree tree = table::tree_of(tag);
  bool interrupted = false;
  // Noted without stopping: the tree may still be readable, and what is wrong in it is worth
  // listing.
  if (tree.interrupted(interrupted) == 0 && interrupted)
    found.add(format("tag %s: a writer was stopped in the middle of a change (the next write rebuilds the tag)",
                     tag.name.c_str()));
  std::vector<table::Entry> in_tree, expected;
  std::string fault;
  if (tree.verify(in_tree, fault) != 0) {
    found.add(format("tag %s: the tree is damaged: %s", tag.name.c_str(), fault.c_str()));
    return;
  }
  if (table::collect_keys(t, tag, count, expected) != 0) {
    found.add(format("tag %s: the records cannot be read", tag.name.c_str()));
    return;
  }
  // Uses the tree's own comparison, key first and then record number, since any other order would
  // make the walk below report false differences.
  auto less = [&](const table::Entry& a, const table::Entry& b) {
    return tree.compare(reinterpret_cast<const unsigned char*>(a.key.data()), a.recno,
                        reinterpret_cast<const unsigned char*>(b.key.data()), b.recno) < 0;
  };
  // Both lists are in the tag's order: walk them side by side.
  std::size_t i = 0, j = 0;
  while (i < in_tree.size() || j < expected.size()) {
    // The smaller entry of the two has no partner. If the tree holds A and C and the records give
    // A, B and C, B is reported missing. A record whose key changed without the index gives two
    // findings: its old key does not match, and its new key is missing.
    if (j == expected.size() || (i < in_tree.size() && less(in_tree[i], expected[j]))) {
      const table::Entry& e = in_tree[i++];
      found.add(e.recno < 1 || e.recno > count
                    ? format("tag %s: key \"%s\" for record %u has no record", tag.name.c_str(),
                             key_text(tag, e.key).c_str(), e.recno)
                    : format("tag %s: key \"%s\" for record %u does not match the record", tag.name.c_str(),
                             key_text(tag, e.key).c_str(), e.recno));
    } else if (i == in_tree.size() || less(expected[j], in_tree[i])) {
      found.add(format("tag %s: %s is missing", tag.name.c_str(), entry_text(tag, expected[j++]).c_str()));
    } else {
      ++i, ++j;
    }
  }
}

// Holds what a consistent view needs: the table's append lock (taken
// shared, so that checks run side by side but appends and memo changes
// wait) and the index's lock shared (key changes wait).
class CheckLocks {
 public:
  // The append lock first, as writers take it, so that no two wait for
  // each other.
  explicit CheckLocks(Table* t) : t_(t) {
    // A table that already holds its append lock does not ask for it again. own_header_ records
    // who took it, so that the destructor leaves a lock alone that was there before.
    header_ = t->append_lock_held || table::read_lock_with_tries(t->dbf_fd, table::kHeaderLockOffset, 1,
                                                                  t->settings->lock_tries) == os::LockWait::kHeld;
    own_header_ = header_ && !t->append_lock_held;
    // The index lock is tried only when the first lock is held; held() needs both.
    if (header_) index_.emplace(t);
  }
  ~CheckLocks() {
    // Released in the reverse of the order in which they were taken.
    index_.reset();
    if (own_header_) table::unlock_bytes(t_->dbf_fd, table::kHeaderLockOffset);
  }
  // A copy would release the same lock a second time.
  CheckLocks(const CheckLocks&) = delete;
  CheckLocks& operator=(const CheckLocks&) = delete;
  bool held() const { return header_ && index_ && index_->held; }

 private:
  Table* t_;
  bool header_ = false, own_header_ = false;
  std::optional<table::IndexReadGuard> index_;
};

}  // namespace

// Reads the header bytes from the file rather than from the structure kept since the open, so the
// record count is the one stored now. A null table or a failed read gives an all-zero result.
TableInfo table_info(Table* t) {
  TableInfo info{};
  unsigned char h[32];
  if (!t || !table::read_at(t->dbf_fd, h, sizeof h, 0)) return info;
  info.version = h[0];
  info.year = h[1];
  info.month = h[2];
  info.day = h[3];
  // Numbers are stored with the low byte first: 0x2C 0x01 0x00 0x00 is 44 + 256 = 300 records. The
  // top byte is made unsigned before the shift, since a value of 128 or more would overflow an
  // int.
  info.records = static_cast<std::int32_t>(h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<std::uint32_t>(h[7]) << 24));
  info.header_length = h[8] | (h[9] << 8);
  info.record_length = h[10] | (h[11] << 8);
  info.flags = h[28];
  info.code_page = h[29];
  return info;
}

// Returns pointers to constant text, which the caller must not free. A value that is not in the
// list gives "unknown error", so a new code needs an entry here.
const char* table_error_text(int value) {
  struct Text {
    int value;
    const char* text;
  };
  static const Text kTexts[] = {
      {kTableOk, "no error"},
      {kTableAfter, "no equal key"},
      {kTableEof, "end of file"},
      {kTableBof, "before the first record"},
      {kTableNoRecord, "no such record"},
      {kTableLocked, "locked by another process"},
      {kTableNoOpen, "cannot be opened"},
      {kTableErrCreate, "cannot be created"},
      {kTableErrRead, "read failed"},
      {kTableErrWrite, "write failed"},
      {kTableErrData, "data file damaged"},
      {kTableErrMemo, "memo file damaged or missing"},
      {kTableErrIndex, "index file damaged"},
      {kTableErrIndexMissing, "index file missing"},
      {kTableErrExpression, "key expression not understood"},
      {kTableErrField, "bad field"},
      {kTableErrTag, "bad tag"},
      {kTableErrReadOnly, "read-only"},
      {kTableErrHeld, "in use by another process"},
      {kTableErrExists, "already exists"},
      {kTableErrLock, "a lock failed"},
  };
  for (const auto& t : kTexts)
    if (t.value == value) return t.text;
  return "unknown error";
}

std::string table_result_text(const TableResult& r) {
  // Codes from zero up are ordinary outcomes and give an empty text. A failed open is named apart,
  // so that it is described whatever its sign.
  if (r.code >= 0 && r.code != kTableNoOpen && r.sys_errno == 0) return "";
  const std::string file = r.file.empty() ? std::string("table") : r.file;
  // The system's reason goes before the library's own words: a missing table carries ENOENT and
  // reads "cannot open orders.dbf: No such file or directory".
  if (r.sys_errno != 0)
    return "cannot " + (r.operation.empty() ? std::string("use") : r.operation) + " " + file + ": " +
           std::strerror(r.sys_errno);
  if (r.open_failure == TableOpenFailure::kMissing) return file + ": no such file";
  if (r.open_failure == TableOpenFailure::kHeldExclusively) return file + ": held exclusively by another process";
  return file + ": " + table_error_text(r.code);
}

int table_tag_count(Table* t) { return t ? static_cast<int>(t->tags.size()) : 0; }

// Positions count from 0; one out of range gives null. The tag belongs to the table and must not
// be used after the table is closed.
Tag* table_tag_at(Table* t, int index) {
  if (!t || index < 0 || index >= static_cast<int>(t->tags.size())) return nullptr;
  return t->tags[static_cast<std::size_t>(index)].get();
}

// Number and integer keys both show as 'N'; the difference between them is not visible here.
TagInfo tag_info(Tag* tag) {
  if (!tag) return TagInfo{};
  return TagInfo{tag->name, tag->header.expression, tag->header.descending,
                 (tag->header.options & table::kOptUnique) != 0, tag->header.key_length,
                 tag->key_type() == table::KeyType::kChar ? 'C' : 'N'};
}

// Gives the key of the current position in the selected tag, or an empty string without a table,
// without a selection or at end of file.
std::string table_key_text(Table* t) {
  if (!t || !t->selected || t->eof) return std::string();
  return key_text(*t->selected, t->position_key);
}

// Runs from the structure to the records to the tags, since each step builds on the one before. An
// empty list means that nothing was found. The locks are held until the return, so records and
// keys are compared in the same state.
std::vector<std::string> table_check_all(Table* t) {
  std::vector<std::string> lines;
  if (!t) return {"no table"};
  // A table in an error state is not examined; the one line returned gives the code.
  if (t->error.code < 0) return {format("error state %d", t->error.code)};
  Findings found{lines};
  check_fields(t, found);
  CheckLocks locks(t);
  if (!locks.held()) return {"the table stayed locked by another process"};
  // Read from the file after the locks are held, so that an append finished just before is
  // included and none can come after.
  std::uint32_t count;
  if (!table::read_record_count(t->dbf_fd, count)) return {"the header cannot be read"};
  std::int64_t size = table::file_length(t->dbf_fd);
  // With a header of 97 bytes and 10 records of 20, the records end at byte 297. A shorter file is
  // reported and the record and tag checks are left out; extra bytes, such as the end-of-file
  // mark, are allowed.
  std::int64_t data_end = t->header.header_length + static_cast<std::int64_t>(count) * t->header.record_length;
  if (size < data_end) {
    lines.push_back(format("the header counts %u records but the file holds %lld bytes of the %lld they need", count,
                           static_cast<long long>(size), static_cast<long long>(data_end)));
    return lines;
  }
  check_records(t, count, found);
  // These were noted by an open for repair. The tags concerned may be absent from t->tags, so the
  // loop below would not mention them.
  for (const auto& p : t->index_problems)
    lines.push_back(p.tag.empty() ? p.text : format("tag %s: %s", p.tag.c_str(), p.text.c_str()));
  for (const auto& tag : t->tags) {
    check_tag(t, *tag, count, found);
    // Closing the kind after each tag gives every tag its own ten lines, so one badly damaged tag
    // does not hide the others.
    found.end_kind(("problems in tag " + tag->name).c_str());
  }
  return lines;
}

// Runs the full check and gives its first finding; an empty string means there was none.
std::string table_check(Table* t) {
  std::vector<std::string> lines = table_check_all(t);
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace wray
