// The one source of time for the whole program. Everything that asks for
// "now", today's date, the BIOS-style tick count or a sleep goes through the
// installed Clock, so tests can fix the date and let waits pass instantly.
#pragma once

#include <cstdint>
#include <ctime>

namespace wray::os {

struct Date {
  int year;   // four digits
  int month;  // 1-12
  int day;    // 1-31
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time in milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() = 0;
  // Blocks for about ms milliseconds (a fake clock just advances).
  virtual void sleep_ms(int ms) = 0;
  // Milliseconds on a clock that never jumps (the system's monotonic clock),
  // for measuring how long something lasted; a test clock's own time.
  virtual std::int64_t monotonic_ms() { return now_ms(); }
};

// The system clock (the default).
Clock& system_clock();

// The installed clock; set_clock(nullptr) restores the system clock.
Clock& clock();
void set_clock(Clock* c);

// A settable clock for tests: time stands still until advanced or slept.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t start_ms = 0) : now_(start_ms) {}
  std::int64_t now_ms() override { return now_; }
  void sleep_ms(int ms) override { now_ += ms > 0 ? ms : 0; slept_ms_ += ms > 0 ? ms : 0; }
  void set_ms(std::int64_t ms) { now_ = ms; }
  void advance_ms(std::int64_t ms) { now_ += ms; }
  // Local date and time as the starting point (seconds resolution).
  void set_local(int year, int month, int day, int hour, int minute, int second);
  std::int64_t slept_ms() const { return slept_ms_; }

 private:
  std::int64_t now_;
  std::int64_t slept_ms_ = 0;
};

// BIOS timer ticks per second.
constexpr double kTicksPerSecond = 18.2065;
// Ticks in one day (the count wraps to 0 at local midnight).
constexpr long kTicksPerDay = 1573040;

// Ticks since local midnight on the installed clock.
long tick_count();
// Today's local date on the installed clock.
Date today();
// Whole seconds since the epoch on the installed clock (the random seed).
std::time_t now_seconds();
// Local broken-down time of the installed clock.
std::tm local_now();
// Sleeps on the installed clock.
void sleep_ms(int ms);

}  // namespace wray::os
