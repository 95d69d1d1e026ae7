// The table layer: dBASE/FoxPro 2.x tables (DBF data, FPT memo, CDX compound
// index with named tags) shared by every node of the BBS at once.
//
// Handles are plain pointers; a null pointer means failure. Each table has a
// current record and a record buffer; field values are read from and written
// to the buffer. Nothing kept between operations can hide another process's
// write: every operation reads the record count, records and index pages
// from the files, through shared mappings of them (file_map.h) that show
// every process's writes at once. Memory per open table is fixed (record
// buffer, field list): it does not grow with the table.
//
// Locks are one-byte fcntl OFD locks at the offsets FoxPro-compatible
// programs use (see cdx_format.h and dbf_format.h). A lock an operation takes
// for itself is released when the operation ends; a lock taken with
// table_lock_append or table_lock_record is held until table_unlock or
// table_close.
//
// Errors carry their cause. A failed open or create hands back a
// TableResult (through its `result` argument) saying what failed, on which
// file, in which step, and the errno of the system call that failed; each
// table keeps its own error state as a TableResult (table_result), so one
// table's failure never stops the others. The table layer never ends the
// process: the caller decides what an error means for its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wray {

struct Table;
struct Field;
struct Tag;

// Result values of moves, seeks and locks (zero or positive: no error).
enum : int {
  kTableOk = 0,
  kTableAfter = 2,     // seek: no equal key; positioned on the next key
  kTableEof = 3,       // moved past the last record, or the table is empty
  kTableBof = 4,       // skip moved before the first record
  kTableNoRecord = 5,  // table_go: no record with that number
  kTableLocked = 50,   // a lock stayed refused after lock_tries tries
  kTableNoOpen = 70,   // failed open: the error state a failed open leaves
};

// The library's error values (always negative).
enum : int {
  kTableErrCreate = -10,      // a file could not be created
  kTableErrRead = -20,        // reading a file failed
  kTableErrWrite = -30,       // writing a file failed
  kTableErrData = -40,        // the data file is damaged or inconsistent
  kTableErrMemo = -50,        // the memo file is damaged
  kTableErrIndex = -60,       // the index file is damaged
  kTableErrIndexMissing = -61,  // the header names a production index that is not there
  kTableErrExpression = -70,  // a key or filter expression not understood
  kTableErrField = -80,       // bad field descriptor or field use
  kTableErrTag = -90,         // bad tag descriptor
  kTableErrReadOnly = -110,   // a change asked of a read-only table
  kTableErrHeld = -120,       // the file is held exclusively by another process
  kTableErrExists = -130,     // create refused: the file exists
  kTableErrLock = -140,       // a lock call failed (not a refusal: the file system's error)
};

// Why the last table_open failed (the error state is kTableNoOpen either way).
// kIndexUnusable: the data file is sound but its production index is
// missing or cannot be read (the error state says which).
enum class TableOpenFailure { kNone, kMissing, kHeldExclusively, kUnusable, kIndexUnusable };

// What an operation came to, with its cause: the result of a failed open
// or create, and each table's error state.
//   code       kTableOk, a positive result (kTableNoOpen ...) or a negative
//              kTableErr* value, as the operations return them;
//   file       the path of the file the failing step was on ("" when the
//              failure concerns no file, as a bad field list);
//   operation  that step: "open", "create", "read", "write", "truncate",
//              "lock", "rename", "check" (what was read is damaged) ...;
//   sys_errno  the errno of the system call that failed; 0 when the step
//              failed on what it found (a damaged header, a short file).
// An error state is "set" when code is negative: every operation on that
// table then does nothing and returns the code, until table_error_set.
struct TableResult {
  int code = 0;
  std::string file;
  std::string operation;
  int sys_errno = 0;
  // Why an open failed (kNone for a create or a table's error state).
  TableOpenFailure open_failure = TableOpenFailure::kNone;
  bool failed() const { return code < 0; }
};

// One line for a message: "cannot write /bbs/players.dbf: Permission
// denied" or "/bbs/players.dbf: data file damaged" (the cause, or the
// code's text where there is no errno); "" for a result that is no failure.
std::string table_result_text(const TableResult& r);

// The library settings block, one per process. table_lib_init sets the
// defaults; the program then sets the six settings below.
struct TableSettings {
  bool report_failed_open = true;  // failed open: the library's message on standard error
  bool refuse_overwrite = true;    // create over an existing file fails
  bool open_exclusive = false;     // deny read/write to others (else deny-none)
  bool lock_on_read = false;       // lock records while they are read
  int lock_tries = 1;              // tries of a refused lock; -1 without limit
  bool open_read_only = false;     // open files read-only
  std::string date_format = "MM/DD/YY";
  // Told of each tag that a move found damaged (a loop, a page out of
  // order, a key leading nowhere): the index file, the tag, and
  // `rebuilt` true when the move rebuilt it from the records and went on
  // (false: the table's error state says why not). The program logs it.
  std::function<void(const std::string& file, const std::string& tag, bool rebuilt)> on_damaged_tag;

  // The data file the last open found missing: a create that follows
  // opens the table another process made meanwhile instead of replacing it.
  std::string missing_path;
  std::vector<Table*> open_tables;
};

// A field of table_create's list; the list ends with an empty name.
struct FieldSpec {
  const char* name;
  char type;  // 'C', 'N', 'D', 'M' (a memo's width is always 10)
  int width;
  int decimals;
};

// A tag of table_create's list; the list ends with an empty name. The key
// expression is a field name, or character fields joined with '+', or
// numeric fields summed with '+'; filters are not supported (empty only).
struct TagSpec {
  const char* name;
  const char* expression;
  const char* filter;
  int unique;
  int descending;
};

