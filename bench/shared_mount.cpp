// Appends and seeks on the 100,000-record players table through one mount
// of a distributed file system (the strict GlusterFS mount, the CephFS
// mount), each against the least that mount allows for the same work in
// the same run, with nothing cached across locks:
//   append floor: the fcntl lock, the pwrites of the record, of the count
//     and of one index page per tag, and the unlock (which flushes);
//   seek floor: the index's read lock, the preads of the tag's header and
//     of every index page from the root to the key's leaf, of the record,
//     and the unlock.
// The floor's files are a copy of the same table on the same mount, opened
// with the same fresh access (direct I/O, or the cache dropped before each
// read and writes flushed before the unlock) the table layer gives them.
//
//   bench_shared_mount LABEL MOUNT_DIR DATA_DIR
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"
#include "platform/table/cdx_format.h"
#include "platform/table/dbf_format.h"
#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kAppends = 100;  // a round
constexpr int kSeeks = 200;    // a round
constexpr int kRounds = 3;
constexpr const char kNameTag[] = "TAG_P_NAME";

std::string bench_name;  // shared_mount_<label>

namespace fs = std::filesystem;

// Copies the table's files (STEM.dbf, .cdx, ...) to dir/NAME.*.
bool copy_table(const std::string& stem_path, const std::string& dir, const std::string& name) {
  const fs::path stem(stem_path);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(stem.parent_path(), ec)) {
    const std::string file = e.path().filename().string();
    const std::string prefix = stem.filename().string() + ".";
    if (file.rfind(prefix, 0) != 0 || file == prefix + "complete") continue;
    fs::copy_file(e.path(), dir + "/" + name + file.substr(prefix.size() - 1),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

int open_fresh(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) os::use_fresh_access(fd);
  return fd;
}

void lock(int fd, std::int64_t offset, os::LockKind kind) {
  while (!os::try_region_lock(fd, offset, 1, kind)) {
  }
}

// ---- where the floor reads and writes ------------------------------------

struct Page {
  std::int64_t offset;
  unsigned char bytes[table::kPageSize];
};

bool read_page(int fd, std::int64_t offset, unsigned char* out) {
  return os::read_at(fd, out, table::kPageSize, offset);
}

// The tag headers' offsets by name, from the index's tag directory.
bool tag_offsets(int cdx, std::vector<std::pair<std::string, std::int64_t>>& out) {
  table::TagHeader dir;
  if (table::read_tag_header(cdx, 0, os::file_length(cdx), dir) != 0) return false;
  unsigned char page[table::kPageSize];
  if (!read_page(cdx, dir.root, page)) return false;
  table::LeafReader reader;
  if (reader.start(page, {dir.key_length, ' ', true}) != 0) return false;
  for (int i = 0; i < reader.count(); ++i) {
    std::uint32_t offset = 0;
    if (reader.next(offset) != 0) return false;
    std::string name(reinterpret_cast<const char*>(reader.key()), static_cast<std::size_t>(dir.key_length));
    name.erase(name.find_last_not_of(" \0", std::string::npos, 2) + 1);
    out.push_back({name, offset});
  }
  return true;
}

// The pages a search for `key` reads, root to leaf, and whether the leaf
// holds `recno` under that key.
bool search_path(int cdx, const table::TagHeader& tag, const std::string& key, std::uint32_t recno,
                 std::vector<std::int64_t>& path) {
  const table::KeyShape shape{tag.key_length, ' ', true};
  std::string padded = key;
  padded.resize(static_cast<std::size_t>(tag.key_length), ' ');
  std::int64_t at = tag.root;
  for (int depth = 0; depth < 16; ++depth) {
    unsigned char page[table::kPageSize];
    table::Node node;
    if (!read_page(cdx, at, page) || table::decode_node(page, shape, node) != 0) return false;
    path.push_back(at);
    int i = 0;
    while (i < node.size() && std::memcmp(node.key(i), padded.data(), padded.size()) < 0) ++i;
    if (node.leaf()) return i < node.size() && node.recnos[static_cast<std::size_t>(i)] == recno;
    if (i == node.size()) return false;
    at = node.children[static_cast<std::size_t>(i)];
  }
  return false;
}

// ---- the work, ours and the floor's ----------------------------------------

struct Floor {
  int dbf = -1, cdx = -1;
  int header_length = 0, record_length = 0;
  std::int32_t records = 0;
  std::vector<unsigned char> record;   // a record's bytes, written as the new one
  std::vector<Page> tag_pages;         // one page per tag, written back as it is
  std::int64_t name_tag = 0;           // the name tag's header
  std::vector<std::vector<std::int64_t>> paths;  // per seek: the pages read
};

double floor_appends(Floor& f) {
  auto start = std::chrono::steady_clock::now();
  unsigned char count_bytes[7] = {};
  for (int i = 0; i < kAppends; ++i) {
    lock(f.dbf, table::kHeaderLockOffset, os::LockKind::kExclusive);
    const std::int64_t at = f.header_length + static_cast<std::int64_t>(f.records) * f.record_length;
    os::write_at(f.dbf, f.record.data(), f.record.size(), at);
    ++f.records;
    std::memcpy(count_bytes + 3, &f.records, 4);
    os::write_at(f.dbf, count_bytes, sizeof count_bytes, 1);
    for (const Page& p : f.tag_pages) os::write_at(f.cdx, p.bytes, sizeof p.bytes, p.offset);
    os::release_region(f.dbf, table::kHeaderLockOffset, 1);
  }
  return seconds_since(start) / kAppends * 1e6;
}

double floor_seeks(const Floor& f, const std::vector<int>& picks) {
  unsigned char page[table::kPageSize];
  std::vector<unsigned char> record(f.record.size());
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kSeeks; ++k) {
    lock(f.cdx, table::kIndexLockOffset, os::LockKind::kShared);
    os::read_at(f.cdx, page, sizeof page, f.name_tag);
    for (std::int64_t p : f.paths[static_cast<std::size_t>(k)]) os::read_at(f.cdx, page, sizeof page, p);
    const std::int64_t at = f.header_length + static_cast<std::int64_t>(picks[static_cast<std::size_t>(k)]) * f.record_length;
    os::read_at(f.dbf, record.data(), record.size(), at);
    os::release_region(f.cdx, table::kIndexLockOffset, 1);
  }
  return seconds_since(start) / kSeeks * 1e6;
}

