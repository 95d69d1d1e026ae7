/*
 * Runs a program as a child with pipes on its standard input and output, and puts a deadline on
 * reads and on the wait for its exit. read_some is the one place that takes bytes from the child;
 * line() and what builds on it consume them from buffer_, while output_holds searches the full
 * record in all_. in_ and out_ turn to -1 once closed, and reaped_ marks that the process id no
 * longer belongs to this child.
 */
#include "multimachine/node_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace wray::test {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int millis_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

NodeProcess::NodeProcess(const std::vector<std::string>& argv) {
  int to_child[2], from_child[2];
  // Close-on-exec keeps these ends out of nodes started later; a stray copy of the write end would
  // keep this child from seeing the end of its input. The dup2 copies on 0 and 1 do not carry the
  // flag.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its nodes along
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // After a failed fork pid_ is -1, so started() is false; out_ stays open until a read meets its
  // end or the destructor closes it.
  if (pid_ < 0) close_input();
}

NodeProcess::~NodeProcess() {
  close_input();
  if (running()) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child so that it does not stay behind as a zombie.
    wait(5);
  }
  if (out_ >= 0) ::close(out_);
}

std::optional<std::string> NodeProcess::line(double seconds) {
  const auto deadline = deadline_after(seconds);
  for (;;) {
    std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return text;
    }
    if (out_ < 0) return std::nullopt;
    // When the output has just ended out_ is -1, and the next pass returns nullopt. A last piece
    // without a newline stays in buffer_ and is not returned as a line.
    if (!read_some(millis_until(deadline)) && out_ >= 0) return std::nullopt;
  }
}

bool NodeProcess::read_some(int millis) {
  for (;;) {
    pollfd p{out_, POLLIN, 0};
    int n = ::poll(&p, 1, millis);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char chunk[4096];
    ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    all_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

bool NodeProcess::output_holds(const std::string& text, double seconds, std::size_t from) {
  const auto deadline = deadline_after(seconds);
  // Searches all_ rather than the new chunk, so text split over two reads is found, and text that
  // already arrived counts even with no time left.
  while (all_.find(text, from) == std::string::npos) {
    if (out_ < 0 || Clock::now() >= deadline) return false;
    read_some(millis_until(deadline));
  }
  return true;
}

void NodeProcess::type(const std::string& keys) {
  const char* p = keys.data();
  std::size_t left = keys.size();
  // A pipe may take part of the bytes, so the rest is offered again.
  while (in_ >= 0 && left > 0) {
    ssize_t n = ::write(in_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Lines before the match are consumed and lost to later line() calls, though output() still has
// them. The deadline covers the whole search.
std::optional<std::string> NodeProcess::line_starting(const std::string& prefix, double seconds) {
  const auto deadline = deadline_after(seconds);
  for (;;) {
    auto text = line(millis_until(deadline) / 1000.0);
    if (!text || text->rfind(prefix, 0) == 0) return text;
  }
}

std::vector<std::string> NodeProcess::rest(double seconds) {
  const auto deadline = deadline_after(seconds);
  std::vector<std::string> lines;
  while (auto text = line(millis_until(deadline) / 1000.0)) lines.push_back(*text);
  return lines;
}

void NodeProcess::send(const std::string& text) { type(text + "\n"); }

void NodeProcess::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void NodeProcess::signal(int sig) {
  // Once the child is reaped its id may go to another process, hence the check.
  if (running()) ::kill(pid_, sig);
}

int NodeProcess::wait(double seconds) {
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  const auto deadline = deadline_after(seconds);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // For example, exit code 3 gives 3, and a child ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      return status_;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      status_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<int> wait_all(const std::vector<NodeProcess*>& nodes, double seconds) {
  // One deadline serves the whole list: with 10 seconds and a first node that takes 4, the second
  // has 6 left. At 0 left, wait() still checks once, so a node that already ended gives its real
  // code.
  const auto deadline = deadline_after(seconds);
  std::vector<int> codes;
  for (NodeProcess* n : nodes) codes.push_back(n->wait(millis_until(deadline) / 1000.0));
  return codes;
}

}  // namespace wray::test
