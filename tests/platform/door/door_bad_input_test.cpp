// The door layer under bad input, as a hostile caller or a careless BBS set-up
// gives it: callers who stop reading, signals a BBS may send, socket handles
// that are the door's own descriptors, drop and configuration files that are
// FIFOs, and control bytes on their way into the log. The cases that need a
// real line drive doordemo in a child process, bounded by poll timeouts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/door/door.h"
#include "platform/door/door_config.h"
#include "platform/door/door_testing.h"
#include "platform/door/dropfile.h"
#include "platform/door/signals.h"
#include "door_children.h"
#include "support/tempdir.h"

namespace {

using wray::test::TempDir;
using namespace wray::door::test;
using SteadyClock = std::chrono::steady_clock;

// True while the child has not ended (it is left to be waited for).
bool running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int exit_code(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string door32(const std::string& type, const std::string& handle) {
  return lines({type, handle, "38400", "Test BBS 1.0", "1", "Tessa Telnet", "tessa", "10", "30", "1", "2"});
}

bool loopback_pair(int& bbs_end, int& caller_end) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  caller_end = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(caller_end, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  bbs_end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return bbs_end >= 0;
}

// Small socket buffers, so a caller who reads nothing fills them soon.
void shrink_buffers(int fd) {
  int size = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// A caller who stops reading: the door's writes cannot go out. The visit
// ends as carrier loss once a write has waited for the stalled-write limit
// (one second here), on a pipe and on a telnet socket; a telnet caller who
// only negotiates (and reads) still meets the inactivity timeout.
TEST(DoorBadInput, ACallerWhoStopsReadingEndsTheVisit) {
  struct Case {
    const char* name;
    bool telnet;
    bool reads;  // the caller reads what comes (only negotiating, no keys)
    int code;
  } const cases[] = {
      {"stdio pipe never read", false, false, 2},
      {"telnet caller toggling options, never reading", true, false, 2},
      {"telnet caller negotiating only, reading", true, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("door.cfg", "StalledWriteTimeout 1\r\nInactivityTimeout 3\r\n");
    const std::string config = "DOORDEMO_CONFIG=" + dir.file("door.cfg");
    int bbs_end = -1, caller = -1, in[2] = {-1, -1}, out[2] = {-1, -1};
    Child child;
    const auto started = SteadyClock::now();
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (c.telnet) {
      ASSERT_TRUE(loopback_pair(bbs_end, caller));
      shrink_buffers(bbs_end);
      shrink_buffers(caller);
      const int handle = fcntl(bbs_end, F_DUPFD_CLOEXEC, 20);
      dir.write("DOOR32.SYS", door32("2", std::to_string(handle)));
      child = spawn({dir.file("DOOR32.SYS"), "2", c.reads ? "" : "flood"}, devnull, devnull, handle, false, "C", {config});
      close(handle);
      // Options toggled over and over: every one wants an answer.
      std::string toggles;
      for (int i = 0; i < 2000; ++i) toggles += std::string{'\xff', i % 2 ? '\xfd' : '\xfe', '\x18'};
      const auto until = SteadyClock::now() + std::chrono::seconds(8);
      while (SteadyClock::now() < until && running(child.pid)) {
        if (send(caller, toggles.data(), toggles.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN) break;
        if (c.reads) read_until(caller, "\x01", 50);
        else usleep(50000);
      }
    } else {
      ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      dir.write("DOOR.SYS", lines({"COM1:", "19200", "8", "4", "19200", "Y", "N", "Y", "Y", "JOHN SMITH", "Town",
                                   "1", "2", "", "100", "12", "01/02/24", "1800", "30", "GR"}));
      child = spawn({dir.file("DOOR.SYS"), "4", "flood"}, in[0], out[1], -1, false, "C", {config});
      close(in[0]);
      close(out[1]);
    }
    const std::string err = read_until(child.err_fd, "", 12000);
    const int status = wait_status(child.pid, 12);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - started).count();
    EXPECT_EQ(exit_code(status), c.code) << err;
    EXPECT_LT(took, 10);
    EXPECT_NE(err.find("before-exit callback ran"), std::string::npos) << err;
    for (int fd : {bbs_end, caller, in[1], out[0], devnull, child.err_fd})
      if (fd >= 0) close(fd);
  }
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// Signals whose default ends a process, as a BBS or the system sends them
// (a CPU limit, a stray alarm, user and real-time signals): the door dies of
// the signal, and the terminal it had in raw mode is as it was before.
TEST(DoorBadInput, EveryEndingSignalRestoresTheTerminal) {
  const int signals[] = {SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGQUIT, SIGRTMIN + 3};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    int master, slave;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const int flags_before = fcntl(slave, F_GETFL);
    Child child = spawn({"local"}, slave, slave, -1, true);
    read_until(master, "Your name: ");
    termios during;
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    kill(child.pid, sig);
    const int status = wait_status(child.pid);
    EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_modes(before, after));
    EXPECT_EQ(fcntl(slave, F_GETFL), flags_before);  // blocking again, as the BBS left it
    close(master);
    close(slave);
    close(child.err_fd);
  }
}

void host_handler(int) {}

// A program that hosts the door and handles an ending signal itself (the
// fuzzer's timer on SIGALRM, a sanitizer's crash report) keeps its handler;
// signals left at their default get the door's terminal guard.
TEST(DoorBadInput, SignalsTheHostHandlesKeepTheirHandler) {
  const int hosted[] = {SIGALRM, SIGSEGV, SIGUSR2, SIGRTMIN + 1};
  const int left_default[] = {SIGVTALRM, SIGXCPU};
  struct sigaction own{};
  own.sa_handler = host_handler;
  sigemptyset(&own.sa_mask);
  for (int sig : hosted) ASSERT_EQ(sigaction(sig, &own, nullptr), 0);
  for (int sig : left_default) ASSERT_EQ(signal(sig, SIG_DFL) == SIG_ERR, false);
  wray::door::install_signal_handlers();
  struct sigaction now{};
  for (int sig : hosted) {
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &host_handler) << strsignal(sig);
  }
  for (int sig : left_default) {
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL) << strsignal(sig);
  }
  for (int sig : hosted) signal(sig, SIG_DFL);
}

// DOOR32.SYS naming a handle that is no socket: the door says what is
// wrong on its standard error (which it has not closed) and ends.
TEST(DoorBadInput, ASocketHandleThatIsNoSocketIsRefusedWithTheReason) {
  struct Case {
    const char* handle;
    const char* says;
  } const cases[] = {
      {"0", "socket handle 0): it is the door's own standard descriptor, not a socket"},
      {"1", "socket handle 1): it is the door's own standard descriptor, not a socket"},
      {"2", "socket handle 2): it is the door's own standard descriptor, not a socket"},
      {"57", "socket handle 57): it is not an open descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    TempDir dir;
    dir.write("DOOR32.SYS", door32("2", c.handle));
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child = spawn({dir.file("DOOR32.SYS")}, devnull, devnull);
    const std::string err = read_until(child.err_fd, "");
    EXPECT_EQ(exit_code(wait_status(child.pid)), 1);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    close(devnull);
    close(child.err_fd);
  }
}

// A socket the BBS hands over as standard input is a socket: it is used.
TEST(DoorBadInput, ASocketOnStandardInputIsUsed) {
  int bbs_end, caller;
  ASSERT_TRUE(loopback_pair(bbs_end, caller));
  TempDir dir;
  dir.write("DOOR32.SYS", door32("2", "0"));
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  Child child = spawn({dir.file("DOOR32.SYS")}, bbs_end, devnull);
  const std::string got = read_until(caller, "Your name: ");
  EXPECT_NE(got.find("Tessa Telnet"), std::string::npos);
  close(caller);
  EXPECT_EQ(exit_code(wait_status(child.pid)), 2);
  close(bbs_end);
  close(devnull);
  close(child.err_fd);
}

// Files from the BBS and the sysop that are FIFOs never block the door,
// and what is wrong is said.
TEST(DoorBadInput, DropAndConfigurationFilesThatAreFifosAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("DOOR32.SYS").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("CONFIG.CFG").c_str(), 0600), 0);
  wray::door::DropInfo info;
  wray::door::DropFileError err;
  EXPECT_FALSE(wray::door::load_drop_file(dir.file("DOOR32.SYS"), 1, info, err));
  EXPECT_EQ(err.message, "cannot read the drop file: it is not a regular file");
  // In a directory the BBS named, a FIFO does not pass for a drop file.
  EXPECT_FALSE(wray::door::load_drop_file(dir.path(), 1, info, err));
  EXPECT_EQ(err.message, "no DOOR32.SYS, DOOR.SYS or DORINFOx.DEF in this directory");

