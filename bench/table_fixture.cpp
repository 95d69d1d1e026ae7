/*
 * Derives each player's row from its index alone and loads rows 0 to count - 1 into the game's
 * table format or into SQLite. Both loaders draw on the same name, alias and experience functions,
 * so a benchmark can recompute a key without reading it back. Rows go in ascending order into an
 * empty table, which makes player i record i + 1 on both sides; the seek benchmark checks for that
 * number.
 */
#include "table_fixture.h"

#include "data/table_schemas.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace wray::bench {

namespace {

// Needs min_length of at least 1, because the first letter is capitalised in place.
std::string random_word(std::mt19937& rng, int min_length, int max_length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  int length = std::uniform_int_distribution<int>(min_length, max_length)(rng);
  std::string w;
  for (int i = 0; i < length; ++i) w += letters[rng() % 26];
  w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

}  // namespace

std::string player_name(int i) {
  // Seeding from the index gives the same name in every run. The longest six-digit case is 9 + 1 +
  // 12 + 1 + 6 = 29 characters, inside the 36-character field.
  std::mt19937 rng(static_cast<unsigned>(i) * 7919u + 1);
  // A first and last name as a BBS hands them over; the number keeps them distinct.
  return random_word(rng, 3, 9) + " " + random_word(rng, 4, 12) + " " + std::to_string(i);
}

std::string player_alias(int i) {
  std::mt19937 rng(static_cast<unsigned>(i) * 104729u + 3);
  return random_word(rng, 5, 20) + std::to_string(i % 977);
}

// The product is unsigned and wraps at 2^32, which scatters neighbouring players over 0 to
// 4,999,999: player 1 gets 4435761, player 2 gets 3904226.
long player_exper(int i) { return (i * 2654435761u) % 5000000u; }

void session_settings(TableSettings& s) {
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.lock_tries = -1;
}

void assign_player(Table* t, int i) { assign_player(t, i, player_name(i), player_alias(i)); }

// sqlite_insert_player repeats these formulas, so change both together. Player 305 gets sex 2,
// tries 5, quest 105, day 26 and month 6.
void assign_player(Table* t, int i, const std::string& name, const std::string& alias) {
  field_assign(table_field(t, "P_NAME"), name);
  field_assign(table_field(t, "P_ALIAS"), alias);
  field_assign_long(table_field(t, "P_EXPER"), player_exper(i));
  field_assign_int(table_field(t, "P_SEX"), 1 + i % 2);
  field_assign_int(table_field(t, "P_TRIES"), i % 300);
  field_assign_int(table_field(t, "P_QUEST"), i % 200);
  field_assign_int(table_field(t, "P_YEAR"), 2026);
  field_assign_int(table_field(t, "P_DAY"), 1 + i % 28);
  field_assign_int(table_field(t, "P_MONTH"), 1 + i % 12);
}

std::string players_table(const std::string& data_dir, int count) {
  std::filesystem::create_directories(data_dir);
  std::string path = data_dir + "/PLAYERS" + std::to_string(count);
  std::string done = path + ".complete";
  // Only the marker is checked, not the contents: after a change to the row formulas or the
  // schema, empty the data folder.
  if (std::filesystem::exists(done)) return path;
  TableSettings s;
  session_settings(s);
  TableResult why;
  Table* t = table_create(s, path, data::kPlayerFields, data::kPlayerTags, &why);
  if (!t) {
    std::fprintf(stderr, "cannot create %s: error %d %s\n", path.c_str(), why.code, table_result_text(why).c_str());
    std::exit(1);
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    assign_player(t, i);
    if (table_append(t) != 0) {
      std::fprintf(stderr, "append %d failed: %s\n", i, table_result_text(table_result(t)).c_str());
      std::exit(1);
    }
  }
  // One flush and unlock serve the whole load, unlike the timed appends, which pay for both on
  // every row.
  table_flush(t);
  table_unlock(t);
  table_close(t);
  std::printf("built %s (%d records, %.1f s)\n", path.c_str(), count, seconds_since(start));
  // Written last, so a build that stopped midway has no marker and is done again.
  if (std::FILE* f = std::fopen(done.c_str(), "w")) std::fclose(f);
  return path;
}

bool players_sqlite(const std::string& file, int count) {
  // The side files go too, since a leftover log belongs to the old database.
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return sqlite3_close(db), false;
  // The indexes exist before the rows, so each insert maintains them, and the closing BEGIN puts
  // the whole load in one transaction.
  bool ok = sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                         "CREATE TABLE players (p_name TEXT, p_alias TEXT, p_exper INTEGER, p_sex INTEGER,"
                         " p_tries INTEGER, p_quest INTEGER, p_year INTEGER, p_day INTEGER, p_month INTEGER,"
                         " p_node INTEGER, p_curquest INTEGER, p_flag1 INTEGER, p_flag2 INTEGER, p_flag3 INTEGER,"
                         " p_flag4 INTEGER, p_flag5 INTEGER, p_flag6 INTEGER, p_flag7 INTEGER);"
                         "CREATE INDEX tag_p_exper ON players (p_exper DESC);"
                         "CREATE INDEX tag_p_alias ON players (p_alias);"
                         "CREATE INDEX tag_p_name ON players (p_name);"
                         "BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = sqlite_insert_statement(db);
  for (int i = 0; ok && insert && i < count; ++i) ok = sqlite_insert_player(insert, i, player_name(i), player_alias(i));
  // Finalizing comes before the close, which SQLite refuses while a statement is open. Without the
  // COMMIT, closing rolls the rows back.
  sqlite3_finalize(insert);
  ok = ok && insert && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Null when the prepare fails; otherwise the caller finalizes it.
sqlite3_stmt* sqlite_insert_statement(sqlite3* db) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO players (p_name, p_alias, p_exper, p_sex, p_tries, p_quest,"
                     " p_year, p_day, p_month) VALUES (?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  return insert;
}

bool sqlite_insert_player(sqlite3_stmt* insert, int i, const std::string& name, const std::string& alias) {
  // SQLITE_STATIC makes no copy, so both strings must outlive the step below. Later calls rebind
  // all nine parameters before stepping again.
  sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, alias.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int64(insert, 3, player_exper(i));
  sqlite3_bind_int(insert, 4, 1 + i % 2);
  sqlite3_bind_int(insert, 5, i % 300);
  sqlite3_bind_int(insert, 6, i % 200);
  sqlite3_bind_int(insert, 7, 2026);
  sqlite3_bind_int(insert, 8, 1 + i % 28);
  sqlite3_bind_int(insert, 9, 1 + i % 12);
  bool ok = sqlite3_step(insert) == SQLITE_DONE;
  // Reset even after a failed step, as SQLite rejects new bindings on a statement still in
  // progress.
  sqlite3_reset(insert);
  return ok;
}

sqlite3* sqlite_open_mapped(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // Allows up to 1 GiB to be mapped; the setting belongs to this connection, not to the file.
  sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace wray::bench
