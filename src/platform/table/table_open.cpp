// Library state, opening, creating and closing tables.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/table/file_io.h"
#include "platform/os/file_replace.h"
#include "platform/table/fpt_format.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace {

// A refused open (another process holds the file exclusively) is tried
// again until the clock's second has changed twice: long enough for a
// process that is creating the table to finish, short enough not to hang.
constexpr int kHeldOpenTries = 3;
// Opening the table another process has just created waits a little longer.
constexpr int kCreatedOpenTries = 10;

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The search covers the last path component, so a dot in a directory name does not count:
// "v1.2/orders" has no extension, "v1.2/orders.dbf" has one.
bool has_extension(const std::string& path) {
  std::string base = os::base_name(path);
  return base.find('.') != std::string::npos;
}

// The data file's path and the base (without extension) for its companions.
void data_paths(const std::string& name, std::string& dbf, std::string& base, bool& upper_ext) {
  // With an extension given, the case of its first letter decides the companions' case:
  // "orders.Dbf" is opened as it stands and looks for "orders.CDX" and "orders.FPT".
  if (has_extension(name)) {
    dbf = name;
    base = name.substr(0, name.rfind('.'));
    std::string ext = name.substr(name.rfind('.') + 1);
    upper_ext = !ext.empty() && std::isupper(static_cast<unsigned char>(ext[0]));
  } else {
    base = name;
    std::string b = os::base_name(name);
    // Without an extension the name itself decides: it needs at least one capital and no small
    // letter. "ORDERS" gives "ORDERS.DBF", while "Orders" and "2024" give a small ".dbf".
    upper_ext = std::any_of(b.begin(), b.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }) &&
                !std::any_of(b.begin(), b.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    dbf = name + (upper_ext ? ".DBF" : ".dbf");
  }
}

std::string companion(const std::string& base, bool upper_ext, const char* ext) {
  return base + "." + (upper_ext ? upper(ext) : std::string(ext));
}

// Another machine that replaced the file (a pack) leaves this client's
// handles and name lookups stale for a moment: the open is made again a
// few times (open_again_when_stale).
constexpr int kStaleOpenTries = 10;  // two seconds: GlusterFS was seen stale for about one
constexpr int kStalePauseMs = 200;

// Callers look at errno after a negative return to tell EACCES and EBUSY apart, so whatever is
// added after the open has to leave errno as the open set it.
int open_file(const std::string& path, bool read_only, bool exclusive) {
  const int fd = os::open_shared(path, read_only ? O_RDONLY : O_RDWR,
                                 exclusive ? os::Share::kExclusive : os::Share::kDenyNone);
  if (fd < 0) table::note_failure(path, "open");
  return fd;
}

// Setting the descriptor to -1 makes a second call do nothing, so a number the system has since
// handed out again is not closed by mistake.
void close_fd(int& fd) {
  if (fd >= 0) os::close_file(fd);
  fd = -1;
}

// The result of a failed open or create, for the caller's `result`.
void give(TableResult* out, TableResult r) {
  if (out) *out = std::move(r);
}

TableResult result_of(int code, const std::string& file, const char* operation, int sys_errno,
                      TableOpenFailure why = TableOpenFailure::kNone) {
  TableResult r;
  r.code = code;
  r.file = file;
  r.operation = operation;
  r.sys_errno = sys_errno;
  r.open_failure = why;
  return r;
}

// Takes the table apart without writing anything and without touching the settings' list of open
// tables. table_close therefore writes pending changes and takes the table off the list first;
// open_resolved calls this before the table has been listed.
void destroy(Table* t) {
  t->dbf_map.unmap();
  t->cdx_map.unmap();
  close_fd(t->dbf_fd);
  close_fd(t->cdx_fd);
  close_fd(t->fpt_fd);
  delete t;
}

