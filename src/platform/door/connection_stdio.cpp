// Standard input and output as the caller's line (a stdio door), and the
// local terminal in raw mode on the same descriptors.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/door/connection.h"
#include "platform/door/signals.h"
#include "platform/os/streams.h"
#include "platform/os/terminal.h"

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
  const int flags = os::descriptor_flags(fd);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  g_out_flags.flags = flags;
  g_out_flags.fd = fd;
  os::set_descriptor_flags(fd, flags | O_NONBLOCK);
}

void restore_out_flags() {
  const int fd = g_out_flags.fd;
  if (fd >= 0) os::set_descriptor_flags(fd, g_out_flags.flags);
  g_out_flags.fd = -1;
}

// The most one read takes: a read that took less emptied the line.
constexpr std::size_t kReadBytes = 4096;

ReadStatus status_of(os::StreamRead got) {
  switch (got) {
    case os::StreamRead::kData: return ReadStatus::kData;
    case os::StreamRead::kNothing: return ReadStatus::kTimeout;
    case os::StreamRead::kEnded: break;
  }
  return ReadStatus::kClosed;  // end of input or a read error: the caller is gone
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
    const os::StreamRead ready = os::wait_readable(in_, timeout_ms);
    if (ready != os::StreamRead::kData) return status_of(ready);
    return read_ready(out);
  }

  ReadStatus read_ready(std::string& out) override {
    if (in_ < 0) return ReadStatus::kClosed;
    const std::size_t before = out.size();
    const os::StreamRead got = os::read_now(in_, os::StreamKind::kDescriptor, out, kReadBytes);
    took_all_ = got == os::StreamRead::kData && out.size() - before < kReadBytes;
    return status_of(got);
  }

  bool write(std::string_view bytes) override {
    // A write blocked on a caller who reads nothing ends on a hang-up
    // signal; a full pipe is waited on within the stalled-write limit.
    return os::write_whole(out_, os::StreamKind::kDescriptor, bytes, stalled_write_ms(), hang_up_signalled);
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
    if (!os::terminal_modes(in_, t)) return false;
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
    return os::set_terminal_modes(in_, t);
  }

  void close() override {
    restore_terminal_now();
    FdConnection::close();
  }
  bool is_local() const override { return local_; }
  int local_rows() const override {
    return os::terminal_rows(out_);
  }

 private:
  bool local_;
};

}  // namespace

void restore_terminal_now() {
  if (g_saved.fd >= 0) os::set_terminal_modes(g_saved.fd, g_saved.modes);
  g_saved.fd = -1;
  restore_out_flags();
  give_back_no_delay();
}

namespace {

std::unique_ptr<Connection> raw_terminal(int in_fd, int out_fd, bool local) {
  if (!os::is_terminal(in_fd) || !os::is_terminal(out_fd)) return nullptr;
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
