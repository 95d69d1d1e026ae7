/*
 * Checks that ticks, dates, seconds and sleeps follow the installed clock, and that the system
 * clock really waits.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

namespace wray::os {
namespace {

// Installs a fake clock for one test and uninstalls it on the way out, so no pointer to the
// destroyed fake remains.
struct ClockScope {
  FakeClock fake;
  ClockScope() { set_clock(&fake); }
  ~ClockScope() { set_clock(nullptr); }
};

TEST(Clock, TicksCountFromLocalMidnightAtBiosRate) {
  ClockScope c;
  c.fake.set_local(2026, 12, 22, 0, 0, 0);
  EXPECT_EQ(tick_count(), 0);
  c.fake.advance_ms(1000);
  // The BIOS rate is about 18.2 ticks a second, cut down to 18.
  EXPECT_EQ(tick_count(), 18);
  c.fake.set_local(2026, 12, 22, 1, 0, 0);
  EXPECT_EQ(tick_count(), static_cast<long>(3600 * kTicksPerSecond));
  c.fake.set_local(2026, 12, 22, 23, 59, 59);
  c.fake.advance_ms(999);
  EXPECT_LT(tick_count(), kTicksPerDay);
  c.fake.advance_ms(1);  // midnight: the count wraps
  EXPECT_EQ(tick_count(), 0);
}

TEST(Clock, DateAndSecondsComeFromTheInstalledClock) {
  ClockScope c;
  c.fake.set_local(1996, 5, 27, 12, 30, 0);
  Date d = today();
  EXPECT_EQ(d.year, 1996);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 27);
  std::time_t before = now_seconds();
  sleep_ms(2500);  // a fake sleep only moves time
  // Only whole seconds count, so 2500 ms adds 2.
  EXPECT_EQ(now_seconds(), before + 2);
  EXPECT_EQ(c.fake.slept_ms(), 2500);
}

TEST(Clock, SystemClockSleepsInRealTime) {
  std::int64_t start = system_clock().now_ms();
  system_clock().sleep_ms(30);
  EXPECT_GE(system_clock().now_ms() - start, 29);
}

}  // namespace
}  // namespace wray::os
