// wraydbf: the sysop's table tool. Dumps, lists a tag's keys, checks,
// reindexes, creates, appends to, deletes from and packs a table.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/table_schemas.h"
#include "platform/os/dosfs.h"
#include "platform/os/group_share.h"
#include "platform/table/table.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "program_info.h"

namespace wray {
namespace {

// The command line after the command word: FILE, then whatever follows it, which each command
// checks for itself.
struct Args {
  std::string file;
  std::vector<std::string> rest;
};

// Returns 2 so that a command can end with `return fail(...)`. Status 1 is kept for check finding
// problems and for reindex leaving a tag out.
int fail(const std::string& file, const char* reason) {
  std::fprintf(stderr, "wraydbf: %s: %s\n", file.c_str(), reason);
  return 2;
}

constexpr const char kUsage[] =
               "usage: wraydbf dump FILE\n"
               "       wraydbf keys FILE TAG\n"
               "       wraydbf check FILE\n"
               "       wraydbf reindex FILE\n"
               "       wraydbf create FILE --field NAME:TYPE:WIDTH[:DECIMALS]... [--tag NAME:FIELD[:desc]...]\n"
               "       wraydbf append FILE FIELD=VALUE...\n"
               "       wraydbf delete FILE RECNO\n"
               "       wraydbf pack FILE\n"
               "       wraydbf --help | --version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The tool's own values are set after table_lib_init, so that they are the ones in force when the
// table is opened.
void init(TableSettings& s, bool exclusive) {
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = true;
  s.open_exclusive = exclusive;
  s.lock_on_read = false;
  s.lock_tries = -1;
  s.open_read_only = false;
}

// How a command opens its table.
enum class Open {
  kShared,       // beside the nodes
  kCheck,        // beside the nodes; a damaged or missing index is reported, not refused
  kAlone,        // exclusively (pack): refused while a node has it open
  kRepairAlone,  // exclusively, a damaged or missing index allowed (reindex)
};

// Opens the table or says why not.
Table* open_table(TableSettings& s, const std::string& file, Open how) {
  const bool alone = how == Open::kAlone || how == Open::kRepairAlone;
  init(s, alone);
  TableResult r;
  // Shared and alone opens go through the ordinary open; check and reindex use the repair open,
  // because a bad index is what they are there to deal with.
  Table* t = how == Open::kShared || how == Open::kAlone ? table_open(s, file, &r) : table_open_for_repair(s, file, &r);
  if (t) return t;
  // The cause of an open the system refused ("Permission denied"), else
  // what the table layer found.
  std::string cause;
  // `why` may point into this string until fail prints it, so the string is declared outside the
  // block that fills it.
  if (r.sys_errno) {
    cause = std::strerror(r.sys_errno);
    const std::string detail = os::permission_detail(r.file.empty() ? file : r.file, r.sys_errno);
    if (!detail.empty()) cause += " (" + detail + ")";
  }
  const char* why = r.sys_errno ? cause.c_str() : table_error_text(r.code);
  // A known kind of failure replaces the general text chosen above. A missing table, for instance,
  // is reported as "no such table" even when the system gave an error of its own.
  switch (r.open_failure) {
    case TableOpenFailure::kMissing: why = "no such table"; break;
    case TableOpenFailure::kHeldExclusively:
      why = alone ? "in use by another process" : "held exclusively by another process";
      break;
    case TableOpenFailure::kIndexUnusable:
      // Only pack is told to run reindex first; other ways of opening keep the text already
      // chosen.
      if (how == Open::kAlone) why = r.code == kTableErrIndexMissing ? "index file missing (run reindex first)"
                                                                       : "index file damaged (run reindex first)";
      break;
    default: break;
  }
  fail(file, why);
  return nullptr;
}

// Commands that take no more than their FILE say so of anything after it.
int extra_arguments(const Args& a) {
  // Names the first surplus argument, so a caller must pass a list that is not empty.
  std::fprintf(stderr, "wraydbf: %s: unexpected argument '%s'\n", a.file.c_str(), a.rest.front().c_str());
  return 2;
}

// The data file FILE names (the .dbf extension is optional).
std::string data_file(const std::string& file) {
  // The name as typed wins if such a file exists. Otherwise "news" becomes "news.dbf", which is
  // returned whether or not it exists.
  const std::string as_given = os::resolve_path(file);
  return os::file_exists(as_given) ? as_given : os::resolve_path(file + ".dbf");
}

// Ends a command on an open table: turns its result into a message and an exit status, and closes
// everything on each path. A failure recorded in the table counts even when rc is 0, so a command
// need not check every read itself.
int finish(TableSettings& s, Table* t, const std::string& file, int rc) {
  const TableResult& state = table_result(t);
  if (rc < 0 || state.failed()) {
    // The text comes from the system error if the table recorded one, else from the table's error
    // code, and from rc only when the table itself shows no failure.
    std::string why = state.failed() && state.sys_errno ? table_result_text(state)
                                                          : table_error_text(state.failed() ? state.code : rc);
    // A table the system let this user open only for reading: say why.
    const std::string refused = rc == kTableErrReadOnly || state.code == kTableErrReadOnly
                                    ? os::access_problem(data_file(file), true)
                                    : std::string();
    if (!refused.empty()) why = refused;
    else if (state.sys_errno) {
      const std::string detail = os::permission_detail(state.file, state.sys_errno);
      if (!detail.empty()) why += " (" + detail + ")";
    }
    // `state` refers to the table's own result, so the message is finished before the table is
    // closed.
    table_lib_close_all(s);
    return fail(file, why.c_str());
  }
  if (rc == kTableLocked) {
    table_lib_close_all(s);
    return fail(file, table_error_text(rc));
  }
  // A failure while closing makes the whole command fail, even though its work had succeeded.
  return table_lib_close_all(s) < 0 ? fail(file, "closing failed") : 0;
}

int cmd_dump(const Args& a) {
  if (!a.rest.empty()) return extra_arguments(a);
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kShared);
  if (!t) return 2;
  TableInfo info = table_info(t);
  std::printf("Table: %s\nVersion: 0x%02X\nLast update: %02d-%02d-%02d\nRecords: %d\n"
              "Header length: %d\nRecord length: %d\nFlags: 0x%02X\nCode page: 0x%02X\nShared files: %s\nFields:\n",
              a.file.c_str(), info.version, info.year, info.month, info.day, info.records,
              info.header_length, info.record_length, info.flags, info.code_page,
              table_on_shared_files(t) ? "yes (read fresh under the locks)" : "no");
  for (int i = 0; i < table_field_count(t); ++i) {
    FieldInfo f = field_info(table_field_at(t, i));
    std::printf("  %-10s %c %3d %d\n", f.name.c_str(), f.type, f.width, f.decimals);
  }
  if (table_tag_count(t)) std::printf("Tags:\n");
  for (int i = 0; i < table_tag_count(t); ++i) {
    TagInfo g = tag_info(table_tag_at(t, i));
    std::printf("  %-10s %s%s%s\n", g.name.c_str(), g.expression.c_str(), g.descending ? " descending" : "",
                g.unique ? " unique" : "");
  }
  std::printf("Records:\n");
  // Walks with no tag selected, and prints deleted records with a mark where the walk meets them.
  for (int rc = table_top(t); rc == kTableOk && !table_eof(t); rc = table_skip(t, 1)) {
    std::printf("%d%s\n", table_record_number(t), table_is_deleted(t) ? " *deleted*" : "");
    for (int i = 0; i < table_field_count(t); ++i) {
      Field* f = table_field_at(t, i);
      FieldInfo fi = field_info(f);
      // The record of a memo field holds only a reference to text stored elsewhere, so the text is
      // fetched through field_memo.
      if (fi.type == 'M') {
        std::string memo = field_memo(f);
        std::printf("  %s: %s\n", fi.name.c_str(), memo.c_str());
      } else {
        std::printf("  %s: %s\n", fi.name.c_str(), field_str(f));
      }
    }
  }
  return finish(s, t, a.file, 0);
}

int cmd_keys(const Args& a) {
  // Wraps the second extra word in an Args of its own, so that the message names it and not the
  // tag: `keys news TITLE more` complains of 'more'.
  if (a.rest.size() != 1) return a.rest.empty() ? usage() : extra_arguments({a.file, {a.rest[1]}});
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kShared);
  if (!t) return 2;
  Tag* tag = table_tag(t, a.rest[0]);
  if (!tag) {
    table_lib_close_all(s);
    return fail(a.file, ("no tag " + a.rest[0]).c_str());
  }
  // Selecting the tag first makes table_top and table_skip follow its key order.
  table_select_tag(t, tag);
  int rc = table_top(t);
  for (; rc == kTableOk && !table_eof(t); rc = table_skip(t, 1)) {
    std::string key = table_key_text(t);  // every byte, NULs of a binary key too
    std::fwrite(key.data(), 1, key.size(), stdout);
    std::printf("\t%d\n", table_record_number(t));
  }
  // Reaching the end of the table is the normal finish of the walk, so kTableEof is passed on as
  // 0; other results keep their meaning.
  return finish(s, t, a.file, rc == kTableEof ? 0 : rc);
}

