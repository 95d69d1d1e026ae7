// The pit fall as a caller on a real line sees it: 300 lines at one line per
// timer tick, the caller typing now and then (some keys as cursor sequences
// that arrive in two pieces). Measured against their bounds in the same run:
//   pace       lines a second against the tick rate (goal: within 2%);
//   wake-ups   the node's voluntary context switches against one per line
//              plus one per key (goal: at most that);
//   CPU        share of a core, beside a plain sleep of the same length;
//   bytes      sent per line against the fewest the line's content needs:
//              its glyphs, CR LF, the two cursor moves and the shortest
//              colour change before each differently coloured run
//              (goal: at most 1.1 times).
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "game/pit_fall.h"
#include "platform/door/connection.h"
#include "platform/door/door.h"
#include "platform/door/door_state.h"
#include "platform/os/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadUsage {
  double cpu = 0;
  long wakeups = 0;
};

ThreadUsage thread_usage() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_nvcsw};
}

// ---- the lower bound of the bytes of one line ----

int digits(int n) { return n >= 10 ? 2 : 1; }
int cursor_move_bytes(int columns) { return 3 + (columns > 1 ? digits(columns) : 0); }

// The shortest ANSI.SYS colour change from attribute a to b: only what
// changed, unless brightness or flashing must go off, which takes a reset.
int sgr_bytes(int a, int b) {
  if (a == b) return 0;
  static const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto params = [](std::vector<int>& p) {
    int n = 0;
    for (int v : p) n += v >= 10 ? 2 : 1;
    return static_cast<int>(p.size()) - 1 + n;
  };
  bool bright_a = a & 8, bright_b = b & 8, blink_a = a & 128, blink_b = b & 128;
  std::vector<int> p;
  int fg_a = a & 7, bg_a = (a >> 4) & 7;
  if ((bright_a && !bright_b) || (blink_a && !blink_b)) {
    p.push_back(0);
    fg_a = 7;
    bg_a = 0;
    bright_a = blink_a = false;
  }
  if (bright_b && !bright_a) p.push_back(1);
  if (blink_b && !blink_a) p.push_back(5);
  if ((b & 7) != fg_a) p.push_back(30 + kAnsiColour[b & 7]);
  if (((b >> 4) & 7) != bg_a) p.push_back(40 + kAnsiColour[(b >> 4) & 7]);
  return 3 + params(p);
}

struct LineShape {
  int left = 0, right = 0, player = 0, wall_attr = 0;
};

// Where the walls and the player stand on each line sent: the caller's
// bytes read back by cursor column (cursor moves, printed bytes, CR).
std::vector<LineShape> shapes_of(const std::string& bytes) {
  std::vector<LineShape> lines(1);
  int col = 1, wall_step = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = bytes[i];
    if (c == 0x1b) {
      std::size_t end = bytes.find_first_of("ABCDHJKfmsu", i + 1);
      if (end == std::string::npos) break;
      int n = std::atoi(bytes.c_str() + i + 2);
      if (bytes[end] == 'C') col += n ? n : 1;
      if (bytes[end] == 'D') col -= n ? n : 1;
      if (bytes[end] == 'H' || bytes[end] == 'J') col = 1;
      i = end;
    } else if (c == '\r') {
      col = 1;
    } else if (c == '\n') {
      lines.emplace_back();
    } else {
      LineShape& l = lines.back();
      if (c == 157) {
        if (!l.left) {
          l.left = col;
          l.wall_attr = wall_step == 0 ? 27 : wall_step == 1 ? 29 : 28;
          wall_step = (wall_step + 1) % 3;
        } else {
          l.right = col;
        }
      }
      if (c == 2) l.player = col;
      ++col;
    }
  }
  return lines;
}

