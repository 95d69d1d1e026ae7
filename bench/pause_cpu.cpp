// CPU spent by a node during a tick pause, against the lower bound of one
// plain sleep of the same length: the pause must nap between its services
// of the door layer, never spin.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "frame/ticks.h"
#include "platform/door/door_testing.h"
#include "platform/os/clock.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename F>
void measure(const char* what, F&& pause, double& cpu, double& wall) {
  auto start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  pause();
  cpu = cpu_seconds() - cpu_start;
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-34s wall %.3f s  cpu %.4f s (%.3f%% of a core)\n", what, wall, cpu,
              100.0 * cpu / wall);
}

}  // namespace

int main() {
  wray::door::HarnessOptions later;
  later.start = false;
  wray::door::DoorHarness door(later);  // a caller on the line who types nothing
  door.line().hold_open();
  wray::os::set_clock(nullptr);  // real time for this measurement
  wray::door_init();
  constexpr int kTicks = 36;     // about two seconds

  double pause_cpu = 0, pause_wall = 0, sleep_cpu = 0, sleep_wall = 0;
  measure("pause_ticks(36)", [] { wray::pause_ticks(kTicks); }, pause_cpu, pause_wall);
  measure("one sleep of the same length (bound)",
          [&] { std::this_thread::sleep_for(std::chrono::duration<double>(pause_wall)); },
          sleep_cpu, sleep_wall);
  std::printf("pause CPU share %.3f%% of a core; against the plain sleep: +%.4f s CPU\n",
              100.0 * pause_cpu / pause_wall, pause_cpu - sleep_cpu);
  wray::os::set_clock(&door.clock());  // the harness restores it when it ends
  return 0;
}
