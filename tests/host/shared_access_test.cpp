// The lock-file protocol around LORD's shared files, and the news file
// written under it by several processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "host/host_link.h"
#include "host/host_news.h"
#include "host/module_list.h"
#include "host/shared_access.h"
#include "host_fixture.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"

namespace wray::test {
namespace {

// The directory and the case of the remaining letters are kept, and the X is a capital even after
// small letters. Files in one directory whose names differ just in the last character would
// therefore share a lock.
TEST(LockFile, TheLastCharacterBecomesX) {
  const std::pair<const char*, const char*> cases[] = {
      {"/bbs/lord/player.dat", "/bbs/lord/player.daX"},
      {"/bbs/lord/LOGNOW.TXT", "/bbs/lord/LOGNOW.TXX"},
      {"/bbs/lord/mail12.dat", "/bbs/lord/mail12.daX"},
      {"/bbs/lord/3RDPARTY.DAT", "/bbs/lord/3RDPARTY.DAX"},
  };
  for (const auto& [file, lock] : cases) EXPECT_EQ(host::lock_file_name(file), lock);
}

class SharedAccessTest : public HostTest {};

TEST_F(SharedAccessTest, TheLockIsHeldBetweenGetAndUnlock) {
  const std::string file = lord_path("LOGNOW.TXT");
  ASSERT_EQ(run([&] { host::get_access_hard(file); }), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(lord_path("LOGNOW.TXX")));
  // The test clock adds up the time slept, so zero means that a free lock is taken at the first
  // try.
  EXPECT_EQ(door->clock().slept_ms(), 0);
  ASSERT_EQ(run([&] { host::unlock_file(file); }), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(lord_path("LOGNOW.TXX")));
  const std::string log = door_log();
  for (const char* line : {"get access hard", "open write mode", "open f = temp w in get access hard",
                           "close f get access hard", "unlock file"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(log.find("not found first time"), std::string::npos);
}

// Each access meets a lock that nobody will release. It must wait, take the lock over, do its work
// and leave no lock behind, since the next round places its own.
TEST_F(SharedAccessTest, AStaleLockDelaysEachAccessByThreeSecondsAndIsThenRemoved) {
  write_lord("player.dat", player_dat({make_player({"Dan"}, 1)}));
  struct Access {
    const char* what;
    const char* lock;
    std::function<void()> use;
  };
  const Access accesses[] = {
      {"userplayer", "player.daX", [] { end_run_on_failure(host::user_player()); }},
      {"updateuser", "player.daX", [] { host::update_user(); }},
      {"news", "LOGNOW.TXX", [] { host::news_append(3, "news\n"); }},
      {"module list", "3RDPARTY.DAX", [] { host::add_module_entry(); }},
  };
  for (const Access& a : accesses) {
    SCOPED_TRACE(a.what);
    write_lord(a.lock, "");  // left by a node that crashed
    // slept_ms is a running total over all the rounds, so each access is measured by the
    // difference.
    const std::int64_t before = door->clock().slept_ms();
    ASSERT_EQ(run(a.use), std::nullopt);
    EXPECT_EQ(door->clock().slept_ms() - before, 3000);
    EXPECT_FALSE(std::filesystem::exists(lord_path(a.lock)));
  }
  std::istringstream log(door_log());
  int waits = 0;
  for (std::string line; std::getline(log, line);) waits += line.find("not found first time") != std::string::npos;
  // Four accesses with three waits each make 12, which puts one wait at 3000 / 3 = 1000 ms.
  EXPECT_EQ(waits, 12);
}

TEST_F(SharedAccessTest, TheCopyIsMadeFromNumbersOnly) {
  write_lord("player.dat", "abc");
  int copied = 0;
  // The number gives the copy its name, TEMP12 in the game directory, and the result is 1 for a
  // copy made and 0 for none.
  ASSERT_EQ(run([&] { copied = host::copy_file_from(lord_path("player.dat"), 12); }), std::nullopt);
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(dir.read("game/TEMP12"), "abc");
  EXPECT_EQ(run([&] { copied = host::copy_file_from(lord_path("missing.dat"), 13); }), std::nullopt);
  EXPECT_EQ(copied, 0);
  // A copy a crashed run left behind does not pass for a new one.
  dir.write("game/TEMP12", "stale");
  EXPECT_EQ(run([&] { copied = host::copy_file_from(lord_path("missing.dat"), 12); }), std::nullopt);
  EXPECT_EQ(copied, 0);
  // The old copy goes even though the source is missing, so a caller can't read stale players from
  // it.
  EXPECT_FALSE(std::filesystem::exists(game_path("TEMP12")));
}

// Two nodes, each a process of its own on the real clock, writing 500 news
// lines each.
TEST_F(SharedAccessTest, TwoProcessesAppendingNewsLoseAndMixNoLine) {
  constexpr int kLines = 500;
  std::vector<pid_t> nodes;
  for (int node = 1; node <= 2; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child inherits the fixture's test clock, on which waiting takes no real time. Two
      // processes contending for one lock need the real one.
      os::set_clock(nullptr);
      os::set_wait_cancel(nullptr);  // a node of its own, no visit around it
      // Keeps the children from writing to the trace log they inherited from the fixture.
      door_control().log_writer = false;
      for (int i = 0; i < kLines; ++i) {
        host::news_printf(1, "`2Node %d writes line %03d of its news, a line long enough to show a split\n", node, i);
      }
      // _exit skips destructors and exit handlers, so the child neither runs the fixture's cleanup
      // on files the parent still needs nor goes on with the test.
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream news(read_lord("LOGNOW.TXT"));
  // The nodes' lines may alternate in any pattern, but the numbers of each node must run 0, 1, 2
  // and so on without a gap.
  std::map<int, int> next{{1, 0}, {2, 0}};
  int lines = 0;
  for (std::string line; std::getline(news, line); ++lines) {
    int node = 0, number = 0;
    char tail[80] = {};
    // All three conversions succeed just when the fixed text between them is whole, so a line cut
    // short or mixed with another is caught here.
    ASSERT_EQ(std::sscanf(line.c_str(), "`2Node %d writes line %d of its news, a line long enough to show a %5s", &node,
                          &number, tail),
              3)
        << line;
    EXPECT_EQ(std::string(tail), "split");
    // getline removes the LF and leaves the CR, which shows that the \n passed to news_printf was
    // written as CR LF.
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(number, next[node]++) << "node " << node;
  }
  EXPECT_EQ(lines, 2 * kLines);
  EXPECT_FALSE(std::filesystem::exists(lord_path("LOGNOW.TXX")));
}

}  // namespace
}  // namespace wray::test
