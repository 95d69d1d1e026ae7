// Field values in the record buffer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/table/fpt_format.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace {

// Reads and writes field values in place in the table's record buffer, at each field's offset and
// width. Assigning only alters memory and sets the table's changed flag; the next move writes the
// record through write_pending. Memo text lies outside the buffer: new text waits in memo_new, and
// reads prefer it to the memo file. Value reads and assignments first check the table's error
// state and, once it is set, return a default or the error code.
char* field_bytes(Field* f) { return f->table->record.data() + f->def.offset; }

// stopped() also forgets the last noted system failure, so a later fail() cannot report a stale
// cause.
bool usable(Field* f) { return f && !table::stopped(f->table); }

void mark_changed(Field* f) { f->table->changed = true; }

// Stores text right-aligned in a numeric field; asterisks when too wide.
void store_right(Field* f, const std::string& text) {
  char* p = field_bytes(f);
  std::size_t w = static_cast<std::size_t>(f->def.width);
  if (text.size() > w) {
    std::memset(p, '*', w);
    return;
  }
  // Cannot wrap below zero, as longer text has returned above. In a width of 5, "42" gets three
  // leading spaces and "123456" becomes "*****".
  std::memset(p, ' ', w - text.size());
  std::memcpy(p + (w - text.size()), text.data(), text.size());
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

const char* field_str(Field* f) {
  if (!usable(f)) return "";
  // Padding is kept. The pointer leads into the field's own buffer, so the next call for the same
  // field overwrites it.
  f->text.assign(field_bytes(f), static_cast<std::size_t>(f->def.width));
  return f->text.c_str();
}

int field_copy(Field* f, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  if (!usable(f)) return f ? f->table->error.code : kTableErrField;
  std::size_t n = std::min(size - 1, static_cast<std::size_t>(f->def.width));
  std::memcpy(buffer, field_bytes(f), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::string field_memo(Field* f) {
  if (!usable(f) || !table::is_memo_field(f->def)) return std::string();
  Table* t = f->table;
  // An assigned empty text counts as pending and hides the stored one. memo_new reaches only as
  // far as the last memo field, so the memo check must come before this index.
  if (const auto& pending = t->memo_new[static_cast<std::size_t>(f->index)]) return *pending;
  std::uint32_t block = table::memo_block_of(field_bytes(f), f->def.width);
  if (block == 0) return std::string();
  std::string text;
  if (t->fpt_fd < 0) {
    table::fail(t, kTableErrMemo);
    return std::string();
  }
  if (int rc = table::read_memo(t->fpt_fd, block, text)) {
    table::fail(t, rc);
    return std::string();
  }
  return text;
}

int field_memo_copy(Field* f, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  if (!usable(f)) return f ? f->table->error.code : kTableErrField;
  std::string text = field_memo(f);
  // An empty text may mean a failed read; only the error state tells the two apart.
  if (f->table->error.code < 0) return f->table->error.code;
  std::size_t n = std::min(size - 1, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::int32_t field_long(Field* f) {
  if (!usable(f)) return 0;
  double v = table::field_number(field_bytes(f), f->def.width);
  if (std::isnan(v)) return 0;  // "nan" in a file is no number; converting it is undefined
  // Limits are applied before the cast, which is undefined for a double out of range. In range it
  // cuts toward zero: -2.9 gives -2.
  if (v >= INT32_MAX) return INT32_MAX;
  if (v <= INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

std::int16_t field_int(Field* f) {
  std::int32_t v = field_long(f);
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

int field_assign(Field* f, const std::string& text) {
  if (!usable(f)) return f ? f->table->error.code : kTableErrField;
  Table* t = f->table;
  if (table::is_memo_field(f->def)) {
    t->memo_new[static_cast<std::size_t>(f->index)] = text;
  } else if (f->def.type == 'N' || f->def.type == 'F') {
    // Trimmed first, so outer spaces cannot push a fitting number into asterisks.
    store_right(f, trim(text));
  } else {
    char* p = field_bytes(f);
    std::size_t w = static_cast<std::size_t>(f->def.width), n = std::min(w, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', w - n);
  }
  mark_changed(f);
  return kTableOk;
}

int field_assign_long(Field* f, long value) {
  if (!usable(f)) return f ? f->table->error.code : kTableErrField;
  char digits[64];
  if (f->def.decimals > 0)
    std::snprintf(digits, sizeof digits, "%.*f", f->def.decimals, static_cast<double>(value));
  else
    std::snprintf(digits, sizeof digits, "%ld", value);
  // field_assign marks the change itself. Other types are stored right-aligned below, character
  // fields included.
  if (table::is_memo_field(f->def)) return field_assign(f, digits);
  store_right(f, digits);
  mark_changed(f);
  return kTableOk;
}

int field_assign_int(Field* f, int value) { return field_assign_long(f, value); }

FieldInfo field_info(Field* f) {
  if (!f) return FieldInfo{};
  return FieldInfo{f->def.name, f->def.type, f->def.width, f->def.decimals};
}

int table_field_count(Table* t) { return t ? static_cast<int>(t->fields.size()) : 0; }

Field* table_field_at(Table* t, int index) {
  if (!t || index < 0 || index >= static_cast<int>(t->fields.size())) return nullptr;
  return t->fields[static_cast<std::size_t>(index)].get();
}

}  // namespace wray