table::KeyShape shape_for(table::KeyType type, int key_length) {
  bool chars = type == table::KeyType::kChar;
  return table::KeyShape{key_length, static_cast<unsigned char>(chars ? ' ' : 0), chars};
}

// Builds the field objects and record buffers from t->header, so the header has to be read first.
// Each Field keeps a pointer back to its table and its own position. Earlier Field objects are
// freed here, and pointers to them end with that.
void build_fields(Table* t) {
  t->fields.clear();
  for (std::size_t i = 0; i < t->header.fields.size(); ++i) {
    t->fields.push_back(std::unique_ptr<Field>(new Field{t, static_cast<int>(i), t->header.fields[i], {}}));
  }
  // The buffer starts as blanks, and `original` starts equal to it, so the two do not differ
  // before a record has been loaded.
  t->record.assign(t->header.record_length, ' ');
  t->original = t->record;
  // The slots are indexed by field position, so there are as many as the last memo field needs,
  // not one for each memo field. With fields C, M, N, M, C the list gets 4 slots; without a memo
  // field it stays empty.
  std::size_t memo_slots = 0;
  for (std::size_t i = 0; i < t->fields.size(); ++i)
    if (table::is_memo_field(t->fields[i]->def)) memo_slots = i + 1;
  t->memo_new.assign(memo_slots, std::nullopt);
}

bool needs_memo(const table::DbfHeader& h) {
  return std::any_of(h.fields.begin(), h.fields.end(), table::is_memo_field);
}

// Opens the index or memo file. One that is read-only (by its attribute or
// its permissions) makes the whole table read-only: a change would have to
// write it too.
int open_companion(Table* t, const std::string& path, bool exclusive) {
  if (!t->read_only && os::is_read_only(path)) t->read_only = true;
  int fd = open_file(path, t->read_only, exclusive);
  // The attribute check above can pass and the system still refuse writing. The second try then
  // asks for reading, and read_only stays set for the whole table even if this try fails too.
  if (fd < 0 && errno == EACCES && !t->read_only) {
    t->read_only = true;
    fd = open_file(path, true, exclusive);
  }
  if (fd >= 0) table::clear_failure();  // the refused first try is no cause
  return fd;
}

// An index that cannot be used: fails the open, or (an open for repair)
// is noted and the open goes on without it.
int index_fault(Table* t, bool tolerant, int error, const std::string& problem) {
  if (!tolerant) return error;
  t->index_problems.push_back({"", problem});
  return 0;
}

// Opens the companions and reads the structure of an opened data file.
int attach(Table* t, const std::string& base, bool upper_ext, bool exclusive, bool tolerant) {
  std::int64_t size = table::file_length(t->dbf_fd);
  if (int rc = table::read_dbf_header(t->dbf_fd, size, t->header)) return rc;
  build_fields(t);
  if (needs_memo(t->header)) {
    t->fpt_path = os::resolve_path(companion(base, upper_ext, "fpt"));
    t->fpt_fd = open_companion(t, t->fpt_path, exclusive);
    table::use_fresh_access(t, t->fpt_fd);
    std::uint32_t next;
    int block_size;
    // The two values read are not kept; the call serves to prove that the memo header is readable.
    // A memo fault ends the open even when it is a tolerant one, as the tolerance covers the index
    // alone.
    if (t->fpt_fd < 0 || table::read_fpt_header(t->fpt_fd, next, block_size)) return kTableErrMemo;
  }
  std::string cdx = os::resolve_path(companion(base, upper_ext, "cdx"));
  t->cdx_path = cdx;
  // This first call serves tables without an index file as well. It is repeated below once cdx_fd
  // is set, and that has to come before load_tags reads the index.
  table::map_files(t);
  // The file's presence decides, not the header's flag: an index file lying beside the table is
  // loaded even when the flag is clear. table_create relies on this when it removes an old index.
  if (os::file_exists(cdx)) {
    t->cdx_fd = open_companion(t, cdx, exclusive);
    table::use_fresh_access(t, t->cdx_fd);
    if (t->cdx_fd < 0) return index_fault(t, tolerant, kTableErrIndex, "the index file cannot be opened");
    table::map_files(t);
    return table::load_tags(t, tolerant);
  }
  // The header says the table has a production index: without it every
  // seek would miss and every append would leave keys out.
  if (t->header.flags & table::kFlagHasCdx)
    return index_fault(t, tolerant, kTableErrIndexMissing, "the index file is missing");
  return 0;
}

