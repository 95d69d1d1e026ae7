// The table readers' feeds: each input is the bytes of a DBF, FPT or CDX
// file, opened through the table layer's public operations beside
// well-formed companion files; everything the layer can read is walked, then
// the table is changed. A hostile file must give library errors: never a
// crash, an endless loop or a stray write.
#include "feeds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace wray::fuzz {
namespace {

// Moves per walk: enough to cover every record of a seed, bounded so that a
// header claiming millions of records costs no more than a small one.
constexpr int kMaxMoves = 300;

// A FoxPro 2.x data file built byte by byte, so that the companion of the
// file under test never depends on the layer's own writer.
struct RawField {
  const char* name;
  char type;
  int width;
};

std::string raw_dbf(unsigned char version, unsigned char flags, const std::vector<RawField>& fields,
                    const std::vector<std::string>& records) {
  int record_length = 1;
  for (const RawField& f : fields) record_length += f.width;
  int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  h[1] = 126, h[2] = 12, h[3] = 22;
  std::uint32_t count = static_cast<std::uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(count >> (8 * i));
  h[8] = static_cast<char>(header_length), h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length), h[11] = static_cast<char>(record_length >> 8);
  h[28] = static_cast<char>(flags);
  h[29] = 1;
  int offset = 1;
  for (const RawField& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::string(f.name).size(), f.name);
    d[11] = f.type;
    for (int i = 0; i < 4; ++i) d[12 + i] = static_cast<char>(offset >> (8 * i));
    d[16] = static_cast<char>(f.width);
    h += d;
    offset += f.width;
  }
  h += '\r';
  for (const std::string& r : records) {
    std::string rec = " " + r;
    rec.resize(static_cast<std::size_t>(record_length), ' ');
    h += rec;
  }
  h += '\x1a';
  return h;
}

std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s.substr(0, width) : std::string(width - s.size(), ' ') + s;
}
std::string left(const std::string& s, std::size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

TableSettings session_settings() {
  TableSettings s;
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.lock_tries = 1;
  return s;
}

// A table's error stops every later operation on it until cleared; the
// walk clears it after each step so that one bad record does not end it.
Table* g_table = nullptr;
void clear_error() { table_error_set(g_table, 0); }

// Reads every field of the current record by every means.
void read_record(Table* t) {
  char small[7];
  table_is_deleted(t);
  table_record_number(t);
  for (int i = 0; i < table_field_count(t) && i < 300; ++i) {
    Field* f = table_field_at(t, i);
    if (!f) continue;
    FieldInfo info = field_info(f);
    field_str(f);
    field_copy(f, small, sizeof small);
    field_int(f);
    field_long(f);
    if (info.type == 'M') {
      field_memo(f);
      field_memo_copy(f, small, sizeof small);
    }
    clear_error();
  }
}

void walk(Table* t) {
  int moves = 0;
  for (table_top(t); !table_eof(t) && moves < kMaxMoves; table_skip(t, 1), ++moves) {
    read_record(t);
    table_key_text(t);
    clear_error();
  }
  clear_error();
  for (moves = 0; moves < 20 && table_skip(t, -1) == 0; ++moves) read_record(t);
  clear_error();
}

// Adds a record and changes one, as a session would, then checks the table.
void change(Table* t) {
  clear_error();
  if (table_append_start(t, 0) == 0) {
    table_blank(t);
    for (int i = 0; i < table_field_count(t) && i < 300; ++i) {
      Field* f = table_field_at(t, i);
      if (f) field_assign(f, field_info(f).type == 'M' ? std::string(150, 'm') : "17");
    }
    table_append(t);
    table_flush(t);
    table_unlock(t);
  }
  clear_error();
  if (table_go(t, 1) == 0) {
    for (int i = 0; i < table_field_count(t) && i < 300; ++i) {
      Field* f = table_field_at(t, i);
      if (f) field_assign(f, field_info(f).type == 'M' ? "changed memo" : "3");
    }
    table_delete(t);
    table_flush(t);
    table_unlock(t);
  }
  clear_error();
  table_check(t);
}

std::int64_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The walk adds one record and rewrites one; no file may grow by more than
// that can take (memo blocks of a hostile block size, a few index pages).
// Anything more is a write outside the file: stop as a fault.
constexpr std::int64_t kGrowthAllowed = 1 << 20;

void open_walk_change(const std::string& name, bool through_tags) {
  std::int64_t before[3];
  const char* extensions[3] = {".dbf", ".fpt", ".cdx"};
  for (int i = 0; i < 3; ++i) before[i] = size_of(name + extensions[i]);
  TableSettings s = session_settings();
  Table* t = table_open(s, name);
  g_table = t;
  if (t) {
    walk(t);
    if (through_tags) {
      for (int i = 0; i < table_tag_count(t) && i < 50; ++i) {
        Tag* tag = table_tag_at(t, i);
        if (!tag) continue;
        tag_info(tag);
        table_select_tag(t, tag);
        walk(t);
        for (const char* key : {"", "M", "NAME15", "ZZZZZZZZZZZZ", "\xff"}) {
          table_seek(t, key);
          read_record(t);
        }
        table_seek_number(t, 5);
        clear_error();
        table_seek_number(t, -1e300);
        clear_error();
      }
    }
    change(t);
    table_error_set(t, 0);
    table_close(t);
    g_table = nullptr;
  }
  table_lib_close_all(s);
  for (int i = 0; i < 3; ++i) {
    std::int64_t after = size_of(name + extensions[i]);
    if (after > before[i] + kGrowthAllowed) {
      std::fprintf(stderr, "%s%s grew from %lld to %lld bytes\n", name.c_str(), extensions[i],
                   static_cast<long long>(before[i]), static_cast<long long>(after));
      std::abort();
    }
  }
}

void remove_table_files(const std::string& base) {
  for (const char* ext : {".dbf", ".fpt", ".cdx"}) ::unlink((base + ext).c_str());
}

}  // namespace

