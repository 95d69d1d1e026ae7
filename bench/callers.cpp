// Many callers on two cores: N copies of the game as stdio doors in
// pseudo-terminals, pinned (with their whole process) to two CPUs, each
// caller typing about 3.5 keys a second in the dungeon; then N copies of
// the smallest door (bench_smallest_door: the same keys, a marker on the
// same map, an 80x25 model, one write a reply) under the same driver, for
// as long. The driver runs on the other CPUs. Before the measured stretch
// each node is shown the news of the callers who came in after it (one
// text a turn), so what is measured is a move's reply, the smallest door's
// job; the CPU per key of that catch-up is printed beside, for reference.
//
//   bench_callers <game dir> <smallest door> [callers] [seconds]
//
// Knobs (environment): WRAY_BENCH_CALLERS (default 500),
// WRAY_BENCH_CALLER_SECONDS (the measured stretch, default 20),
// WRAY_BENCH_CPUS (the two CPUs, default the last two this process may use).
//
// Figures: CPU per key, writes per key reply (from the kernel's count of
// write calls), p99 from a key to the last byte of its reply, and memory per
// node (PSS from smaps_rollup) above the smallest door's, each against the
// smallest door's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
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
constexpr const char kBench[] = "callers";
constexpr double kKeysPerSecond = 3.5;
constexpr int kQuietMs = 250;  // a screen that stopped changing for this long waits for a key

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::string letters(int n) {  // 0 -> "aaaa", a name part of letters only
  std::string s(4, 'a');
  for (int i = 3; i >= 0; --i, n /= 26) s[i] = static_cast<char>('a' + n % 26);
  return s;
}

// The game directory: the program linked in, the shipped files copied, one
// drop file per node (DOOR32.SYS, a stdio door) named by SETUP.FIL.
std::string make_game_dir(const std::string& shipped, int nodes) {
  char tmpl[] = "/tmp/wraycallers.XXXXXX";
  if (!::mkdtemp(tmpl)) std::exit(1);
  std::string dir = tmpl;
  for (const auto& e : fs::directory_iterator(shipped)) {
    if (e.path().filename() == "wray") fs::create_symlink(fs::absolute(e.path()), dir + "/wray");
    else fs::copy(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::recursive);
  }
  fs::create_directories(dir + "/chat");
  std::string setup = "Line 2: LORD directory\r\n\r\nLine 4: chat\r\nchat/\r\nLine 6: bulletins\r\n\r\n";
  for (int i = 7; i <= 14; ++i) setup += "label\r\n";
  setup += "\r\n";  // node 0
  for (int node = 1; node <= nodes; ++node) {
    const std::string drop = dir + "/node" + std::to_string(node);
    fs::create_directories(drop);
    std::ofstream(drop + "/DOOR32.SYS", std::ios::binary)
        << "1\r\n0\r\n38400\r\nBench BBS 1.0\r\n" << node << "\r\nCaller " << letters(node)
        << "\r\nc" << letters(node) << "\r\n20\r\n45\r\n1\r\n" << node << "\r\n";
    setup += drop + "/DOOR32.SYS\r\n";
  }
  std::ofstream(dir + "/SETUP.FIL", std::ios::binary) << setup;
  return dir;
}

struct Node {
  pid_t pid = -1;
  int fd = -1;  // the pseudo-terminal's master: the caller's end
  door::Screen screen;
  std::unique_ptr<door::ScreenOps> ops;
  std::unique_ptr<door::AnsiInterpreter> ansi;
  std::string alias;           // typed for "@" on the way in
  std::size_t entry_step = 0;  // keys of the way in typed so far
  bool playing = false;
  Clock::time_point last_byte = Clock::now(), last_key = Clock::now();
  Clock::time_point next_key;
  bool measured_key_open = false;  // a move key waits for the last byte of its reply
  Clock::time_point key_sent;
  double reply_ms = -1;
  char next_move = '6';
  std::string reply;       // bytes since the last key, while the news is caught up
  int plain_replies = 0;   // replies in a row that showed no other caller's news
};

