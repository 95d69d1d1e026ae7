#include "frame/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray {
namespace {

// Longest single wait; the door layer shortens it to its next timer, and a
// key or a hang-up ends it at once.
constexpr std::int64_t kMaxNapMs = 60000;

// From one reading of the clock: two readings may straddle a second and put
// the result a whole second out.
std::int64_t ms_since_midnight() {
  const std::int64_t ms = os::clock().now_ms();
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm now{};
  localtime_r(&seconds, &now);
  return (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) * 1000LL + ms % 1000;
}

// Milliseconds until the count reaches `tick`, or starts again at midnight:
// the nap that wakes just as it changes.
int ms_until_tick(long tick) {
  auto due = static_cast<std::int64_t>(std::ceil(tick * 1000.0 / os::kTicksPerSecond));
  const std::int64_t now = ms_since_midnight();
  due = std::min<std::int64_t>(due, 86400000);
  return static_cast<int>(std::clamp<std::int64_t>(due - now, 1, kMaxNapMs));
}

}  // namespace

void wait_ticks(long start, long ticks) {
  const long end = start + ticks;
  // One timed wait until the count passes the end, unless a key or a
  // second's service of the door comes first.
  for (long now = os::tick_count(); now >= start && now <= end; now = os::tick_count())
    door_wait(ms_until_tick(end + 1));
}

void pause_ticks(int n) {
  long left = n + 1;  // changes of the count still to wait for
  while (left > 0) {
    const long start = os::tick_count();
    wait_ticks(start, left - 1);
    const long now = os::tick_count();
    left -= now > start ? now - start : 1;  // midnight: the count starting again is one change
  }
}

void dot_pause(int n) {
  for (int i = 0; i <= n; ++i) {
    long start = os::tick_count();
    door_printf(".");
    wait_ticks(start, 1);
  }
}

}  // namespace wray
