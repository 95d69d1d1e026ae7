// mm_node: one node's use of a shared table, run as a process of its own
// through one mount of a shared game directory, so the cross-mount tests can
// put nodes on "two machines" at once. It speaks in lines on standard
// output (each flushed at once) and, where it waits, takes lines on
// standard input.
//
//   mm_node create TABLE CREATOR      game-style open, or create when missing;
//                                     then appends the record of node 0
//                                     numbered CREATOR
//   mm_node append TABLE NODE FROM COUNT
//                                     COUNT records of NODE, numbered from
//                                     FROM; "appended SEQ" after each
//   mm_node hold TABLE                opens, says "open", closes at end of input
//   mm_node read TABLE                opens, says "open", then per input line:
//                                     "count"     -> "count N"
//                                     "go N"      -> "record NODE SEQ ok|bad"
//                                     "seek NODE SEQ" -> "found RECNO" | "missing"
//   mm_node lock TABLE                holds the append lock: "locked", then
//                                     unlocks and closes at end of input
//   mm_node pack TABLE                exclusive open, deletes record 1, packs:
//                                     "packed N" (records left) or "held"
//   mm_node dump TABLE                every record: "NODE SEQ ok|bad|deleted"
//
// Exit status 0 when done, 3 when an exclusive open was refused, 1 for a
// table error (the value on standard error), 2 for a wrong command line.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "multimachine/records.h"
#include "platform/table/table.h"

