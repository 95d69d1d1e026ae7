#include "concurrency_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace wray::test {

pid_t spawn(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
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
  if (n == 1 && c) *c = byte;
  return n == 1;
}

}  // namespace wray::test