double our_appends(Table* t, int first, int& failed) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAppends; ++i) {
    bool ok = table_append_start(t, 0) == 0;
    table_blank(t);
    assign_player(t, first + i);
    ok = table_append(t) == 0 && ok;
    ok = table_flush(t) == 0 && ok;
    table_unlock(t);
    failed += !ok;
  }
  return seconds_since(start) / kAppends * 1e6;
}

double our_seeks(Table* t, const std::vector<int>& picks, const std::vector<std::string>& names, int& wrong) {
  Field* name = table_field(t, "P_NAME");
  char buffer[64];
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kSeeks; ++k) {
    if (table_seek(t, names[static_cast<std::size_t>(k)]) != 0 ||
        table_record_number(t) != picks[static_cast<std::size_t>(k)] + 1)
      ++wrong;
    field_copy(name, buffer, sizeof buffer);
  }
  return seconds_since(start) / kSeeks * 1e6;
}

// The floor's files and what it writes and reads, found before any timing.
bool prepare_floor(const std::string& path, const std::vector<int>& picks,
                   const std::vector<std::string>& names, Floor& f) {
  f.dbf = open_fresh(os::resolve_path(path + ".dbf"));
  f.cdx = open_fresh(os::resolve_path(path + ".cdx"));
  if (f.dbf < 0 || f.cdx < 0) return false;
  unsigned char head[32];
  if (!os::read_at(f.dbf, head, sizeof head, 0)) return false;
  std::memcpy(&f.records, head + 4, 4);
  f.header_length = head[8] | head[9] << 8;
  f.record_length = head[10] | head[11] << 8;
  f.record.resize(static_cast<std::size_t>(f.record_length));
  if (!os::read_at(f.dbf, f.record.data(), f.record.size(), f.header_length)) return false;
  std::vector<std::pair<std::string, std::int64_t>> tags;
  if (!tag_offsets(f.cdx, tags) || tags.empty()) return false;
  for (const auto& [tag_name, offset] : tags) {
    table::TagHeader h;
    if (table::read_tag_header(f.cdx, offset, os::file_length(f.cdx), h) != 0) return false;
    Page p{h.root, {}};
    if (!read_page(f.cdx, h.root, p.bytes)) return false;
    f.tag_pages.push_back(p);
    if (tag_name != kNameTag) continue;
    f.name_tag = offset;
    for (int k = 0; k < kSeeks; ++k) {
      std::vector<std::int64_t> pages;
      const std::uint32_t recno = static_cast<std::uint32_t>(picks[static_cast<std::size_t>(k)] + 1);
      if (!search_path(f.cdx, h, names[static_cast<std::size_t>(k)], recno, pages)) return false;
      f.paths.push_back(pages);
    }
  }
  return f.name_tag != 0;
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray;
  using namespace wray::bench;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LABEL MOUNT_DIR DATA_DIR\n", argv[0]);
    return 2;
  }
  bench_name = std::string("shared_mount_") + argv[1];
  const char* bench = bench_name.c_str();
  const std::string dir = argv[2];
  const std::string local = players_table(argv[3], kRecords);
  if (!copy_table(local, dir, "OURS") || !copy_table(local, dir, "FLOOR")) {
    run_invalid(bench, "cannot copy the players table to " + dir);
    return exit_status();
  }

  std::mt19937 rng(2027);
  std::vector<int> picks;
  std::vector<std::string> names;
  for (int k = 0; k < kSeeks; ++k) {
    picks.push_back(static_cast<int>(rng() % kRecords));
    names.push_back(player_name(picks.back()));
  }
  Floor floor;
  if (!prepare_floor(dir + "/FLOOR", picks, names, floor)) {
    run_invalid(bench, "cannot read the floor's table on " + dir);
    return exit_status();
  }
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, dir + "/OURS");
  if (!t) {
    run_invalid(bench, "cannot open the table on " + dir);
    return exit_status();
  }
  const os::FileSystem file_system = os::file_system_of(floor.dbf);
  std::printf("%s: %s, %s\n", bench, dir.c_str(),
              file_system.direct_io ? "direct I/O" : file_system.shared ? "page cache dropped before reads" : "local");

  int failed = 0, wrong = 0, round = 0;
  Best append = alternate(kRounds, [&] { return our_appends(t, kRecords + kAppends * round++, failed); },
                          [&] { return floor_appends(floor); });
  table_select_tag(t, table_tag(t, kNameTag));
  Best seek = alternate(kRounds, [&] { return our_seeks(t, picks, names, wrong); },
                        [&] { return floor_seeks(floor, picks); });
  table_close(t);
  if (failed || wrong)
    run_invalid(bench, std::to_string(failed) + " appends failed, " + std::to_string(wrong) + " seeks missed");
  // Below the floor, ours cannot be reading afresh: something cached
  // across the locks answered.
  if (append.ours < 0.5 * append.peer || seek.ours < 0.5 * seek.peer)
    run_invalid(bench, "ours is faster than the floor: it reads from a cache kept across locks");
  figure_ratio(bench, "append + flush + unlock, 3 tags, us (floor: lock, pwrites, unlock)", append.ours,
               append.peer, 2.0);
  figure_ratio(bench, "seek + record read, us (floor: read lock, preads of the path, unlock)", seek.ours,
               seek.peer, 2.0);
  return exit_status();
}
