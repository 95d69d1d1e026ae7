// What a node spends on the scores at every exit and on the caller's S key:
// both bulletins (the ten best players) and the first page of the score
// list, with 10,000 and with 100,000 players in the table. Both read the
// experience tag from its top, so the cost should follow the rows shown,
// not the size of the table. The two tables take turns (each opened as a
// node opens it, then timed for a few rounds), so a busy spell of the
// machine falls on both sizes alike.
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

constexpr int kTurns = 16;         // turns each game takes
constexpr int kRoundsPerTurn = 4;  // rounds measured in a turn; the median of all is reported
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
double time_ms(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> ms) {
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

// Milliseconds of one exit's bulletins and one first score page.
double measure(door::DoorHarness& door) {
  return time_ms([&] {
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
  return time_ms([&] {
    for (int rows : {10, 10, 16}) {
      table_select_tag(p.table, p.exper_tag);
      table_top(p.table);
      for (int i = 0; i < rows && !table_eof(p.table); ++i, table_skip(p.table, 1)) {
        sink = sink + field_long(p.exper) + static_cast<long>(std::string(field_str(p.alias)).size());
      }
    }
  });
}

// A game folder of its own: the shipped talk table, an empty bulletin
// folder and `players` players.
struct Game {
  std::string folder;
  int players = 0;
  std::vector<double> ours, reads;  // milliseconds of each round measured
};

bool make_game(const std::string& shipped, Game& g) {
  char folder[] = "/tmp/wraybench.XXXXXX";
  if (!mkdtemp(folder)) return false;
  g.folder = std::string(folder) + "/";
  for (const char* name : {"talk.dbf", "talk.cdx"}) fs::copy_file(fs::path(shipped) / name, g.folder + name);
  fs::create_directory(g.folder + "BULLETIN");
  return true;
}

// Opens g's tables as a node of that game does, the caller's record current.
void open_game(const Game& g) {
  data::reset_tables();
  reset_path_settings();
  path_settings().game_dir = g.folder;
  path_settings().bulletin_dir = g.folder + "BULLETIN/";
  end_run_on_failure(data::open_run_tables(2));  // as a failed open did in a node
  table_seek(data::tables().players.table, "Player 5");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of the shipped talk table>\n", argv[0]);
    return 2;
  }
  door::DoorHarness door;
  door_control().log_writer = false;  // the trace log is not what is measured
  door_control().user_name = "Player 5";
  install_colour_names();
  Game small, large;
  small.players = 10000;
  large.players = 100000;
  for (Game* g : {&small, &large}) {
    if (!make_game(argv[1], *g)) return 1;
    open_game(*g);
    fill_players(g->players);
  }
  // The bulletins are two files made and renamed each time: the file
  // system's busy spells are most of the noise, and taking turns shares them.
  for (int turn = 0; turn < kTurns; ++turn)
    for (Game* g : {&small, &large}) {
      open_game(*g);
      measure(door);  // warm: the table's pages in memory, as on a busy node
      for (int round = 0; round < kRoundsPerTurn; ++round) {
        g->ours.push_back(measure(door));
        g->reads.push_back(measure_reads());
      }
    }
  data::reset_tables();
  for (Game* g : {&small, &large}) fs::remove_all(g->folder);
  const double small_ms = median(small.ours), large_ms = median(large.ours);
  wray::bench::figure_limit("scores", "both bulletins and the first score page, 10,000 players, ms (peer: rows alone)",
                            small_ms, median(small.reads), kGoalMs);
  wray::bench::figure_info("scores", "rows alone at 100,000 players, ms (peer: at 10,000)", median(large.reads),
                           median(small.reads));
  wray::bench::figure_ratio("scores", "the same at 100,000 players, ms (peer: 10,000 players)", large_ms, small_ms,
                            kGoalRatio);
  return wray::bench::exit_status();
}
