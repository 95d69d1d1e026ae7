/*
 * Forks a child that execs the program with its output and error on two pipes, polls both pipes
 * until they reach end of file or the deadline passes, and then reaps the child for its exit
 * status. The pipes are drained together because a child blocked on a full error pipe would never
 * finish its output.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace wray::test {
namespace {

// Runs in the forked child and leaves by _exit, so the test process's exit handlers and unflushed
// stdio are not run a second time. Status 126 means the directory or user could not be set, 127
// that the exec failed.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const ProgramOptions& options, int out, int err) {
  const int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (options.run_as) {
    // Groups go first and the user last: once the process has given up root it may no longer
    // change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0) _exit(126);
  }
  std::vector<std::string> copy = args;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  int out_pipe[2], err_pipe[2];
  ProgramRun run;
  // The pipe ends close at the exec, while the copies dup2 makes on 1 and 2 do not inherit the
  // flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) exec_child(program, args, options, out_pipe[1], err_pipe[1]);
  // The parent must drop its write ends, or the pipes would never report end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the finished pipe keeps its slot without waking the
        // loop.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  // A killed child is reaped as well, so no zombie remains; its exit_code stays -1.
  const int status = wait_for_child(pid);
  if (status != -1 && !killed && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

int wait_for_child(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return -1;
  }
}

}  // namespace wray::test
