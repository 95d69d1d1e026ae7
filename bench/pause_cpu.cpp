// A node during tick pauses: wake-ups (voluntary context switches of the
// pausing thread) and CPU time, against one plain sleep of the same length.
// A pause is one timed wait, cut short only by the door's timers; keys
// typed meanwhile are read after it. Goal: at most one wake-up a second
// (plus one a key).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench_report.h"
#include "counters.h"
#include "frame/ticks.h"
#include "platform/door/door_testing.h"
#include "platform/os/clock.h"

namespace {

using namespace wray::bench;
constexpr const char kBench[] = "pause";
constexpr int kTicks = 36;  // about two seconds

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost {
  double wall = 0, cpu = 0, wakeups = 0;
};

template <typename F>
Cost measure(F&& pause) {
  auto start = std::chrono::steady_clock::now();
  double cpu0 = cpu_seconds();
  auto wake0 = thread_wakeups();
  pause();
  Cost c;
  c.wakeups = static_cast<double>(thread_wakeups() - wake0);
  c.cpu = cpu_seconds() - cpu0;
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return c;
}

}  // namespace

int main() {
  wray::door::HarnessOptions later;
  later.start = false;
  wray::door::DoorHarness door(later);
  // A caller who types one key a second into the pause, then nothing.
  door.line().pause_ms(1000).keys("x").hold_open();
  wray::os::set_clock(nullptr);  // real time for this measurement
  wray::door_init();

  Cost with_key = measure([] { wray::pause_ticks(kTicks); });
  Cost quiet = measure([] { wray::pause_ticks(kTicks); });
  Cost sleep = measure([&] { std::this_thread::sleep_for(std::chrono::duration<double>(quiet.wall)); });
  figure_limit(kBench, "pause_ticks(36), no key: wake-ups per second", quiet.wakeups / quiet.wall,
               sleep.wakeups / sleep.wall, 1);
  // One key: at most one wake-up a second plus one for the key.
  figure_limit(kBench, "pause_ticks(36), one key: wake-ups less 1 per second", (with_key.wakeups - 1) / with_key.wall,
               sleep.wakeups / sleep.wall, 1);
  figure_info(kBench, "pause_ticks(36), no key: % of a core", 100 * quiet.cpu / quiet.wall,
              100 * sleep.cpu / sleep.wall);
  wray::os::set_clock(&door.clock());  // the harness restores it when it ends
  return exit_status();
}