// Puts the table on the open list and sets its first position: record 1, or end of file for an
// empty table. If the count cannot be read the table is still returned, without either position
// being set.
Table* finish_open(TableSettings& s, Table* t) {
  s.open_tables.push_back(t);
  std::uint32_t count;
  if (table::read_count(t, count) == 0) {
    if (count > 0) table::load_record(t, 1);
    else table::set_eof(t, 0);
  }
  return t;
}

Table* failed_open(TableSettings& s, TableOpenFailure why, const std::string& path, int sys_errno,
                   TableResult* out) {
  // Remembered for table_create: if a file has appeared at this very path by then, another process
  // made it in the meantime, and it is opened instead of replaced.
  if (why == TableOpenFailure::kMissing) s.missing_path = path;
  TableResult r = result_of(kTableNoOpen, path, "open", sys_errno, why);
  if (s.report_failed_open)
    std::fprintf(stderr, "Unable to open table %s: %s\n", path.c_str(),
                 why == TableOpenFailure::kMissing ? "file not found"
                 : why == TableOpenFailure::kHeldExclusively ? "held exclusively by another process"
                 : sys_errno ? std::strerror(sys_errno)
                             : "cannot be opened");
  give(out, std::move(r));
  return nullptr;
}

// One attempt at opening, from the name to a positioned table. Every way out fills `out` if it is
// given: an empty result on success, otherwise the code, file and reason. A null return leaves
// nothing open and nothing on the open list.
Table* open_resolved(TableSettings& s, const std::string& name, int held_tries, TableResult* out,
                     bool tolerant = false) {
  std::string dbf, base;
  bool upper_ext;
  data_paths(name, dbf, base, upper_ext);
  dbf = os::resolve_path(dbf);
  // Checked ahead of the retry loop, so a missing table is reported at once instead of being
  // waited for.
  if (!os::file_exists(dbf)) return failed_open(s, TableOpenFailure::kMissing, dbf, ENOENT, out);
  auto* t = new Table;
  t->settings = &s;
  t->dbf_path = dbf;
  t->read_only = s.open_read_only || os::is_read_only(dbf);
  bool held = false;
  int open_errno = 0;
  // The function given here answers true to stop and false to be tried again. Only EBUSY asks for
  // another try; success and any other error end the loop at once.
  table::retry_by_seconds([&] {
    t->dbf_fd = open_file(dbf, t->read_only, s.open_exclusive);
    if (t->dbf_fd < 0 && errno == EACCES && !t->read_only) {
      t->read_only = true;
      t->dbf_fd = open_file(dbf, true, s.open_exclusive);
    }
    // Saved here because errno may have changed by the time the loop is over and the failure is
    // reported.
    open_errno = t->dbf_fd < 0 ? errno : 0;
    held = t->dbf_fd < 0 && errno == EBUSY;
    if (!held) return true;
    errno = EBUSY;  // a refusal: tried again
    return false;
  }, held_tries);
  if (t->dbf_fd < 0) {
    // A plain delete is enough, since no descriptor or mapping has been set up yet.
    delete t;
    return failed_open(s, held ? TableOpenFailure::kHeldExclusively : TableOpenFailure::kUnusable, dbf,
                       open_errno, out);
  }
  table::use_fresh_access(t, t->dbf_fd);
  // Refused tries before the successful one have left a noted failure. If it stayed, table::fail
  // would give it as the cause of a later, unrelated error.
  table::clear_failure();
  if (int rc = attach(t, base, upper_ext, s.open_exclusive, tolerant)) {
    // attach mostly returns bare codes. Unless the table already carries this very code, fail
    // builds the full result with file and operation, and it has to be copied before destroy frees
    // the table.
    if (t->error.code != rc) table::fail(t, rc, "open");
    TableResult r = t->error;
    r.open_failure = rc == kTableErrIndex || rc == kTableErrIndexMissing ? TableOpenFailure::kIndexUnusable
                                                                         : TableOpenFailure::kUnusable;
    destroy(t);
    give(out, std::move(r));
    return nullptr;
  }
  give(out, TableResult{});
  return finish_open(s, t);
}

