// Appends to a 100,000-record players table, each with the shared-mode write
// sequence (append, flush, unlock) and keys in three tags, against SQLite
// (synchronous off) inserting the same rows into a table with the same three
// indexes, one commit per row, in the same run.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kAppends = 5000;

bool exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

bool insert_player(sqlite3_stmt* insert, int i, const std::string& name, const std::string& alias) {
  sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, alias.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 3, player_exper(i));
  sqlite3_bind_int(insert, 4, 1 + i % 2);
  sqlite3_bind_int(insert, 5, i % 300);
  sqlite3_bind_int(insert, 6, i % 200);
  sqlite3_bind_int(insert, 7, 2026);
  sqlite3_bind_int(insert, 8, 1 + i % 28);
  sqlite3_bind_int(insert, 9, 1 + i % 12);
  bool ok = sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_reset(insert);
  return ok;
}

// Seconds per row for kAppends single-row commits after kRecords rows.
double sqlite_appends(const std::string& file, const std::vector<std::string>& names,
                      const std::vector<std::string>& aliases) {
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 0;
  exec(db, "PRAGMA synchronous=OFF");
  exec(db,
       "CREATE TABLE players (p_name TEXT, p_alias TEXT, p_exper INTEGER, p_sex INTEGER,"
       " p_tries INTEGER, p_quest INTEGER, p_year INTEGER, p_day INTEGER, p_month INTEGER,"
       " p_node INTEGER, p_curquest INTEGER, p_flag1 INTEGER, p_flag2 INTEGER, p_flag3 INTEGER,"
       " p_flag4 INTEGER, p_flag5 INTEGER, p_flag6 INTEGER, p_flag7 INTEGER);"
       "CREATE INDEX tag_p_exper ON players (p_exper DESC);"
       "CREATE INDEX tag_p_alias ON players (p_alias);"
       "CREATE INDEX tag_p_name ON players (p_name);");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO players (p_name, p_alias, p_exper, p_sex, p_tries, p_quest,"
                     " p_year, p_day, p_month) VALUES (?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  exec(db, "BEGIN");
  for (int i = 0; i < kRecords; ++i) insert_player(insert, i, player_name(i), player_alias(i));
  exec(db, "COMMIT");
  auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int i = kRecords; i < kRecords + kAppends; ++i) {
    failed += !insert_player(insert, i, names[i - kRecords], aliases[i - kRecords]);
  }
  double seconds = seconds_since(start);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (failed) std::fprintf(stderr, "sqlite: %d inserts failed\n", failed);
  return seconds / kAppends;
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
  std::printf("table_append: %d appends with flush and unlock each, 3 tags, after %d records\n",
              kAppends, kRecords);
  std::string path = players_table(argv[1], kRecords);
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, path);
  if (!t) return std::fprintf(stderr, "cannot open %s\n", path.c_str()), 1;
  std::vector<std::string> names, aliases;  // made before any timing
  for (int i = kRecords; i < kRecords + kAppends; ++i) {
    names.push_back(player_name(i));
    aliases.push_back(player_alias(i));
  }
  int failed = 0;
  std::int32_t before = table_record_count(t);
  auto start = std::chrono::steady_clock::now();
  for (int i = kRecords; i < kRecords + kAppends; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    assign_player(t, i, names[i - kRecords], aliases[i - kRecords]);
    failed += table_append(t) != 0;
    failed += table_flush(t) != 0;
    table_unlock(t);
  }
  double ours = seconds_since(start) / kAppends;
  bool counted = table_record_count(t) == before + kAppends;
  table_close(t);
  double sqlite = sqlite_appends(std::string(argv[1]) + "/players.sqlite", names, aliases);

  report("this layer: one append + flush + unlock", ours * 1e6, "us");
  report("SQLite: one insert, one commit (synchronous off)", sqlite * 1e6, "us");
  report_ratio("SQLite time / ours", sqlite / ours, "> 1x (faster than SQLite)");
  if (failed || !counted) std::printf("  appends failed: %d, count %s\n", failed, counted ? "right" : "wrong");
  return failed == 0 && counted ? 0 : 1;
}
