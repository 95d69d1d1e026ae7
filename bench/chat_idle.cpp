// The shared chat with many nodes: 50 node processes (tools/chatnode, stdio
// doors on pipes) sit on the chat screen of one chat folder.
//
// 1. Idle: their CPU time and wake-ups (context switches) over a quiet
//    stretch, beside the lower bound of 50 processes that only wake once a
//    second from a blocked poll (the chat's own fallback timer). Goals: all
//    50 together under 1% of one core, at most one wake-up a second a node.
// 2. Traffic: node 1's caller types 200 lines, one every 50 ms. For every
//    line the delay from its append to the phone table (seen here through
//    inotify on the file) to its arrival on each of the 50 screens (the
//    node's output pipe). Goal: 99th percentile under 50 ms.
//
//   bench_chat_idle <chatnode> <game dir with the shipped talk table> [idle seconds]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 50;
constexpr int kLines = 200;
constexpr int kLinePaceMs = 50;
constexpr double kCpuGoalPercent = 1.0;
constexpr double kWakeGoalPerSecond = 1.0;
constexpr double kDelayGoalMs = 50.0;

double now_ms() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct Usage {
  double cpu_ns = 0;
  long switches = 0;
};

// CPU time (schedstat, nanoseconds) and context switches of a process.
Usage usage_of(pid_t pid) {
  Usage u;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> u.cpu_ns;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      u.switches += std::atol(line.substr(line.find(':') + 1).c_str());
  }
  return u;
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string tail;  // unmatched end of the output read so far
  std::vector<double> shown;  // when each line arrived, by number (0 = not yet)
};

