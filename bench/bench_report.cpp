/*
 * Turns measured figures into report lines and a process exit code. The figure functions format
 * their goal text, judge it where there is one, and hand the row to one shared writer. A missed
 * goal or invalid run sets a process-wide flag, so the exit status is final only after the last
 * figure.
 */
#include "bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wray::bench {
namespace {

bool g_failed = false;

void line(const char* bench, const char* figure, double ours, double peer, const char* goal,
          const char* status) {
  char ratio[32] = "-";
  // Without a positive peer the dash stays; 3 against 2 gives 1.500.
  if (peer > 0) std::snprintf(ratio, sizeof ratio, "%.3f", ours / peer);
  std::printf("%-13s %-52s %12.4g %12.4g %8s  %-9s %s\n", bench, figure, ours, peer, ratio, goal, status);
  std::fflush(stdout);
  const char* results = std::getenv("WRAY_BENCH_RESULTS");
  if (!results || !*results) return;
  if (std::FILE* f = std::fopen(results, "a")) {
    std::fprintf(f, "%s\t%s\t%.6g\t%.6g\t%s\t%s\t%s\n", bench, figure, ours, peer, ratio, goal, status);
    std::fclose(f);
  }
}

const char* judge(bool met) {
  // Never cleared, so a later met goal cannot hide an earlier miss.
  if (!met) g_failed = true;
  return met ? "MET" : "MISSED";
}

}  // namespace

void figure_ratio(const char* bench, const char* figure, double ours, double peer, double most) {
  char goal[32];
  std::snprintf(goal, sizeof goal, "<=%gx", most);
  // A peer of 0 counts as a miss, and the division is skipped.
  line(bench, figure, ours, peer, goal, judge(peer > 0 && ours / peer <= most));
}

void figure_limit(const char* bench, const char* figure, double ours, double peer, double most) {
  char goal[32];
  std::snprintf(goal, sizeof goal, "<=%g", most);
  line(bench, figure, ours, peer, goal, judge(ours <= most));
}

void figure_info(const char* bench, const char* figure, double ours, double peer) {
  line(bench, figure, ours, peer, "-", "INFO");
}

void run_invalid(const char* bench, const std::string& why) {
  g_failed = true;
  line(bench, ("INVALID RUN: " + why).c_str(), 0, 0, "-", "INVALID");
}

int exit_status() { return g_failed ? 1 : 0; }

Best alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& peer) {
  Best b;
  for (int i = 0; i < rounds; ++i) {
    // The first round replaces the 1e300 start value; with no rounds it is returned as is.
    b.ours = std::min(b.ours, ours());
    b.peer = std::min(b.peer, peer());
  }
  return b;
}

}  // namespace wray::bench
