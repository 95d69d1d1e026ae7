// A caller on a socket the BBS handed over (DOOR32.SYS comm type 2). The
// door speaks telnet itself through libtelnet: IAC bytes are doubled on the
// way out and undone on the way in, and the door offers binary, echo and
// suppress-go-ahead. libtelnet's callback only collects bytes into buffers
// (no exception can cross it); the socket is read and written outside it.
#include <unistd.h>

#include <cerrno>

#include <libtelnet.h>

#include "platform/door/connection.h"
#include "platform/door/signals.h"
#include "platform/os/file_io.h"
#include "platform/os/sockets.h"
#include "platform/os/streams.h"

namespace wray::door {
namespace {

// What the door will do and wants the client to do.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The BBS's TCP_NODELAY setting of the socket while the door has it, so
// that it is given back at the end, also from a signal handler (setsockopt
// is async-signal-safe).
struct SavedNoDelay {
  volatile int fd = -1;
  volatile int value = 0;
};
SavedNoDelay g_no_delay;

// Replies go out as soon as they are written: each is one write already,
// and without this the kernel holds a reply written while the caller's
// acknowledgement of the last one is delayed (some 40 ms for keys that
// come quickly). Not a TCP socket (a Unix one in a test): nothing to set.
void take_no_delay(int fd) {
  int value = 0;
  if (!os::tcp_no_delay(fd, value)) return;
  const int on = 1;
  if (value == on || !os::set_tcp_no_delay(fd, on)) return;
  g_no_delay.value = value;
  g_no_delay.fd = fd;
}

}  // namespace

void give_back_no_delay() {
  const int fd = g_no_delay.fd;
  if (fd < 0) return;
  os::set_tcp_no_delay(fd, g_no_delay.value);
  g_no_delay.fd = -1;
}

namespace {

// The most one read takes: a read that took less emptied the socket.
constexpr std::size_t kReadBytes = 4096;

class TelnetConnection : public Connection {
 public:
  explicit TelnetConnection(int fd) : fd_(fd) {
    telnet_ = telnet_init(kOptions, &TelnetConnection::on_event, 0, this);
    take_no_delay(fd_);
  }
  ~TelnetConnection() override { TelnetConnection::close(); }

  bool ok() const { return telnet_ != nullptr; }

  // The door's opening offers; the client's answers arrive with the input.
  bool start() {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    return flush();
  }

  int wait_fd() const override { return fd_; }
  bool read_took_all() const override { return took_all_; }

  ReadStatus read(std::string& out, int timeout_ms) override {
    if (fd_ < 0) return ReadStatus::kClosed;
    const os::StreamRead ready = os::wait_readable(fd_, timeout_ms);
    if (ready == os::StreamRead::kNothing) return ReadStatus::kTimeout;
    if (ready == os::StreamRead::kEnded) return ReadStatus::kClosed;
    return read_ready(out);
  }

  ReadStatus read_ready(std::string& out) override {
    if (fd_ < 0) return ReadStatus::kClosed;
    std::string bytes;
    return taken(os::read_now(fd_, os::StreamKind::kSocket, bytes, kReadBytes), bytes, out);
  }

 private:
  // What one read of the socket brought, through the telnet decoder.
  ReadStatus taken(os::StreamRead got, const std::string& bytes, std::string& out) {
    took_all_ = got == os::StreamRead::kData && bytes.size() < kReadBytes;
    if (got == os::StreamRead::kNothing) return ReadStatus::kTimeout;
    if (got == os::StreamRead::kEnded) return ReadStatus::kClosed;  // the caller hung up
    telnet_recv(telnet_, bytes.data(), bytes.size());
    if (!flush()) return ReadStatus::kClosed;  // answers to the client's negotiation
    if (input_.empty()) return ReadStatus::kTimeout;
    out += input_;
    input_.clear();
    return ReadStatus::kData;
  }

 public:
  bool write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    telnet_send(telnet_, bytes.data(), bytes.size());
    return flush();
  }

  void close() override {
    if (telnet_) telnet_free(telnet_);
    telnet_ = nullptr;
    if (fd_ >= 0 && fd_ == g_no_delay.fd) give_back_no_delay();
    // Close our copy only: a shutdown would end the BBS's session too. A
    // socket handed over as a standard descriptor stays the process's.
    if (fd_ > STDERR_FILENO) os::close_descriptor(fd_);
    fd_ = -1;
  }

 private:
  static void on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) noexcept {
    auto* self = static_cast<TelnetConnection*>(self_ptr);
    switch (ev->type) {
      case TELNET_EV_DATA: self->input_.append(ev->data.buffer, ev->data.size); break;
      case TELNET_EV_SEND: self->output_.append(ev->data.buffer, ev->data.size); break;
      default: break;  // negotiation is answered by libtelnet; errors drop the bad bytes
    }
  }

  bool flush() {
    // Never blocking in the kernel: a caller who stops reading fills the
    // socket, and the write gives up after the stalled-write limit.
    const bool sent = output_.empty() ||
                      os::write_whole(fd_, os::StreamKind::kSocket, output_, stalled_write_ms(), hang_up_signalled);
    output_.clear();
    return sent;
  }

  int fd_;
  bool took_all_ = false;
  telnet_t* telnet_ = nullptr;
  std::string input_;
  std::string output_;
};

}  // namespace

std::unique_ptr<Connection> open_telnet_socket(int fd, std::string* why) {
  const auto refuse = [why](std::string text) -> std::unique_ptr<Connection> {
    if (why) *why = std::move(text);
    return nullptr;
  };
  bool socket = false;
  if (!os::is_open_descriptor(fd, socket)) return refuse("it is not an open descriptor");
  if (!socket) {
    return refuse(fd <= STDERR_FILENO ? "it is the door's own standard descriptor, not a socket" : "it is not a socket");
  }
  auto t = std::make_unique<TelnetConnection>(fd);
  if (!t->ok() || !t->start()) return refuse("the caller's connection is gone");
  return t;
}

}  // namespace wray::door