// Exits with 0 for a consistent table, 1 when problems were listed and 2 when the table could not
// be opened. The problems are collected first, so the table is already closed while they are
// printed.
int cmd_check(const Args& a) {
  if (!a.rest.empty()) return extra_arguments(a);
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kCheck);
  if (!t) return 2;
  std::vector<std::string> problems = table_check_all(t);
  table_lib_close_all(s);
  if (problems.empty()) {
    std::printf("%s: consistent (read under the table's append and index locks)\n", a.file.c_str());
    return 0;
  }
  for (const auto& p : problems) std::printf("%s: %s\n", a.file.c_str(), p.c_str());
  return 1;
}

// The game's tags for one of its tables: the catalogue entry of the same
// base name whose fields the table has.
const TagSpec* catalogue_tags(Table* t, const std::string& file) {
  // "/bbs/NEWS.DBF" becomes "NEWS.DBF", then "NEWS", then "news". Without a slash, find_last_of
  // gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string base = file.substr(file.find_last_of('/') + 1);
  base = base.substr(0, base.find('.'));
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const data::TableSchema* schema : data::kAllTables) {
    if (schema->base_name != base || !schema->tags) continue;
    bool fields = true;
    // The field list ends at an empty name. Every catalogue field must be present, so a different
    // table that happens to share the base name does not get the game's tags.
    for (const FieldSpec* f = schema->fields; f->name[0]; ++f) fields = fields && table_field(t, f->name);
    if (fields) return schema->tags;
  }
  return nullptr;
}

