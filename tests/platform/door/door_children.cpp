/*
 * Runs the demo door as a child process and gives a test bounded ways to watch it. spawn wires the
 * test's descriptors to the child's input and output and hands back a pipe for its errors;
 * read_until drains such descriptors, and wait_exit reaps the child through wait_status. A pid can
 * be reaped once, so a test calls one of the two waits, once.
 */
#include "door_children.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace wray::door::test {

Child spawn(const std::vector<std::string>& args, int in, int out, int keep_fd, bool new_session,
            const char* lang, const std::vector<std::string>& env) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (new_session) setsid();
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", lang, 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    dup2(in, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    // Clears close-on-exec, so the descriptor survives execv under the same number.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    std::vector<char*> argv;
    std::string prog = WRAY_DOORDEMO;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this write end, read_until on err_fd would not see the stream end after
  // the child exits.
  close(err[1]);
  c.err_fd = err[0];
  return c;
}

std::string read_until(int fd, const std::string& until, int timeout_ms) {
  std::string got;
  // An empty string is found at position 0 of anything, so without the empty() test the loop would
  // stop before its first read.
  while (until.empty() || got.find(until) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

int wait_status(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  // After SIGKILL this blocking wait reaps the child, so no zombie is left.
  waitpid(pid, nullptr, 0);
  return -1;
}

int wait_exit(pid_t pid, int seconds) {
  int status = wait_status(pid, seconds);
  if (status < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

std::string lines(const std::vector<std::string>& l) {
  std::string s;
  for (const auto& x : l) s += x + "\r\n";
  return s;
}

std::string door_sys() {
  return lines({"COM1:", "19200", "8", "4", "19200", "Y", "N", "Y", "Y", "JOHN SMITH", "Town",
                "1", "2", "", "100", "12", "01/02/24", "1800", "30", "GR"});
}

}  // namespace wray::door::test
