#include "frame/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/door/door_testing.h"
#include "platform/os/clock.h"

namespace wray {
namespace {

// The door layer with a caller who stays on the line without typing.
struct IdleDoor {
  door::DoorHarness door;
  IdleDoor() { door.line().hold_open(); }
  // Moves the fake clock to the start of the next tick.
  void align_to_tick() {
    long t = os::tick_count();
    while (os::tick_count() == t) door.clock().advance_ms(1);
  }
};

TEST(Ticks, PausesLastTheirNumberOfTickChanges) {
  struct Case {
    const char* what;
    std::function<void()> pause;
    long ticks;       // tick changes the pause lasts
    std::string dots;
  };
  const Case cases[] = {
      {"pause_ticks 0", [] { pause_ticks(0); }, 1, ""},
      {"pause_ticks 1", [] { pause_ticks(1); }, 2, ""},
      {"pause_ticks 9", [] { pause_ticks(9); }, 10, ""},
      {"dot_pause 0", [] { dot_pause(0); }, 2, "."},
      {"dot_pause 4", [] { dot_pause(4); }, 10, "....."},
      {"wait_ticks from now, 3", [] { wait_ticks(os::tick_count(), 3); }, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IdleDoor idle;
    idle.align_to_tick();
    door_set_cursor(5, 1);
    long before = os::tick_count();
    std::int64_t before_ms = os::clock().now_ms();
    ASSERT_FALSE(idle.door.run(c.pause).has_value());
    EXPECT_EQ(os::tick_count() - before, c.ticks);
    EXPECT_EQ(idle.door.row(5), c.dots);
    // It ended within a nap of the tick it waited for.
    double tick_ms = 1000.0 / os::kTicksPerSecond;
    EXPECT_LT(os::clock().now_ms() - before_ms, c.ticks * tick_ms + 12);
  }
}

TEST(Ticks, PauseZeroFromMidTickIsAtMostOneTick) {
  IdleDoor idle;
  idle.align_to_tick();
  idle.door.clock().advance_ms(30);
  std::int64_t before_ms = os::clock().now_ms();
  ASSERT_FALSE(idle.door.run([] { pause_ticks(0); }).has_value());
  EXPECT_LE(os::clock().now_ms() - before_ms, 55);
}

TEST(Ticks, AWaitThatSpansMidnightEndsAtMidnight) {
  door::HarnessOptions late;
  late.hour = 23;
  late.minute = 59;
  late.second = 59;
  door::DoorHarness door(late);
  door.line().hold_open();
  door.clock().advance_ms(900);
  os::Date day = os::today();
  std::int64_t before_ms = os::clock().now_ms();
  // 2000 ticks would be nearly two minutes; the count starts again at
  // midnight, a tenth of a second away.
  ASSERT_FALSE(door.run([] { wait_ticks(os::tick_count(), 2000); }).has_value());
  EXPECT_LT(os::clock().now_ms() - before_ms, 150);
  EXPECT_NE(os::today().day, day.day);
  EXPECT_LT(os::tick_count(), 5);
}

// A real clock moves between two reads. This one moves a millisecond at
// every read, so some read inside a pause lands on a second's boundary.
class CreepingClock : public os::Clock {
 public:
  explicit CreepingClock(os::FakeClock& base) : base_(base) {}
  std::int64_t now_ms() override {
    std::int64_t now = base_.now_ms();
    base_.advance_ms(1);
    return now;
  }
  void sleep_ms(int ms) override { base_.sleep_ms(ms); }

 private:
  os::FakeClock& base_;
};

TEST(Ticks, APauseEndsJustAfterItsTickWhileTheClockMovesBetweenReads) {
  IdleDoor idle;
  os::FakeClock& base = idle.door.clock();
  CreepingClock creeping(base);
  const std::int64_t noon = base.now_ms();  // 12:00:00 local time
  // Start a pause at each millisecond of the 60 before a second's boundary.
  for (int before = 1; before <= 60; ++before) {
    SCOPED_TRACE(before);
    base.set_ms(noon + 10000 - before);
    os::set_clock(&creeping);
    ASSERT_FALSE(idle.door.run([] { pause_ticks(0); }).has_value());
    os::set_clock(&base);
    // How long the count has stood at its new value (milliseconds since
    // midnight now, less those when the tick began).
    const long tick = os::tick_count();
    const std::int64_t now_ms = 12 * 3600 * 1000LL + (base.now_ms() - noon);
    const auto changed_ms = static_cast<std::int64_t>(std::ceil(tick * 1000.0 / os::kTicksPerSecond));
    const std::int64_t late_ms = now_ms - changed_ms;
    EXPECT_LT(late_ms, 15) << "at tick " << tick;
  }
}

// A clock that counts the waits made on it.
class CountingClock : public os::Clock {
 public:
  explicit CountingClock(os::FakeClock& base) : base_(base) {}
  std::int64_t now_ms() override { return base_.now_ms(); }
  void sleep_ms(int ms) override {
    if (ms > 0) ++waits;
    base_.sleep_ms(ms);
  }
  int waits = 0;

 private:
  os::FakeClock& base_;
};

// A pause is one timed wait (never one a tick), cut short only by the
// door's own timers: a key typed meanwhile is kept for after it, and a
// pause that outlasts the visit's time still ends the visit when the time
// is up.
TEST(Ticks, APauseIsOneTimedWaitUnlessTheDoorsTimersComeFirst) {
  struct Case {
    const char* what;
    int ticks;
    bool key;  // one arrives half a second in
    int most_waits;
  } const cases[] = {{"two seconds", 36, false, 1}, {"two seconds, a key", 36, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IdleDoor idle;
    if (c.key) idle.door.line().pause_ms(500).keys("x");
    idle.align_to_tick();
    CountingClock counting(idle.door.clock());
    os::set_clock(&counting);
    long before = os::tick_count();
    int key = 0;
    ASSERT_FALSE(idle.door.run([&] {
                              pause_ticks(c.ticks);
                              key = door_get_key(false);
                            }).has_value());
    os::set_clock(&idle.door.clock());
    EXPECT_EQ(os::tick_count() - before, c.ticks + 1);
    EXPECT_LE(counting.waits, c.most_waits);
    EXPECT_GE(counting.waits, 1);
    EXPECT_EQ(key, c.key ? 'x' : 0);
  }

  IdleDoor idle;
  idle.door.control().time_left = 1;
  std::int64_t before_ms = os::clock().now_ms();
  EXPECT_EQ(idle.door.run([] { pause_ticks(5000); }), kExitTimeUp);  // about 4.6 minutes
  EXPECT_LT(os::clock().now_ms() - before_ms, 61000);
}

TEST(Ticks, AStartAfterTheCountReturnsAtOnce) {
  IdleDoor idle;
  std::int64_t before_ms = os::clock().now_ms();
  ASSERT_FALSE(idle.door.run([] { wait_ticks(os::tick_count() + 100, 5); }).has_value());
  EXPECT_EQ(os::clock().now_ms(), before_ms);
}

}  // namespace
}  // namespace wray
