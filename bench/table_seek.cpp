// Random seeks on the name tag of a 100,000-record players table, each
// landing on its record and reading its name, against two peers on the
// same work in the same run: SQLite's prepared point lookup of the row by
// its indexed name (a fresh connection reading through its mapping), and
// Perl's XBase::Index seeking the same keys in our index file, the same
// number of passes. System calls per seek are counted exactly.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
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
  std::string cdx, sqlite;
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
  std::mt19937 rng(42);
  for (int i = 0; i < kKeys; ++i) {
    w.picks.push_back(static_cast<int>(rng() % kRecords));
    w.names.push_back(player_name(w.picks.back()));
  }

  int wrong = 0, peer_wrong = 0, perl_wrong = 0;
  Best sqlite = alternate(kRounds, [&] { return time_ours(w, wrong); }, [&] { return time_sqlite(w, peer_wrong); });
  Best perl = alternate(kRounds, [&] { return time_ours(w, wrong); },
                        [&] { return time_perl(w, argv[1], argv[2], perl_wrong); });
  if (wrong || peer_wrong || perl_wrong)
    run_invalid(kBench, "seeks that missed their record: ours " + std::to_string(wrong) + ", SQLite " +
                            std::to_string(peer_wrong) + ", Perl " + std::to_string(perl_wrong));
  figure_ratio(kBench, "one seek, us (peer: SQLite prepared lookup)", sqlite.ours, sqlite.peer, 0.3);
  figure_info(kBench, "one seek, us (peer: Perl XBase::Index)", perl.ours, perl.peer);
  figure_limit(kBench, "system calls per seek", syscalls_per_seek(w), 0, 0);
  return exit_status();
}
