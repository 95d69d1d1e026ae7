// doordemo driven through real lines: a pipe (a stdio door), a
// pseudo-terminal (the local console), and a loopback TCP socket handed over
// in DOOR32.SYS (a telnet caller). These tests wait in real time for the
// child, bounded by poll timeouts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door_children.h"
#include "support/tempdir.h"

namespace {

using wray::test::TempDir;
using namespace wray::door::test;

void write_all(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

TEST(DoorLines, StdioDoorThroughAPipe) {
  struct Case {
    const char* name;
    std::string input;
    int signal;  // sent once the name prompt is out, the input left open
    int code;
    const char* shows;
  } const cases[] = {
      {"a whole visit", "Bob\ry", 0, 0, "Bye Bob (y)"},
      {"end of input mid prompt", "Bo", 0, 2, "Your name: Bo"},
      {"high bytes and unfinished escape", "\xe9\xfe" "Al\x1b[" "\ry", 0, 0, "Bye Al (y)"},
      {"no input at all", "", 0, 2, "Welcome"},
      {"SIGHUP at the prompt", "", SIGHUP, 2, "Your name: "},
      {"SIGTERM at the prompt", "", SIGTERM, 2, "Your name: "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("door.sys", door_sys());
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Child child = spawn({dir.file("DOOR.SYS"), "4"}, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    write_all(in[1], c.input);
    std::string got;
    if (c.signal) {
      got = read_until(out[0], "Your name: ");
      kill(child.pid, c.signal);
    }
    // End of input: the caller is gone after these bytes. With a signal the
    // input stays open, so only the signal can end the visit.
    if (!c.signal) close(in[1]);
    got += read_until(out[0], "");
    std::string err = read_until(child.err_fd, "");
    EXPECT_EQ(wait_exit(child.pid), c.code) << c.name;
    if (c.signal) close(in[1]);
    EXPECT_NE(got.find(c.shows), std::string::npos) << c.name << "\n" << got;
    EXPECT_NE(got.find("follows: \xff\r\n"), std::string::npos) << c.name;  // one 255, as is
    EXPECT_EQ(got.find("\x1b[26;1H"), std::string::npos) << c.name;  // no status line remotely
    EXPECT_NE(err.find("before-exit callback ran"), std::string::npos) << c.name;
    close(out[0]);
    close(child.err_fd);
  }
}

TEST(DoorLines, AWriteStuckOnACallerWhoReadsNothingEndsOnAHangUp) {
  TempDir dir;
  dir.write("DOOR.SYS", door_sys());
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  Child child = spawn({dir.file("DOOR.SYS"), "4", "flood"}, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  usleep(200000);  // the pipe fills and the door blocks writing
  kill(child.pid, SIGHUP);
  std::string err = read_until(child.err_fd, "");
  EXPECT_EQ(wait_exit(child.pid), 2);
  EXPECT_NE(err.find("before-exit callback ran"), std::string::npos);
  close(in[1]);
  close(out[0]);
  close(child.err_fd);
}

TEST(DoorLines, NoDropFileOrNoLineEndsTheStartWithAMessage) {
  struct Case {
    const char* name;
    std::string drop;  // DOOR32.SYS contents; empty: no file
    const char* says;
  } const cases[] = {
      {"missing drop file", "", "DOOR32.SYS: cannot read the drop file"},
      {"socket handle not open",
       lines({"2", "57", "38400", "BBS", "1", "A B", "ab", "10", "30", "1", "1"}),
       "cannot open the caller's line (socket handle 57)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.drop.empty()) dir.write("DOOR32.SYS", c.drop);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child = spawn({dir.file("DOOR32.SYS")}, devnull, devnull);
    std::string err = read_until(child.err_fd, "");
    EXPECT_EQ(wait_exit(child.pid), 1) << c.name;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(err.find("before-exit"), std::string::npos) << c.name;
    close(devnull);
    close(child.err_fd);
  }
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(DoorLines, PseudoTerminalIsRawWhileTheDoorRunsAndRestoredAfter) {
  struct Case {
    const char* name;
    bool stdio_door;  // a DOOR.SYS door run on a pseudo-terminal by the BBS
    const char* lang;
    std::string keys;
    bool terminate;  // end it with SIGTERM (the BBS hanging up) mid prompt
    int code;
    std::string byte_255;  // how the byte 255 reaches the terminal
  } const cases[] = {
      {"a whole visit", false, "C", "Sam\rn", false, 0, "\xff"},
      {"a UTF-8 console", false, "C.UTF-8", "Sam\rn", false, 0, "\xc2\xa0"},  // U+00A0
      {"SIGTERM mid prompt", false, "C", "Sa", true, 2, "\xff"},
      {"stdio door on a pty, UTF-8 locale", true, "C.UTF-8", "Sam\rn", false, 0, "\xff"},
  };
  for (const Case& c : cases) {
    int master, slave;
    winsize size{};
    size.ws_row = 30;  // room below the 25-row screen for the status line
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    TempDir dir;
    dir.write("DOOR.SYS", door_sys());
    Child child =
        spawn({c.stdio_door ? dir.file("DOOR.SYS") : "local"}, slave, slave, -1, true, c.lang);
    std::string got = read_until(master, "Your name: ");
    // Raw mode while the door runs.
    termios during;
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << c.name;
    write_all(master, c.keys);
    if (c.terminate) {
      got += read_until(master, "Sa", 2000);
      kill(child.pid, SIGTERM);
    }
    if (!c.terminate) got += read_until(master, "Bye", 3000);
    EXPECT_EQ(wait_exit(child.pid), c.code) << c.name;
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_modes(before, after)) << c.name;
    EXPECT_NE(got.find("follows: " + c.byte_255 + "\r"), std::string::npos) << c.name << got;
    if (!c.terminate) {
      EXPECT_NE(got.find("Bye Sam (n)"), std::string::npos) << c.name << got;
    }
    if (c.stdio_door) {
      // A remote caller: code page 437 as it is, no status line.
      EXPECT_NE(got.find("JOHN SMITH"), std::string::npos) << c.name << got;
      EXPECT_EQ(got.find("\x1b[27;1H"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(got.find("Welcome to the door demo, \x1b[37mSysop"), std::string::npos)
          << c.name << got;
      // The status line of the local view, below the caller's screen.
      EXPECT_NE(got.find("\x1b[27;1H Sysop  node 0  60 min left  ANSI"), std::string::npos)
          << c.name << got;
    }
    close(master);
    close(slave);
    close(child.err_fd);
  }
}

// A connected loopback pair: the BBS's end (handed to the door) and the caller's.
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

constexpr char IAC = '\xff', WILL = '\xfb', DO = '\xfd', SB = '\xfa', SE = '\xf0';

TEST(DoorLines, TelnetCallerOnAHandedOverSocket) {
  struct Case {
    const char* name;
    std::string keys;  // after the client's answers to the negotiation
    bool hang_up;
    int code;
    const char* shows;
  } const cases[] = {
      {"cr nul and cr lf enters", std::string("Tel\r\0y", 6), false, 0, "Bye Tel (y)"},
      {"cr lf enter", "Al\r\nn", false, 0, "Bye Al (n)"},
      {"ff doubled in input is one byte, then ignored", std::string("A\xff\xff" "B\r\ny"), false,
       0, "Bye AB (y)"},
      {"hang-up mid prompt", "Bo", true, 2, "Your name: Bo"},
      {"telnet garbage then hang-up",
       std::string("\xff\xfa\x18\x01garbage-without-end \xff\xf3\xff\x01\xff\xfb\xff\xfe", 31) +
           std::string(300, '\xff'),
       true, 2, "Your name: "},
  };
  for (const Case& c : cases) {
    int bbs_end, caller;
    ASSERT_TRUE(loopback_pair(bbs_end, caller));
    // The door gets the socket under a known number, as a BBS hands it over.
    int handle = fcntl(bbs_end, F_DUPFD_CLOEXEC, 20);
    TempDir dir;
    dir.write("DOOR32.SYS", lines({"2", std::to_string(handle), "38400", "Test BBS 1.0", "1",
                                   "Tessa Telnet", "tessa", "10", "30", "1", "2"}));
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child = spawn({dir.file("door32.sys"), "2"}, devnull, devnull, handle);
    close(handle);
    std::string got = read_until(caller, "Your name: ");
    // The door offers echo, suppress-go-ahead and binary.
    for (std::string neg : {std::string{IAC, WILL, '\x01'}, std::string{IAC, WILL, '\x03'},
                            std::string{IAC, DO, '\x03'}, std::string{IAC, WILL, '\x00'},
                            std::string{IAC, DO, '\x00'}})
      EXPECT_NE(got.find(neg), std::string::npos) << c.name;
    EXPECT_NE(got.find("follows: \xff\xff\r\n"), std::string::npos) << c.name;  // 255 doubled
    // A client's answers, and a window-size report the door may ignore.
    write_all(caller, std::string{IAC, DO, '\x01', IAC, DO, '\x03', IAC, WILL, '\x03', IAC, DO,
                                  '\x00', IAC, WILL, '\x00', IAC, SB, '\x1f', '\x00', '\x50',
                                  '\x00', '\x19', IAC, SE});
    write_all(caller, c.keys);
    if (c.hang_up) {
      got += read_until(caller, "\x01", 300);  // let the door echo what it took
      close(caller);
    } else {
      got += read_until(caller, "Bye", 3000);
    }
    std::string err = read_until(child.err_fd, "");
    EXPECT_EQ(wait_exit(child.pid), c.code) << c.name;
    EXPECT_NE(got.find(c.shows), std::string::npos) << c.name << "\n" << got;
    EXPECT_NE(err.find("before-exit callback ran"), std::string::npos) << c.name;
    if (!c.hang_up) {
      // The door closed its copy without shutting the connection down: the
      // BBS's end still talks to the caller.
      write_all(bbs_end, "back at the BBS");
      EXPECT_NE(read_until(caller, "back at the BBS", 2000).find("back at the BBS"),
                std::string::npos)
          << c.name;
      close(caller);
    }
    close(bbs_end);
    close(devnull);
    close(child.err_fd);
  }
}

int no_delay(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
  return value;
}

// While the door has the BBS's socket its replies go out at once
// (TCP_NODELAY); at the end, also an end by SIGTERM, the socket has the
// setting the BBS gave it.
TEST(DoorLines, TelnetSocketSendsAtOnceDuringTheVisitAndGoesBackAsItWas) {
  struct Case {
    const char* name;
    int bbs_setting;
    int signal;  // 0: the caller answers and the visit ends normally
  } const cases[] = {
      {"Nagle on at the BBS", 0, 0},
      {"already set by the BBS", 1, 0},
      {"ended by SIGTERM", 0, SIGTERM},
  };
  for (const Case& c : cases) {
    int bbs_end, caller;
    ASSERT_TRUE(loopback_pair(bbs_end, caller));
    ASSERT_EQ(setsockopt(bbs_end, IPPROTO_TCP, TCP_NODELAY, &c.bbs_setting, sizeof c.bbs_setting), 0);
    int handle = fcntl(bbs_end, F_DUPFD_CLOEXEC, 20);
    TempDir dir;
    dir.write("DOOR32.SYS", lines({"2", std::to_string(handle), "38400", "Test BBS 1.0", "1",
                                   "Tessa Telnet", "tessa", "10", "30", "1", "2"}));
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child = spawn({dir.file("door32.sys"), "2"}, devnull, devnull, handle);
    close(handle);
    read_until(caller, "Your name: ");
    EXPECT_EQ(no_delay(bbs_end), 1) << c.name;  // the same socket as the door's copy
    if (c.signal) kill(child.pid, c.signal);
    else write_all(caller, "Al\r\ny");
    read_until(child.err_fd, "");
    EXPECT_EQ(wait_exit(child.pid), c.signal ? 2 : 0) << c.name;
    EXPECT_EQ(no_delay(bbs_end), c.bbs_setting) << c.name;
    close(caller);
    close(bbs_end);
    close(devnull);
    close(child.err_fd);
  }
}

}  // namespace
