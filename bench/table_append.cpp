// Appends to a 100,000-record players table, each with the shared-mode write
// sequence (append, flush, unlock) and keys in three tags, against SQLite in
// WAL mode with synchronous off inserting the same rows through a prepared
// statement into a table with the same three indexes, one commit per row.
// Also against the least that a kill-safe append with pwrite needs: under
// the append lock, the record, the count and one index page for each of
// the three tags, then the unlock, written to copies of the same files.
// Rounds alternate between ours and each peer; system calls per append are
// counted exactly, for ours and for that least sequence.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "counters.h"
#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kAppends = 2000;  // a round
constexpr int kRounds = 3;
constexpr const char kBench[] = "table_append";

// The rows appended, made before any timing; each round takes the next
// kAppends of them on both sides.
struct Rows {
  std::vector<std::string> names, aliases;
  int player(int round, int i) const { return kRecords + round * kAppends + i; }
};

bool append_player(Table* t, int i, const std::string& name, const std::string& alias) {
  bool ok = table_append_start(t, 0) == 0;
  table_blank(t);
  assign_player(t, i, name, alias);
  ok = table_append(t) == 0 && ok;
  ok = table_flush(t) == 0 && ok;
  table_unlock(t);
  return ok;
}

double time_ours(Table* t, const Rows& rows, int round, int& failed) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAppends; ++i) {
    int k = round * kAppends + i;
    failed += !append_player(t, rows.player(round, i), rows.names[k], rows.aliases[k]);
  }
  return seconds_since(start) / kAppends * 1e6;
}

double time_sqlite(sqlite3_stmt* insert, const Rows& rows, int round, int& failed) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAppends; ++i) {
    int k = round * kAppends + i;
    failed += !sqlite_insert_player(insert, rows.player(round, i), rows.names[k], rows.aliases[k]);
  }
  return seconds_since(start) / kAppends * 1e6;
}

// The least sequence's files and what it writes: the record bytes (as
// ours stores them, with the end-of-file byte) and, per append, three
// index pages at places spread over the index file as the tags' leaves are.
struct LeastAppend {
  int dbf = -1, cdx = -1;
  std::int64_t header_length = 0, record_length = 0, pages = 0;
  std::uint32_t count = 0;
  std::string record;
  unsigned char page[512] = {};
  unsigned seed = 1;

  bool open(const std::string& path, std::int64_t header, std::int64_t length, std::uint32_t records) {
    dbf = ::open((path + ".DBF").c_str(), O_RDWR | O_CLOEXEC);
    cdx = ::open((path + ".CDX").c_str(), O_RDWR | O_CLOEXEC);
    header_length = header;
    record_length = length;
    count = records;
    record.assign(static_cast<std::size_t>(length), 'x');
    record.push_back('\x1A');
    pages = cdx >= 0 ? ::lseek(cdx, 0, SEEK_END) / 512 : 0;
    return dbf >= 0 && cdx >= 0 && pages > 8;
  }
  ~LeastAppend() {
    if (dbf >= 0) ::close(dbf);
    if (cdx >= 0) ::close(cdx);
  }
  bool lock(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0x7FFFFFFE;
    l.l_len = 1;
    return ::fcntl(dbf, F_OFD_SETLK, &l) == 0;
  }
  bool append() {
    bool ok = lock(F_WRLCK);
    ++count;
    ok = ::pwrite(dbf, record.data(), record.size(), header_length + (count - 1) * record_length) ==
             static_cast<ssize_t>(record.size()) && ok;
    unsigned char head[7] = {126, 1, 3, static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                             static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    ok = ::pwrite(dbf, head, sizeof head, 1) == sizeof head && ok;
    for (int tag = 0; tag < 3; ++tag) {
      seed = seed * 1103515245u + 12345u;
      std::int64_t at = 8 + static_cast<std::int64_t>((seed >> 8) % static_cast<unsigned>(pages - 8));
      ok = ::pwrite(cdx, page, sizeof page, at * 512) == sizeof page && ok;
    }
    return lock(F_UNLCK) && ok;
  }
};

double time_least(LeastAppend& least, int& failed) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAppends; ++i) failed += !least.append();
  return seconds_since(start) / kAppends * 1e6;
}

