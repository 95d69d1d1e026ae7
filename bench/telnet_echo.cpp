// Key echo on a loopback telnet socket against the same through a stdio
// pseudo-terminal, in one run: doordemo at its name prompt echoes each key
// (a letter, then a backspace that erases it), keys typed in runs 30 ms
// apart as a held-down key or pasted keys come. The figure is the 99th
// percentile from a key's send to its echo's first byte.
//
//   bench_telnet_echo <doordemo> [keys]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char kBench[] = "telnet_echo";
constexpr int kGapMs = 30;

bool wait_for(int fd, const std::string& text, int timeout_ms) {
  std::string got;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Sends `keys` keys 30 ms apart on fd; the p99 in ms from each send to the
// first byte back, -1 when an echo never came.
double echo_p99(int fd, int keys) {
  std::vector<double> ms;
  char buf[4096];
  for (int i = 0; i < keys; ++i) {
    const char key = i % 2 ? '\b' : 'a';
    const auto sent = Clock::now();
    if (::write(fd, &key, 1) != 1) return -1;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0 || ::read(fd, buf, sizeof buf) <= 0) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    const auto next = sent + std::chrono::milliseconds(kGapMs);
    while (Clock::now() < next) {  // the rest of the echo, until the next key is due
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long>(left, 0))) > 0) {
        if (::read(fd, buf, sizeof buf) <= 0) return -1;
      }
    }
  }
  std::sort(ms.begin(), ms.end());
  return ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
}

std::string drop32(const std::string& dir, int comm, int handle) {
  const std::string path = dir + "/DOOR32.SYS";
  std::ofstream(path, std::ios::binary) << comm << "\r\n" << handle
      << "\r\n38400\r\nBench BBS 1.0\r\n1\r\nEcho Caller\r\necho\r\n10\r\n30\r\n1\r\n2\r\n";
  return path;
}

void end(pid_t pid, int fd) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(fd);
}

// The door on the BBS's end of a loopback TCP connection; fd is the caller's.
pid_t start_telnet(const std::string& program, const std::string& dir, int& caller) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  const int bbs = ::accept4(listener, nullptr, nullptr, 0);
  ::close(listener);
  const int handle = ::fcntl(bbs, F_DUPFD, 20);
  ::close(bbs);
  const std::string drop = drop32(dir, 2, handle);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::execl(program.c_str(), program.c_str(), drop.c_str(), "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(handle);
  return pid;
}

pid_t start_pty(const std::string& program, const std::string& dir, int& caller) {
  const std::string drop = drop32(dir, 1, 0);
  termios modes{};
  cfmakeraw(&modes);
  const pid_t pid = ::forkpty(&caller, nullptr, &modes, nullptr);
  if (pid == 0) {
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::execl(program.c_str(), program.c_str(), drop.c_str(), "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wray::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <doordemo> [keys]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int keys = argc > 2 ? std::atoi(argv[2]) : 400;
  char program[PATH_MAX];
  if (!::realpath(argv[1], program)) return 2;
  char tmpl[] = "/tmp/wrayecho.XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  double telnet = 1e300, pty = 1e300;
  for (int round = 0; round < 3; ++round) {  // in turn, best of three
    int caller = -1;
    pid_t pid = start_telnet(program, dir, caller);
    if (pid < 0 || !wait_for(caller, "Your name: ", 10000)) run_invalid(kBench, "the telnet door never asked");
    else telnet = std::min(telnet, echo_p99(caller, keys));
    end(pid, caller);
    pid = start_pty(program, dir, caller);
    if (pid < 0 || !wait_for(caller, "Your name: ", 10000)) run_invalid(kBench, "the pty door never asked");
    else pty = std::min(pty, echo_p99(caller, keys));
    end(pid, caller);
  }
  std::remove((dir + "/DOOR32.SYS").c_str());
  ::rmdir(dir.c_str());
  if (telnet < 0 || pty < 0) run_invalid(kBench, "an echo never came");
  figure_limit(kBench, "key echo p99 on a loopback telnet socket, keys 30 ms apart, ms (peer: a pty)",
               telnet, pty, 2);
  return exit_status();
}
