// The sysop's local view of a node: doordemo runs as a stdio door on pipes in
// a temporary directory and offers its view there; the test plays both the
// caller (the pipes) and the sysop (a client on the view's socket, or the
// wrayspy program). Waits are real time, bounded by poll timeouts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/door/ansi_parser.h"
#include "platform/door/door_testing.h"
#include "platform/door/local_view.h"
#include "platform/door/screen.h"
#include "platform/os/clock.h"
#include "door_children.h"
#include "support/tempdir.h"

namespace wray::door {
namespace {

using wray::test::TempDir;
using namespace wray::door::test;

constexpr int kNode = 4;
const std::string kSocket = "WRAYSPY.4";

// A socket file appears once the node is listening.
bool wait_for_file(const std::string& path) {
  struct stat st;
  for (int i = 0; i < 500; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    usleep(10000);
  }
  return false;
}

// doordemo as a stdio door in its own directory: the test holds the caller's
// ends of the pipes.
struct Node {
  TempDir dir;
  pid_t pid = -1;
  int to_caller = -1, from_caller = -1;  // the caller's ends

  explicit Node(const char* mode = nullptr) {
    dir.write("DOOR.SYS", door_sys());
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      std::string node = std::to_string(kNode);
      std::vector<const char*> argv = {WRAY_DOORDEMO, "DOOR.SYS", node.c_str()};
      if (mode) argv.push_back(mode);
      argv.push_back(nullptr);
      execv(WRAY_DOORDEMO, const_cast<char**>(argv.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_caller = out[0];
    from_caller = in[1];
  }
  ~Node() {
    if (from_caller >= 0) close(from_caller);
    if (to_caller >= 0) close(to_caller);
    if (pid > 0) wait_exit(pid);
  }
  std::string socket_path() { return dir.file(kSocket); }
  void caller_types(const std::string& s) {
    ASSERT_EQ(write(from_caller, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  int exit_code() {
    int code = wait_exit(pid);
    pid = -1;
    return code;
  }
};

// What a spy sees, interpreted as the ANSI terminal it is.
struct SpyScreen {
  Screen screen;
  ScreenOps ops{screen};
  AnsiInterpreter ansi{ops};
  bool read_until_text(int fd, const std::string& text, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      for (int row = 1; row <= 25; ++row)
        if (screen.row_text(row).find(text) != std::string::npos) return true;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      ansi.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return false;
  }
};

TEST(LocalView, ShowsTheWholeScreenOnAttachThenTheChangesAndTakesTheSysopsKeys) {
  Node node;
  read_until(node.to_caller, "Your name: ");  // the greeting was drawn before the spy came
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  struct stat st;
  ASSERT_EQ(stat(node.socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int spy = connect_local_view(node.socket_path());
  ASSERT_GE(spy, 0);
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kView));
  SpyScreen seen;
  EXPECT_TRUE(seen.read_until_text(spy, "Welcome to the door demo, JOHN SMITH!"));
  // The sysop types the name at the local keyboard; the caller answers.
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kKeys, "Sysop\r"));
  EXPECT_TRUE(seen.read_until_text(spy, "Play again?"));
  node.caller_types("y");
  EXPECT_TRUE(seen.read_until_text(spy, "Bye Sysop (y)"));
  EXPECT_NE(read_until(node.to_caller, "Bye Sysop (y)").find("Bye Sysop (y)"), std::string::npos);
  EXPECT_EQ(node.exit_code(), 0);
  close(spy);
  EXPECT_NE(access(node.socket_path().c_str(), F_OK), 0) << "the socket file goes with the node";
}

TEST(LocalView, TheSysopHangsUpAndTheNodeListsItself) {
  Node node;
  read_until(node.to_caller, "Your name: ");
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  // The listing: wrayspy run in the game directory.
  std::string cmd = std::string(WRAY_SPY) + " -d " + node.dir.path();
  FILE* list = popen(cmd.c_str(), "r");
  ASSERT_NE(list, nullptr);
  std::string listing;
  char buf[256];
  while (fgets(buf, sizeof buf, list)) listing += buf;
  EXPECT_EQ(pclose(list), 0);
  EXPECT_NE(listing.find("4     JOHN SMITH"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Door demo"), std::string::npos) << listing;

  int spy = connect_local_view(node.socket_path());
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kView));
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kHangUp));
  EXPECT_EQ(node.exit_code(), 2);
  close(spy);
}

TEST(LocalView, ASpyThatStopsReadingIsDroppedAndTheCallerGoesOnAtFullSpeed) {
  Node node("keyflood");  // half a megabyte of text after the first key
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  int spy = connect_local_view(node.socket_path());
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kView));  // and never read from it
  SpyScreen seen;
  ASSERT_TRUE(seen.read_until_text(spy, "Welcome"));  // attached
  node.caller_types("x");
  std::string got = read_until(node.to_caller, "Your name: ", 20000);
  EXPECT_NE(got.find("Your name: "), std::string::npos) << "the caller got everything";
  // The node, still waiting for the caller, has closed the spy's connection.
  std::string left = read_until(spy, "", 5000);
  pollfd p{spy, POLLIN, 0};
  char c;
  EXPECT_TRUE(poll(&p, 1, 0) == 1 && read(spy, &c, 1) == 0) << "the spy was dropped " << left.size();
  EXPECT_LT(left.size(), 2u * LocalView::kMaxQueuedBytes) << left.size();
  node.caller_types("Al\ry");
  EXPECT_NE(read_until(node.to_caller, "Bye Al (y)").find("Bye Al (y)"), std::string::npos);
  EXPECT_EQ(node.exit_code(), 0);
  close(spy);
}

TEST(LocalView, AStaleSocketIsReplacedAndASecondViewerIsRefused) {
  TempDir dir;
  // A socket file nobody listens on, as a killed node leaves it.
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dir.file(kSocket).c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  LocalView view;
  std::string error;
  ASSERT_TRUE(view.open(dir.file(kSocket), error)) << error;
  LocalView rival;
  EXPECT_FALSE(rival.open(dir.file(kSocket), error)) << "a live node's socket stays its own";

  int attached = 0;
  LocalViewEvents events;
  events.attached = [&] { ++attached; };
  view.set_events(events);
  int first = connect_local_view(dir.file(kSocket));
  int second = connect_local_view(dir.file(kSocket));
  ASSERT_TRUE(send_spy_message(first, SpyMessage::kView));
  ASSERT_TRUE(send_spy_message(second, SpyMessage::kView));
  for (int i = 0; i < 20 && attached == 0; ++i) {
    view.poll_now();
    usleep(5000);
  }
  for (int i = 0; i < 5; ++i) view.poll_now();
  EXPECT_EQ(attached, 1);
  std::string told;
  pollfd p{second, POLLIN, 0};
  char buf[16];
  ssize_t n;
  while (poll(&p, 1, 2000) == 1 && (n = read(second, buf, sizeof buf)) > 0) told.append(buf, n);
  EXPECT_EQ(told, std::string("\0W\n", 3)) << "the second viewer is told why, then closed";
  close(first);
  close(second);
}

// The sysop quits wrayspy and starts it again at once: the node sees the old
// viewer's end and the new one's request in the same wake, and takes the new
// one rather than calling the node watched.
TEST(LocalView, AViewerThatComesAsTheLastOneLeftIsTakenNotRefused) {
  TempDir dir;
  LocalView view;
  std::string error;
  ASSERT_TRUE(view.open(dir.file(kSocket), error)) << error;
  int attached = 0, detached = 0;
  LocalViewEvents events;
  events.attached = [&] { ++attached; };
  events.detached = [&] { ++detached; };
  view.set_events(events);
  int first = connect_local_view(dir.file(kSocket));
  ASSERT_TRUE(send_spy_message(first, SpyMessage::kView));
  for (int i = 0; i < 50 && attached == 0; ++i) {
    view.poll_now();
    usleep(2000);
  }
  ASSERT_EQ(attached, 1);
  close(first);
  int again = connect_local_view(dir.file(kSocket));
  ASSERT_TRUE(send_spy_message(again, SpyMessage::kView));
  view.poll_now();  // one wake with both the hang-up and the new request
  for (int i = 0; i < 50 && attached < 2; ++i) {
    view.poll_now();
    usleep(2000);
  }
  EXPECT_EQ(detached, 1);
  EXPECT_EQ(attached, 2);
  pollfd p{again, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0) << "the new viewer is served, not told the node is watched";
  close(again);
}

// A second wrayspy on a watched node is told so, not that the visit ended.
TEST(LocalView, ASecondWrayspyIsToldTheNodeIsAlreadyWatched) {
  Node node;
  read_until(node.to_caller, "Your name: ");
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  int first = connect_local_view(node.socket_path());
  ASSERT_TRUE(send_spy_message(first, SpyMessage::kView));
  SpyScreen seen;
  ASSERT_TRUE(seen.read_until_text(first, "Welcome"));

  int keys[2], said[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);  // the sysop's keyboard, left silent
  ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
  pid_t spy = fork();
  if (spy == 0) {
    dup2(keys[0], 0);
    dup2(said[1], 1);
    dup2(said[1], 2);
    execl(WRAY_SPY, WRAY_SPY, "-d", node.dir.path().c_str(), "4", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  close(said[1]);
  std::string text = read_until(said[0], "");
  EXPECT_EQ(wait_exit(spy), 1) << text;
  EXPECT_NE(text.find("node 4 is already watched by another wrayspy"), std::string::npos) << text;
  EXPECT_EQ(text.find("has ended"), std::string::npos) << text;
  close(keys[1]);
  close(said[0]);
  node.caller_types("Al\ry");
  EXPECT_NE(read_until(node.to_caller, "Bye Al (y)").find("Bye Al (y)"), std::string::npos);
  EXPECT_EQ(node.exit_code(), 0);
  close(first);
}

// Connections that never say what they want are closed after a while and
// do not keep the sysop out, even on a node where nothing else happens.
TEST(LocalView, SilentConnectionsMakeWayForTheSysop) {
  TempDir dir;
  os::FakeClock fake(1000000);
  os::set_clock(&fake);
  struct Restore {
    ~Restore() { os::set_clock(nullptr); }
  } restore;
  LocalView view;
  std::string error;
  ASSERT_TRUE(view.open(dir.file(kSocket), error)) << error;
  int attached = 0;
  LocalViewEvents events;
  events.attached = [&] { ++attached; };
  view.set_events(events);
  std::vector<int> silent;
  for (int i = 0; i < 6; ++i) {
    silent.push_back(connect_local_view(dir.file(kSocket)));
    for (int j = 0; j < 5; ++j) view.poll_now();
  }
  fake.advance_ms(3000);
  int sysop = connect_local_view(dir.file(kSocket));
  ASSERT_TRUE(send_spy_message(sysop, SpyMessage::kView));
  for (int i = 0; i < 50 && attached == 0; ++i) {
    view.poll_now();
    usleep(2000);
  }
  EXPECT_EQ(attached, 1);
  close(sysop);
  for (int fd : silent) close(fd);
}

// Connections that say nothing, renewed faster than any handshake time and
// more of them than the node keeps waiting, never hide the node from
// wrayspy's list; the node closes each silent one soon.
TEST(LocalView, SilentConnectionsNeverHideTheNodeFromTheList) {
  Node node;
  read_until(node.to_caller, "Your name: ");
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  const std::string cmd = std::string(WRAY_SPY) + " -d " + node.dir.path();
  std::vector<int> silent;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 12; ++i) silent.push_back(connect_local_view(node.socket_path()));
    usleep(50000);  // the node takes them in
    FILE* list = popen(cmd.c_str(), "r");
    ASSERT_NE(list, nullptr);
    std::string listing;
    char buf[256];
    while (fgets(buf, sizeof buf, list)) listing += buf;
    EXPECT_EQ(pclose(list), 0);
    EXPECT_NE(listing.find("4     JOHN SMITH"), std::string::npos) << listing;
  }
  // The newest silent one is closed by the node once its handshake time is up.
  pollfd p{silent.back(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  char byte;
  EXPECT_EQ(read(silent.back(), &byte, 1), 0);
  for (int fd : silent) close(fd);
  node.caller_types("Sysop\rn");
  EXPECT_EQ(node.exit_code(), 0);
}

// wrayspy run in a game directory, as root or as another user, with its
// words (standard output and error together) and its exit code.
struct SpySaid {
  std::string text;
  int code;
};
SpySaid run_wrayspy(const std::string& dir, const char* node, uid_t as_user = geteuid()) {
  int said[2];
  EXPECT_EQ(pipe2(said, O_CLOEXEC), 0);
  pid_t spy = fork();
  if (spy == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);  // the sysop's keyboard, silent
    dup2(said[1], 1);
    dup2(said[1], 2);
    if (as_user != geteuid() && (setgid(as_user) != 0 || setuid(as_user) != 0)) _exit(126);
    if (node) execl(WRAY_SPY, WRAY_SPY, "-d", dir.c_str(), node, static_cast<char*>(nullptr));
    else execl(WRAY_SPY, WRAY_SPY, "-d", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(said[1]);
  std::string text = read_until(said[0], "");
  close(said[0]);
  return {text, wait_exit(spy)};
}

// A socket file nobody listens on, as a killed node leaves it.
void leave_stale_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// Where no node runs, the list and the watch say so, and name the socket a
// dead node left.
TEST(Wrayspy, ANodeThatIsNotRunningIsNamedSo) {
  struct Case {
    bool stale;
    const char* node;
    const char* words;
    int code;
  } const cases[] = {
      {false, nullptr, "No node is running.", 0},
      {false, "4", "node 4 is not running (there is no WRAYSPY.4 here)", 1},
      {true, nullptr, "node 4 is not running: WRAYSPY.4 was left by a node that ended", 0},
      {true, "4", "node 4 is not running: WRAYSPY.4 was left by a node that ended", 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.stale) leave_stale_socket(dir.file(kSocket));
    SpySaid said = run_wrayspy(dir.path(), c.node);
    EXPECT_NE(said.text.find(c.words), std::string::npos) << said.text;
    EXPECT_EQ(said.text.find("Connection refused"), std::string::npos) << said.text;
    EXPECT_EQ(said.code, c.code) << said.text;
  }
}

// A user the node does not serve is told permission is denied, by the list
// and by the watch, whether the socket's mode or the node's own check of
// the peer refuses them; never that no node runs or that it is watched.
TEST(Wrayspy, AUserNotAllowedIsToldPermissionIsDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run wrayspy as another user";
  Node node;
  read_until(node.to_caller, "Your name: ");
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  chmod(node.dir.path().c_str(), 0755);
  struct Case {
    mode_t socket_mode;
    const char* node;
    const char* words;
  } const cases[] = {
      {0600, nullptr, "permission denied: WRAYSPY.4 belongs to root"},
      {0600, "4", "permission denied: WRAYSPY.4 belongs to root"},
      {0777, nullptr, "permission denied: node 4 serves only its own user (root) and root"},
      {0777, "4", "permission denied: node 4 serves only its own user (root) and root"},
  };
  for (const Case& c : cases) {
    chmod(node.socket_path().c_str(), c.socket_mode);
    SpySaid said = run_wrayspy(node.dir.path(), c.node, 65534);
    EXPECT_NE(said.text.find(c.words), std::string::npos) << said.text;
    EXPECT_EQ(said.text.find("No node is running"), std::string::npos) << said.text;
    EXPECT_EQ(said.text.find("watch"), std::string::npos) << said.text;
    EXPECT_EQ(said.code, 1) << said.text;
  }
  node.caller_types("Bo\ry");
  EXPECT_NE(read_until(node.to_caller, "Bye Bo (y)").find("Bye Bo (y)"), std::string::npos);
  EXPECT_EQ(node.exit_code(), 0);
}

TEST(LocalView, AnotherUsersProcessCannotAttach) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  Node node;
  read_until(node.to_caller, "Your name: ");
  ASSERT_TRUE(wait_for_file(node.socket_path()));
  // Even with the file's permissions opened wide, the node checks the peer.
  chmod(node.dir.path().c_str(), 0755);
  chmod(node.socket_path().c_str(), 0777);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = connect_local_view(node.socket_path());
    if (fd < 0) _exit(4);
    send_spy_message(fd, SpyMessage::kView);
    send_spy_message(fd, SpyMessage::kHangUp);
    char buf[64];
    pollfd p{fd, POLLIN, 0};
    bool got_screen = poll(&p, 1, 2000) == 1 && read(fd, buf, sizeof buf) > 0 &&
                      buf[0] != kRefusalLead;
    _exit(got_screen ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user saw the screen";
  // Its hang-up did nothing: the visit goes on.
  node.caller_types("Bo\ry");
  EXPECT_NE(read_until(node.to_caller, "Bye Bo (y)").find("Bye Bo (y)"), std::string::npos);
  EXPECT_EQ(node.exit_code(), 0);
}

// In-process: a page within the paging hours, answered from the view, runs
// the program's chat; time added and taken shows in the control block.
TEST(LocalView, APageIsAnsweredAndTimeChangedFromTheView) {
  TempDir dir;
  HarnessOptions options;
  options.start = false;
  DoorHarness door(options);
  door.control().local_view_socket = dir.file(kSocket);
  door.control().paging = 1;
  int chats = 0;
  door.control().before_chat = [&] {
    ++chats;
    door_control().chat_active = false;  // handled: no line chat
  };
  door.start();
  door.line().hold_open();
  int spy = connect_local_view(dir.file(kSocket));
  ASSERT_GE(spy, 0);
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kView));
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kTime, std::string(1, 5)));
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kTime, std::string(1, static_cast<char>(-2))));
  ASSERT_TRUE(send_spy_message(spy, SpyMessage::kChat));
  ASSERT_EQ(door.run(door_page), std::nullopt);
  EXPECT_EQ(chats, 1);
  EXPECT_EQ(door.sent().find("did not answer"), std::string::npos);
  EXPECT_EQ(door.control().time_left, 63);
  close(spy);
}

}  // namespace
}  // namespace wray::door
