// The program itself run as a Linux BBS runs a door: started in some other
// directory with a node number, finding the drop file through SETUP.FIL's
// line for the node, and talking to the caller over an inherited telnet
// socket or over standard input and output. The test is the caller: it reads
// what the program sends into a screen grid and answers the first key.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <libtelnet.h>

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
constexpr auto kPatience = std::chrono::seconds(20);
constexpr const char kVersionLine[] = "Ver 2.17 / May 27 1996";

const std::string kProgram = std::string(WRAY_GAME_DIR) + "/wray";
// The keys that take a caller from the title screen out of the door: the
// title's key, the introduction's two pauses, F at the entry menu and the
// farewell's key.
constexpr const char kTitleToFarewell[] = "\r\r\rF\r";

// A game directory holding the program (a link to the built one) and a
// SETUP.FIL whose node 1 line names the drop file.
struct GameDir {
  test::TempDir dir;
  std::string drop_file;

  explicit GameDir(const std::string& drop_text, bool with_setup = true) {
    EXPECT_EQ(symlink(kProgram.c_str(), dir.file("wray").c_str()), 0);
    EXPECT_TRUE(test::copy_shipped_tables(dir.path()));
    drop_file = dir.file("node1/DOOR32.SYS");
    dir.write("node1/DOOR32.SYS", drop_text);
    std::string setup = "Line 2: Path name to LORD directory for use as IGM:\r\n\r\n";
    setup += "Line 4: chat\r\nchat/\r\nLine 6: bulletins\r\n\r\n";
    for (int i = 7; i <= 14; ++i) setup += "label\r\n";
    setup += "\r\n" + drop_file + "\r\n";  // nodes 0 and 1
    if (with_setup) dir.write("SETUP.FIL", setup);
    dir.write("chat/README", "the chat folder SETUP.FIL names\n");
  }
};

std::string door32(int comm_type, int handle) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS 1.0\r\n1\r\nRay Caller\r\nray\r\n20\r\n45\r\n1\r\n1\r\n";
}

// The caller's screen: everything received, interpreted as an ANSI terminal.
struct CallerScreen {
  door::Screen screen;
  door::ScreenOps ops{screen};
  door::AnsiInterpreter ansi{ops};

  void feed(const char* bytes, std::size_t n) { ansi.feed(std::string_view(bytes, n)); }
  bool shows_title() const {
    return screen.row_text(23).find(kVersionLine) != std::string::npos &&
           screen.row_text(23).find("Any Key...") != std::string::npos;
  }
};

// Starts the program in / (a BBS starts doors anywhere) with `args`, closing
// the test's own ends in the child; stdin/stdout as given (-1 keeps them).
// With a terminal name the child runs on that terminal as its console.
pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    int stdin_fd, int stdout_fd, const std::vector<int>& close_in_child,
                    const char* terminal = nullptr) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (int fd : close_in_child) close(fd);
  if (terminal) {
    setsid();
    int tty = open(terminal, O_RDWR);  // becomes the controlling terminal
    if (tty < 0) _exit(122);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
  }
  if (stdin_fd >= 0) dup2(stdin_fd, STDIN_FILENO);
  if (stdout_fd >= 0) dup2(stdout_fd, STDOUT_FILENO);
  if (chdir("/") != 0) _exit(120);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(121);
}