// ---- library --------------------------------------------------------------
void table_lib_init(TableSettings& settings);
// A handle, or nullptr with *result (when given) saying why: code
// kTableNoOpen with open_failure kMissing, kHeldExclusively or kUnusable
// (the file's errno, e.g. EACCES), or a negative code with
// kIndexUnusable/kUnusable for files that are there but damaged.
Table* table_open(TableSettings& settings, const std::string& name, TableResult* result = nullptr);
// A new table, or nullptr with *result saying why (kTableErrCreate with the
// file and errno of the step that failed, kTableErrField ...).
Table* table_create(TableSettings& settings, const std::string& name,
                    const FieldSpec* fields, const TagSpec* tags, TableResult* result = nullptr);
int table_close(Table* t);
int table_lib_close_all(TableSettings& settings);
// The table's error state (code 0 when none); a null table reads as a
// failure with kTableErrField.
const TableResult& table_result(const Table* t);
// Replaces the table's error state with value, without a cause (0 clears it).
void table_error_set(Table* t, int value);
// True when the table is read in the shared mode: its files are on a
// network, distributed or FUSE file system, or WRAY_SHARED_FILES=1 forces
// it (no mapping, index searches under the read lock, reads fresh).
bool table_on_shared_files(const Table* t);

// ---- lookups --------------------------------------------------------------
Field* table_field(Table* t, const std::string& name);
// Matches the first 10 characters of name, without regard to case.
Tag* table_tag(Table* t, const std::string& name);
int table_select_tag(Table* t, Tag* tag);  // nullptr: record-number order

// ---- moves ----------------------------------------------------------------
int table_top(Table* t);
int table_go(Table* t, std::int32_t record);
int table_skip(Table* t, std::int32_t count);
int table_eof(Table* t);
int table_seek(Table* t, const std::string& key);
int table_seek_number(Table* t, double key);
std::int32_t table_record_number(Table* t);
std::int32_t table_record_count(Table* t);

// ---- changes --------------------------------------------------------------
int table_blank(Table* t);
int table_append_start(Table* t, int memo_flag);
int table_append(Table* t);
int table_flush(Table* t);
int table_unlock(Table* t);
int table_delete(Table* t);
int table_is_deleted(Table* t);
int table_pack(Table* t);
// Holds the append lock until table_unlock, so that several appends (the
// lines of one text) end up as consecutive records. Append only while it is
// held: a change of an existing record with a memo also wants the append
// lock, so two processes each holding one of the two would wait for each
// other.
int table_lock_append(Table* t);
// Locks the current record until table_unlock and reads it again.
int table_lock_record(Table* t);

// ---- fields ---------------------------------------------------------------
const char* field_str(Field* f);
int field_copy(Field* f, char* buffer, std::size_t size);
int field_memo_copy(Field* f, char* buffer, std::size_t size);
std::int16_t field_int(Field* f);
std::int32_t field_long(Field* f);
int field_assign(Field* f, const std::string& text);
int field_assign_int(Field* f, int value);
int field_assign_long(Field* f, long value);

// ---- inspection (the table tool) ------------------------------------------
struct FieldInfo {
  std::string name;
  char type;
  int width;
  int decimals;
};
struct TagInfo {
  std::string name;
  std::string expression;
  bool descending;
  bool unique;
  int key_length;
  char key_type;  // 'C' or 'N' (dates are numbers)
};
struct TableInfo {
  int version;
  int year, month, day;  // last update (year as stored: mod 100)
  std::int32_t records;
  int header_length;
  int record_length;
  int flags;
  int code_page;
};
// The data file's header as it is on disk now.
TableInfo table_info(Table* t);
// A short text for an error or result value ("index file damaged").
const char* table_error_text(int value);
int table_field_count(Table* t);
Field* table_field_at(Table* t, int index);  // 0-based
FieldInfo field_info(Field* f);
int table_tag_count(Table* t);
Tag* table_tag_at(Table* t, int index);
TagInfo tag_info(Tag* tag);
// The memo text of a memo field in the record buffer.
std::string field_memo(Field* f);
// The current key of the current record in the selected tag, printable:
// character keys without trailing blanks, numbers as %.15g.
std::string table_key_text(Table* t);
// Opens a table for checking and repair (the table tool, maintenance): an
// index that is missing, or whose tag directory or a tag's header cannot
// be read, does not fail the open. The tags that can be read are there;
// table_check_all reports the rest and table_rebuild_index rebuilds it.
Table* table_open_for_repair(TableSettings& settings, const std::string& name,
                             TableResult* result = nullptr);
// Compares the data file with its size and header, its field descriptors,
// its memo pointers, and every tag's tree (every page, every interior
// entry against its child, the leaf chain) and keys with the records.
// Reads a consistent view: it holds the table's append lock and the
// index's lock shared while it reads, so writers wait for it and it never
// sees half an append. Every problem found, one line each ("": none).
std::vector<std::string> table_check_all(Table* t);
// The first of table_check_all's problems, "" when consistent.
std::string table_check(Table* t);
// Rebuilds every tag from the records (see table_rebuild_index); a tag
// that cannot be rebuilt makes it fail with kTableErrIndex after the others
// are rebuilt.
int table_reindex(Table* t);
// Rebuilds the index from the records while no other process has the table
// open (kTableErrHeld otherwise): the tags of `catalogue` when given (a
// table whose tags are known, as the game's are), with every other tag
// the index still defines; else every tag the index defines. A tag whose
// key expression is not understood keeps its keys as they were when they
// can still be read. `not_rebuilt` receives one line for each tag that is
// not rebuilt from the records, saying why. Tag handles of tags that are
// kept stay valid; a table without an index gets one.
int table_rebuild_index(Table* t, const TagSpec* catalogue, std::vector<std::string>& not_rebuilt);

}  // namespace wray