// ---- creation -------------------------------------------------------------

bool valid_name(const char* name) {
  std::size_t n = std::strlen(name);
  if (n == 0 || n > 10) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
  return true;
}

// Turns the caller's list, ended by a null or empty name, into h.fields and checks it on the way.
// A null list leaves no fields and is refused. On an error h may hold the fields accepted so far,
// so the caller must drop it.
int check_fields(const FieldSpec* fields, table::DbfHeader& h) {
  for (const FieldSpec* f = fields; f && f->name && f->name[0]; ++f) {
    if (!valid_name(f->name)) return kTableErrField;
    table::DbfField d{upper(f->name), static_cast<char>(std::toupper(static_cast<unsigned char>(f->type))), 0,
                      f->width, f->decimals};
    switch (d.type) {
      case 'C': if (d.width < 1 || d.width > 254) return kTableErrField; d.decimals = 0; break;
      case 'N': case 'F':
        // Decimals need room for the point and one digit before it: width 5 allows up to 3
        // decimals, as in "9.999", and 4 are refused. Width 1 is fine as long as there are no
        // decimals.
        if (d.width < 1 || d.width > 20 || d.decimals < 0 || (d.decimals && d.decimals > d.width - 2))
          return kTableErrField;
        break;
      // Dates, memos and logicals have fixed widths, so whatever width the caller gave is
      // overwritten rather than refused.
      case 'D': d.width = 8; d.decimals = 0; break;
      case 'M': d.width = 10; d.decimals = 0; break;
      case 'L': d.width = 1; d.decimals = 0; break;
      default: return kTableErrField;
    }
    // Names have been put in capitals by now, so "Name" and "NAME" count as the same field.
    for (const auto& other : h.fields)
      if (other.name == d.name) return kTableErrField;
    h.fields.push_back(d);
  }
  if (h.fields.empty()) return kTableErrField;
  // The 1 is the deletion mark in front of each record: fields of width 10 and 8 make a record of
  // 19 bytes. The limit is what the header's two-byte record length can hold.
  int length = 1;
  for (const auto& f : h.fields) length += f.width;
  return length <= 65535 ? 0 : kTableErrField;
}

// Writes a complete new table into the three descriptors (truncated first).
int write_new_table(Table* t, const std::vector<table::TagHeader>& defs,
                    const std::vector<std::string>& names) {
  os::Date today = os::today();
  // Set before the header is built, because the flag goes into its bytes and attach later uses it
  // to tell a lost index from a table that has none.
  t->header.flags = defs.empty() ? 0 : table::kFlagHasCdx;
  std::string header = table::build_dbf_header(t->header, today.year, today.month, today.day);
  header.push_back(table::kEofByte);
  if (!table::truncate_to(t->dbf_fd, 0) || !table::write_at(t->dbf_fd, header.data(), header.size(), 0))
    return kTableErrCreate;
  if (t->fpt_fd >= 0) {
    std::string fpt = table::build_fpt_header(table::kFptDefaultBlockSize);
    if (!table::truncate_to(t->fpt_fd, 0) || !table::write_at(t->fpt_fd, fpt.data(), fpt.size(), 0))
      return kTableErrCreate;
  }
  // No index descriptor means that no tags were asked for. Otherwise defs, names and offsets run
  // in parallel: entry i of each describes the same tag.
  if (t->cdx_fd < 0) return 0;
  std::vector<table::TagPlan> plans;
  std::vector<std::int64_t> offsets = table::fresh_tag_offsets(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) plans.push_back(table::tag_plan(defs[i], names[i], offsets[i]));
  return table::write_index_file(t, t->cdx_fd, plans);
}



}  // namespace

