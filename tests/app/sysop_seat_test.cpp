// The sysop's seat as a sysop uses it: the game runs as a stdio door on
// pipes (the test is its caller), and wrayspy runs on a pseudo-terminal (the
// test is the sysop at that terminal). Both screens are read through the
// ANSI interpreter. Waits are real time, bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using Clock = std::chrono::steady_clock;

// WRAY_GAME_DIR comes from the build and names the directory holding both programs.
const std::string kProgram = std::string(WRAY_GAME_DIR) + "/wray";
const std::string kSpy = std::string(WRAY_GAME_DIR) + "/wrayspy";

// One terminal's screen, fed from a descriptor.
struct Terminal {
  int fd = -1;
  door::Screen screen;
  // Member order matters: ops is built on screen and ansi on ops, so each must be initialised
  // before the next.
  door::ScreenOps ops{screen};
  door::AnsiInterpreter ansi{ops};

  bool shows(int row, const std::string& text) const {
    return screen.row_text(row).find(text) != std::string::npos;
  }
  // Reads until done() or about 10 s; false when it never came.
  bool wait_for(const std::function<bool()>& done) {
    // The condition is tested before any reading, so one that already holds returns at once. The
    // 50 ms poll brings the loop back to it even when no output comes, which conditions outside
    // the screen need, such as a file appearing.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      // End of input or a read error means nothing more will arrive, so the condition as it stands
      // now is the answer.
      if (n <= 0) return done();
      ansi.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return true;
  }
  bool wait_row(int row, const std::string& text) {
    return wait_for([&] { return shows(row, text); });
  }
  // Works for the sysop, whose pseudo-terminal descriptor goes both ways. The caller's fd is the
  // read end of a pipe, so its keys go through caller_types instead.
  void type(const std::string& keys) {
    ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

struct SysopSeat : ::testing::Test {
  test::TempDir dir;
  // -1 means no process to clean up. A test that reaps a child itself must set this back, or
  // TearDown would signal a pid that is no longer its own.
  pid_t node = -1, spy = -1;
  Terminal caller, sysop;
  int caller_keys = -1;

  void SetUp() override {
    // The game is started through this link so that it works in the temporary directory, not in
    // the build's.
    ASSERT_EQ(symlink(kProgram.c_str(), dir.file("wray").c_str()), 0);
    ASSERT_TRUE(test::copy_shipped_tables(dir.path()));
    dir.write("node1/DOOR32.SYS",
              "1\r\n0\r\n38400\r\nTest BBS\r\n1\r\nRay Caller\r\nray\r\n20\r\n45\r\n1\r\n1\r\n");
    std::string setup = "LORD\r\n\r\nchat\r\nchat/\r\nbulletins\r\n\r\n";
    for (int i = 7; i <= 14; ++i) setup += "label\r\n";
    setup += "\r\n" + dir.file("node1/DOOR32.SYS") + "\r\n";  // nodes 0 and 1
    dir.write("SETUP.FIL", setup);
    dir.write("chat/README", "the chat folder\n");
    start_node();
    // The spy needs the node's socket, so it starts only once that exists. Waiting through the
    // caller also keeps draining the node's output, so a full pipe cannot stall it.
    ASSERT_TRUE(caller.wait_for([&] { return access(dir.file("WRAYSPY.1").c_str(), F_OK) == 0; }));
    start_spy();
  }
  void TearDown() override {
    for (pid_t pid : {spy, node})
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }

  void start_node() {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of both started programs; dup2 clears the flag on the
    // copies at 0 and 1. Otherwise a child could hold the write end of the key pipe, and closing
    // caller_keys would not reach the node as a hang-up.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    node = fork();
    if (node == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string program = dir.file("wray");
      execl(program.c_str(), program.c_str(), "door", "1", static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves without running the test program's own exit
      // handlers in the child.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    caller.fd = out[0];
    caller_keys = in[1];
  }
  void start_spy() {
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    spy = forkpty(&master, nullptr, nullptr, &size);
    if (spy == 0) {
      setenv("LANG", "C", 1);
      // LC_ALL and LC_CTYPE take precedence over LANG, so they are removed for the C locale to
      // hold.
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      execl(kSpy.c_str(), kSpy.c_str(), "-d", dir.path().c_str(), "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    sysop.fd = master;
  }
  void caller_types(const std::string& keys) {
    ASSERT_EQ(write(caller_keys, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  bool chat_on_both() { return caller.wait_row(12, "Escape to Exit") && sysop.wait_row(12, "Escape to Exit"); }
  // Looks at the caller's screen only, so it also works after the spy has gone. Call it after
  // chat_on_both, since it is true at once if no chat was ever shown.
  bool chat_gone() {
    return caller.wait_for([&] { return !caller.shows(12, "Escape to Exit"); });
  }
};

TEST_F(SysopSeat, TheCommandHelpTakesTheBottomRowAndLeavesTheViewInPlace) {
  ASSERT_TRUE(sysop.wait_row(23, "Ver 2.17 / May 27 1996"));
  std::vector<std::string> before;
  for (int row = 1; row <= 24; ++row) before.push_back(sysop.screen.row_text(row));
  sysop.type("\x1d" "?");  // no such command: the help
  ASSERT_TRUE(sysop.wait_row(25, "q detach"));
  EXPECT_NE(sysop.screen.row_text(25).find("c chat"), std::string::npos);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(sysop.screen.row_text(row), before[row - 1]) << row;
}

TEST_F(SysopSeat, TheSplitChatRunsFromBothKeyboardsAndEndsFromEitherSideOrWhenTheSpyLeaves) {
  ASSERT_TRUE(caller.wait_row(23, "Any Key..."));
  ASSERT_TRUE(sysop.wait_row(23, "Ver 2.17 / May 27 1996")) << "the whole screen on attach";
  std::string listing;
  if (FILE* list = popen((kSpy + " -d " + dir.path()).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, list)) listing += buf;
    pclose(list);
  }
  EXPECT_NE(listing.find("Ray Caller"), std::string::npos) << listing;
  EXPECT_NE(listing.find("at the entry menu"), std::string::npos) << listing;

  // The literal is split because a hex escape takes in every hex digit that follows, and c is one.
  sysop.type("\x1d" "c");  // the sysop starts a chat
  ASSERT_TRUE(chat_on_both());
  caller_types("hello");
  // The 76 x's, a blank and abcde make 82 characters, too many for an 80-column row, so the last
  // word wraps from row 14 to row 15.
  sysop.type("hi there\r" + std::string(76, 'x') + " abcde");
  EXPECT_TRUE(sysop.wait_row(1, "hello"));
  EXPECT_TRUE(caller.wait_row(15, "abcde")) << "the sysop's word moved to the next line";
  EXPECT_EQ(caller.screen.row_text(13), "hi there");
  EXPECT_EQ(caller.screen.row_text(14), std::string(76, 'x'));
  // The upper half is rows 1 to 11. Ten returns lead from row 1 to row 11; the eleventh scrolls by
  // two, so the typing goes on at row 10 and hello is gone from the top.
  caller_types(std::string(11, '\r') + "end");  // past the upper half's last row
  EXPECT_TRUE(caller.wait_row(10, "end"));
  EXPECT_TRUE(sysop.wait_row(10, "end"));
  EXPECT_EQ(caller.screen.row_text(1), "") << "the upper half scrolled by two";
  EXPECT_EQ(caller.screen.row_text(14), std::string(76, 'x')) << "the lower half stayed";
  sysop.type("\x1b");
  EXPECT_TRUE(chat_gone()) << "Escape from the sysop";

  sysop.type("\x1d" "c");
  ASSERT_TRUE(chat_on_both());
  caller_types("\x1b");
  EXPECT_TRUE(chat_gone()) << "Escape from the caller";

  sysop.type("\x1d" "c");
  ASSERT_TRUE(chat_on_both());
  sysop.type("\x1d" "q");  // the spy leaves mid-chat
  int status = 0;
  ASSERT_EQ(waitpid(spy, &status, 0), spy);
  spy = -1;
  EXPECT_TRUE(chat_gone()) << "the spy leaving ends the chat";

  // This is the last open write end, so the node now reads end of input, and it must exit with
  // status 2.
  close(caller_keys);  // the caller hangs up
  ASSERT_EQ(waitpid(node, &status, 0), node);
  node = -1;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(access(dir.file("WRAYSPY.1").c_str(), F_OK), 0) << "the node took its socket away";
}

}  // namespace
}  // namespace wray
