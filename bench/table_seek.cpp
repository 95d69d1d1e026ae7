// Random seeks on the name tag of a 100,000-record players table, each
// landing on its record and reading its name, against three peers on the
// same work in the same run: LMDB doing the same two steps (the name to
// the record number in one database, the record number to the record's
// bytes in another, in one read transaction), SQLite's prepared point
// lookup of the row by its indexed name (a fresh connection reading
// through its mapping), and Perl's XBase::Index seeking the same keys in
// our index file, the same number of passes. System calls per seek are
// counted exactly.
#include <lmdb.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "counters.h"
#include "platform/os/dosfs.h"
#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kKeys = 2000;
constexpr int kPasses = 10;
constexpr int kRounds = 3;
constexpr const char kBench[] = "table_seek";

// The seeks to time: keys and the record each must land on, made before
// any timing.
struct Workload {
  std::string path;  // the table, without extension
  std::string cdx, sqlite, lmdb;
  std::vector<int> picks;
  std::vector<std::string> names;
};

Table* open_by_name(TableSettings& s, const Workload& w) {
  session_settings(s);
  Table* t = table_open(s, w.path);
  if (t) table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  return t;
}

// Microseconds a seek through this layer, the table opened afresh (its
// files mapped anew, as in a new node); `wrong` counts misses.
double time_ours(const Workload& w, int& wrong) {
  TableSettings s;
  Table* t = open_by_name(s, w);
  if (!t) return ++wrong, 0;
  Field* name = table_field(t, "P_NAME");
  char buffer[64];
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k < kKeys; ++k) {
      if (table_seek(t, w.names[k]) != 0 || table_record_number(t) != w.picks[k] + 1) ++wrong;
      field_copy(name, buffer, sizeof buffer);
    }
  }
  double us = seconds_since(start) / (kPasses * kKeys) * 1e6;
  table_close(t);
  return us;
}

// Microseconds a prepared point lookup of the row by name in SQLite.
double time_sqlite(const Workload& w, int& wrong) {
  sqlite3* db = sqlite_open_mapped(w.sqlite);
  sqlite3_stmt* find = nullptr;
  if (!db || sqlite3_prepare_v2(db, "SELECT rowid, p_name, p_alias FROM players WHERE p_name = ?", -1, &find,
                                nullptr) != SQLITE_OK)
    return sqlite3_close(db), ++wrong, 0;
  char buffer[64];
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k < kKeys; ++k) {
      sqlite3_bind_text(find, 1, w.names[k].c_str(), static_cast<int>(w.names[k].size()), SQLITE_STATIC);
      if (sqlite3_step(find) != SQLITE_ROW || sqlite3_column_int(find, 0) != w.picks[k] + 1) ++wrong;
      else std::strncpy(buffer, reinterpret_cast<const char*>(sqlite3_column_text(find, 1)), sizeof buffer - 1);
      sqlite3_reset(find);
    }
  }
  double us = seconds_since(start) / (kPasses * kKeys) * 1e6;
  sqlite3_finalize(find);
  sqlite3_close(db);
  return us;
}

// The LMDB peer: the players' names to their record numbers in database
// "names", and the record numbers to the records' bytes (as the data file
// holds them) in "records", in a fresh environment at `dir`.
bool players_lmdb(const std::string& dir, const std::string& table) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, table);
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi names = 0, records = 0;
  bool ok = t && mdb_env_create(&env) == 0 && mdb_env_set_maxdbs(env, 2) == 0 &&
            mdb_env_set_mapsize(env, std::size_t{1} << 30) == 0 &&
            mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0644) == 0 && mdb_txn_begin(env, nullptr, 0, &txn) == 0 &&
            mdb_dbi_open(txn, "names", MDB_CREATE, &names) == 0 &&
            mdb_dbi_open(txn, "records", MDB_CREATE | MDB_INTEGERKEY, &records) == 0;
  Field* name = ok ? table_field(t, "P_NAME") : nullptr;
  std::vector<char> bytes;
  for (int rc = ok ? table_top(t) : -1; ok && rc == kTableOk; rc = table_skip(t, 1)) {
    auto recno = static_cast<unsigned>(table_record_number(t));
    std::string key = field_str(name);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    MDB_val k{key.size(), key.data()}, v{sizeof recno, &recno};
    ok = mdb_put(txn, names, &k, &v, 0) == 0;
    // The record as the fields hold it: every field's bytes in turn.
    bytes.clear();
    for (int i = 0; i < table_field_count(t); ++i) {
      const char* f = field_str(table_field_at(t, i));
      bytes.insert(bytes.end(), f, f + std::strlen(f));
    }
    MDB_val rk{sizeof recno, &recno}, rv{bytes.size(), bytes.data()};
    ok = ok && mdb_put(txn, records, &rk, &rv, MDB_APPEND) == 0;
  }
  ok = ok && mdb_txn_commit(txn) == 0;
  if (!ok && txn) mdb_txn_abort(txn);
  if (env) mdb_env_close(env);
  if (t) table_close(t);
  return ok;
}

