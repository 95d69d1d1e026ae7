// Runs one of the built programs as a sysop or cron would: its own process,
// standard input from /dev/null, standard output and error kept apart.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace wray::test {

struct ProgramRun {
  int exit_code = -1;  // -1 when it was killed or outlived its time
  std::string out;     // standard output
  std::string err;     // standard error
};

struct ProgramOptions {
  std::string cwd;        // where it starts; empty: the test's own
  uid_t uid = 0;          // with run_as set: the user and group it runs as
  gid_t gid = 0;
  bool run_as = false;
  int seconds = 60;       // killed after this long
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});

// Waits for a forked child, again after a signal interrupts the wait (the
// door's own timers run in the test process); its wait status, or -1 when
// the child could not be waited for.
int wait_for_child(pid_t pid);

}  // namespace wray::test
