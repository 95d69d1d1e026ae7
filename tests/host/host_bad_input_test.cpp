// LORD's files under bad input: INFO.<node> files that cannot be this
// caller's, record numbers past player.dat, names with control bytes, lock
// files that are links or belong to running nodes, and forty nodes (each a
// process) on one lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host/shared_access.h"
#include "host_fixture.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"
#include "support/run_program.h"

namespace wray::test {
namespace {

namespace fs = std::filesystem;

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::vector<std::string> info_lines(const std::string& record) {
  return {record, "3", "RIP NO", "FAIRY NO", "30", "Name", "John", "Smith",
          "1", "38400", "57600", "FOSSIL", "REGISTERED", "CLEAN MODE OFF"};
}

class HostBadInputTest : public HostTest {
 protected:
  // The visit as start-up and the before-exit clean-up run it.
  std::optional<int> visit() {
    door_control().before_exit = [] { host::leave_lord(); };
    testing::internal::CaptureStderr();
    auto result = run([] {
      end_run_on_failure(host::read_info());
      end_run_on_failure(host::user_player());
    });
    console = testing::internal::GetCapturedStderr();
    return result;
  }
  void four_players() {
    std::vector<host::LordPlayer> records;
    for (unsigned i = 0; i < 4; ++i) records.push_back(make_player({"Player" + std::to_string(i)}, i));
    write_lord("player.dat", player_dat(records));
  }
  std::string console;
};

// INFO.<node> that cannot be this caller's: the visit ends with a message
// naming the file to the caller and a log line, LOG.<node> gets nothing,
// and INFO.<node> stays as it was (nothing is written back).
TEST_F(HostBadInputTest, AnInfoFileThatCannotBeTheCallersEndsTheVisitUntouched) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* why;
  };
  const auto bytes = [](std::string b) {
    return [b](const std::string& path) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
    };
  };
  const Case cases[] = {
      {"empty", bytes(""), "is empty"},
      {"binary", bytes(std::string("7\r\n3\r\n\0\x01\x02\xff", 10)), "holds binary bytes"},
      {"CR only", bytes("\r\r\r\r"), "does not start with a record number"},
      {"first line a name (LORD cut short)", bytes("Dan\r\n3\r\n"), "does not start with a record number"},
      {"empty first line", bytes("\r\n7\r\n3\r\n"), "does not start with a record number"},
      {"number and text", bytes("7 oops\r\n3\r\n"), "does not start with a record number"},
      {"a directory", [](const std::string& p) { fs::create_directories(p); }, "is a directory"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
      {"3 GB (sparse)",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);
         ::close(fd);
       },
       "is too large or cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::reset_host_state();
    restart_door();
    fs::remove_all(lord_path("INFO.3"));
    fs::remove_all(game_path("LOG.3"));
    four_players();
    write_lord("out.0", "another player's\r\n");
    c.make(lord_path("INFO.3"));
    const auto before = fs::symlink_status(lord_path("INFO.3")).type();
    const auto size = fs::is_regular_file(lord_path("INFO.3")) ? fs::file_size(lord_path("INFO.3")) : 0;
    EXPECT_EQ(visit(), 0);
    const std::string path = lord_path("INFO.3");
    EXPECT_NE(door_log().find(path + " " + c.why + "; the visit ends"), std::string::npos) << door_log();
    EXPECT_NE(screen_text().find("LORD's drop file " + path.substr(0, 40)), std::string::npos) << screen_text();
    EXPECT_NE(console.find(path + " " + c.why), std::string::npos) << console;
    EXPECT_FALSE(host::host_state().player_loaded) << "no record read";
    EXPECT_EQ(fs::symlink_status(lord_path("INFO.3")).type(), before);
    if (size) {
      EXPECT_EQ(fs::file_size(lord_path("INFO.3")), size);
    }
    EXPECT_FALSE(fs::exists(game_path("LOG.3")));
    EXPECT_TRUE(fs::exists(lord_path("out.0")));
  }
}

