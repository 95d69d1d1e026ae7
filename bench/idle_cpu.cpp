// The game's own program run as a stdio door on node 1, as a BBS starts it:
//  - start-up: from the start of the process until the title screen stands
//    on the caller's screen, against a bare start of a C++ program (until
//    its first line arrives); best of five each, in turn;
//  - idle: from when the title's prompt is on the screen, the CPU time and
//    the wake-ups (voluntary context switches) of the waiting node for
//    several seconds, against `cat` blocked on the same kind of pipe.
//
//   bench_idle_cpu <game dir> <bare program> [seconds]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "counters.h"
#include "platform/door/ansi_parser.h"
#include "platform/door/screen.h"

namespace wray::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr const char kBench[] = "idle_node";
constexpr int kStarts = 5;

struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;  // its standard input and output, our ends
};

Child start(const std::vector<std::string>& argv) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    int quiet = ::open("/dev/null", O_WRONLY);  // the sysop's console messages
    if (quiet >= 0) ::dup2(quiet, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  c.to = in[1];
  c.from = out[0];
  return c;
}

// Ends the child's input (the caller hangs up) and reaps it.
void finish(Child& c) {
  ::close(c.to);
  char sink[4096];
  while (::read(c.from, sink, sizeof sink) > 0) {
  }
  ::close(c.from);
  int status;
  ::waitpid(c.pid, &status, 0);
}

// Reads the child's output until `done` holds; false after 20 s or at its end.
template <typename Feed, typename Done>
bool read_until(int fd, Feed feed, Done done) {
  auto give_up = Clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  while (!done()) {
    pollfd p{fd, POLLIN, 0};
    if (Clock::now() > give_up || ::poll(&p, 1, 1000) < 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    feed(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// A game directory of its own: the program linked in, the shipped files
// copied, SETUP.FIL naming node 1's drop file, a DOOR32.SYS for a stdio door.
std::string make_game_dir(const std::string& shipped) {
  char tmpl[] = "/tmp/wraybench.XXXXXX";
  if (!::mkdtemp(tmpl)) std::exit(1);
  std::string dir = tmpl;
  for (const auto& e : fs::directory_iterator(shipped)) {
    if (e.path().filename() == "wray") fs::create_symlink(fs::absolute(e.path()), dir + "/wray");
    else fs::copy(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::recursive);
  }
  fs::create_directories(dir + "/node1");
  fs::create_directories(dir + "/chat");
  std::ofstream(dir + "/node1/DOOR32.SYS", std::ios::binary)
      << "1\r\n0\r\n38400\r\nBench BBS 1.0\r\n1\r\nIdle Caller\r\nidle\r\n20\r\n45\r\n1\r\n1\r\n";
  std::string setup = "Line 2: LORD directory\r\n\r\nLine 4: chat\r\nchat/\r\nLine 6: bulletins\r\n\r\n";
  for (int i = 7; i <= 14; ++i) setup += "label\r\n";
  setup += "\r\n" + dir + "/node1/DOOR32.SYS\r\n";
  std::ofstream(dir + "/SETUP.FIL", std::ios::binary) << setup;
  return dir;
}

struct CallerScreen {
  door::Screen screen;
  door::ScreenOps ops{screen};
  door::AnsiInterpreter ansi{ops};
  bool shows_title() const { return screen.row_text(23).find("Any Key...") != std::string::npos; }
};

// Milliseconds from the start of the game until its title stands on the
// caller's screen; the game is left waiting at its prompt in `c`.
double start_game(const std::string& dir, Child& c) {
  auto t0 = Clock::now();
  c = start({dir + "/wray", "door", "1"});
  CallerScreen caller;
  bool shown = read_until(
      c.from, [&](const char* b, std::size_t n) { caller.ansi.feed(std::string_view(b, n)); },
      [&] { return caller.shows_title(); });
  return shown ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count() : -1;
}

double start_bare(const std::string& program) {
  auto t0 = Clock::now();
  Child c = start({program});
  std::string got;
  read_until(c.from, [&](const char* b, std::size_t n) { got.append(b, n); },
             [&] { return got.find('\n') != std::string::npos; });
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  finish(c);
  return got == "ready\n" ? ms : -1;
}

struct Idle {
  double cpu_share = 0;  // of one core
  double wakeups_per_s = 0;
  bool ok = false;
};

Idle watch(pid_t pid, int seconds) {
  ProcessCounters a = process_counters(pid);
  auto t0 = Clock::now();
  ::sleep(static_cast<unsigned>(seconds));
  ProcessCounters b = process_counters(pid);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return {(b.cpu_ns - a.cpu_ns) / 1e9 / wall, (b.wakeups - a.wakeups) / wall, a.ok && b.ok};
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <game dir> <bare program> [seconds]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  int seconds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string dir = make_game_dir(argv[1]);
  Child game;
  bool valid = true;
  Best startup = alternate(
      kStarts,
      [&] {
        double ms = start_game(dir, game);
        finish(game);
        valid &= ms > 0;
        return ms;
      },
      [&] {
        double ms = start_bare(argv[2]);
        valid &= ms > 0;
        return ms;
      });
  if (!valid) run_invalid(kBench, "the title screen or the bare program's line did not arrive");
  figure_ratio(kBench, "start-up to the title screen, ms (peer: bare C++ start)", startup.ours, startup.peer, 3);

  if (start_game(dir, game) < 0) run_invalid(kBench, "no title screen to idle at");
  Child cat = start({"/bin/cat"});
  Idle node = watch(game.pid, seconds), floor = watch(cat.pid, 1);
  if (!node.ok) run_invalid(kBench, "the kernel's counters could not be read");
  finish(game);
  finish(cat);
  std::error_code ec;
  fs::remove_all(dir, ec);
  figure_limit(kBench, "waiting at the title prompt: % of a core", node.cpu_share * 100, floor.cpu_share * 100,
               0.01);
  figure_limit(kBench, "waiting at the title prompt: wake-ups per second", node.wakeups_per_s,
               floor.wakeups_per_s, 1);
  return exit_status();
}
