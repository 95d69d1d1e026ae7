// The sysop's local view: how soon a caller's key shows on an attached
// spy's screen, and what an idle attached spy costs the node. doordemo runs
// as a stdio door at its name prompt; this program is its caller (the pipes)
// and its spy (the view's socket).
//
//   bench_spy_view <doordemo> [idle seconds a round]
//
// Figures, one line each (bench_report.h):
// - key to spy screen, 99th percentile of 400 keys; goal under 20 ms;
// - node CPU while idle with a spy attached, against the same node idle with
//   none; goal: no more (within the scheduler's accounting of a few µs);
// - node wake-ups per second in both states.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "platform/door/local_view.h"

namespace {

using Clock = std::chrono::steady_clock;
using wray::door::SpyMessage;

struct Sample {
  double cpu_ns;       // time on a CPU
  double wakeups;      // voluntary context switches
};

Sample sample(pid_t pid) {
  Sample s{0, 0};
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> s.cpu_ns;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      s.wakeups = std::atof(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
  return s;
}

void drain(int fd) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && read(fd, buf, sizeof buf) > 0) {
  }
}

bool wait_for(int fd, const std::string& text, int timeout_ms) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.find(text) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Idle for `seconds` while draining fds; the node's CPU and wake-ups meanwhile.
// The window opens once the node is back asleep after what came before it
// (a spy's attach or hang-up), so that work is not counted as idle.
Sample idle(pid_t pid, int seconds, const std::vector<int>& fds) {
  constexpr int kSettleMs = 200;
  std::vector<pollfd> settle;
  for (int fd : fds) settle.push_back({fd, POLLIN, 0});
  poll(settle.data(), settle.size(), kSettleMs);
  for (int fd : fds) drain(fd);
  usleep(kSettleMs * 1000);
  Sample a = sample(pid);
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), 200);
    for (int fd : fds) drain(fd);
  }
  Sample b = sample(pid);
  return {b.cpu_ns - a.cpu_ns, b.wakeups - a.wakeups};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <doordemo> [idle seconds]\n", argv[0]);
    return 2;
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 4;
  char dir[] = "/tmp/wrayspy-bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string drop = std::string(dir) + "/DOOR.SYS";
  FILE* f = std::fopen(drop.c_str(), "w");
  for (const char* l : {"COM1:", "19200", "8", "1", "19200", "Y", "N", "Y", "Y", "BENCH CALLER",
                        "Town", "1", "2", "", "100", "12", "01/02/24", "3600", "60", "GR"})
    std::fprintf(f, "%s\r\n", l);
  std::fclose(f);

  char program[PATH_MAX];  // the node runs in the temporary directory
  if (!realpath(argv[1], program)) return 1;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 1;
  pid_t node = fork();
  if (node == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (chdir(dir) != 0) _exit(120);
    execl(program, program, "DOOR.SYS", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  int caller_out = out[0], caller_in = in[1];
  if (!wait_for(caller_out, "Your name: ", 10000)) {
    std::fprintf(stderr, "bench_spy_view: the node never reached its prompt\n");
    return 1;
  }

  const std::string socket_path = std::string(dir) + "/WRAYSPY.1";
  auto attach = [&] {
    int fd = wray::door::connect_local_view(socket_path);
    if (fd < 0 || !wray::door::send_spy_message(fd, SpyMessage::kView) ||
        !wait_for(fd, "Your name", 5000)) {
      std::fprintf(stderr, "bench_spy_view: the spy could not attach\n");
      std::exit(1);
    }
    return fd;
  };
  // Rounds alternate between no spy and an idle attached one, so a busy
  // spell of the machine falls on both; the best of each counts.
  Sample alone{1e18, 1e18}, watched{1e18, 1e18};
  for (int round = 0; round < 3; ++round) {
    Sample a = idle(node, seconds, {caller_out});
    int fd = attach();
    Sample w = idle(node, seconds, {caller_out, fd});
    close(fd);
    alone = {std::min(alone.cpu_ns, a.cpu_ns), std::min(alone.wakeups, a.wakeups)};
    watched = {std::min(watched.cpu_ns, w.cpu_ns), std::min(watched.wakeups, w.wakeups)};
  }
  int spy = attach();

  // Key to spy screen: a letter, then a backspace (the prompt keeps its width).
  std::vector<double> ms;
  for (int i = 0; i < 400; ++i) {
    drain(spy);
    drain(caller_out);
    char key = i % 2 ? '\b' : 'a';
    auto t0 = Clock::now();
    if (write(caller_in, &key, 1) != 1) return 1;
    pollfd p{spy, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) {
      std::fprintf(stderr, "bench_spy_view: key %d never reached the spy\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    usleep(2000);
  }
  std::sort(ms.begin(), ms.end());
  double p50 = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];

  close(caller_in);
  close(spy);
  int status;
  waitpid(node, &status, 0);
  unlink(drop.c_str());
  rmdir(dir);

  // The scheduler accounts CPU to a few microseconds; a node that only wakes
  // once a second is level within that.
  constexpr double kAccountingNs = 20e3;
  using wray::bench::figure_limit;
  figure_limit("spy_view", "key to spy screen p99, ms (peer: median)", p99, p50, 20);
  figure_limit("spy_view", "idle CPU per second, spy attached, us (peer: none)", watched.cpu_ns / seconds / 1e3,
               alone.cpu_ns / seconds / 1e3, (alone.cpu_ns / seconds + kAccountingNs) / 1e3);
  figure_limit("spy_view", "idle wake-ups per second, spy attached (peer: none)", watched.wakeups / seconds,
               alone.wakeups / seconds, (alone.wakeups + 1) / seconds);
  return wray::bench::exit_status();
}