// Record numbers outside 0 to the last record end the visit; none wraps
// onto another player's record. The refusal names the number as the file
// has it, and LORD's INFO.<node> and out.<n> stay as LORD left them.
TEST_F(HostBadInputTest, ARecordNumberOutsideThePlayerFileEndsTheVisit) {
  const char* outside[] = {"4", "-1", "65536", "65539", "2147483647", "2147483648",
                           "4294967299", "99999999999999999999"};
  for (const char* number : outside) {
    SCOPED_TRACE(number);
    host::reset_host_state();
    restart_door();
    four_players();
    const std::string info = crlf(info_lines(std::string(" ") + number));
    write_lord("INFO.3", info);
    write_lord("out.2147483647", "another player's\r\n");
    EXPECT_EQ(visit(), 0);
    EXPECT_FALSE(host::host_state().player_loaded);
    EXPECT_NE(door_log().find(std::string("LORD record number ") + number + " lies outside"), std::string::npos)
        << door_log();
    EXPECT_NE(screen_text().find(std::string("(number ") + number + ") is not in LORD's player file"),
              std::string::npos);
    EXPECT_EQ(read_lord("INFO.3"), info);
    EXPECT_TRUE(fs::exists(lord_path("out.2147483647")));
  }
  host::reset_host_state();
  restart_door();
  write_lord("INFO.3", crlf(info_lines("3")));
  EXPECT_EQ(visit(), std::nullopt);
  EXPECT_EQ(host::record_name(host::host_state().player), "Player3");
}

// A name with a damaged length byte carries line feeds and control bytes:
// INFO.<node> still gets 14 lines, the name without them.
TEST_F(HostBadInputTest, ANameWithControlBytesIsWrittenIntoLineSixWithoutThem) {
  std::vector<host::LordPlayer> records{make_player({"Dan"}, 1)};
  host::set_text(records[0], host::lord::kName, std::string("Ev\nil\r\x1b[2J\x07X", 13));
  write_lord("player.dat", player_dat(records));
  write_lord("INFO.3", crlf(info_lines("0")));
  EXPECT_EQ(visit(), std::nullopt);
  door_control().time_left = 30;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  std::vector<std::string> expected = info_lines("0");
  expected[5] = "Evil[2JX";
  EXPECT_EQ(read_lord("INFO.3"), crlf(expected));
}

// A stale lock file that is a symbolic link is taken over without following
// it: the link goes, its target keeps its bytes.
TEST_F(HostBadInputTest, AStaleLockThatIsALinkNeverEmptiesItsTarget) {
  write_lord("precious.txt", "LORD's own data\r\n");
  fs::create_symlink(lord_path("precious.txt"), lord_path("LOGNOW.TXX"));
  ASSERT_EQ(run([&] { host::get_access_hard(lord_path("LOGNOW.TXT")); }), std::nullopt);
  EXPECT_EQ(door->clock().slept_ms(), 3000);  // the three-second rule
  EXPECT_EQ(read_lord("precious.txt"), "LORD's own data\r\n");
  EXPECT_FALSE(fs::is_symlink(lord_path("LOGNOW.TXX")));
  EXPECT_NE(read_lord("LOGNOW.TXX").find("WRAY " + std::to_string(getpid())), std::string::npos);
  ASSERT_EQ(run([&] { host::unlock_file(lord_path("LOGNOW.TXT")); }), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(lord_path("LOGNOW.TXX"))));
}

// A lock file that cannot be removed (a directory) delays the access by the
// three seconds and then lets it go on without the lock, never for good.
TEST_F(HostBadInputTest, ALockFileThatIsADirectoryNeverHoldsTheNodeForGood) {
  fs::create_directories(lord_path("LOGNOW.TXX"));
  ASSERT_EQ(run([&] { host::get_access_hard(lord_path("LOGNOW.TXT")); }), std::nullopt);
  EXPECT_EQ(door->clock().slept_ms(), 3000);
  EXPECT_NE(door_log().find("LOGNOW.TXX cannot be created"), std::string::npos);
  ASSERT_EQ(run([&] { host::unlock_file(lord_path("LOGNOW.TXT")); }), std::nullopt);
  EXPECT_TRUE(fs::is_directory(lord_path("LOGNOW.TXX")));
}

