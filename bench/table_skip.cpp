// A full skip through the name tag of a 100,000-record players table,
// reading each record's name, against SQLite walking the same rows through
// its index on the name (ORDER BY p_name), in the same run.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;

double sqlite_walk(const std::string& file, long* rows) {
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 0;
  sqlite3_exec(db,
               "PRAGMA synchronous=OFF;"
               "CREATE TABLE players (p_name TEXT, p_alias TEXT, p_exper INTEGER);"
               "CREATE INDEX tag_p_name ON players (p_name);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO players VALUES (?,?,?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRecords; ++i) {
    std::string name = player_name(i), alias = player_alias(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, alias.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, player_exper(i));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);

  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(db, "SELECT p_name FROM players ORDER BY p_name", -1, &walk, nullptr);
  char name[64] = "";
  auto start = std::chrono::steady_clock::now();
  *rows = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    std::strncpy(name, reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)), sizeof name - 1);
    ++*rows;
  }
  double seconds = seconds_since(start);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return seconds;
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
  std::printf("table_skip: every record of %d in TAG_P_NAME order\n", kRecords);
  std::string path = players_table(argv[1], kRecords);
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, path);
  if (!t) return std::fprintf(stderr, "cannot open %s\n", path.c_str()), 1;
  table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  Field* name = table_field(t, "P_NAME");
  char buffer[64];
  long records = 0;
  auto start = std::chrono::steady_clock::now();
  for (table_top(t); !table_eof(t); table_skip(t, 1)) {
    field_copy(name, buffer, sizeof buffer);
    ++records;
  }
  double ours = seconds_since(start);
  table_close(t);
  long rows = 0;
  double sqlite = sqlite_walk(std::string(argv[1]) + "/skip.sqlite", &rows);

  report("this layer: full skip through the tag", ours * 1e3, "ms");
  report("this layer: one skip", ours / records * 1e6, "us");
  report("SQLite: the same rows through its index", sqlite * 1e3, "ms");
  report_ratio("ours / SQLite", ours / sqlite, "none set; printed for reference");
  if (records != kRecords || rows != kRecords) {
    std::printf("  records walked: ours %ld, SQLite %ld\n", records, rows);
    return 1;
  }
  return 0;
}