// Rebuilds from the game's catalogue when the table matches it; otherwise a null catalogue is
// passed. Tags that could not be rebuilt come back as lines of text, which are printed and also
// affect the exit status.
int cmd_reindex(const Args& a) {
  if (!a.rest.empty()) return extra_arguments(a);
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kRepairAlone);
  if (!t) return 2;
  const TagSpec* catalogue = catalogue_tags(t, a.file);
  std::vector<std::string> not_rebuilt;
  int rc = table_rebuild_index(t, catalogue, not_rebuilt);
  // kTableLocked still gets the line for each tag, but finish then turns it into exit status 2.
  if (rc == 0 || rc == kTableLocked) {
    for (int i = 0; i < table_tag_count(t); ++i) {
      std::string name = tag_info(table_tag_at(t, i)).name;
      bool kept = false;
      // The colon is part of the match, so a line about "tag NAMES:" is not taken for tag NAME.
      for (const auto& line : not_rebuilt) kept = kept || line.rfind("tag " + name + ":", 0) == 0;
      if (!kept) std::printf("%s: tag %s rebuilt from the records%s\n", a.file.c_str(), name.c_str(),
                             catalogue ? " (the game's catalogue)" : "");
    }
    for (const auto& line : not_rebuilt) std::printf("%s: %s\n", a.file.c_str(), line.c_str());
  }
  int status = finish(s, t, a.file, rc);
  // Status 1 means the run succeeded but left some tag out; a failure reported by finish keeps its
  // 2.
  return status == 0 && !not_rebuilt.empty() ? 1 : status;
}

