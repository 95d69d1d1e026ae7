#include "frame/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray {
namespace {

// Longest nap between two services of the door layer: about one tick, so
// carrier loss and the sysop's keys wait no longer than that.
constexpr std::int64_t kMaxNapMs = 55;

// From one reading of the clock: two readings may straddle a second and put
// the result a whole second out.
std::int64_t ms_since_midnight() {
  const std::int64_t ms = os::clock().now_ms();
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm now{};
  localtime_r(&seconds, &now);
  return (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) * 1000LL + ms % 1000;
}

// Milliseconds until the count reaches `tick`: the nap that wakes just as it
// changes.
int ms_until_tick(long tick) {
  auto due = static_cast<std::int64_t>(std::ceil(tick * 1000.0 / os::kTicksPerSecond));
  return static_cast<int>(std::clamp<std::int64_t>(due - ms_since_midnight(), 1, kMaxNapMs));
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
