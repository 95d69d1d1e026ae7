// The chat between nodes on several machines sharing one chat directory:
// inotify reports only this machine's writes, so a line from another
// machine reaches a node's chat screen through the fallback timer. The
// receiving node here runs with inotify switched off (tools/chatnode
// --timer-only): a line from the other node, a process on this machine,
// then reaches it exactly as one written on another machine would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/chat_drop_file.h"
#include "chat/chat.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using Steady = std::chrono::steady_clock;
constexpr char kWelcome[] = "Welcome to Zuzoduze!";
// Room for a loaded machine (and the sanitizer build) on top of the
// interval: a line that waited for a key or an inotify event never comes.
constexpr auto kSlack = std::chrono::milliseconds(1000);
constexpr auto kPatience = std::chrono::seconds(20);

struct ChatNode {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string seen;  // everything it sent its caller

  ChatNode(const test::TempDir& dir, int number, bool timer_only, bool shared_mode) {
    const std::string folder = "node" + std::to_string(number);
    mkdir(dir.file(folder).c_str(), 0775);
    const std::string drop = dir.file(folder + "/DOOR.SYS");
    dir.write(folder + "/DOOR.SYS", test::chat_door_sys("Node0" + std::to_string(number)));
    int to_node[2], from_node[2];
    if (pipe2(to_node, O_CLOEXEC) != 0 || pipe2(from_node, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (shared_mode) setenv("WRAY_SHARED_FILES", "1", 1);
      dup2(to_node[0], 0);
      dup2(from_node[1], 1);
      const std::string program = WRAY_CHATNODE, number_text = std::to_string(number);
      const std::string game_dir = dir.path() + "/";
      execl(program.c_str(), program.c_str(), game_dir.c_str(), number_text.c_str(), drop.c_str(),
            timer_only ? "--timer-only" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_node[0]);
    close(from_node[1]);
    in = to_node[1];
    out = from_node[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~ChatNode() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }

  void type(const std::string& keys) const { ASSERT_EQ(write(in, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads its output until it holds text (searched from `from` on) or the
  // deadline passes; when it came.
  bool wait_for(const std::string& text, Steady::time_point deadline, std::size_t from = 0) {
    while (seen.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      ssize_t got;
      while ((got = read(out, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(got));
      if (got == 0) return seen.find(text, from) != std::string::npos;  // the node ended
    }
    return true;
  }
};

// On a local disk, and with the nodes' shared mode forced (the tables read
// around the page cache, as on a network file system).
class ChatFallbackTimer : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Modes, ChatFallbackTimer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "SharedForced" : "Local";
                         });

TEST_P(ChatFallbackTimer, ALineInotifyNeverReportsArrivesWithinTheInterval) {
  signal(SIGPIPE, SIG_IGN);
  test::TempDir dir;
  ASSERT_TRUE(test::copy_shipped_tables(dir.path()));
  ASSERT_EQ(mkdir(dir.file("chat").c_str(), 0775), 0);
  ChatNode receiver(dir, 1, true, GetParam());
  ASSERT_TRUE(receiver.wait_for(kWelcome, Steady::now() + kPatience)) << receiver.seen;
  ChatNode sender(dir, 2, false, GetParam());
  ASSERT_TRUE(sender.wait_for(kWelcome, Steady::now() + kPatience)) << sender.seen;
  // The sender's entry notice reaches the receiver first; then the lines,
  // sent at different moments of the receiver's timer.
  ASSERT_TRUE(receiver.wait_for("Node02", Steady::now() + kPatience)) << receiver.seen;
  const std::chrono::milliseconds pauses[] = {std::chrono::milliseconds(130), std::chrono::milliseconds(470),
                                              std::chrono::milliseconds(810)};
  int number = 0;
  for (const auto pause : pauses) {
    usleep(static_cast<useconds_t>(pause.count()) * 1000);
    const std::string marker = "Q" + std::to_string(++number) + "Z";
    const std::size_t from = receiver.seen.size();
    sender.type(marker + " from the other machine\r");
    const Steady::time_point sent = Steady::now();
    ASSERT_TRUE(receiver.wait_for(marker, sent + std::chrono::milliseconds(chat::kChatFallbackMs) + kSlack, from))
        << marker << " did not arrive within the fallback interval";
  }
}

}  // namespace
}  // namespace wray
