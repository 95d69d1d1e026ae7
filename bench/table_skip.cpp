// A full skip through the name tag of a 100,000-record players table,
// reading each record's name and alias, against SQLite fetching the same
// columns of the same rows in the same order through its index on the
// name, each on a fresh handle or connection reading through its mapping.
// Both directions are timed; system calls per skip are counted exactly.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "counters.h"
#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 3;
constexpr const char kBench[] = "table_skip";

struct Names {
  char name[64], alias[64];
};

// Microseconds a skip, the whole tag walked forward (or backward) on a
// freshly opened table; `rows` receives the records walked.
double time_ours(const std::string& path, bool forward, long& rows) {
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, path);
  if (!t) return rows = -1, 0;
  table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  Field* name = table_field(t, "P_NAME");
  Field* alias = table_field(t, "P_ALIAS");
  Names n;
  rows = 0;
  auto start = std::chrono::steady_clock::now();
  // Backward from the end of file, reached by seeking past every name.
  int rc = forward ? table_top(t) : (table_seek(t, std::string(80, '\xFF')), table_skip(t, -1));
  for (; rc == kTableOk; rc = table_skip(t, forward ? 1 : -1)) {
    field_copy(name, n.name, sizeof n.name);
    field_copy(alias, n.alias, sizeof n.alias);
    ++rows;
  }
  double us = seconds_since(start) / kRecords * 1e6;
  table_close(t);
  return us;
}

double time_sqlite(const std::string& file, bool forward, long& rows) {
  sqlite3* db = sqlite_open_mapped(file);
  sqlite3_stmt* walk = nullptr;
  const char* sql = forward ? "SELECT p_name, p_alias FROM players ORDER BY p_name"
                            : "SELECT p_name, p_alias FROM players ORDER BY p_name DESC";
  if (!db || sqlite3_prepare_v2(db, sql, -1, &walk, nullptr) != SQLITE_OK) return sqlite3_close(db), rows = -1, 0;
  Names n;
  rows = 0;
  auto start = std::chrono::steady_clock::now();
  while (sqlite3_step(walk) == SQLITE_ROW) {
    std::strncpy(n.name, reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)), sizeof n.name - 1);
    std::strncpy(n.alias, reinterpret_cast<const char*>(sqlite3_column_text(walk, 1)), sizeof n.alias - 1);
    ++rows;
  }
  double us = seconds_since(start) / kRecords * 1e6;
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return us;
}

double syscalls_per_skip(const std::string& path) {
  TableSettings s;
  Table* t = nullptr;
  return syscalls_per_run(
      [&] {
        session_settings(s);
        t = table_open(s, path);
        table_select_tag(t, table_tag(t, "TAG_P_NAME"));
        table_top(t);
      },
      [&] {
        if (table_skip(t, 1) != kTableOk) table_top(t);
      },
      1000);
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
  std::string path = players_table(argv[1], kRecords);
  std::string sqlite = std::string(argv[1]) + "/skip.sqlite";
  if (!players_sqlite(sqlite, kRecords)) run_invalid(kBench, "the SQLite peer could not be built");
  for (bool forward : {true, false}) {
    long ours_rows = 0, peer_rows = 0;
    Best b = alternate(kRounds, [&] { return time_ours(path, forward, ours_rows); },
                       [&] { return time_sqlite(sqlite, forward, peer_rows); });
    if (ours_rows != kRecords || peer_rows != kRecords)
      run_invalid(kBench, "records walked: ours " + std::to_string(ours_rows) + ", SQLite " +
                              std::to_string(peer_rows));
    figure_ratio(kBench, forward ? "one skip forward with the record, us" : "one skip backward with the record, us",
                 b.ours, b.peer, 0.5);
  }
  figure_limit(kBench, "system calls per skip", syscalls_per_skip(path), 0, 0.01);
  return exit_status();
}