namespace table {

// Fills t->error and returns the same code, so callers can write "return fail(...)". A system
// failure noted earlier takes precedence over `operation`, as it is nearer to the cause.
int fail(Table* t, int error, const char* operation) {
  const SystemFailure& why = last_failure();
  TableResult r;
  r.code = error;
  r.operation = why.operation ? why.operation : operation ? operation : "check";
  r.sys_errno = why.operation ? why.sys_errno : 0;
  const int fd = why.operation ? why.fd : -1;
  const std::string& named = why.path;
  const bool index = error == kTableErrIndex || error == kTableErrIndexMissing || error == kTableErrTag ||
                     error == kTableErrExpression;
  // The file is found from the surest hint to the weakest: a noted path, then a noted descriptor
  // matched against the table's own, then the kind of error. A failed read on cdx_fd thus names
  // the index file whatever the error code is.
  r.file = !named.empty()              ? named
           : fd >= 0 && fd == t->cdx_fd ? t->cdx_path
           : fd >= 0 && fd == t->fpt_fd ? t->fpt_path
           : fd >= 0 && fd == t->dbf_fd ? t->dbf_path
           : error == kTableErrMemo     ? t->fpt_path
           : index                      ? t->cdx_path
                                        : t->dbf_path;
  if (r.file.empty()) r.file = t->dbf_path;
  t->error = std::move(r);
  // Used up here, so that the next error does not inherit this cause. It has to come after the
  // last use of `why` and `named`, which refer to the noted failure itself.
  clear_failure();
  return error;
}

// Needs the finished field list, because each expression is parsed against h.fields to learn its
// key length. defs and names grow together, so equal positions belong to the same tag.
int check_tags(const TagSpec* tags, const DbfHeader& h, std::vector<TagHeader>& defs,
               std::vector<std::string>& names) {
  for (const TagSpec* g = tags; g && g->name && g->name[0]; ++g) {
    // Cut before the checks, so two long names that agree in their first kNameLength characters
    // are refused as duplicates.
    std::string name = upper(std::string(g->name).substr(0, kNameLength));
    if (!valid_name(name.c_str())) return kTableErrTag;
    if (std::find(names.begin(), names.end(), name) != names.end()) return kTableErrTag;
    // Tags with a filter are not created here; a null or empty filter passes.
    if (g->filter && g->filter[0]) return kTableErrExpression;
    KeyExpression e;
    if (!g->expression || !parse_key_expression(g->expression, h.fields, e)) return kTableErrExpression;
    TagHeader d;
    d.key_length = e.length;
    d.options = kOptTag | (g->unique ? kOptUnique : 0);
    d.descending = g->descending != 0;
    d.expression = g->expression;
    defs.push_back(d);
    names.push_back(name);
  }
  return 0;
}

// Reads the tag directory, itself a tree whose keys are tag names and whose record numbers are the
// offsets of the tags' headers, and rebuilds t->tags from it. Tag objects are reused by name. With
// `tolerant`, a damaged tag is noted and left out; otherwise the first fault ends the load.
int load_tags(Table* t, bool tolerant) {
  auto problem = [&](const std::string& tag, const std::string& text, int rc) {
    if (!tolerant) return rc;
    t->index_problems.push_back({tag, text});
    return 0;
  };
  std::vector<std::unique_ptr<Tag>> old = std::move(t->tags);
  t->tags.clear();
  t->cursor_tag = nullptr;  // its leaf may be gone
  // Reusing the object keeps its address, so pointers to a tag that is still in the file, such as
  // t->selected, stay good. Moving it out leaves a null in `old`, hence the test of g.
  auto keep = [&](const std::string& name) {
    for (auto& g : old)
      if (g && g->name == name) return std::move(g);
    return std::make_unique<Tag>();
  };
  std::int64_t size = file_length(t->cdx_fd);
  TagHeader dir;
  if (read_tag_header(t->cdx_fd, 0, size, dir) || dir.key_length != kNameLength)
    return problem("", "the tag directory's header is damaged", kTableErrIndex);
  TagTree directory(t->cdx_fd, 0, shape_for(KeyType::kChar, kNameLength), false);
  std::vector<Entry> names;
  int rc = directory.walk([&](const Entry& e) {
    names.push_back(e);
    // Stops the walk at the 1000th name, which bounds the work on a directory that is damaged or
    // runs in a circle.
    return names.size() < 1000;
  });
  if (rc) return problem("", "the tag directory's pages are damaged", rc);
  for (const auto& e : names) {
    // Directory keys are padded to a fixed length; without the padding removed, lookups by name
    // would miss.
    std::string name = e.key;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    TagHeader header;
    if (int r = read_tag_header(t->cdx_fd, e.recno, size, header)) {
      // In a tolerant load `problem` returns 0, so the loop goes on with the next tag; otherwise
      // its code ends the load.
      if (int f = problem(name, "its header at offset " + std::to_string(e.recno) + " is damaged", r)) return f;
      continue;
    }
    // A damaged directory entry can lead to another tag's header: taken
    // as it is, the tag would read and write the other tag's tree.
    auto sharing = std::find_if(t->tags.begin(), t->tags.end(),
                                [&](const auto& g) { return g->header_offset == e.recno; });
    if (sharing != t->tags.end()) {
      const std::string text =
          "its header at offset " + std::to_string(e.recno) + " is tag " + (*sharing)->name + "'s too";
      if (int f = problem(name, text, kTableErrIndex)) return f;
      continue;
    }
    auto tag = keep(name);
    if (tag->pages) tag->pages->forget();  // the file may be a new one
    tag->table = t;
    tag->name = name;
    tag->header_offset = e.recno;
    tag->header = header;
    // Computable means that keys can be made from a record: the expression is understood, there is
    // no filter, and both lengths agree. An expression giving 10 bytes under a header that says 12
    // fails this.
    tag->computable = parse_key_expression(tag->header.expression, t->header.fields, tag->expression) &&
                      tag->expression.length == tag->header.key_length && tag->header.filter.empty();
    // Such a tag stays in the list with an empty expression that carries the header's length, so
    // its shape still fits the keys stored in the tree.
    if (!tag->computable) {
      tag->expression = KeyExpression{};
      tag->expression.length = tag->header.key_length;
    }
    tag->shape = shape_for(tag->expression.type, tag->header.key_length);
    t->tags.push_back(std::move(tag));
  }
  // Tags left in `old` are freed on return, so a selection that did not make it into the new list
  // has to be dropped here.
  if (t->selected && std::none_of(t->tags.begin(), t->tags.end(), [&](const auto& g) { return g.get() == t->selected; }))
    t->selected = nullptr;
  return 0;
}

}  // namespace table