bool feed_dbf(const std::uint8_t* data, std::size_t size) {
  std::string base = scratch_dir() + "/fdbf";
  remove_table_files(base);
  write_file(base + ".dbf", std::string_view(reinterpret_cast<const char*>(data), size));
  open_walk_change(base, false);
  return true;
}

bool feed_fpt(const std::uint8_t* data, std::size_t size) {
  std::string base = scratch_dir() + "/ffpt";
  remove_table_files(base);
  // Records point at each 64-byte block from the first one after the header,
  // where the memos of a well-formed file start, and at a few wild blocks.
  std::vector<std::string> records;
  std::vector<long> blocks = {0, 1, 7, 999999, 2147483647L};
  for (long b = 8; b < 8 + 48 && b * 64 < static_cast<long>(size); ++b) blocks.push_back(b);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    records.push_back(right(std::to_string(i), 4) + (blocks[i] ? right(std::to_string(blocks[i]), 10)
                                                               : std::string(10, ' ')));
  }
  std::string dbf = raw_dbf(0xF5, 0, {{"ID", 'N', 4}, {"NOTE", 'M', 10}}, records);
  write_file(base + ".dbf", dbf);
  write_file(base + ".fpt", std::string_view(reinterpret_cast<const char*>(data), size));
  open_walk_change(base, false);
  return true;
}

bool feed_cdx(const std::uint8_t* data, std::size_t size) {
  std::string base = scratch_dir() + "/fcdx";
  remove_table_files(base);
  std::vector<std::string> records;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "NAME%02d", (i * 7) % 30);
    records.push_back(left(name, 10) + right(std::to_string((i * 3) % 17), 6));
  }
  std::string dbf = raw_dbf(0x03, 0x01, {{"NAME", 'C', 10}, {"NUM", 'N', 6}}, records);
  write_file(base + ".dbf", dbf);
  write_file(base + ".cdx", std::string_view(reinterpret_cast<const char*>(data), size));
  open_walk_change(base, true);
  return true;
}

}  // namespace wray::fuzz
