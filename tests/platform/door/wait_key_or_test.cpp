// door_wait_key_or: a key wait that also wakes when another descriptor turns
// readable, on a real pipe line with the real clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/door/connection.h"
#include "platform/door/door.h"
#include "platform/door/door_state.h"

namespace wray {
namespace {

using Clock = std::chrono::steady_clock;

struct PipeLine {
  int keys[2], other[2], out = -1;
  PipeLine() {
    EXPECT_EQ(pipe2(keys, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(other, O_CLOEXEC | O_NONBLOCK), 0);
    out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    door::reset_for_tests();
    door::use_connection(door::open_stdio(keys[0], out));
    DoorControl& c = door_control();
    c.config_reader = false;
    c.log_writer = false;
    c.inactivity_seconds = 0;
    door_init();
  }
  ~PipeLine() {
    door::reset_for_tests();
    for (int fd : {keys[0], keys[1], other[0], other[1], out}) close(fd);
  }
};

long ms_since(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(DoorWaitKeyOr, WakesForTheOtherDescriptorForAKeyAndAfterItsTimeout) {
  PipeLine p;
  // Nothing comes: the wait takes its timeout and reports no key.
  auto start = Clock::now();
  EXPECT_FALSE(door_wait_key_or(p.other[0], 200));
  EXPECT_GE(ms_since(start), 150);

  // The other descriptor turns readable: the wait ends long before its
  // timeout, still without a key.
  ASSERT_EQ(write(p.other[1], "x", 1), 1);
  start = Clock::now();
  EXPECT_FALSE(door_wait_key_or(p.other[0], 1000));
  EXPECT_LT(ms_since(start), 900);
  char drained;
  ASSERT_EQ(read(p.other[0], &drained, 1), 1);

  // A key ends it with the key waiting for door_get_key.
  ASSERT_EQ(write(p.keys[1], "k", 1), 1);
  EXPECT_TRUE(door_wait_key_or(p.other[0], 1000));
  EXPECT_EQ(door_get_key(false), 'k');
  // Without another descriptor it is a plain timed key wait.
  ASSERT_EQ(write(p.keys[1], "z", 1), 1);
  EXPECT_TRUE(door_wait_key_or(-1, 1000));
  EXPECT_EQ(door_get_key(false), 'z');
}

}  // namespace
}  // namespace wray