// Sets every setting back to its default but keeps the open tables. The list is moved out first
// because the assignment would wipe it, and the tables in it could then no longer be closed
// through table_lib_close_all.
void table_lib_init(TableSettings& settings) {
  std::vector<Table*> open = std::move(settings.open_tables);
  settings = TableSettings{};
  settings.open_tables = std::move(open);
}

namespace {

// An open whose reads met a stale handle (another machine replaced the
// file while this one opened it) is made again from the path, a few times,
// before the table counts as unusable.
Table* open_again_when_stale(TableSettings& s, const std::string& name, TableResult* result, bool tolerant) {
  TableResult r;
  for (int tries = 1;; ++tries) {
    Table* t = open_resolved(s, name, kHeldOpenTries, &r, tolerant);
    // Any outcome but ESTALE is final. Ten tries have nine pauses between them, so the waiting
    // adds up to about 1.8 seconds. open_resolved fills r on each try, so the last result is the
    // one given.
    if (t || r.sys_errno != ESTALE || tries == kStaleOpenTries) {
      give(result, std::move(r));
      return t;
    }
    os::sleep_ms(kStalePauseMs);
  }
}

}  // namespace

// A damaged or missing index makes this return null with the failure kIndexUnusable;
// table_open_for_repair gets past it.
Table* table_open(TableSettings& s, const std::string& name, TableResult* result) {
  return open_again_when_stale(s, name, result, false);
}