// Needs the table alone, because packing removes deleted records and so renumbers those after
// them, which would mislead a process still holding a record number.
int cmd_pack(const Args& a) {
  if (!a.rest.empty()) return extra_arguments(a);
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kAlone);
  if (!t) return 2;
  return finish(s, t, a.file, table_pack(t));
}

// Keeps empty parts, so that positions stay meaningful: "A::5" gives "A", "" and "5", and an empty
// text gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Checks the whole option list before anything is created, so a mistake in the last option leaves
// no file behind. The specs are built in a second pass, once the strings they point to are
// settled.
int cmd_create(const Args& a) {
  if (a.rest.empty()) return usage();
  std::vector<std::vector<std::string>> fields, tags;
  for (std::size_t i = 0; i < a.rest.size(); ++i) {
    const std::string& opt = a.rest[i];
    if ((opt != "--field" && opt != "--tag") || i + 1 >= a.rest.size()) return usage();
    // Takes the option's value and moves past it, so the loop's own step lands on the next option.
    std::vector<std::string> parts = split(a.rest[++i], ':');
    if (opt == "--field") {
      // The type must be one character: "TITLE:C:30" passes with three parts, while "TITLE:CH:30"
      // is refused.
      if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
        return fail(a.file, ("bad field " + a.rest[i]).c_str());
      fields.push_back(parts);
    } else {
      if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != "desc"))
        return fail(a.file, ("bad tag " + a.rest[i]).c_str());
      // The index keeps 10 characters of a name: a longer one would come
      // back as another name, or as the same name as another tag.
      if (parts[0].size() > 10) return fail(a.file, ("tag name " + parts[0] + " is longer than 10 characters").c_str());
      tags.push_back(parts);
    }
  }
  if (fields.empty()) return usage();
  // The specs hold pointers into the strings of `fields` and `tags`, so those vectors must stay
  // unchanged until table_create has returned.
  std::vector<FieldSpec> fs;
  for (const auto& f : fields) {
    // A width or decimals left out becomes 0, as does text that does not start with a number;
    // whether 0 will do is left to table_create.
    int width = f.size() > 2 ? std::atoi(f[2].c_str()) : 0;
    int decimals = f.size() > 3 ? std::atoi(f[3].c_str()) : 0;
    fs.push_back({f[0].c_str(), f[1][0], width, decimals});
  }
  // An empty name ends the list, since table_create receives a bare pointer without a length.
  fs.push_back({"", 0, 0, 0});
  std::vector<TagSpec> ts;
  // A third part can only be "desc", as checked above, so its presence alone sets the descending
  // flag.
  for (const auto& g : tags) ts.push_back({g[0].c_str(), g[1].c_str(), "", 0, g.size() == 3});
  ts.push_back({"", "", "", 0, 0});
  TableSettings s;
  init(s, false);
  TableResult r;
  Table* t = table_create(s, a.file, fs.data(), ts.data(), &r);
  if (!t) return fail(a.file, (r.sys_errno ? table_result_text(r) : std::string(table_error_text(r.code))).c_str());
  return finish(s, t, a.file, 0);
}

