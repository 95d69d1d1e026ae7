/*
 * Routes time queries and sleeps through one installed clock, which is the system clock until
 * another is set. The free functions derive seconds, local dates and ticks from its now_ms(), so a
 * replaced clock changes them all together.
 */
#include "platform/os/clock.h"

#include <chrono>
#include <thread>

namespace wray::os {
namespace {

class SystemClock : public Clock {
 public:
  std::int64_t now_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  void sleep_ms(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::int64_t monotonic_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

// Not owned: an installed clock must outlive its use here. Null selects the system clock.
Clock* installed = nullptr;

std::tm local_time(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

Clock& system_clock() {
  static SystemClock c;
  return c;
}

Clock& clock() { return installed ? *installed : system_clock(); }
void set_clock(Clock* c) { installed = c; }

void FakeClock::set_local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  now_ = static_cast<std::int64_t>(mktime(&tm)) * 1000;
}

// 06:00:00 is 21600000 ms, which gives 393260 ticks. The last second of a day works out at up to
// 1573041, so the result is held at kTicksPerDay - 1.
long tick_count() {
  std::int64_t ms = clock().now_ms();
  std::tm tm = local_time(static_cast<std::time_t>(ms / 1000));
  std::int64_t since_midnight_ms =
      (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000LL + ms % 1000;
  long ticks = static_cast<long>(since_midnight_ms * kTicksPerSecond / 1000.0);
  return ticks < kTicksPerDay ? ticks : kTicksPerDay - 1;
}

Date today() {
  std::tm tm = local_now();
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::time_t now_seconds() { return static_cast<std::time_t>(clock().now_ms() / 1000); }

std::tm local_now() { return local_time(now_seconds()); }

void sleep_ms(int ms) { clock().sleep_ms(ms); }

}  // namespace wray::os
