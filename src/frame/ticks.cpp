#include "frame/ticks.h"

#include <algorithm>

#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray {
namespace {

// Longest nap between two services of the door layer; short enough that a
// pause ends within a few milliseconds of its tick, long enough not to spin.
constexpr int kNapMs = 10;

int ms_until_tick(long tick) {
  long now = os::tick_count();
  double ms = (tick - now) * 1000.0 / os::kTicksPerSecond;
  return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(kNapMs)));
}

}  // namespace

void wait_ticks(long start, long ticks) {
  const long end = start + ticks;
  for (long now = os::tick_count(); now >= start && now <= end; now = os::tick_count()) {
    door_kernel();
    os::sleep_ms(ms_until_tick(end + 1));
  }
}

void pause_ticks(int n) {
  for (int i = 0; i <= n; ++i) wait_ticks(os::tick_count(), 0);
}

void dot_pause(int n) {
  for (int i = 0; i <= n; ++i) {
    long start = os::tick_count();
    door_printf(".");
    wait_ticks(start, 1);
  }
}

}  // namespace wray