// A lock this program wrote for a process that still runs is waited for,
// however long (the fake clock lets many seconds pass); one whose process
// has ended is taken over after three seconds, like a foreign one.
TEST_F(HostBadInputTest, ALockOfARunningNodeIsNeverTakenOver) {
  const std::string file = lord_path("player.dat");
  write_lord("player.dat", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    os::set_clock(nullptr);
    os::set_wait_cancel(nullptr);  // a node of its own, no visit around it
    door_control().log_writer = false;
    host::get_access_hard(file);
    (void)!write(ready[1], "x", 1);
    usleep(1500 * 1000);  // holds the lock for a second and a half of real time
    std::FILE* f = std::fopen((file + ".released").c_str(), "w");
    std::fclose(f);
    host::unlock_file(file);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The fake clock races past the visit's time limit while the real holder
  // holds on; the wait is left to the lock's own rule.
  os::set_wait_cancel(nullptr);
  ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
  EXPECT_TRUE(fs::exists(file + ".released")) << "the running node's lock was taken over";
  EXPECT_GT(door->clock().slept_ms(), 3000);
  EXPECT_NE(door_log().find("is held by running node process " + std::to_string(holder)), std::string::npos);
  ASSERT_NE(test::wait_for_child(holder), -1);
  ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);

  // The same lock left by a node that has ended: the three-second rule.
  write_lord("player.daX", "WRAY " + std::to_string(holder) + " 1 " + os::host_name() + " 00000000\r\n");
  const std::int64_t before = door->clock().slept_ms();
  ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
  EXPECT_EQ(door->clock().slept_ms() - before, 3000);
  ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
  close(ready[0]);
  close(ready[1]);
}

// Forty nodes, each a process on the real clock, each adding one to a
// counter under the lock of player.dat twice, holding the lock long enough
// that most wait more than three seconds: no update is lost, no lock is left.
TEST_F(HostBadInputTest, FortyNodesOnOneLockLoseNoUpdate) {
  constexpr int kNodes = 40, kRounds = 2;
  const std::string file = lord_path("player.dat");
  const std::string counter = lord_path("counter");
  write_lord("player.dat", "");
  write_lord("counter", "0");
  std::vector<pid_t> nodes;
  for (int n = 0; n < kNodes; ++n) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      os::set_clock(nullptr);
      os::set_wait_cancel(nullptr);  // a node of its own, no visit around it
      door_control().log_writer = false;
      for (int r = 0; r < kRounds; ++r) {
        host::get_access_hard(file);
        int value = 0;
        if (std::FILE* f = std::fopen(counter.c_str(), "r")) {
          if (std::fscanf(f, "%d", &value) != 1) value = -100000;
          std::fclose(f);
        }
        usleep(40 * 1000);
        if (std::FILE* f = std::fopen(counter.c_str(), "w")) {
          std::fprintf(f, "%d", value + 1);
          std::fclose(f);
        }
        host::unlock_file(file);
      }
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    const int status = test::wait_for_child(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(read_lord("counter"), std::to_string(kNodes * kRounds));
  EXPECT_FALSE(fs::exists(lord_path("player.daX")));
}

// The copy long readers work on is made only of a regular file.
TEST_F(HostBadInputTest, ThePrivateCopyIsNeverMadeOfAFifo) {
  ASSERT_EQ(mkfifo(lord_path("player.dat").c_str(), 0600), 0);
  int copied = -1;
  ASSERT_EQ(run([&] { copied = host::copy_file_from(lord_path("player.dat"), 5); }), std::nullopt);
  EXPECT_EQ(copied, 0);
  EXPECT_FALSE(fs::exists(game_path("TEMP5")));
}

}  // namespace
}  // namespace wray::test