Table* table_open_for_repair(TableSettings& s, const std::string& name, TableResult* result) {
  return open_again_when_stale(s, name, result, true);
}

// Builds the new files beside the old ones, renames them into place and then opens the table by
// its path like any other. Fields and tags are checked before the disk is touched, so a bad
// definition leaves existing files as they were.
Table* table_create(TableSettings& s, const std::string& name, const FieldSpec* fields,
                    const TagSpec* tags, TableResult* result) {
  table::DbfHeader header;
  std::vector<table::TagHeader> defs;
  std::vector<std::string> names;
  auto refused = [&](int code, const std::string& file, const char* operation, int sys_errno) -> Table* {
    give(result, result_of(code, file, operation, sys_errno));
    return nullptr;
  };
  if (int rc = check_fields(fields, header)) return refused(rc, "", "create", 0);
  if (int rc = table::check_tags(tags, header, defs, names)) return refused(rc, "", "create", 0);

  std::string dbf, base;
  bool upper_ext;
  data_paths(name, dbf, base, upper_ext);
  dbf = os::resolve_path(dbf);
  bool memo = needs_memo(header);
  std::string cdx = os::resolve_path(companion(base, upper_ext, "cdx"));
  std::string fpt = os::resolve_path(companion(base, upper_ext, "fpt"));

  // Creations in one directory take turns, so two processes creating the
  // same missing table end with one table: the second opens the first's.
  os::DirectoryTurn turn(os::dir_name(dbf));
  int old_fd = -1;
  if (os::file_exists(dbf)) {
    if (s.refuse_overwrite) return refused(kTableErrExists, dbf, "create", 0);
    // This client found the table missing earlier, and now it is there: another process created it
    // in between. Replacing it would throw away that table, so it is opened instead, with the
    // longer wait in case its creator still holds it.
    if (s.missing_path == dbf) {
      turn.release();
      s.missing_path.clear();
      return open_resolved(s, dbf, kCreatedOpenTries, result);
    }
    // Replaced only while no other process has it open.
    old_fd = open_file(dbf, false, true);
    if (old_fd < 0) return refused(errno == EBUSY ? kTableErrHeld : kTableErrCreate, dbf, "open", errno);
  }
  os::Replacement dbf_new, cdx_new, fpt_new;
  auto* t = new Table;
  t->settings = &s;
  t->header = header;
  // Index and memo files are begun just when tags or memo fields ask for them, and the first
  // failure stops the rest.
  bool ok = os::begin_replacement(dbf, dbf_new, old_fd) &&
            (defs.empty() || os::begin_replacement(cdx, cdx_new, old_fd)) &&
            (!memo || os::begin_replacement(fpt, fpt_new, old_fd));
  // The descriptors are lent to t so that the writing code can use it like an open table; they
  // still belong to the replacements.
  t->dbf_fd = dbf_new.fd;
  t->cdx_fd = cdx_new.fd;
  t->fpt_fd = fpt_new.fd;
  t->dbf_path = dbf;
  t->cdx_path = cdx;
  t->fpt_path = fpt;
  table::map_files(t);
  TableResult cause;
  if (!ok) {
    // Asks in the order in which the replacements were begun, so the first one without a
    // descriptor is the one that failed.
    const os::Replacement& failed = dbf_new.fd < 0 ? dbf_new : !defs.empty() && cdx_new.fd < 0 ? cdx_new : fpt_new;
    cause = result_of(kTableErrCreate, failed.path, "create", errno);
  }
  table::clear_failure();
  int rc = ok ? write_new_table(t, defs, names) : kTableErrCreate;
  if (ok && rc) {
    table::fail(t, rc, "create");
    cause = t->error;
  }
  auto rename_failed = [&](const os::Replacement& r) {
    cause = result_of(kTableErrCreate, r.path, "rename", errno);
    return kTableErrCreate;
  };
  // The companions first, the data file last: an opener never finds a
  // data file whose index or memo file is not there yet.
  if (rc == 0 && !defs.empty() && !os::commit_replacement(cdx_new)) rc = rename_failed(cdx_new);
  if (rc == 0 && memo && !os::commit_replacement(fpt_new)) rc = rename_failed(fpt_new);
  // An index left from the table being replaced would be picked up by attach, which goes by the
  // file's presence, and its keys would not belong to the new records.
  if (rc == 0 && defs.empty() && os::file_exists(cdx)) os::remove_file(cdx);
  if (rc == 0 && !os::commit_replacement(dbf_new)) rc = rename_failed(dbf_new);
  // The replacements close their own descriptors, so t must let go of them before it is deleted.
  t->dbf_fd = t->cdx_fd = t->fpt_fd = -1;
  // These calls run after success as well as after failure, so abandoning a replacement that was
  // committed must leave the renamed file in place.
  os::abandon_replacement(dbf_new);
  os::abandon_replacement(cdx_new);
  os::abandon_replacement(fpt_new);
  delete t;
  // Held until the renames are done: the exclusive open keeps other processes out of the old table
  // while it is being replaced.
  if (old_fd >= 0) os::close_file(old_fd);
  if (rc) {
    give(result, std::move(cause));
    return nullptr;
  }
  turn.release();
  // Forgotten once the table exists, so that a later create at the same path replaces it instead
  // of merely opening it.
  s.missing_path.clear();
  return open_resolved(s, dbf, kCreatedOpenTries, result);
}

