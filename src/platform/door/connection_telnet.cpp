// A caller on a socket the BBS handed over (DOOR32.SYS comm type 2). The
// door speaks telnet itself through libtelnet: IAC bytes are doubled on the
// way out and undone on the way in, and the door offers binary, echo and
// suppress-go-ahead. libtelnet's callback only collects bytes into buffers
// (no exception can cross it); the socket is read and written outside it.
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libtelnet.h>

#include "platform/door/connection.h"
#include "platform/door/signals.h"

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
  socklen_t size = sizeof value;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0) return;
  const int on = 1;
  if (value == on || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return;
  g_no_delay.value = value;
  g_no_delay.fd = fd;
}

}  // namespace

void give_back_no_delay() {
  const int fd = g_no_delay.fd;
  if (fd < 0) return;
  const int value = g_no_delay.value;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
  g_no_delay.fd = -1;
}

namespace {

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
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r == 0 || (r < 0 && errno == EINTR)) return ReadStatus::kTimeout;
    if (r < 0) return ReadStatus::kClosed;
    return read_ready(out);
  }

  ReadStatus read_ready(std::string& out) override {
    if (fd_ < 0) return ReadStatus::kClosed;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    took_all_ = n > 0 && static_cast<std::size_t>(n) < sizeof buf;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadStatus::kTimeout;
    if (n <= 0) return ReadStatus::kClosed;  // the caller hung up
    telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
    if (!flush()) return ReadStatus::kClosed;  // answers to the client's negotiation
    if (input_.empty()) return ReadStatus::kTimeout;
    out += input_;
    input_.clear();
    return ReadStatus::kData;
  }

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
    if (fd_ > STDERR_FILENO) ::close(fd_);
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
    std::string_view rest = output_;
    while (!rest.empty()) {
      if (hang_up_signalled()) {  // gone already: do not block on it
        output_.clear();
        return false;
      }
      // Never blocking in the kernel: a caller who stops reading fills the
      // socket, and the wait below gives up after the stalled-write limit.
      ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR && !hang_up_signalled()) continue;
      if (n < 0 && errno == EAGAIN) {
        if (wait_writable(fd_, stalled_write_ms())) continue;
      }
      output_.clear();
      return false;
    }
    output_.clear();
    return true;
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
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return refuse("it is not an open descriptor");
  if (!S_ISSOCK(st.st_mode)) {
    return refuse(fd <= STDERR_FILENO ? "it is the door's own standard descriptor, not a socket"
                                      : "it is not a socket");
  }
  auto t = std::make_unique<TelnetConnection>(fd);
  if (!t->ok() || !t->start()) return refuse("the caller's connection is gone");
  return t;
}

}  // namespace wray::door