double syscalls_per_append(const std::string& path, const Rows& rows) {
  TableSettings s;
  Table* t = nullptr;
  int k = 0;
  return syscalls_per_run(
      [&] {
        session_settings(s);
        t = table_open(s, path);
      },
      [&] {
        append_player(t, kRecords + k, rows.names[k], rows.aliases[k]);
        ++k;
      },
      200);
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray;
  using namespace wray::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  // A copy of the shared table, so the other benchmarks keep theirs.
  std::string shared = players_table(argv[1], kRecords);
  std::string path = std::string(argv[1]) + "/APPEND";
  namespace fs = std::filesystem;
  std::string least_path = std::string(argv[1]) + "/LEAST";
  const std::string stem = fs::path(shared).filename().string();
  for (const auto& e : fs::directory_iterator(argv[1])) {
    std::string name = e.path().filename().string();
    if (name.rfind(stem + ".", 0) == 0 && name != stem + ".complete")
      for (const std::string& copy : {path, least_path})
        fs::copy_file(e.path(), copy + name.substr(stem.size()), fs::copy_options::overwrite_existing);
  }
  std::string sqlite_file = std::string(argv[1]) + "/append.sqlite";
  if (!players_sqlite(sqlite_file, kRecords)) run_invalid(kBench, "the SQLite peer could not be built");

  Rows rows;
  for (int i = kRecords; i < kRecords + 2 * kRounds * kAppends; ++i) {
    rows.names.push_back(player_name(i));
    rows.aliases.push_back(player_alias(i));
  }
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, path);
  sqlite3* db = sqlite_open_mapped(sqlite_file);
  sqlite3_stmt* insert = db ? sqlite_insert_statement(db) : nullptr;
  if (!t || !insert) {
    run_invalid(kBench, "cannot open the table or the SQLite peer");
    return exit_status();
  }
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);  // WAL is the file's own mode
  std::int32_t before = table_record_count(t);
  LeastAppend least;
  const TableInfo info = table_info(t);
  if (!least.open(least_path, info.header_length, info.record_length, static_cast<std::uint32_t>(before))) {
    run_invalid(kBench, "cannot open the least sequence's copy of the files");
    return exit_status();
  }
  int failed = 0, peer_failed = 0, least_failed = 0, round = 0, peer_round = 0;
  Best b = alternate(kRounds, [&] { return time_ours(t, rows, round++, failed); },
                     [&] { return time_sqlite(insert, rows, peer_round++, peer_failed); });
  Best floor = alternate(kRounds, [&] { return time_ours(t, rows, round++, failed); },
                         [&] { return time_least(least, least_failed); });
  bool counted = table_record_count(t) == before + 2 * kRounds * kAppends;
  table_close(t);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (failed || peer_failed || least_failed || !counted)
    run_invalid(kBench, "appends failed: ours " + std::to_string(failed) + ", SQLite " +
                            std::to_string(peer_failed) + ", least sequence " + std::to_string(least_failed) +
                            (counted ? "" : ", wrong record count"));

  figure_ratio(kBench, "append + flush + unlock, 3 tags, us (peer: SQLite WAL)", b.ours, b.peer, 0.8);
  figure_ratio(kBench, "append + flush + unlock, 3 tags, us (floor: least pwrites)", floor.ours, floor.peer, 2.0);
  figure_limit(kBench, "system calls per append + flush + unlock (floor: least)", syscalls_per_append(path, rows),
               syscalls_per_run([] {}, [&] { least.append(); }, 200), 9);
  return exit_status();
}