long fewest_bytes(const LineShape& l, int& attr, bool last) {
  long bytes = l.right - l.left + 1;  // walls, shaft and player
  if (l.left > 1) bytes += cursor_move_bytes(l.left - 1);
  std::vector<int> runs{l.wall_attr};
  if (l.player - l.left > 1) runs.push_back(17);
  runs.push_back(31);
  if (l.right - l.player > 1) runs.push_back(17);
  runs.push_back(l.wall_attr);
  if (!last) {
    bytes += cursor_move_bytes(l.right - l.player + 1) + 1 + 2;  // back, trail, CR LF
    runs.push_back(25);
    runs.push_back(143);  // the colour the new line scrolls in
  }
  for (int r : runs) {
    bytes += sgr_bytes(attr, r);
    attr = r;
  }
  return bytes;
}

}  // namespace

int main() {
  int keys_pipe[2], screen_pipe[2];
  if (pipe(keys_pipe) != 0 || pipe(screen_pipe) != 0) return 1;
  wray::door::reset_for_tests();
  wray::door::use_connection(wray::door::open_stdio(keys_pipe[0], screen_pipe[1]));
  wray::DoorControl& c = wray::door_control();
  c.config_reader = false;
  c.log_writer = false;
  c.ansi = true;
  c.inactivity_seconds = 0;
  wray::door_init();

  // The caller: a key about every 0.6 s, every third one a cursor key sent
  // in two pieces 20 ms apart; everything the door sends is read and kept.
  std::atomic<bool> done{false};
  std::atomic<int> keys_sent{0};
  std::string received;
  std::thread caller([&] {
    const char* keys[] = {"4", "6", "\x1b[C", "4"};
    auto next_key = Clock::now() + std::chrono::milliseconds(300);
    int k = 0;
    char buffer[4096];
    while (!done) {
      pollfd p{screen_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        ssize_t n = read(screen_pipe[0], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      }
      if (Clock::now() < next_key) continue;
      std::string key = keys[k++ % 4];
      if (key.size() > 1) {
        (void)!write(keys_pipe[1], key.data(), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)!write(keys_pipe[1], key.data() + 2, key.size() - 2);
      } else {
        (void)!write(keys_pipe[1], key.data(), key.size());
      }
      ++keys_sent;
      next_key += std::chrono::milliseconds(600);
    }
    pollfd p{screen_pipe[0], POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(screen_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });

  // The walls turn every line, so they stand still and the caller's few
  // keys keep the player inside for the whole fall.
  wray::door_clr_scr();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  received.clear();
  auto start = Clock::now();
  ThreadUsage before = thread_usage();
  long yards = wray::game::run_fall([] { return 5; });
  ThreadUsage after = thread_usage();
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  int keys = keys_sent;
  done = true;
  caller.join();

  // A plain sleep of the same length, for the CPU a node cannot go below.
  ThreadUsage sleep_before = thread_usage();
  std::this_thread::sleep_for(std::chrono::duration<double>(wall));
  ThreadUsage sleep_after = thread_usage();

  double pace = yards / wall;
  long wakeups = after.wakeups - before.wakeups;
  std::vector<LineShape> shapes = shapes_of(received);
  long bound = 0;
  int attr = 15;
  for (std::size_t i = 0; i < shapes.size() && shapes[i].left; ++i)
    bound += fewest_bytes(shapes[i], attr, i + 1 == shapes.size() || !shapes[i + 1].left);
  // Everything sent from the clear screen on, its own few bytes left out.
  std::size_t from = received.find(static_cast<char>(157));
  long sent = static_cast<long>(received.size() - (from == std::string::npos ? 0 : from));

  using namespace wray::bench;
  const double tick_rate = wray::os::kTicksPerSecond;
  figure_limit("pit_fall", "pace off the tick rate, % (peer: the tick rate, lines/s)",
               100 * std::abs(pace / tick_rate - 1), tick_rate, 2);
  figure_limit("pit_fall", "wake-ups (peer: lines + keys)", static_cast<double>(wakeups),
               static_cast<double>(yards + keys), static_cast<double>(yards + keys));
  figure_info("pit_fall", "% of a core (peer: a plain sleep)", 100 * (after.cpu - before.cpu) / wall,
              100 * (sleep_after.cpu - sleep_before.cpu) / wall);
  figure_ratio("pit_fall", "bytes a line (peer: the fewest)", double(sent) / yards, double(bound) / yards, 1.1);
  wray::door::reset_for_tests();
  return exit_status();
}
