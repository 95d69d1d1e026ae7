#include "counters.h"

#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wray::bench {
namespace {

// Runs the stopped child (a signal-delivery stop) to its next SIGSTOP,
// counting the system-call stops on the way (two a call: entry and exit).
// -1 when it ended or tracing failed.
long stops_to_next_marker(pid_t child) {
  long stops = 0;
  long pass_on = 0;  // a signal the child sent itself, delivered on resuming
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(pass_on)) != 0) return -1;
    int status;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    int sig = WSTOPSIG(status);
    pass_on = 0;
    if (sig == (SIGTRAP | 0x80)) ++stops;
    else if (sig == SIGSTOP) return stops;
    else pass_on = sig;
  }
}

}  // namespace

double syscalls_per_run(const std::function<void()>& setup, const std::function<void()>& work, int runs) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    setup();
    for (int i = 0; i < runs; ++i) work();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(1);
    // Three markers: the calls between the first two are the markers' own,
    // taken off the count of the stretch between the last two.
    ::raise(SIGSTOP);
    ::raise(SIGSTOP);
    ::raise(SIGSTOP);
    for (int i = 0; i < runs; ++i) work();
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int status;
  double result = -1;
  if (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long marker = stops_to_next_marker(child);
    long again = stops_to_next_marker(child);
    long stretch = stops_to_next_marker(child);
    if (marker >= 0 && again == marker && stretch >= marker)
      result = static_cast<double>(stretch - marker) / 2.0 / runs;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return result;
}

ProcessCounters process_counters(pid_t pid) {
  ProcessCounters c;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return c;
  c.ok = true;
  while (dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    std::string task = tasks + "/" + d->d_name;
    long long run_ns = 0;
    if (std::FILE* f = std::fopen((task + "/schedstat").c_str(), "r")) {
      if (std::fscanf(f, "%lld", &run_ns) != 1) c.ok = false;
      std::fclose(f);
    } else {
      c.ok = false;
    }
    c.cpu_ns += run_ns;
    if (std::FILE* f = std::fopen((task + "/status").c_str(), "r")) {
      char text[256];
      while (std::fgets(text, sizeof text, f))
        if (std::strncmp(text, "voluntary_ctxt_switches:", 24) == 0) c.wakeups += std::atoll(text + 24);
      std::fclose(f);
    }
  }
  ::closedir(dir);
  return c;
}

std::int64_t thread_wakeups() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

}  // namespace wray::bench
