// Appends to a 100,000-record players table, each with the shared-mode write
// sequence (append, flush, unlock) and keys in three tags, against SQLite in
// WAL mode with synchronous off inserting the same rows through a prepared
// statement into a table with the same three indexes, one commit per row.
// Rounds alternate between the two; system calls per append are counted
// exactly.
#include <sqlite3.h>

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
  const std::string stem = fs::path(shared).filename().string();
  for (const auto& e : fs::directory_iterator(argv[1])) {
    std::string name = e.path().filename().string();
    if (name.rfind(stem + ".", 0) == 0 && name != stem + ".complete")
      fs::copy_file(e.path(), path + name.substr(stem.size()), fs::copy_options::overwrite_existing);
  }
  std::string sqlite_file = std::string(argv[1]) + "/append.sqlite";
  if (!players_sqlite(sqlite_file, kRecords)) run_invalid(kBench, "the SQLite peer could not be built");

  Rows rows;
  for (int i = kRecords; i < kRecords + kRounds * kAppends; ++i) {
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
  int failed = 0, peer_failed = 0, round = 0, peer_round = 0;
  Best b = alternate(kRounds, [&] { return time_ours(t, rows, round++, failed); },
                     [&] { return time_sqlite(insert, rows, peer_round++, peer_failed); });
  bool counted = table_record_count(t) == before + kRounds * kAppends;
  table_close(t);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (failed || peer_failed || !counted)
    run_invalid(kBench, "appends failed: ours " + std::to_string(failed) + ", SQLite " +
                            std::to_string(peer_failed) + (counted ? "" : ", wrong record count"));

  figure_ratio(kBench, "append + flush + unlock, 3 tags, us (peer: SQLite WAL)", b.ours, b.peer, 0.8);
  figure_limit(kBench, "system calls per append + flush + unlock", syscalls_per_append(path, rows), 0, 13);
  return exit_status();
}
