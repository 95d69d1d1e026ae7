/*
 * Runs test bodies in forked children and reports how they ended as plain integers. One kind of
 * child simply runs; the other is traced system call by system call, so that it can be killed at a
 * chosen write. Pipes let parent and child wait for each other: both hold copies of the two ends
 * after a fork, and a reader sees end of file only when every copy of the write end is closed.
 */
#include "concurrency_support.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/run_program.h"

namespace wray::test {

pid_t spawn(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips exit handlers and stdio flushing, so output buffered in the parent before the fork
  // is not printed twice.
  if (pid == 0) ::_exit(body());
  return pid;
}

int wait_child(pid_t pid) {
  const int status = wait_for_child(pid);
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

TracedRun run_killed_at_write(const std::function<int()>& body, int nth) {
  TracedRun run;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(99);
    ::raise(SIGSTOP);  // the parent sets up the trace, then lets it go on
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return {-1, false};
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass_signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_signal) != 0) break;
    pass_signal = 0;
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return run;
    if (!WIFSTOPPED(status)) continue;
    // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from a real
    // SIGTRAP.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);  // the child's own signal, delivered
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) {
      ::kill(pid, SIGKILL);
      wait_child(pid);
      return {-1, false};
    }
    // Each call stops at entry and at exit; counting entries alone counts it once.
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_pwrite64) continue;
    // The count is at least 1 here, so nth 0 never matches.
    if (++run.writes == nth) {
      ::kill(pid, SIGKILL);
      wait_child(pid);
      run.killed = true;
      return run;
    }
  }
  wait_child(pid);
  return run;
}

Pipe::Pipe() {
  int fds[2];
  if (::pipe(fds) == 0) {
    read_fd = fds[0];
    write_fd = fds[1];
  }
}

Pipe::~Pipe() {
  close_read();
  close_write();
}

void Pipe::close_read() {
  if (read_fd >= 0) ::close(read_fd);
  // Setting -1 makes a second close, as from the destructor, do nothing.
  read_fd = -1;
}

void Pipe::close_write() {
  if (write_fd >= 0) ::close(write_fd);
  write_fd = -1;
}

void Pipe::send(char c) {
  while (::write(write_fd, &c, 1) < 0 && errno == EINTR) {
  }
}

bool Pipe::receive(char* c) {
  char byte;
  ssize_t n;
  while ((n = ::read(read_fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  // At end of file the caller's character is left unchanged.
  if (n == 1 && c) *c = byte;
  return n == 1;
}

}  // namespace wray::test