pid_t spawn_on_pty(const std::vector<std::string>& argv, const std::string& cwd,
                   const cpu_set_t& cpus, int& master) {
  termios modes{};
  cfmakeraw(&modes);
  winsize size{25, 80, 0, 0};
  pid_t pid = ::forkpty(&master, nullptr, &modes, &size);
  if (pid == 0) {
    ::sched_setaffinity(0, sizeof cpus, &cpus);
    int quiet = ::open("/dev/null", O_WRONLY);  // the sysop's console messages
    if (quiet >= 0) ::dup2(quiet, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pid > 0) ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return pid;
}

// A key of the way into the dungeon, typed once its prompt is on the screen.
struct EntryKey {
  const char* prompt;
  std::string keys;
};

bool shows(const door::Screen& s, const char* text) {
  for (int row = 1; row <= door::kRows; ++row)
    if (s.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

bool prompt_waits_for_enter(const door::Screen& s) {
  for (int row = 17; row <= 25; ++row) {
    const std::string text = s.row_text(row);
    for (const char* p : {"Any Key", "Y or Enter", "any other key", "(Y)es or (N)o"})
      if (text.find(p) != std::string::npos) return true;
  }
  return false;
}

// The dungeon's key loop: the player's glyph on the map, the cursor on row 22.
bool in_dungeon(const door::Screen& s) {
  if (s.row() != 22 || s.col() != 1 || prompt_waits_for_enter(s)) return false;
  for (int row = 2; row <= 16; ++row)
    if (s.row_text(row).find('\x02') != std::string::npos) return true;
  return false;
}

struct Load {
  double cpu_ns_per_key = 0, writes_per_key = 0, p99_ms = 0, pss_kib = 0;
  long keys = 0, measured = 0;
  bool ok = false;
};

// The stretch before the measured one in which each node is shown the
// news of the callers who came in after it.
struct CatchUp {
  double cpu_ns_per_key = 0;
  long keys = 0, news = 0;  // keys typed, replies that showed news
  bool ok = false;
};

std::int64_t write_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

double pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4);
  return -1;
}

class Driver {
 public:
  Driver(std::vector<Node>& nodes, std::vector<EntryKey> entry_keys)
      : nodes_(nodes), entry_(std::move(entry_keys)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      n.ops = std::make_unique<door::ScreenOps>(n.screen);
      n.ansi = std::make_unique<door::AnsiInterpreter>(*n.ops);
      epoll_event ev{EPOLLIN, {}};
      ev.data.u64 = i;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, n.fd, &ev);
    }
  }
  ~Driver() { ::close(epoll_); }

  // Types the way in until every node plays, or the time is up.
  bool enter_all(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      pump(20);
      std::size_t playing = 0;
      for (Node& n : nodes_) {
        if (!n.playing && n.entry_step >= entry_.size() && in_dungeon(n.screen)) n.playing = true;
        if (n.playing) {
          ++playing;
          continue;
        }
        if (ms_since(n.last_byte) < kQuietMs || ms_since(n.last_key) < kQuietMs) continue;
        if (n.entry_step < entry_.size()) {
          // Each key of the way in once its prompt stands: a slow node never
          // gets a key meant for the next screen.
          const EntryKey& k = entry_[n.entry_step];
          if (!shows(n.screen, k.prompt)) {
            if (prompt_waits_for_enter(n.screen) && ms_since(n.last_key) > 3000) send(n, "\r");
            continue;
          }
          ++n.entry_step;
          send(n, k.keys);
        } else if (prompt_waits_for_enter(n.screen)) {
          send(n, "\r");
        }
      }
      if (playing == nodes_.size()) return true;
    }
    for (Node& n : nodes_)
      if (!n.playing) {
        std::fprintf(stderr, "callers: a node not in the dungeon after %zu keys of the way in:\n",
                     n.entry_step);
        for (int row = 1; row <= door::kRows; ++row)
          std::fprintf(stderr, "  %2d|%s\n", row, n.screen.row_text(row).c_str());
        std::fprintf(stderr, "  cursor %d,%d\n", n.screen.row(), n.screen.col());
        break;
      }
    return false;
  }

  // A node is told of every caller who came in after it ("... just
  // entered"), one text a turn, so at first nearly every key's reply also
  // shows another caller's news. Keys go to each node as soon as its reply
  // is complete until three replies in a row showed none: the measured
  // stretch then times a move's reply, the smallest door's job.
  CatchUp catch_up(int seconds) {
    constexpr int kReplyQuietMs = 20, kReplyLongestMs = 1000, kPlainInARow = 3;
    CatchUp c;
    std::vector<ProcessCounters> cpu0;
    for (Node& n : nodes_) {
      cpu0.push_back(process_counters(n.pid));
      n.reply.clear();
      n.plain_replies = 0;
      n.last_key = Clock::now() - std::chrono::seconds(1);
    }
    catching_up_ = true;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::size_t caught_up = 0;
    while (caught_up < nodes_.size() && Clock::now() < end) {
      pump(1);
      caught_up = 0;
      for (Node& n : nodes_) {
        if (n.plain_replies >= kPlainInARow) {
          ++caught_up;
          continue;
        }
        const bool replied = n.last_byte > n.last_key && ms_since(n.last_byte) >= kReplyQuietMs;
        if (!replied && ms_since(n.last_key) < kReplyLongestMs) continue;
        if (n.reply.find("entered") != std::string::npos) {
          ++c.news;
          n.plain_replies = 0;
        } else if (c.keys > 0) {
          ++n.plain_replies;
        }
        n.reply.clear();
        ++c.keys;
        if (prompt_waits_for_enter(n.screen)) {
          send(n, "\r");
        } else {
          send(n, std::string(1, n.next_move));
          n.next_move = n.next_move == '6' ? '4' : '6';
        }
      }
    }
    catching_up_ = false;
    pump(100);
    double cpu_ns = 0;
    c.ok = caught_up == nodes_.size() && c.keys > 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      ProcessCounters now = process_counters(nodes_[i].pid);
      c.ok &= now.ok && cpu0[i].ok;
      cpu_ns += static_cast<double>(now.cpu_ns - cpu0[i].cpu_ns);
    }
    if (c.keys > 0) c.cpu_ns_per_key = cpu_ns / static_cast<double>(c.keys);
    return c;
  }

  // Every node types at kKeysPerSecond for `seconds`: moves in the dungeon
  // (measured), Enter at a prompt (not measured).
  Load play(int seconds) {
    std::mt19937 random(7);
    const auto start = Clock::now();
    const double gap_ms = 1000.0 / kKeysPerSecond;
    for (Node& n : nodes_)
      n.next_key = start + std::chrono::microseconds(static_cast<long>(
                               std::uniform_real_distribution<double>(0, gap_ms * 1000)(random)));
    std::vector<ProcessCounters> cpu0;
    std::vector<std::int64_t> writes0;
    for (Node& n : nodes_) {
      cpu0.push_back(process_counters(n.pid));
      writes0.push_back(write_calls(n.pid));
    }
    std::vector<double> replies;
    Load load;
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      pump(1);
      const auto now = Clock::now();
      for (Node& n : nodes_) {
        if (now < n.next_key) continue;
        close_key(n, replies);
        n.next_key += std::chrono::microseconds(static_cast<long>(gap_ms * 1000));
        ++load.keys;
        if (prompt_waits_for_enter(n.screen)) {
          send(n, "\r");
          continue;
        }
        send(n, std::string(1, n.next_move));
        n.next_move = n.next_move == '6' ? '4' : '6';
        n.measured_key_open = true;
        n.key_sent = n.last_key;
        n.reply_ms = -1;
      }
    }
    pump(100);
    for (Node& n : nodes_) close_key(n, replies);
    double cpu_ns = 0, writes = 0, pss = 0;
    load.ok = true;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      ProcessCounters c = process_counters(nodes_[i].pid);
      const std::int64_t w = write_calls(nodes_[i].pid);
      load.ok &= c.ok && cpu0[i].ok && w >= 0 && writes0[i] >= 0;
      cpu_ns += static_cast<double>(c.cpu_ns - cpu0[i].cpu_ns);
      writes += static_cast<double>(w - writes0[i]);
      pss += pss_kib(nodes_[i].pid);
    }
    std::sort(replies.begin(), replies.end());
    load.measured = static_cast<long>(replies.size());
    load.ok &= !replies.empty() && load.keys > 0;
    if (!load.ok) return load;
    load.cpu_ns_per_key = cpu_ns / static_cast<double>(load.keys);
    load.writes_per_key = writes / static_cast<double>(load.keys);
    load.p99_ms = replies[static_cast<std::size_t>(0.99 * static_cast<double>(replies.size() - 1))];
    load.pss_kib = pss / static_cast<double>(nodes_.size());
    return load;
  }

 private:
  void send(Node& n, std::string keys) {
    if (const auto at = keys.find('@'); at != std::string::npos) keys.replace(at, 1, n.alias);
    if (::write(n.fd, keys.data(), keys.size()) < 0) return;
    n.last_key = Clock::now();
  }

  void close_key(Node& n, std::vector<double>& replies) {
    if (n.measured_key_open && n.reply_ms >= 0) replies.push_back(n.reply_ms);
    n.measured_key_open = false;
  }

  // Reads whatever the nodes wrote, waiting up to wait_ms for the first.
  void pump(int wait_ms) {
    epoll_event events[256];
    int ready = ::epoll_wait(epoll_, events, 256, wait_ms);
    char buffer[65536];
    for (int e = 0; e < ready; ++e) {
      Node& n = nodes_[events[e].data.u64];
      for (;;) {
        ssize_t got = ::read(n.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EAGAIN) break;
        if (got <= 0) {  // the node ended: nothing more to watch
          ::epoll_ctl(epoll_, EPOLL_CTL_DEL, n.fd, nullptr);
          break;
        }
        n.last_byte = Clock::now();
        n.ansi->feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (catching_up_) n.reply.append(buffer, static_cast<std::size_t>(got));
        if (n.measured_key_open) n.reply_ms = ms_since(n.key_sent);
      }
    }
  }

  std::vector<Node>& nodes_;
  std::vector<EntryKey> entry_;
  int epoll_;
  bool catching_up_ = false;
};

