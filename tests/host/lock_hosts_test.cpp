// LORD's lock files between nodes on several machines sharing LORD's
// directory: what a lock file of this program names, the heartbeat of a
// holder on another host, the rule for lock files that name no host, and a
// counter kept exact by nodes taking turns under the lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_text.h"
#include "host/shared_access.h"
#include "host_fixture.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"

namespace wray::test {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr char kOtherHost[] = "elsewhere.example";
constexpr const char* kTool = WRAY_BINARY_DIR "/lordturns";

// The waiter on the real clock, for a holder whose changes come in real
// time. The door's cancel check is left out meanwhile: its time limit
// counts on the fake clock, and the real one lies years past it.
class RealClock {
 public:
  explicit RealClock(os::Clock& fake) : fake_(fake) {
    os::set_clock(nullptr);
    os::set_wait_cancel(nullptr);
  }
  ~RealClock() { os::set_clock(&fake_); }

 private:
  os::Clock& fake_;
};

// Whether every thread of the process has stopped (state T): kill(SIGSTOP)
// returns before they all have.
bool all_stopped(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  bool any = false;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::FILE* f = std::fopen((task.path() / "stat").c_str(), "r");
    if (!f) return false;
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* paren = got ? std::strrchr(line, ')') : nullptr;
    if (!paren || paren[1] != ' ' || paren[2] != 'T') return false;
    any = true;
  }
  return any && !error;
}

