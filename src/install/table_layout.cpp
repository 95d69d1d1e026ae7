/*
 * Brings a table on disk up to its schema by comparing field names and, when one is lacking,
 * copying every record into a new table whose files carry a prefix. The old table stays open
 * exclusively during the copy and is closed before its files are renamed. Only a complete copy
 * reaches the swap, which renames the old files aside and the new ones into their place. When the
 * copy or the swap fails, the prefixed files are removed and the old names are kept or put back.
 */
#include "install/table_layout.h"

#include <cstring>
#include <string>

#include "frame/local_console.h"
#include "frame/paths.h"
#include "platform/os/dosfs.h"
#include "platform/table/table.h"

namespace wray::install {
namespace {

// Put before the base name and not the directory, so a table "news" is rebuilt as "upg_news" in
// its own directory.
constexpr const char* kRebuildPrefix = "upg_";

// A settings block of the upgrade's own: the table is held exclusively
// while it is copied, whatever the console's door-run settings say.
TableSettings exclusive_settings() {
  TableSettings s;
  table_lib_init(s);
  // bring_layout_up_to_date prints its own message when the open fails.
  s.report_failed_open = false;
  // Nothing clears a prefixed table left by an interrupted run beforehand, so table_create has to
  // be allowed to replace it.
  s.refuse_overwrite = false;
  s.open_exclusive = true;
  s.lock_tries = -1;
  return s;
}

std::string table_path(const data::TableSchema& schema, const std::string& prefix = "") {
  return build_path(prefix + std::string(schema.base_name), schema.directory);
}

// The schema's field list ends at the entry with an empty name. Only names are compared, so a
// differing type or width alone does not lead to a rebuild.
std::vector<std::string> fields_missing_in(Table* t, const data::TableSchema& schema) {
  std::vector<std::string> missing;
  for (const FieldSpec* f = schema.fields; f->name[0]; ++f)
    if (!table_field(t, f->name)) missing.emplace_back(f->name);
  return missing;
}

void copy_record(Table* from, Table* to) {
  table_append_start(to, 0);
  table_blank(to);
  // The walk goes over the new table's fields: one the old table lacks keeps its blank value, and
  // one only the old table has is not carried over.
  for (int i = 0; i < table_field_count(to); ++i) {
    Field* target = table_field_at(to, i);
    Field* source = table_field(from, field_info(target).name);
    if (!source) continue;
    if (field_info(target).type == 'N' && field_info(source).type == 'N') {
      field_assign_long(target, field_long(source));
    } else {
      // Character data comes padded to the field width, so "BOB   " is assigned as "BOB" and
      // padded again to the new width.
      std::string text = field_str(source);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      field_assign(target, text);
    }
  }
  table_append(to);
  // The mark is set after the append, when the new record exists to be marked.
  if (table_is_deleted(from)) table_delete(to);
}

// Copies every record of the open old table into a new table beside it;
// false (and nothing left behind) when that fails.
bool write_new_layout(TableSettings& s, Table* old, const data::TableSchema& schema, TableResult& why) {
  Table* fresh = table_create(s, table_path(schema, kRebuildPrefix), schema.fields, schema.tags, &why);
  if (!fresh) return false;
  // With no tag selected the walk follows record order, so it does not depend on what an index
  // holds.
  table_select_tag(old, nullptr);
  for (table_top(old); !table_eof(old); table_skip(old, 1)) copy_record(old, fresh);
  // Flushed before the checks, so that a write that fails late still shows in the result.
  table_flush(fresh);
  const bool ok = !table_result(fresh).failed() && !table_result(old).failed() &&
                  table_record_count(fresh) == table_record_count(old);
  why = table_result(fresh).failed() ? table_result(fresh) : table_result(old);
  table_close(fresh);
  return ok;
}

// Reports its own failure, so swap_in_new_layout needs no message for each step.
bool rename_step(const std::string& from, const std::string& to) {
  if (os::rename_file(from, to)) return true;
  console_printf("%s could not be renamed to %s!\n", from.c_str(), to.c_str());
  return false;
}

// Clears what write_new_layout or a failed swap leaves behind. Either file may be absent, since
// creation can fail early and the swap may already have moved the index.
void remove_new_layout(const data::TableSchema& schema) {
  for (const char* ext : {".dbf", ".cdx"}) {
    const std::string f = os::resolve_path(table_path(schema, kRebuildPrefix) + ext);
    if (os::file_exists(f)) os::remove_file(f);
  }
}

// The old files kept as NAME.dbf.old, the new ones put in their place
// (the index first: an opener never finds a data file without it). A step
// that fails puts the old files back, so the table is never missing.
bool swap_in_new_layout(const data::TableSchema& schema) {
  const std::string base = table_path(schema), fresh = table_path(schema, kRebuildPrefix);
  const std::string dbf = os::resolve_path(base + ".dbf");
  const std::string cdx = os::resolve_path(base + ".cdx");
  if (!rename_step(dbf, dbf + ".old")) return false;
  // These record which steps were really done, so the undo below reverses those and no others.
  bool index_out = false, fresh_index_in = false;
  // A table without an index file passes this step with index_out still false.
  bool ok = !os::file_exists(cdx) || (index_out = rename_step(cdx, cdx + ".old"));
  if (ok && schema.tags) ok = fresh_index_in = rename_step(os::resolve_path(fresh + ".cdx"), base + ".cdx");
  if (ok) ok = rename_step(os::resolve_path(fresh + ".dbf"), base + ".dbf");
  if (ok) return true;
  // Undone in reverse order. The new index must go even when there was no old one, or the old data
  // file would be left beside an index made for the new table.
  if (fresh_index_in) os::remove_file(base + ".cdx");
  if (index_out) os::rename_file(cdx + ".old", cdx);
  os::rename_file(dbf + ".old", dbf);
  return false;
}

}  // namespace

std::vector<std::string> missing_fields(const data::TableSchema& schema) {
  TableSettings s = exclusive_settings();
  // A shared, read-only open is enough to look at the fields and does not ask for sole use of the
  // table.
  s.open_exclusive = false;
  s.open_read_only = true;
  Table* t = table_open(s, table_path(schema));
  if (!t) return {};
  std::vector<std::string> missing = fields_missing_in(t, schema);
  table_close(t);
  return missing;
}

bool bring_layout_up_to_date(const data::TableSchema& schema) {
  TableSettings s = exclusive_settings();
  TableResult opened;
  Table* old = table_open(s, table_path(schema), &opened);
  if (!old) {
    // A table that does not exist has no old layout to rebuild, so this counts as success.
    if (opened.open_failure == TableOpenFailure::kMissing) return true;
    console_printf("%s could not be checked: %s.\n", os::resolve_path(table_path(schema) + ".dbf").c_str(),
                   opened.open_failure == TableOpenFailure::kHeldExclusively ? "in use by another process"
                   : opened.sys_errno                                         ? std::strerror(opened.sys_errno)
                                                              : table_error_text(opened.code));
    return false;
  }
  const std::vector<std::string> missing = fields_missing_in(old, schema);
  if (missing.empty()) {
    table_close(old);
    return true;
  }
  const std::string file = os::resolve_path(table_path(schema) + ".dbf");
  std::string list;
  for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
  console_printf("%s has an older layout (no %s); rebuilding it with every record.\n", file.c_str(),
                 list.c_str());
  const std::int32_t records = table_record_count(old);
  TableResult why;
  const bool written = write_new_layout(s, old, schema, why);
  // Closed on both paths: the swap renames these files, and this process should not hold them open
  // by then.
  table_close(old);
  if (!written) {
    remove_new_layout(schema);
    const std::string cause = why.sys_errno ? table_result_text(why) : table_error_text(why.code);
    console_printf("%s could not be rebuilt (%s); it was left as it was.\n", file.c_str(), cause.c_str());
    return false;
  }
  // The swap has already put the old files back when it returns false, so only the prefixed ones
  // remain to be removed.
  if (!swap_in_new_layout(schema)) {
    remove_new_layout(schema);
    console_printf("%s was left as it was.\n", file.c_str());
    return false;
  }
  console_printf("%s rebuilt: %ld records kept; the old files are kept as %s.old.\n", file.c_str(),
                 static_cast<long>(records), os::base_name(file).c_str());
  return true;
}

}  // namespace wray::install