namespace wray {
namespace {

using test::mm::kFields;
using test::mm::kTags;
using test::mm::RecordValues;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int failed(const char* what, int value) {
  std::fprintf(stderr, "mm_node: %s: table error %d (%s)\n", what, value, table_error_text(value));
  return 1;
}

int failed(const char* what, const TableResult& r) {
  std::fprintf(stderr, "mm_node: %s: %s\n", what, table_result_text(r).c_str());
  return 1;
}

void init(TableSettings& s) {
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.lock_tries = -1;
}

struct Fields {
  Field* node;
  Field* seq;
  Field* key;
  Field* text;
  Field* memo;
  explicit Fields(Table* t)
      : node(table_field(t, "NODE")),
        seq(table_field(t, "SEQ")),
        key(table_field(t, "KEY")),
        text(table_field(t, "TEXT")),
        memo(table_field(t, "NOTES")) {}
  bool whole() const { return node && seq && key && text && memo; }
};

// One record with the values of (node, seq), appended under the append
// lock the append takes for itself.
int append_one(Table* t, const Fields& f, int node, int seq) {
  const RecordValues v = test::mm::values_of(node, seq);
  if (int rc = table_append_start(t, 0)) return rc;
  table_blank(t);
  field_assign_int(f.node, node);
  field_assign_long(f.seq, seq);
  field_assign(f.key, v.key);
  field_assign(f.text, v.text);
  field_assign(f.memo, v.memo);
  if (int rc = table_append(t)) return rc;
  if (int rc = table_flush(t)) return rc;
  return table_unlock(t);
}

// The current record against the values its node and number call for.
const char* verdict(const Fields& f) {
  const RecordValues v = test::mm::values_of(field_int(f.node), static_cast<int>(field_long(f.seq)));
  const bool ok = test::mm::trimmed(field_str(f.key)) == v.key &&
                  test::mm::trimmed(field_str(f.text)) == v.text && field_memo(f.memo) == v.memo;
  return ok ? "ok" : "bad";
}

Table* open_shared(TableSettings& s, const std::string& path, TableResult& r) {
  init(s);
  return table_open(s, path, &r);
}

int create(const std::string& path, int creator) {
  TableSettings s;
  init(s);
  TableResult r;
  Table* t = table_open(s, path, &r);
  if (!t && r.open_failure == TableOpenFailure::kMissing) t = table_create(s, path, kFields, kTags, &r);
  if (!t) return failed("open or create", r);
  Fields f(t);
  if (!f.whole()) return failed("fields", kTableErrField);
  if (int rc = append_one(t, f, 0, creator)) return failed("append", rc);
  say("created");
  return table_close(t) == 0 ? 0 : 1;
}

int append(const std::string& path, int node, int from, int count) {
  TableSettings s;
  TableResult r;
  Table* t = open_shared(s, path, r);
  if (!t) return failed("open", r);
  Fields f(t);
  if (!f.whole()) return failed("fields", kTableErrField);
  for (int seq = from; seq < from + count; ++seq) {
    if (int rc = append_one(t, f, node, seq)) return failed("append", rc);
    say("appended %d", seq);
  }
  return table_close(t) == 0 ? 0 : 1;
}

// Waits for the end of standard input (the test closing it).
void until_end_of_input() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

int hold(const std::string& path) {
  TableSettings s;
  TableResult r;
  Table* t = open_shared(s, path, r);
  if (!t) return failed("open", r);
  say("open");
  until_end_of_input();
  return table_close(t) == 0 ? 0 : 1;
}

int lock(const std::string& path) {
  TableSettings s;
  TableResult r;
  Table* t = open_shared(s, path, r);
  if (!t) return failed("open", r);
  if (int rc = table_lock_append(t)) return failed("lock", rc);
  say("locked");
  until_end_of_input();
  table_unlock(t);
  return table_close(t) == 0 ? 0 : 1;
}

int read(const std::string& path) {
  TableSettings s;
  TableResult r;
  Table* t = open_shared(s, path, r);
  if (!t) return failed("open", r);
  Fields f(t);
  if (!f.whole()) return failed("fields", kTableErrField);
  Tag* by_key = table_tag(t, "KEY");
  say("open");
  std::string line;
  while (std::getline(std::cin, line)) {
    int a = 0, b = 0;
    if (line == "count") {
      say("count %d", static_cast<int>(table_record_count(t)));
    } else if (std::sscanf(line.c_str(), "go %d", &a) == 1) {
      table_select_tag(t, nullptr);
      int rc = table_go(t, a);
      if (rc != kTableOk) say("no record %d (%d)", a, rc);
      else say("record %d %d %s", field_int(f.node), static_cast<int>(field_long(f.seq)), verdict(f));
    } else if (std::sscanf(line.c_str(), "seek %d %d", &a, &b) == 2) {
      table_select_tag(t, by_key);
      const std::string key = test::mm::values_of(a, b).key;
      int rc = table_seek(t, key);
      if (rc == kTableOk) say("found %d", static_cast<int>(table_record_number(t)));
      else say("missing (%d)", rc);
    } else {
      say("what? %s", line.c_str());
    }
  }
  return table_close(t) == 0 ? 0 : 1;
}

int pack(const std::string& path) {
  TableSettings s;
  init(s);
  s.open_exclusive = true;
  s.lock_tries = 1;
  TableResult r;
  Table* t = table_open(s, path, &r);
  if (!t) {
    if (r.open_failure == TableOpenFailure::kHeldExclusively) {
      say("held");
      return 3;
    }
    return failed("exclusive open", r);
  }
  if (int rc = table_go(t, 1)) return failed("go 1", rc);
  if (int rc = table_delete(t)) return failed("delete", rc);
  if (int rc = table_pack(t)) return failed("pack", rc);
  say("packed %d", static_cast<int>(table_record_count(t)));
  return table_close(t) == 0 ? 0 : 1;
}

int dump(const std::string& path) {
  TableSettings s;
  TableResult r;
  Table* t = open_shared(s, path, r);
  if (!t) return failed("open", r);
  Fields f(t);
  if (!f.whole()) return failed("fields", kTableErrField);
  const int count = static_cast<int>(table_record_count(t));
  for (int r = 1; r <= count; ++r) {
    if (int rc = table_go(t, r)) return failed("go", rc);
    if (table_is_deleted(t)) say("%d %d deleted", field_int(f.node), static_cast<int>(field_long(f.seq)));
    else say("%d %d %s", field_int(f.node), static_cast<int>(field_long(f.seq)), verdict(f));
  }
  return table_close(t) == 0 ? 0 : 1;
}

bool number(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 999999) return false;
  value = static_cast<int>(v);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: mm_node create TABLE CREATOR | append TABLE NODE FROM COUNT |\n"
               "               hold|read|lock|pack|dump TABLE\n");
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string path = argv[2];
  int a = 0, b = 0, c = 0;
  if (command == "create" && argc == 4 && number(argv[3], a)) return create(path, a);
  if (command == "append" && argc == 6 && number(argv[3], a) && number(argv[4], b) && number(argv[5], c))
    return append(path, a, b, c);
  if (argc != 3) return usage();
  if (command == "hold") return hold(path);
  if (command == "read") return read(path);
  if (command == "lock") return lock(path);
  if (command == "pack") return pack(path);
  if (command == "dump") return dump(path);
  return usage();
}

}  // namespace
}  // namespace wray

int main(int argc, char** argv) { return wray::run(argc, argv); }
