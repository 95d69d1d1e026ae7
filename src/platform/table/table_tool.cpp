// Inspection for the table tool: tags, printable keys, consistency check.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/table/file_io.h"
#include "platform/table/fpt_format.h"
#include "platform/table/table_internal.h"

namespace wray {
namespace {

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
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string check_records(Table* t, std::uint32_t count) {
  std::string rec(t->header.record_length, ' ');
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (!table::read_at(t->dbf_fd, rec.data(), rec.size(), table::record_offset(t->header, n)))
      return format("record %u cannot be read", n);
    if (rec[0] != table::kLiveMark && rec[0] != table::kDeletedMark)
      return format("record %u has deletion mark 0x%02X", n, static_cast<unsigned char>(rec[0]));
    for (const auto& f : t->fields) {
      if (!table::is_memo_field(f->def)) continue;
      std::uint32_t block = table::memo_block_of(rec.data() + f->def.offset, f->def.width);
      std::string text;
      if (block && (t->fpt_fd < 0 || table::read_memo(t->fpt_fd, block, text) != 0))
        return format("record %u: memo %s at block %u lies outside the memo file", n, f->def.name.c_str(), block);
    }
  }
  return std::string();
}

std::string check_tag(Table* t, const Tag& tag, std::uint32_t count) {
  if (!tag.computable) return std::string();
  table::TagTree tree = table::tree_of(tag);
  std::vector<table::Entry> expected;
  std::string rec(t->header.record_length, ' ');
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (!table::read_at(t->dbf_fd, rec.data(), rec.size(), table::record_offset(t->header, n)))
      return format("record %u cannot be read", n);
    expected.push_back({table::key_of(tag, rec), n});
  }
  auto less = [&](const table::Entry& a, const table::Entry& b) {
    return tree.compare(reinterpret_cast<const unsigned char*>(a.key.data()), a.recno,
                        reinterpret_cast<const unsigned char*>(b.key.data()), b.recno) < 0;
  };
  std::sort(expected.begin(), expected.end(), less);
  if (tag.header.options & table::kOptUnique) {
    auto last = std::unique(expected.begin(), expected.end(),
                            [](const table::Entry& a, const table::Entry& b) { return a.key == b.key; });
    expected.erase(last, expected.end());
  }
  std::string problem;
  std::size_t i = 0;
  int rc = tree.walk([&](const table::Entry& e) {
    if (i >= expected.size()) {
      problem = format("tag %s: key \"%s\" for record %u has no record", tag.name.c_str(),
                       key_text(tag, e.key).c_str(), e.recno);
      return false;
    }
    const table::Entry& want = expected[i];
    if (e.key != want.key || e.recno != want.recno) {
      problem = less(want, e) || e.recno > count
                    ? format("tag %s: record %u (key \"%s\") is missing", tag.name.c_str(), want.recno,
                             key_text(tag, want.key).c_str())
                    : format("tag %s: key \"%s\" for record %u does not match the record", tag.name.c_str(),
                             key_text(tag, e.key).c_str(), e.recno);
      return false;
    }
    ++i;
    return true;
  });
  if (rc < 0) return format("tag %s: the index tree is damaged", tag.name.c_str());
  if (problem.empty() && i < expected.size())
    problem = format("tag %s: record %u (key \"%s\") is missing", tag.name.c_str(), expected[i].recno,
                     key_text(tag, expected[i].key).c_str());
  return problem;
}

}  // namespace

TableInfo table_info(Table* t) {
  TableInfo info{};
  unsigned char h[32];
  if (!t || !table::read_at(t->dbf_fd, h, sizeof h, 0)) return info;
  info.version = h[0];
  info.year = h[1];
  info.month = h[2];
  info.day = h[3];
  info.records = static_cast<std::int32_t>(h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<std::uint32_t>(h[7]) << 24));
  info.header_length = h[8] | (h[9] << 8);
  info.record_length = h[10] | (h[11] << 8);
  info.flags = h[28];
  info.code_page = h[29];
  return info;
}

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
      {kTableErrExpression, "key expression not understood"},
      {kTableErrField, "bad field"},
      {kTableErrTag, "bad tag"},
      {kTableErrReadOnly, "read-only"},
      {kTableErrHeld, "in use by another process"},
      {kTableErrExists, "already exists"},
  };
  for (const auto& t : kTexts)
    if (t.value == value) return t.text;
  return "unknown error";
}

int table_tag_count(Table* t) { return t ? static_cast<int>(t->tags.size()) : 0; }

Tag* table_tag_at(Table* t, int index) {
  if (!t || index < 0 || index >= static_cast<int>(t->tags.size())) return nullptr;
  return t->tags[static_cast<std::size_t>(index)].get();
}

TagInfo tag_info(Tag* tag) {
  if (!tag) return TagInfo{};
  return TagInfo{tag->name, tag->header.expression, tag->header.descending,
                 (tag->header.options & table::kOptUnique) != 0, tag->header.key_length,
                 tag->key_type() == table::KeyType::kChar ? 'C' : 'N'};
}

std::string table_key_text(Table* t) {
  if (!t || !t->selected || t->eof) return std::string();
  return key_text(*t->selected, t->position_key);
}

std::string table_check(Table* t) {
  if (!t) return "no table";
  if (t->settings->error < 0) return format("error state %d", t->settings->error);
  std::uint32_t count;
  if (!table::read_record_count(t->dbf_fd, count)) return "the header cannot be read";
  std::int64_t size = table::file_length(t->dbf_fd);
  std::int64_t data_end = t->header.header_length + static_cast<std::int64_t>(count) * t->header.record_length;
  if (size < data_end)
    return format("the header counts %u records but the file holds %lld bytes of the %lld they need", count,
                  static_cast<long long>(size), static_cast<long long>(data_end));
  std::string problem = check_records(t, count);
  if (!problem.empty()) return problem;
  table::IndexReadGuard guard(t);
  for (const auto& tag : t->tags) {
    problem = check_tag(t, *tag, count);
    if (!problem.empty()) return problem;
  }
  return std::string();
}

}  // namespace wray