  wray::DoorControl control;
  wray::door::DoorSettings settings;
  std::vector<std::string> problems;
  EXPECT_FALSE(wray::door::read_config_file(dir.file("CONFIG.CFG"), control, settings, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "not read: it is not a regular file");
  problems.clear();
  EXPECT_FALSE(wray::door::read_config_file(dir.file("MISSING.CFG"), control, settings, problems));
  EXPECT_TRUE(problems.empty()) << "a missing file means the defaults";
}

// Bytes from drop files, the configuration and callers reach the trace log
// as visible text: no escape sequence or bell acts on the sysop's terminal.
TEST(DoorBadInput, ControlBytesReachTheLogAsCaretNotation) {
  TempDir dir;
  wray::door::HarnessOptions options;
  options.start = false;
  wray::door::DoorHarness door(options);
  door.control().log_file = dir.file("GAME1.LOG");
  door.control().log_writer = true;
  door.control().log_disabled = false;
  door.start();
  const char kBytes[] = "Caller: Evil\x1b[2J\x07 Name\x7f\r\nnext\0tail";
  wray::door_log_write(std::string(kBytes, sizeof kBytes - 1));
  const std::string log = dir.read("GAME1.LOG");
  EXPECT_NE(log.find("Caller: Evil^[[2J^G Name^?  next^@tail\r\n"), std::string::npos) << log;
  for (char c : log) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || c == '\r' || c == '\n') << int{b};
  }
}

// A terminal learnt after door_init (LORD's graphics setting) takes over the
// output at once: colours, cursor moves, boxes and windows follow it.
TEST(DoorBadInput, ATerminalLearntAfterStartUpTakesOverTheOutput) {
  wray::door::DoorHarness door;  // started as an ANSI caller
  door.control().ansi = false;
  wray::door_terminal_changed();
  door.clear_sent();
  std::optional<int> ended = door.run([] {
    wray::door_printf("`bright red`plain");
    wray::door_set_cursor(5, 5);
    wray::door_draw_box(1, 1, 10, 5);
    EXPECT_EQ(wray::door_window_create(1, 1, 20, 10, "T", 7, 7, 7), 0);
  });
  EXPECT_EQ(ended, std::nullopt);
  EXPECT_EQ(door.sent().find('\x1b'), std::string::npos) << door.sent();
  EXPECT_NE(door.sent().find("plain"), std::string::npos);

  door.control().ansi = true;
  wray::door_terminal_changed();
  door.clear_sent();
  ended = door.run([] {
    wray::door_printf("`bright green`coloured");
    EXPECT_NE(wray::door_window_create(1, 1, 20, 10, "T", 7, 7, 7), 0);
  });
  EXPECT_NE(door.sent().find('\x1b'), std::string::npos);
}

}  // namespace
