// LORD's lock files taken and released around a news line with each of the
// system calls failed in turn: the line is in LOGNOW.TXT whole or not at
// all (and then the log says so), and whatever a fault left, the next
// access takes the lock at once or after the stale-lock wait, and never
// waits for a lock nobody holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/host_news.h"
#include "host/shared_access.h"
#include "host_fixture.h"
#include "platform/os/file_io.h"
#include "platform/os/system_calls.h"
#include "support/fault_cases.h"

namespace wray::test {
namespace {

class InjectedLockFaults : public HostTest {};

TEST_F(InjectedLockFaults, LordLockFilesFailedAtEachCall) {
  const std::string old_news = "yesterday\r\n";
  const std::string line = "Dan slew a wraith.\r\n";
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    for (int call = 1;; ++call) {
      restart_door();
      write_lord("LOGNOW.TXT", old_news);
      std::filesystem::remove(lord_path("LOGNOW.TXX"));
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      bool reached = false;
      const std::size_t logged_before = door_log().size();
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        ASSERT_EQ(run([] { host::news_append(host::kNewsTextOnly, "Dan slew a wraith.\n"); }), std::nullopt)
            << where;
        reached = injection.injected();
      }
      const std::string after = read_lord("LOGNOW.TXT");
      if (after == old_news) {
        EXPECT_NE(door_log().find("News could not be written", logged_before), std::string::npos)
            << where << ": failed silently";
      } else {
        EXPECT_EQ(after, old_news + line) << where;
      }
      if (fault.retried()) {
        EXPECT_EQ(after, old_news + line) << where << ": not retried";
      }
      // The next news line, with the fault gone: a wait longer than the
      // stale-lock rule's three seconds ends the access without the lock.
      const std::int64_t slept = door->clock().slept_ms();
      const std::size_t logged = door_log().size();
      os::set_wait_cancel([&] { return door->clock().slept_ms() - slept > 10000; });
      ASSERT_EQ(run([] { host::news_append(host::kNewsTextOnly, "Bo found the key.\n"); }), std::nullopt) << where;
      os::set_wait_cancel(nullptr);
      EXPECT_LE(door->clock().slept_ms() - slept, 3000) << where << ": the next access waited";
      EXPECT_EQ(door_log().find("going on without waiting", logged), std::string::npos) << where << ": the next access went on without the lock";
      EXPECT_EQ(read_lord("LOGNOW.TXT"), after + "Bo found the key.\r\n") << where;
      EXPECT_FALSE(std::filesystem::exists(lord_path("LOGNOW.TXX"))) << where << ": a lock file stayed";
      if (!reached) break;
      ++cases;
      if (HasFailure()) break;
    }
  }
  std::printf("LORD lock files: %d injected cases\n", cases);
  RecordProperty("LORD lock files", cases);
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace wray::test
