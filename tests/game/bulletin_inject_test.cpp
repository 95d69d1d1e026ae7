// The score bulletin written with each of its system calls failed in
// turn: a bulletin that says it was written holds the whole list, one that
// failed leaves the previous bulletin as it was, and no work file stays.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/fault_cases.h"
#include "game/bulletin.h"
#include "platform/os/dosfs.h"
#include "platform/os/system_calls.h"
#include "score_fixture.h"

namespace wray::test {
namespace {

// The bulletin directory lies inside the fixture's game directory, so dir.read and dir.write reach
// the bulletin under BULL/.
struct InjectedFaults : testing::Test, ScoreFixture {
  InjectedFaults() {
    path_settings().bulletin_dir = game + "BULL/";
    os::make_dir(game + "BULL");
  }
};


TEST_F(InjectedFaults, BulletinWriteFailedAtEachCall) {
  const ScorePlayer players[] = {
      {"N1", "Alpha", 900, 1, 3, 7}, {"N2", "Bravo", 1200, 2, 12, 40}, {"N3", "Charlie", 800, 0, 1, 2}};
  for (const ScorePlayer& p : players) add_player(p);
  be_caller("N2");
  // One write with no fault gives the reference bytes. Charlie has the lowest experience of the
  // three, so finding that name shows the list was not cut short.
  ASSERT_TRUE(game::write_bulletin_file(game::kBulletinPlain));
  const std::string whole = dir.read("BULL/WRAYBULL.ASC");
  ASSERT_NE(whole.find("Charlie"), std::string::npos);
  const std::string previous = "the bulletin of yesterday\r\n";
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    const bool retried = fault.retried();
    // The number of system calls is not fixed here: the loop fails call 1, then 2, and so on until
    // a write ends without reaching the chosen call. If a write makes seven calls, round eight
    // injects nothing, still passes through the checks and ends the loop uncounted.
    for (int call = 1;; ++call) {
      dir.write("BULL/WRAYBULL.ASC", previous);
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      bool written = false, reached = false;
      {
        // The injection lives only in this block, so the reads and searches below run without
        // faults; injected() has to be asked before it goes.
        os::FaultInjection injection({call, fault.kind, fault.err});
        written = game::write_bulletin_file(game::kBulletinPlain);
        reached = injection.injected();
      }
      const std::string now = dir.read("BULL/WRAYBULL.ASC");
      if (written) {
        EXPECT_EQ(now, whole) << where << ": reported written";
      } else {
        EXPECT_EQ(now, previous) << where;
      }
      if (retried) {
        EXPECT_TRUE(written) << where << ": not retried";
      }
      EXPECT_EQ(os::find_files(game + "BULL", "*.new"), std::vector<std::string>{}) << where;
      EXPECT_EQ(os::find_files(game + "BULL", "*.tmp"), std::vector<std::string>{}) << where;
      // An error left on the players table by a failed round must not carry over into the next
      // one.
      table_error_set(data::tables().players.table, 0);
      if (!reached) break;
      ++cases;
      if (HasFailure()) break;
    }
  }
  std::printf("bulletin write: %d injected cases\n", cases);
  RecordProperty("bulletin write", cases);
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace wray::test