int exit_code(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The same on a local disk and with the shared mode forced (the code a
// directory on a network or distributed file system runs): the children
// inherit the mode.
class LockHostsInModeTest : public HostTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Starts the driver tool (tools/lordturns) with args, in this mode.
  pid_t run_tool(std::vector<std::string> args) const {
    const pid_t pid = fork();
    if (pid == 0) {
      if (GetParam()) setenv("WRAY_SHARED_FILES", "1", 1);
      std::vector<char*> argv{const_cast<char*>(kTool)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kTool, argv.data());
      _exit(127);
    }
    return pid;
  }

  void SetUp() override {
    HostTest::SetUp();
    os::force_shared_files(GetParam());
  }
  void TearDown() override {
    os::clear_forced_shared_files();
    HostTest::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, LockHostsInModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "SharedForced" : "Local";
                         });

// A node on another machine (another host name) holds player.dat's lock for
// four and a half seconds. The waiter cannot ask whether its process runs;
// the lock file it rewrites every second keeps the waiter waiting past the
// three seconds, and the holder releases a lock that is still its own.
TEST_P(LockHostsInModeTest, AHolderOnAnotherHostIsWaitedForWhileItsFileKeepsChanging) {
  const std::string file = lord_path("player.dat");
  write_lord("player.dat", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    os::set_clock(nullptr);
    door_control().log_writer = false;
    host::set_lock_host(kOtherHost);
    host::get_access_hard(file);
    (void)!write(ready[1], "x", 1);
    usleep(4500 * 1000);
    const bool still_mine = dir.read("lord/player.daX").rfind(host::format("WRAY %d ", getpid()), 0) == 0;
    std::fclose(std::fopen((file + ".released").c_str(), "w"));
    host::unlock_file(file);
    _exit(still_mine ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // One CR LF line, which LORD never reads: pid, start time, host, the count.
  EXPECT_TRUE(std::regex_match(read_lord("player.daX"),
                               std::regex(host::format("WRAY %d [0-9]+ %s [0-9]{8}\r\n", holder, kOtherHost))))
      << read_lord("player.daX");
  const Steady::time_point start = Steady::now();
  {
    RealClock real(door->clock());
    ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
  }
  EXPECT_TRUE(fs::exists(file + ".released")) << "the live holder on another host was taken over";
  EXPECT_GE(Steady::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(exit_code(holder), 0) << "the holder's lock was no longer its own when it released it";
  EXPECT_NE(door_log().find(host::format("held by process %d on host %s", holder, kOtherHost)), std::string::npos);
  EXPECT_EQ(door_log().find("taken over"), std::string::npos);
  ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
  EXPECT_FALSE(fs::exists(lord_path("player.daX")));
  close(ready[0]);
  close(ready[1]);
}

// A lock file that stays unchanged for three seconds is taken over, whoever
// it names, unless it is this program's on this host with its process still
// running: a pid another host wrote is never asked about here, even when a
// process of that number runs (this test's own), and the rule for lock
// files of LORD and other modules is the same as ever.
TEST_P(LockHostsInModeTest, AnUnchangedLockIsTakenOverAfterThreeSecondsWhateverPidAnotherHostNamed) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(exit_code(ended), 0);
  struct Case {
    const char* what;
    std::string contents;
    bool foreign;
  };
  const Case cases[] = {
      {"another host, a pid that runs here", host::format("WRAY %d 0 %s 00000042\r\n", getpid(), kOtherHost), true},
      {"another host, a pid that runs nowhere here", host::format("WRAY %d 0 %s 00000000\r\n", ended, kOtherHost),
       true},
      {"another host, written by an older release", host::format("WRAY %d 0 %s\r\n", getpid(), kOtherHost), true},
      {"this host, a process that has ended",
       host::format("WRAY %d 0 %s 00000003\r\n", ended, os::host_name().c_str()), false},
      {"LORD's empty lock file", "", false},
      {"another module's text", "LOCKED BY NODE 2\r\n", false},
      {"a line cut short", "WRAY 12", false},
  };
  const std::string file = lord_path("LOGNOW.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_lord("LOGNOW.TXX", c.contents);
    const std::size_t log_before = door_log().size();
    const std::int64_t before = door->clock().slept_ms();
    ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
    EXPECT_EQ(door->clock().slept_ms() - before, 3000);
    EXPECT_EQ(read_lord("LOGNOW.TXX").rfind(host::format("WRAY %d ", getpid()), 0), 0u) << read_lord("LOGNOW.TXX");
    const std::string log = door_log().substr(log_before);
    EXPECT_EQ(log.find(host::format("of host %s stayed unchanged for 3 seconds; taken over", kOtherHost)) !=
                  std::string::npos,
              c.foreign);
    ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
    EXPECT_FALSE(fs::exists(lord_path("LOGNOW.TXX")));
  }
}

// A wait with no limit of its own (here a holder that runs on this host:
// the test's own process) ends once the door's cancel check says the visit
// is ending, half a second later (a poll or two more), without the lock;
// a lock that falls
// under the three-second rule is still waited out and taken over.
TEST_P(LockHostsInModeTest, AnEndingVisitStopsOnlyAWaitWithoutLimit) {
  struct Case {
    const char* what;
    std::string contents;
    std::int64_t least_ms, most_ms;
    bool taken;
  };
  const Case cases[] = {
      {"a holder that runs here", host::format("WRAY %d 0 %s 00000000\r\n", getpid(), os::host_name().c_str()), 500,
       1000, false},
      {"LORD's lock file", "", 3000, 3000, true},
  };
  const std::string file = lord_path("LOGNOW.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_lord("LOGNOW.TXX", c.contents);
    os::set_wait_cancel([] { return true; });  // the caller hung up
    const std::int64_t before = door->clock().slept_ms();
    ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
    os::set_wait_cancel(nullptr);
    EXPECT_GE(door->clock().slept_ms() - before, c.least_ms);
    EXPECT_LE(door->clock().slept_ms() - before, c.most_ms);
    EXPECT_EQ(read_lord("LOGNOW.TXX").rfind(host::format("WRAY %d ", getpid()), 0) == 0 &&
                  read_lord("LOGNOW.TXX") != c.contents,
              c.taken)
        << read_lord("LOGNOW.TXX");
    ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
    EXPECT_EQ(fs::exists(lord_path("LOGNOW.TXX")), !c.taken) << "only a lock of its own is removed";
  }
  EXPECT_NE(door_log().find("the visit is ending; going on without waiting longer"), std::string::npos);
}

// A node of this program that holds the lock as a node of another machine
// would (the driver tool, --as-host) and then stops (SIGSTOP): its pid names
// a process of another host and is never asked about, and its heartbeat
// stands still, as a holder's does on a stalled mount or a machine under
// load. It still holds its lock file's holder byte, so it is waited for
// past the three seconds; once it is killed the byte is free and the lock
// is taken over.
TEST_P(LockHostsInModeTest, AStoppedHolderOfAnotherHostIsWaitedForAndTakenOverOnceItIsGone) {
  const std::string file = lord_path("player.dat");
  write_lord("player.dat", "");
  const pid_t holder = run_tool({"--as-host", kOtherHost, "hold", dir.file("lord"), "20000"});
  const std::string mine = host::format("WRAY %d ", holder);
  const Steady::time_point deadline = Steady::now() + std::chrono::seconds(20);
  while (read_lord("player.daX").rfind(mine, 0) != 0 && Steady::now() < deadline) usleep(10 * 1000);
  ASSERT_EQ(read_lord("player.daX").rfind(mine, 0), 0u) << "the holder never took the lock";
  ASSERT_EQ(kill(holder, SIGSTOP), 0);
  while (!all_stopped(holder) && Steady::now() < deadline) usleep(1000);
  ASSERT_TRUE(all_stopped(holder));
  constexpr auto kStoppedFor = std::chrono::milliseconds(4500);  // well past the three seconds
  const Steady::time_point start = Steady::now();
  std::thread killer([holder, kStoppedFor] {
    std::this_thread::sleep_for(kStoppedFor);
    kill(holder, SIGKILL);
  });
  {
    RealClock real(door->clock());
    EXPECT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
  }
  const Steady::duration waited = Steady::now() - start;
  killer.join();
  EXPECT_GE(waited, kStoppedFor) << "the stopped holder was taken over while it still held the lock";
  EXPECT_EQ(read_lord("player.daX").rfind(host::format("WRAY %d ", getpid()), 0), 0u);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the holder ended before it was killed";
  ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
  EXPECT_FALSE(fs::exists(lord_path("player.daX")));
}

// Six nodes, each a process of its own (the driver tool), take 50 turns
// each at a counter in player.dat's record 0, read and written as the game
// reads and writes a player's record: 300 turns, none lost, no lock left.
TEST_P(LockHostsInModeTest, SixNodesTakingTurnsUnderTheLockKeepTheCounterExact) {
  constexpr int kNodes = 6, kTurns = 50;
  const std::string lord = dir.file("lord");
  ASSERT_EQ(exit_code(run_tool({"init", lord})), 0);
  std::vector<pid_t> nodes;
  for (int n = 0; n < kNodes; ++n) nodes.push_back(run_tool({"run", lord, std::to_string(kTurns), "1"}));
  for (pid_t pid : nodes) EXPECT_EQ(exit_code(pid), 0);
  const std::string counter = dir.file("counter.txt");
  const pid_t reader = fork();
  if (reader == 0) {
    if (!std::freopen(counter.c_str(), "w", stdout)) _exit(126);
    if (GetParam()) setenv("WRAY_SHARED_FILES", "1", 1);
    execl(kTool, kTool, "read", lord.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_EQ(exit_code(reader), 0);
  EXPECT_EQ(dir.read("counter.txt"), std::to_string(kNodes * kTurns) + "\n");
  EXPECT_FALSE(fs::exists(lord_path("player.daX")));
}

}  // namespace
}  // namespace wray::test