// Frees the table whatever the outcome, so the pointer is dead even after an error code. The
// pending change is written while the locks are still held, and the table leaves the open list
// before it is freed.
int table_close(Table* t) {
  if (!t) return kTableErrField;
  table::clear_failure();
  // A table in an error state is closed without writing: its pending change is dropped and 0 is
  // returned.
  int rc = t->error.code < 0 ? 0 : table::write_pending(t);
  table_unlock(t);
  auto& list = t->settings->open_tables;
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  destroy(t);
  return rc;  // kTableLocked: the change could not be written and is lost
}

// table_close takes each table off the list, which is what ends the loop. An error does not stop
// the closing; the first one is kept and returned.
int table_lib_close_all(TableSettings& s) {
  int result = 0;
  while (!s.open_tables.empty()) {
    int rc = table_close(s.open_tables.back());
    if (rc != 0 && result == 0) result = rc;
  }
  return result;
}

// The reference points into the table and ends with it, so copy the result before closing. For a
// null table it refers to a fixed result instead.
const TableResult& table_result(const Table* t) {
  static const TableResult kNoTable{kTableErrField, "", "use", 0, TableOpenFailure::kNone};
  return t ? t->error : kNoTable;
}

bool table_on_shared_files(const Table* t) { return t && t->shared; }

// Replaces the whole result, so the file, operation and system error of an earlier failure go too.
// Setting a negative value makes table_close skip the pending write.
void table_error_set(Table* t, int value) {
  if (!t) return;
  t->error = TableResult{};
  t->error.code = value;
}

}  // namespace wray