// Resolves every field name before the new record is started, so a misspelt name leaves the table
// as it was.
int cmd_append(const Args& a) {
  if (a.rest.empty()) return usage();
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kShared);
  if (!t) return 2;
  std::vector<std::pair<Field*, std::string>> values;
  for (const auto& arg : a.rest) {
    // Splits at the first '=', so "NOTE=a=b" assigns "a=b". Without one, the whole argument is
    // named in the message as the missing field.
    std::size_t eq = arg.find('=');
    Field* f = eq == std::string::npos ? nullptr : table_field(t, arg.substr(0, eq));
    if (!f) {
      table_lib_close_all(s);
      return fail(a.file, ("no field " + arg.substr(0, eq)).c_str());
    }
    values.emplace_back(f, arg.substr(eq + 1));
  }
  table_append_start(t, 0);
  // Blanks the record buffer before assigning, so fields not given on the command line do not
  // carry over earlier contents.
  table_blank(t);
  for (const auto& [f, v] : values) field_assign(f, v);
  int rc = table_append(t);
  // The flush comes before the unlock, so the record is written out before other nodes can take
  // the lock. A step that fails skips the rest, and finish reports its result.
  if (rc == kTableOk) rc = table_flush(t);
  if (rc == kTableOk) rc = table_unlock(t);
  return finish(s, t, a.file, rc);
}

// A record number as the sysop typed it: decimal digits, 1 to the largest
// a table can count.
bool parse_record_number(const std::string& text, std::int32_t& out) {
  // The largest number, 2147483647, has ten digits. Ten digits come to at most 9999999999, which
  // fits in 64 bits, so the sum below cannot overflow before the range check.
  if (text.empty() || text.size() > 10) return false;
  std::int64_t n = 0;
  for (char c : text) {
    // Signs and spaces are refused as well, so "+5" and " 5" are not record numbers.
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > INT32_MAX) return false;
  out = static_cast<std::int32_t>(n);
  return true;
}

int cmd_delete(const Args& a) {
  if (a.rest.size() != 1) return a.rest.empty() ? usage() : extra_arguments({a.file, {a.rest[1]}});
  std::int32_t n = 0;
  // Checked before the table is opened, so a mistyped number touches nothing.
  if (!parse_record_number(a.rest[0], n)) return fail(a.file, ("bad record number " + a.rest[0]).c_str());
  TableSettings s;
  Table* t = open_table(s, a.file, Open::kShared);
  if (!t) return 2;
  int rc = table_go(t, n);
  if (rc == kTableNoRecord) {
    table_lib_close_all(s);
    return fail(a.file, "no such record");
  }
  // Only marks the record: dump then shows it as *deleted*, and pack is the command that removes
  // it.
  if (rc == kTableOk) rc = table_delete(t);
  if (rc == kTableOk) rc = table_flush(t);
  if (rc == kTableOk) rc = table_unlock(t);
  return finish(s, t, a.file, rc);
}

// The function's return value becomes the exit status of the program.
struct Command {
  const char* word;
  int (*run)(const Args&);
};

const Command kCommands[] = {
    {"dump", cmd_dump},       {"keys", cmd_keys},     {"check", cmd_check},   {"reindex", cmd_reindex},
    {"create", cmd_create},   {"append", cmd_append}, {"delete", cmd_delete}, {"pack", cmd_pack},
};

}  // namespace
}  // namespace wray

int main(int argc, char** argv) {
  // Comes before the argument count is checked, so that `wraydbf --help` works without a FILE.
  switch (wray::find_standard_option(argc, argv)) {
    case wray::StandardOption::kHelp: std::fputs(wray::kUsage, stdout); return 0;
    case wray::StandardOption::kVersion: wray::print_version("wraydbf"); return 0;
    case wray::StandardOption::kNone: break;
  }
  // Every command needs a FILE, so the command word and FILE make at least three entries with the
  // program's name. With exactly three, `rest` is empty.
  if (argc < 3) return wray::usage();
  wray::Args args{argv[2], std::vector<std::string>(argv + 3, argv + argc)};
  // A table made or packed in a game directory shared by the BBS's group stays the group's.
  wray::os::share_new_files_with_group(wray::os::dir_name(args.file));
  for (const auto& c : wray::kCommands)
    if (std::strcmp(c.word, argv[1]) == 0) return c.run(args);
  // An unknown command word ends here; words are compared exactly, so "Dump" is not "dump".
  return wray::usage();
}
