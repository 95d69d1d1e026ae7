// Exact counters for the benchmarks: system calls made by a piece of work,
// and the wake-ups (voluntary context switches) and CPU time of a process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace wray::bench {

// System calls per run of `work`, counted exactly: a child process runs
// `setup`, then `work` `runs` times once untraced (to warm up) and once
// under ptrace, which counts every system call of the traced stretch.
// -1 when the child could not be traced.
double syscalls_per_run(const std::function<void()>& setup, const std::function<void()>& work, int runs);

// What the kernel counted for a process (every thread of it) so far.
struct ProcessCounters {
  std::int64_t cpu_ns = 0;        // time on a CPU
  std::int64_t wakeups = 0;       // voluntary context switches
  bool ok = false;
};
ProcessCounters process_counters(pid_t pid);

// Voluntary context switches of the calling thread so far.
std::int64_t thread_wakeups();

}  // namespace wray::bench