// Microseconds a seek in LMDB: the name to the record number, the number
// to the record, its name copied out (an environment opened afresh).
double time_lmdb(const Workload& w, int& wrong) {
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi names = 0, records = 0;
  if (mdb_env_create(&env) != 0 || mdb_env_set_maxdbs(env, 2) != 0 ||
      mdb_env_open(env, w.lmdb.c_str(), MDB_RDONLY, 0644) != 0 ||
      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) != 0 || mdb_dbi_open(txn, "names", 0, &names) != 0 ||
      mdb_dbi_open(txn, "records", MDB_INTEGERKEY, &records) != 0) {
    if (txn) mdb_txn_abort(txn);
    if (env) mdb_env_close(env);
    return ++wrong, 0;
  }
  std::vector<std::string> keys;
  for (const std::string& n : w.names) keys.push_back(n);
  char buffer[64];
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k < kKeys; ++k) {
      MDB_val key{keys[k].size(), keys[k].data()}, recno, record;
      if (mdb_get(txn, names, &key, &recno) != 0 || recno.mv_size != sizeof(unsigned) ||
          mdb_get(txn, records, &recno, &record) != 0 ||
          *static_cast<const unsigned*>(recno.mv_data) != static_cast<unsigned>(w.picks[k] + 1)) {
        ++wrong;
        continue;
      }
      std::memcpy(buffer, record.mv_data, std::min<std::size_t>(record.mv_size, sizeof buffer - 1));
    }
  }
  double us = seconds_since(start) / (kPasses * kKeys) * 1e6;
  mdb_txn_abort(txn);
  mdb_env_close(env);
  return us;
}

// Microseconds a seek in Perl's XBase::Index, run as its own process.
double time_perl(const Workload& w, const std::string& data_dir, const std::string& script, int& wrong) {
  std::string keys_file = data_dir + "/seek_keys.txt";
  {
    std::ofstream keys(keys_file, std::ios::binary);
    for (int i : w.picks) keys << player_name(i) << '\t' << i + 1 << '\n';
  }
  std::string command = "perl '" + script + "' '" + w.cdx + "' TAG_P_NAME '" + keys_file + "' " +
                        std::to_string(kPasses);
  double us = 0;
  int missed = -1;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %d", &us, &missed) != 2) us = 0;
    ::pclose(pipe);
  }
  wrong += missed < 0 ? 1 : missed;
  return us;
}

double syscalls_per_seek(const Workload& w) {
  TableSettings s;
  Table* t = nullptr;
  int k = 0;
  return syscalls_per_run([&] { t = open_by_name(s, w); },
                          [&] { table_seek(t, w.names[k++ % kKeys]); }, kKeys);
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray;
  using namespace wray::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR PERL_SEEK_SCRIPT\n", argv[0]);
    return 2;
  }
  Workload w;
  w.path = players_table(argv[1], kRecords);
  std::vector<std::string> cdx_names = os::find_files(argv[1], os::base_name(w.path) + ".cdx");
  if (cdx_names.empty()) return std::fprintf(stderr, "no index file beside %s\n", w.path.c_str()), 1;
  w.cdx = os::join_path(argv[1], cdx_names.front());
  w.sqlite = std::string(argv[1]) + "/seek.sqlite";
  if (!players_sqlite(w.sqlite, kRecords)) run_invalid(kBench, "the SQLite peer could not be built");
  w.lmdb = std::string(argv[1]) + "/seek.lmdb";
  if (!players_lmdb(w.lmdb, w.path)) run_invalid(kBench, "the LMDB peer could not be built");
  std::mt19937 rng(42);
  for (int i = 0; i < kKeys; ++i) {
    w.picks.push_back(static_cast<int>(rng() % kRecords));
    w.names.push_back(player_name(w.picks.back()));
  }

  int wrong = 0, peer_wrong = 0, perl_wrong = 0, lmdb_wrong = 0;
  Best lmdb = alternate(kRounds, [&] { return time_ours(w, wrong); }, [&] { return time_lmdb(w, lmdb_wrong); });
  Best sqlite = alternate(kRounds, [&] { return time_ours(w, wrong); }, [&] { return time_sqlite(w, peer_wrong); });
  Best perl = alternate(kRounds, [&] { return time_ours(w, wrong); },
                        [&] { return time_perl(w, argv[1], argv[2], perl_wrong); });
  if (wrong || peer_wrong || perl_wrong || lmdb_wrong)
    run_invalid(kBench, "seeks that missed their record: ours " + std::to_string(wrong) + ", SQLite " +
                            std::to_string(peer_wrong) + ", Perl " + std::to_string(perl_wrong) + ", LMDB " +
                            std::to_string(lmdb_wrong));
  figure_ratio(kBench, "one seek, us (peer: LMDB, name to number to record)", lmdb.ours, lmdb.peer, 1.0);
  figure_ratio(kBench, "one seek, us (peer: SQLite prepared lookup)", sqlite.ours, sqlite.peer, 0.3);
  figure_info(kBench, "one seek, us (peer: Perl XBase::Index)", perl.ours, perl.peer);
  figure_limit(kBench, "system calls per seek", syscalls_per_seek(w), 0, 0);
  return exit_status();
}
