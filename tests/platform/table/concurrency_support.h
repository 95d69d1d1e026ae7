// Child processes for the tests in which several processes share one table:
// each child runs a function and ends with its result as exit code, so a
// child never returns into the test framework.
#pragma once

#include <sys/types.h>

#include <functional>

namespace wray::test {

// Forks a child that runs body and _exits with its value.
pid_t spawn(const std::function<int()>& body);
// Waits for the child: its exit code, or 128 + the signal that ended it.
int wait_child(pid_t pid);

// Runs body in a traced child and kills it (SIGKILL) as it enters its
// `nth` pwrite system call, before that write is made: a crash at exactly
// that point of whatever the child was writing. nth 0 never kills. The
// child's pwrite calls before the kill (all of them when nth is 0), and
// whether it was killed; writes -1 when the child cannot be traced here.
struct TracedRun {
  int writes = 0;
  bool killed = false;
};
TracedRun run_killed_at_write(const std::function<int()>& body, int nth);

// A one-way pipe for simple signals between parent and child.
struct Pipe {
  Pipe();
  ~Pipe();
  void close_read();
  void close_write();
  // Writes one byte; reads one byte (false at end of file).
  void send(char c = '.');
  bool receive(char* c = nullptr);
  int read_fd = -1;
  int write_fd = -1;
};

}  // namespace wray::test
