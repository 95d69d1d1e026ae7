// The figures every benchmark reports, one line each: the benchmark, the
// figure, ours, the peer's (or the lower bound's), the ratio, the goal and
// whether it was met. The same lines go to the results file named by
// WRAY_BENCH_RESULTS (tab-separated), which `make bench` collects.
#pragma once

#include <functional>
#include <string>

namespace wray::bench {

// A goal on ours / peer: met when the ratio is at most `most`.
void figure_ratio(const char* bench, const char* figure, double ours, double peer, double most);
// A goal on our figure alone: met when it is at most `most`; the peer's
// figure (a lower bound, or 0 when there is none) is printed beside it.
void figure_limit(const char* bench, const char* figure, double ours, double peer, double most);
// A figure printed for reference, with no goal.
void figure_info(const char* bench, const char* figure, double ours, double peer);
// A run whose figures cannot be trusted (wrong results, a peer that failed).
void run_invalid(const char* bench, const std::string& why);
// 0 when every goal was met and every run was valid, 1 otherwise.
int exit_status();

// Best (smallest) of `rounds` rounds of ours and the peer, run in turn so a
// slow spell of the machine falls on both.
struct Best {
  double ours = 1e300, peer = 1e300;
};
Best alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& peer);

}  // namespace wray::bench