// Reads from fd into `on_bytes` until `done` or the patience runs out.
bool read_until(int fd, const std::function<void(const char*, std::size_t)>& on_bytes,
                const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kPatience;
  char buf[4096];
  while (!done()) {
    if (Clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return done();
    on_bytes(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for the program's exit code; -1 when it has not ended in time.
int exit_code_of(pid_t pid) {
  const auto deadline = Clock::now() + kPatience;
  int status = 0;
  while (Clock::now() < deadline) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

void expect_title_screen(const door::Screen& screen) {
  const std::string row23 = screen.row_text(23);
  EXPECT_EQ(row23.size() > 57 ? row23.substr(57) : "", kVersionLine) << row23;
  EXPECT_EQ(screen.attr_at(23, 58), 0x09);  // light blue on black
  const std::string title = "Wraylen of the Murkdelve * ";
  EXPECT_EQ(screen.row_text(19).rfind(title, 0), 0u) << screen.row_text(19);
  // The numbered texts of the shipped talk table follow on rows 19 to 21.
  EXPECT_GT(screen.row_text(19).size(), title.size()) << screen.row_text(19);
  EXPECT_NE(screen.row_text(20), "");
  EXPECT_NE(screen.row_text(21), "");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.row_text(row).find("NOTHING TO SAY"), std::string::npos) << row;
  }
  EXPECT_EQ(screen.row_text(23).rfind("Any Key...", 0), 0u);
}

// A telnet client as a caller's terminal program is: it agrees to the
// door's echo, binary and go-ahead options and sends Enter as CR NUL.
struct TelnetClient {
  int fd;
  CallerScreen caller;
  telnet_t* telnet = nullptr;

  static void on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
    auto* self = static_cast<TelnetClient*>(self_ptr);
    if (ev->type == TELNET_EV_DATA) self->caller.feed(ev->data.buffer, ev->data.size);
    if (ev->type == TELNET_EV_SEND) {
      ssize_t ignored = write(self->fd, ev->data.buffer, ev->data.size);
      (void)ignored;
    }
  }

  explicit TelnetClient(int socket_fd) : fd(socket_fd) {
    static const telnet_telopt_t options[] = {
        {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {-1, 0, 0}};
    telnet = telnet_init(options, on_event, 0, this);
  }
  ~TelnetClient() { telnet_free(telnet); }
  void receive(const char* bytes, std::size_t n) { telnet_recv(telnet, bytes, n); }
  void send_enter() { telnet_send(telnet, "\r\0", 2); }
  void send_text(const char* text) {
    for (; *text; ++text) {
      if (*text == '\r') {
        send_enter();
      } else {
        telnet_send(telnet, text, 1);
      }
    }
  }
};

TEST(DoorRun, TelnetDoorFromDoor32SocketShowsTheTitleScreen) {
  signal(SIGPIPE, SIG_IGN);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int line = accept(listener, nullptr, nullptr);  // inherited by the door, as a BBS does
  ASSERT_GE(line, 0);
  close(listener);

  GameDir game(door32(2, line));
  pid_t pid = start_program(game.dir.file("wray"), {game.dir.file("wray"), "door", "1"}, -1, -1, {client});
  close(line);  // the door holds its own copy now

  TelnetClient telnet(client);
  bool shown = read_until(client, [&](const char* b, std::size_t n) { telnet.receive(b, n); },
                          [&] { return telnet.caller.shows_title(); });
  EXPECT_TRUE(shown) << telnet.caller.screen.row_text(23);
  expect_title_screen(telnet.caller.screen);
  telnet.send_text(kTitleToFarewell);
  EXPECT_EQ(exit_code_of(pid), 0);
  EXPECT_FALSE(game.dir.read("GAME1.LOG").empty());  // a play form keeps the trace log
  close(client);
}

TEST(DoorRun, StdioDoorShowsTheTitleScreen) {
  signal(SIGPIPE, SIG_IGN);
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  GameDir game(door32(1, 0));
  pid_t pid = start_program(game.dir.file("wray"), {game.dir.file("wray"), "door", "1"}, to_door[0],
                            from_door[1], {to_door[1], from_door[0]});
  close(to_door[0]);
  close(from_door[1]);

  CallerScreen caller;
  bool shown = read_until(from_door[0], [&](const char* b, std::size_t n) { caller.feed(b, n); },
                          [&] { return caller.shows_title(); });
  EXPECT_TRUE(shown) << caller.screen.row_text(23);
  expect_title_screen(caller.screen);
  ASSERT_EQ(write(to_door[1], kTitleToFarewell, sizeof kTitleToFarewell - 1),
            static_cast<ssize_t>(sizeof kTitleToFarewell - 1));
  EXPECT_EQ(exit_code_of(pid), 0);
  EXPECT_FALSE(game.dir.read("GAME1.LOG").empty());  // a play form keeps the trace log
  close(to_door[1]);
  close(from_door[0]);
}

// The sysop at the local console: a missing SETUP.FIL is shown and waits for
// Enter before the visit starts; the terminal's modes come back at the end.
TEST(DoorRun, LocalFormOnAConsoleWaitsForEnterAtAMissingSetupFile) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);  // keeps the modes readable
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  GameDir game(door32(0, 0), false);
  pid_t pid = start_program(game.dir.file("wray"), {game.dir.file("wray"), "local"}, -1, -1,
                            {master, slave}, terminal.c_str());
  std::string console;
  CallerScreen view;
  auto take = [&](const char* b, std::size_t n) {
    console.append(b, n);
    view.feed(b, n);
  };
  EXPECT_TRUE(read_until(master, take, [&] {
    return console.find("Press Enter to go on.") != std::string::npos;
  })) << console;
  EXPECT_NE(console.find("SETUP.FIL is missing"), std::string::npos);
  // Still waiting: nothing of the visit yet.
  const auto settle = Clock::now() + std::chrono::milliseconds(300);
  read_until(master, take, [&] { return Clock::now() > settle; });
  EXPECT_EQ(console.find("Any Key..."), std::string::npos);

  ASSERT_EQ(write(master, "\r", 1), 1);
  EXPECT_TRUE(read_until(master, take, [&] { return view.shows_title(); })) << console;
  ASSERT_EQ(write(master, kTitleToFarewell, sizeof kTitleToFarewell - 1),
            static_cast<ssize_t>(sizeof kTitleToFarewell - 1));
  EXPECT_EQ(exit_code_of(pid), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_NE(game.dir.read("GAME0.LOG").find("SETUP.FIL missing with path to LORD directory."),
            std::string::npos);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace wray