std::string door_sys(int node) {
  char name[32];
  std::snprintf(name, sizeof name, "Node%02d", node);
  const char* lines[] = {"COM1:", "19200", "8", "1", "19200", "Y", "N", "Y", "Y", name,
                         "Town", "1", "2", "", "100", "12", "01/02/24", "3600", "60", "GR"};
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

Child start_node(const std::string& program, const std::string& dir, int node) {
  const std::string folder = dir + "/node" + std::to_string(node);
  fs::create_directory(folder);
  const std::string drop = folder + "/DOOR.SYS";
  std::ofstream(drop) << door_sys(node);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no node outlives a bench that was stopped
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const std::string number = std::to_string(node);
    execl(program.c_str(), program.c_str(), dir.c_str(), number.c_str(), drop.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  c.in = in[1];
  c.out = out[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  c.shown.assign(kLines + 1, 0.0);
  return c;
}

// The lower bound: a process that sleeps in poll and wakes once a second.
Child start_sleeper() {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) std::exit(1);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd p{in[0], POLLIN, 0};
    for (;;) {
      if (poll(&p, 1, 1000) > 0) _exit(0);
    }
  }
  close(in[0]);
  c.in = in[1];
  return c;
}

// Line markers are "Q" + three digits + "Z"; records the first arrival of each.
void scan(Child& c, const char* bytes, std::size_t n, double at) {
  c.tail.append(bytes, n);
  std::size_t pos = 0;
  while ((pos = c.tail.find('Q', pos)) != std::string::npos) {
    if (pos + 5 > c.tail.size()) break;
    if (c.tail[pos + 4] == 'Z' && std::isdigit(static_cast<unsigned char>(c.tail[pos + 1]))) {
      int number = std::atoi(c.tail.substr(pos + 1, 3).c_str());
      if (number >= 1 && number <= kLines && c.shown[number] == 0) c.shown[number] = at;
    }
    ++pos;
  }
  if (c.tail.size() > 8) c.tail.erase(0, c.tail.size() - 8);
}

struct Room {
  std::vector<Child> nodes;
  int watch = -1;
  wray::Table* phone = nullptr;
  wray::TableSettings settings;
  std::int32_t records_seen = 0;
  std::map<int, double> appended;  // line number -> when its record appeared

  // Reads every node's output and the phone table's new records for up to
  // ms milliseconds.
  void pump(int ms) {
    std::vector<pollfd> fds;
    for (Child& c : nodes) fds.push_back({c.out, POLLIN, 0});
    if (watch >= 0) fds.push_back({watch, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    const double at = now_ms();
    char buf[65536];
    if (watch >= 0 && (fds.back().revents & POLLIN)) {
      while (read(watch, buf, sizeof buf) > 0) {
      }
      new_records(at);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t got;
      while ((got = read(nodes[i].out, buf, sizeof buf)) > 0)
        scan(nodes[i], buf, static_cast<std::size_t>(got), at);
      if (got == 0) {  // the node ended: its pipe is polled no more
        close(nodes[i].out);
        nodes[i].out = -1;
      }
    }
  }

  void new_records(double at) {
    if (!phone) return;
    wray::Field* comment = wray::table_field(phone, "C_COMMENT");
    const std::int32_t count = wray::table_record_count(phone);
    for (; records_seen < count; ++records_seen) {
      if (wray::table_go(phone, records_seen + 1) != wray::kTableOk) continue;
      const std::string text = wray::field_str(comment);
      if (text.size() >= 5 && text[0] == 'Q' && text[4] == 'Z') {
        int number = std::atoi(text.substr(1, 3).c_str());
        if (!appended.count(number)) appended[number] = at;
      }
    }
  }

  void pump_for(int ms) {
    const double end = now_ms() + ms;
    for (double left = ms; left > 0; left = end - now_ms()) pump(static_cast<int>(left) + 1);
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <chatnode> <game dir> [idle seconds]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int idle_seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  char dir_template[] = "/tmp/wraychat.XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  fs::create_directory(dir + "/chat");
  for (const char* name : {"talk.dbf", "talk.cdx"}) fs::copy_file(fs::path(argv[2]) / name, fs::path(dir) / name);

  Room room;
  for (int node = 1; node <= kNodes; ++node) {
    room.nodes.push_back(start_node(program, dir, node));
    room.pump_for(20);
  }
  room.pump_for(3000);  // every node on its chat screen, the entry notices shown
  for (Child& c : room.nodes) {
    if (c.out < 0) {
      std::fprintf(stderr, "a node ended at once; run %s by hand to see why\n", program.c_str());
      return 1;
    }
  }

  // 1. Idle.
  std::vector<Child> sleepers;
  for (int i = 0; i < kNodes; ++i) sleepers.push_back(start_sleeper());
  usleep(200000);
  std::vector<Usage> before, sleepers_before;
  for (Child& c : room.nodes) before.push_back(usage_of(c.pid));
  for (Child& c : sleepers) sleepers_before.push_back(usage_of(c.pid));
  const double idle_start = now_ms();
  room.pump_for(idle_seconds * 1000);
  const double idle_s = (now_ms() - idle_start) / 1000.0;
  double cpu_ns = 0, sleeper_ns = 0;
  long wakes = 0, sleeper_wakes = 0;
  for (std::size_t i = 0; i < room.nodes.size(); ++i) {
    Usage u = usage_of(room.nodes[i].pid);
    cpu_ns += u.cpu_ns - before[i].cpu_ns;
    wakes += u.switches - before[i].switches;
  }
  for (std::size_t i = 0; i < sleepers.size(); ++i) {
    Usage u = usage_of(sleepers[i].pid);
    sleeper_ns += u.cpu_ns - sleepers_before[i].cpu_ns;
    sleeper_wakes += u.switches - sleepers_before[i].switches;
    kill(sleepers[i].pid, SIGKILL);
    waitpid(sleepers[i].pid, nullptr, 0);
    close(sleepers[i].in);
  }
  const double cpu_pct = cpu_ns / 1e9 / idle_s * 100.0;
  const double sleeper_pct = sleeper_ns / 1e9 / idle_s * 100.0;
  const double wake_rate = static_cast<double>(wakes) / kNodes / idle_s;
  const double sleeper_rate = static_cast<double>(sleeper_wakes) / kNodes / idle_s;
  using namespace wray::bench;
  figure_limit("chat_idle", "50 idle chat nodes: % of a core (peer: 50 sleepers)", cpu_pct, sleeper_pct,
               kCpuGoalPercent);
  figure_limit("chat_idle", "wake-ups per node a second (peer: a sleeper)", wake_rate, sleeper_rate,
               kWakeGoalPerSecond + 0.05);

  // 2. Traffic.
  wray::table_lib_init(room.settings);
  room.settings.report_failed_open = false;
  room.settings.lock_tries = -1;
  room.phone = wray::table_open(room.settings, dir + "/chat/phone");
  if (!room.phone) {
    std::fprintf(stderr, "cannot open the phone table\n");
    return 1;
  }
  room.records_seen = wray::table_record_count(room.phone);
  room.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& entry : fs::directory_iterator(dir + "/chat")) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (name == "phone.dbf") inotify_add_watch(room.watch, entry.path().c_str(), IN_MODIFY);
  }
  for (int line = 1; line <= kLines; ++line) {
    char text[64];
    std::snprintf(text, sizeof text, "Q%03dZ a line of chat from node one\r", line);
    if (write(room.nodes[0].in, text, std::strlen(text)) < 0) break;
    room.pump_for(kLinePaceMs);
  }
  const double deadline = now_ms() + 30000;
  auto all_shown = [&] {
    for (Child& c : room.nodes)
      for (int l = 1; l <= kLines; ++l)
        if (c.shown[l] == 0) return false;
    return true;
  };
  while (!all_shown() && now_ms() < deadline) room.pump(50);
  room.new_records(now_ms());

  std::vector<double> delays;
  int missing = 0;
  for (Child& c : room.nodes) {
    for (int l = 1; l <= kLines; ++l) {
      auto a = room.appended.find(l);
      if (c.shown[l] == 0 || a == room.appended.end()) {
        ++missing;
        continue;
      }
      delays.push_back(std::max(0.0, c.shown[l] - a->second));
    }
  }
  const double p50 = percentile(delays, 50), p99 = percentile(delays, 99);
  const double worst = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
  (void)worst;
  wray::bench::figure_limit("chat_idle", "append to display p99, ms (peer: p50)", p99, p50, kDelayGoalMs);
  if (missing) wray::bench::run_invalid("chat_idle", std::to_string(missing) + " lines never shown");

  for (Child& c : room.nodes) {
    kill(c.pid, SIGTERM);
    close(c.in);
  }
  for (Child& c : room.nodes) {
    while (waitpid(c.pid, nullptr, WNOHANG) == 0) room.pump(20);
  }
  wray::table_close(room.phone);
  fs::remove_all(dir);
  return wray::bench::exit_status();
}
