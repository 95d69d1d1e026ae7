// What a node spends on the scores at every exit and on the caller's S key:
// both bulletins (the ten best players) and the first page of the score
// list, with 10,000 and with 100,000 players in the table. Both read the
// experience tag from its top, so the cost should follow the rows shown,
// not the size of the table.
//
//   bench_scores <folder of the shipped talk table>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_report.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/screen.h"
#include "game/bulletin.h"
#include "platform/door/door_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace wray;

constexpr int kRounds = 41;  // the median of these is reported
constexpr double kGoalMs = 20.0;
constexpr double kGoalRatio = 1.5;

void fill_players(int count) {
  data::PlayersTable& p = data::tables().players;
  for (int i = 0; i < count; ++i) {
    // Experience in no order, so the tag's top is not the last record added.
    const long exper = (static_cast<long>(i) * 7919L) % 1000003L;
    table_append_start(p.table, 0);
    table_blank(p.table);
    field_assign(p.name, "Player " + std::to_string(i));
    field_assign(p.alias, "`b r`Delver`b c` " + std::to_string(i));
    field_assign_long(p.exper, exper);
    field_assign_long(p.sex, 1 + i % 2);
    field_assign_long(p.quest, i % 50);
    field_assign_long(p.tries, i % 90);
    field_assign_long(p.month, 1 + i % 12);
    field_assign_long(p.day, 1 + i % 28);
    table_append(p.table);
  }
  table_flush(p.table);
  table_unlock(p.table);
}

template <typename F>
double median_ms(F&& body) {
  std::vector<double> ms;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::nth_element(ms.begin(), ms.begin() + kRounds / 2, ms.end());
  return ms[kRounds / 2];
}

// Milliseconds of one exit's bulletins and one first score page.
double measure(door::DoorHarness& door) {
  return median_ms([&] {
    door.line().keys("n");  // no at the page's prompt
    door.clear_sent();
    write_bulletin(game::kBulletinAnsi);
    write_bulletin(game::kBulletinPlain);
    door.run([] { score_list(1); });
  });
}

// The lower bound: the same rows read along the experience tag (ten for
// each bulletin, sixteen for the page), nothing drawn or written.
double measure_reads() {
  const data::PlayersTable& p = data::tables().players;
  static volatile long sink = 0;  // the values are used, so the reads stay
  return median_ms([&] {
    for (int rows : {10, 10, 16}) {
      table_select_tag(p.table, p.exper_tag);
      table_top(p.table);
      for (int i = 0; i < rows && !table_eof(p.table); ++i, table_skip(p.table, 1)) {
        sink = sink + field_long(p.exper) + static_cast<long>(std::string(field_str(p.alias)).size());
      }
    }
  });
}

struct Figures {
  double ours = -1, reads = -1;
};

Figures run_with_players(const std::string& shipped, int count) {
  char folder[] = "/tmp/wraybench.XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string game = std::string(folder) + "/";
  for (const char* name : {"talk.dbf", "talk.cdx"}) fs::copy_file(fs::path(shipped) / name, game + name);
  fs::create_directory(game + "BULLETIN");
  reset_path_settings();
  path_settings().game_dir = game;
  path_settings().bulletin_dir = game + "BULLETIN/";
  door::DoorHarness door;
  door_control().log_writer = false;  // the trace log is not what is measured
  door_control().user_name = "Player 5";
  install_colour_names();
  data::open_run_tables(2);
  fill_players(count);
  table_seek(data::tables().players.table, "Player 5");
  measure(door);  // warm: the table's pages in memory, as on a busy node
  Figures f;
  f.ours = measure(door);
  f.reads = measure_reads();
  data::reset_tables();
  fs::remove_all(folder);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of the shipped talk table>\n", argv[0]);
    return 2;
  }
  const Figures small_run = run_with_players(argv[1], 10000);
  const Figures large_run = run_with_players(argv[1], 100000);
  const double small = small_run.ours, large = large_run.ours;
  if (small <= 0 || large <= 0) return 1;
  wray::bench::figure_limit("scores", "both bulletins and the first score page, 10,000 players, ms (peer: rows alone)",
                            small, small_run.reads, kGoalMs);
  wray::bench::figure_ratio("scores", "the same at 100,000 players, ms (peer: 10,000 players)", large, small,
                            kGoalRatio);
  return wray::bench::exit_status();
}
