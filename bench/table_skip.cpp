// A full skip through the name tag of a 100,000-record players table,
// reading each record's name and alias, against SQLite fetching the same
// columns of the same rows in the same order, each on a fresh handle or
// connection reading through its mapping: once through its index on the
// name (which leads to the rows), once through a covering index on
// (p_name, p_alias), which holds both columns itself. Both directions are
// timed; system calls per skip are counted exactly.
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

// The SQLite peer with the covering index on (p_name, p_alias) beside the others.
bool players_sqlite_covering(const std::string& file) {
  if (!players_sqlite(file, kRecords)) return false;
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE INDEX tag_p_name_alias ON players (p_name, p_alias); ANALYZE", nullptr, nullptr,
                         nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// True when SQLite walks the covering index for the query (and not the rows).
bool uses_covering_index(const std::string& file) {
  sqlite3* db = sqlite_open_mapped(file);
  sqlite3_stmt* plan = nullptr;
  bool covering = false;
  if (db && sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT p_name, p_alias FROM players ORDER BY p_name", -1,
                               &plan, nullptr) == SQLITE_OK)
    while (sqlite3_step(plan) == SQLITE_ROW)
      covering = covering || std::strstr(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)),
                                         "COVERING INDEX tag_p_name_alias") != nullptr;
  sqlite3_finalize(plan);
  sqlite3_close(db);
  return covering;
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
  std::string covering = std::string(argv[1]) + "/skip_covering.sqlite";
  if (!players_sqlite_covering(covering) || !uses_covering_index(covering))
    run_invalid(kBench, "the SQLite peer with a covering index could not be built");
  struct Peer {
    const std::string& file;
    double most;
    const char *forward, *backward;
  };
  const Peer peers[] = {
      {sqlite, 0.5, "one skip forward with the record, us", "one skip backward with the record, us"},
      {covering, 1.0, "one skip forward, us (peer: SQLite covering index)",
       "one skip backward, us (peer: SQLite covering index)"},
  };
  for (const Peer& peer : peers) {
    for (bool forward : {true, false}) {
      long ours_rows = 0, peer_rows = 0;
      Best b = alternate(kRounds, [&] { return time_ours(path, forward, ours_rows); },
                         [&] { return time_sqlite(peer.file, forward, peer_rows); });
      if (ours_rows != kRecords || peer_rows != kRecords)
        run_invalid(kBench, "records walked: ours " + std::to_string(ours_rows) + ", SQLite " +
                                std::to_string(peer_rows));
      figure_ratio(kBench, forward ? peer.forward : peer.backward, b.ours, b.peer, peer.most);
    }
  }
  figure_limit(kBench, "system calls per skip", syscalls_per_skip(path), 0, 0.01);
  return exit_status();
}