void stop(std::vector<Node>& nodes) {
  for (Node& n : nodes)
    if (n.pid > 0) ::kill(n.pid, SIGHUP);
  for (Node& n : nodes) {
    if (n.pid > 0) ::waitpid(n.pid, nullptr, 0);
    if (n.fd >= 0) ::close(n.fd);
  }
}

// The dungeon's screen as node 1 shows it: 25 rows of 80 bytes.
std::string screen_bytes(const door::Screen& s) {
  std::string out;
  for (int row = 1; row <= door::kRows; ++row)
    for (int col = 1; col <= door::kCols; ++col) out.push_back(static_cast<char>(s.cell(row, col).ch));
  return out;
}

cpu_set_t pinned_cpus(cpu_set_t& rest) {
  cpu_set_t allowed;
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> ids;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) ids.push_back(c);
  cpu_set_t two;
  CPU_ZERO(&two);
  int a = ids.size() >= 2 ? ids[ids.size() - 2] : ids.front(), b = ids.back();
  if (const char* v = std::getenv("WRAY_BENCH_CPUS"); v && std::sscanf(v, "%d,%d", &a, &b) == 2) {
  }
  CPU_SET(a, &two);
  CPU_SET(b, &two);
  rest = allowed;
  if (ids.size() > 2) {
    CPU_CLR(a, &rest);
    CPU_CLR(b, &rest);
  }
  return two;
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <game dir> <smallest door> [callers] [seconds]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int callers = argc > 3 ? std::atoi(argv[3]) : env_int("WRAY_BENCH_CALLERS", 500);
  const int seconds = argc > 4 ? std::atoi(argv[4]) : env_int("WRAY_BENCH_CALLER_SECONDS", 20);
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(callers) * 2 + 256);
  ::setrlimit(RLIMIT_NOFILE, &files);
  cpu_set_t driver_cpus;
  const cpu_set_t two = pinned_cpus(driver_cpus);
  ::sched_setaffinity(0, sizeof driver_cpus, &driver_cpus);

  const std::string dir = make_game_dir(argv[1], callers);
  std::vector<Node> games(static_cast<std::size_t>(callers));
  for (int i = 0; i < callers; ++i)
    games[i].pid = spawn_on_pty({dir + "/wray", "door", std::to_string(i + 1)}, dir, two, games[i].fd);
  // Title, two pages of introduction, a new delver (yes, the alias, male),
  // then the news and the first texts of the dungeon until the map stands.
  const std::vector<EntryKey> way_in{{"Any Key", "\r"},
                                     {"Any Key", "\r"},
                                     {"Any Key", "\r"},
                                     {"Make the descent", "M"},
                                     {"(Y)es or (N)o", "y"},
                                     {"By what name", "@\r"},
                                     {"(M)ale", "m\r"}};
  for (int i = 0; i < callers; ++i) games[i].alias = "D" + letters(i + 1);
  Load ours, floor;
  CatchUp news, floor_news;
  std::string map;
  {
    Driver driver(games, way_in);
    if (!driver.enter_all(120 + callers / 5)) {
      stop(games);
      run_invalid(kBench, "not every node reached the dungeon");
      std::error_code ec;
      fs::remove_all(dir, ec);
      return exit_status();
    }
    map = screen_bytes(games[0].screen);
    news = driver.catch_up(60 + callers / 5);
    if (!news.ok) {
      stop(games);
      run_invalid(kBench, "the nodes went on showing other callers' news");
      std::error_code ec;
      fs::remove_all(dir, ec);
      return exit_status();
    }
    ours = driver.play(seconds);
  }
  stop(games);
  const std::string map_file = dir + "/map.screen";
  std::ofstream(map_file, std::ios::binary) << map;
  std::vector<Node> smallest(static_cast<std::size_t>(callers));
  for (int i = 0; i < callers; ++i)
    smallest[i].pid = spawn_on_pty({fs::absolute(argv[2]).string(), map_file}, dir, two, smallest[i].fd);
  {
    Driver driver(smallest, {});
    if (!driver.enter_all(60)) {
      stop(smallest);
      run_invalid(kBench, "the smallest doors did not start");
      std::error_code ec;
      fs::remove_all(dir, ec);
      return exit_status();
    }
    floor_news = driver.catch_up(60);
    floor = driver.play(seconds);
  }
  stop(smallest);
  if (!ours.ok || !floor.ok) run_invalid(kBench, "the kernel's counters or the replies were missing");
  char figure[160];
  std::snprintf(figure, sizeof figure, "%d callers on 2 cores: CPU per key, us (peer: the smallest door)", callers);
  figure_ratio(kBench, figure, ours.cpu_ns_per_key / 1e3, floor.cpu_ns_per_key / 1e3, 2);
  figure_limit(kBench, "writes per key reply (peer: the smallest door)", ours.writes_per_key,
               floor.writes_per_key, 1);
  figure_ratio(kBench, "key to complete reply p99, ms (peer: the smallest door)", ours.p99_ms,
               floor.p99_ms, 2);
  figure_limit(kBench, "memory per node above the smallest door's, PSS KiB (peer: its PSS)",
               ours.pss_kib - floor.pss_kib, floor.pss_kib, 250);
  std::snprintf(figure, sizeof figure, "while the news of later callers is shown (%ld of %ld replies): CPU per key, us",
                news.news, news.keys);
  figure_info(kBench, figure, news.cpu_ns_per_key / 1e3, floor_news.cpu_ns_per_key / 1e3);
  std::fprintf(stderr, "callers: %ld keys (%ld moves timed) against %ld (%ld)\n", ours.keys,
               ours.measured, floor.keys, floor.measured);
  stop(games);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return exit_status();
}
