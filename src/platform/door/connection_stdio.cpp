// Standard input and output as the caller's line (a stdio door), and the
// local terminal in raw mode on the same descriptors.
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/door/connection.h"
#include "platform/door/signals.h"

namespace wray::door {
namespace {

// The output descriptor's flags before the line made it non-blocking, for
// restoring from anywhere (also a signal handler: fcntl is async-signal-safe).
struct SavedFlags {
  volatile int fd = -1;
  volatile int flags = 0;
};
SavedFlags g_out_flags;

void make_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  g_out_flags.flags = flags;
  g_out_flags.fd = fd;
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void restore_out_flags() {
  const int fd = g_out_flags.fd;
  if (fd >= 0) ::fcntl(fd, F_SETFL, g_out_flags.flags);
  g_out_flags.fd = -1;
}

class FdConnection : public Connection {
 public:
  FdConnection(int in, int out) : in_(in), out_(out) {
    make_non_blocking(out_);
    static bool registered = false;
    if (!registered) {
      std::atexit(restore_terminal_now);
      registered = true;
    }
  }
  ~FdConnection() override { FdConnection::close(); }

  ReadStatus read(std::string& out, int timeout_ms) override {
    if (in_ < 0) return ReadStatus::kClosed;
    pollfd p{in_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r == 0 || (r < 0 && errno == EINTR)) return ReadStatus::kTimeout;
    if (r < 0) return ReadStatus::kClosed;
    return read_ready(out);
  }

  ReadStatus read_ready(std::string& out) override {
    if (in_ < 0) return ReadStatus::kClosed;
    char buf[4096];
    ssize_t n = ::read(in_, buf, sizeof buf);
    took_all_ = n > 0 && static_cast<std::size_t>(n) < sizeof buf;
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return ReadStatus::kData;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadStatus::kTimeout;
    return ReadStatus::kClosed;  // end of input or a read error: the caller is gone
  }

  bool write(std::string_view bytes) override {
    if (out_ < 0) return false;
    while (!bytes.empty()) {
      if (hang_up_signalled()) return false;  // gone already: do not block on it
      ssize_t n = ::write(out_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      // A write blocked on a caller who reads nothing ends on a hang-up signal.
      if (n < 0 && errno == EINTR && !hang_up_signalled()) continue;
      if (n < 0 && errno == EAGAIN) {  // full: wait until it drains, within the limit
        if (wait_writable(out_, stalled_write_ms())) continue;
      }
      return false;
    }
    return true;
  }

  int wait_fd() const override { return in_; }
  bool read_took_all() const override { return took_all_; }

  void close() override {
    // Standard descriptors stay open for the process; only stop using them.
    if (out_ >= 0 && out_ == g_out_flags.fd) restore_out_flags();
    in_ = out_ = -1;
  }

 protected:
  int in_, out_;
  bool took_all_ = false;
};

// The saved modes of the terminal in raw mode, for restoring from anywhere
// (also a signal handler: tcsetattr is async-signal-safe).
struct SavedTerminal {
  int fd = -1;
  termios modes{};
};
SavedTerminal g_saved;

class TerminalConnection : public FdConnection {
 public:
  TerminalConnection(int in, int out, bool local) : FdConnection(in, out), local_(local) {}
  ~TerminalConnection() override { TerminalConnection::close(); }

  bool enter_raw() {
    termios t;
    if (::tcgetattr(in_, &t) != 0) return false;
    g_saved.modes = t;
    g_saved.fd = in_;
    // Keys one by one, no echo, no signals from keys, no flow control. On the
    // console output processing stays on so a line feed reaches the screen as
    // CR LF; a caller behind a pseudo-terminal gets the bytes as they are.
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    if (!local_) t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(in_, TCSAFLUSH, &t) == 0;
  }

  void close() override {
    restore_terminal_now();
    FdConnection::close();
  }
  bool is_local() const override { return local_; }
  int local_rows() const override {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_row;
  }

 private:
  bool local_;
};

}  // namespace

bool wait_writable(int fd, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    if (r == 0 || errno != EINTR || hang_up_signalled()) return false;
  }
}

void restore_terminal_now() {
  if (g_saved.fd >= 0) ::tcsetattr(g_saved.fd, TCSAFLUSH, &g_saved.modes);
  g_saved.fd = -1;
  restore_out_flags();
  give_back_no_delay();
}

namespace {

std::unique_ptr<Connection> raw_terminal(int in_fd, int out_fd, bool local) {
  if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
  auto t = std::make_unique<TerminalConnection>(in_fd, out_fd, local);
  if (!t->enter_raw()) return nullptr;
  return t;
}

}  // namespace

std::unique_ptr<Connection> open_local_terminal(int in_fd, int out_fd) {
  return raw_terminal(in_fd, out_fd, true);
}

std::unique_ptr<Connection> open_stdio(int in_fd, int out_fd) {
  if (auto t = raw_terminal(in_fd, out_fd, false)) return t;
  return std::make_unique<FdConnection>(in_fd, out_fd);
}

}  // namespace wray::door
