// The table the table benchmarks run on: the game's players table (two
// 36-character names, experience and a dozen small numbers; tags on
// experience descending, alias and name). `make bench` starts from an empty
// data folder; the first benchmark that needs a size builds it, the later
// ones of the same run reuse it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bench_report.h"
#include "platform/table/table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wray::bench {

// The i-th player's name and alias (distinct, in no order) and experience.
std::string player_name(int i);
std::string player_alias(int i);
long player_exper(int i);

// The players table of `count` records in data_dir, built when not yet
// there; returns its path without extension.
std::string players_table(const std::string& data_dir, int count);

// Session settings: shared opens, a refused lock retried without limit.
void session_settings(TableSettings& s);

// Fills the record buffer with player i (after table_blank); the second
// form takes the names made beforehand, for timed loops.
void assign_player(Table* t, int i);
void assign_player(Table* t, int i, const std::string& name, const std::string& alias);

// Seconds since start.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The SQLite peer of the players table: the same rows in a table with
// indexes on the same three keys, built at `file` (replaced when there).
// Fields past the first nine stay NULL, as ours stay blank. False on failure.
bool players_sqlite(const std::string& file, int count);
// The prepared insert of one player's first nine fields, and one insert.
sqlite3_stmt* sqlite_insert_statement(sqlite3* db);
bool sqlite_insert_player(sqlite3_stmt* insert, int i, const std::string& name, const std::string& alias);
// A fresh connection reading the database through its mapping, as a
// program that wants fast reads sets it up.
sqlite3* sqlite_open_mapped(const std::string& file);

}  // namespace wray::bench
