#include "platform/door/local_view.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/os/clock.h"

namespace wray::door {
namespace {

// A connection that has not said what it wants by then is closed. wrayspy
// sends its first message with its connect, so this is short.
constexpr std::int64_t kHandshakeMs = 500;
// Connections waiting to say what they want, at most; when a new one comes
// the oldest silent one makes room, so a newcomer always gets its handshake
// and silent connections can never hide the node from wrayspy's list.
constexpr std::size_t kMaxPending = 8;
// Connections taken from the listen queue each time it is ready.
constexpr int kAcceptsPerWake = 16;
constexpr int kListenBacklog = 64;

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int connect_to(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// True when a process listens on the socket file at path.
bool someone_listens(const sockaddr_un& addr) {
  int fd = connect_to(addr);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// The peer runs as this process's user, or as root.
bool peer_allowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == 0 || cred.uid == ::geteuid();
}

// Tells a connection why it is not served; a fresh socket's buffer always
// has room for the three bytes, so the send never waits.
void refuse(int fd, SpyRefusal why) {
  char unread[256];  // what the peer sent is taken, so the close resets nothing
  while (::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0) {
  }
  const char reply[] = {kRefusalLead, static_cast<char>(why), '\n'};
  (void)::send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Reads what the socket holds; false at its end or on an error.
bool read_available(int fd, std::string& into) {
  char buf[1024];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      if (into.size() > 64 * 1024) return false;  // nobody sends that much in earnest
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

bool read_refusal(std::string_view reply, SpyRefusal& why) {
  if (reply.size() < 2 || reply[0] != kRefusalLead) return false;
  why = static_cast<SpyRefusal>(reply[1]);
  return true;
}

int connect_local_view(const std::string& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return connect_to(addr);
}

bool send_spy_message(int fd, SpyMessage type, std::string_view data) {
  do {  // one frame at least, so an empty message is sent too
    std::size_t n = std::min<std::size_t>(data.size(), 255);
    std::string frame;
    frame += static_cast<char>(type);
    frame += static_cast<char>(n);
    frame.append(data.substr(0, n));
    data.remove_prefix(n);
    std::string_view rest = frame;
    while (!rest.empty()) {
      ssize_t w = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      rest.remove_prefix(static_cast<std::size_t>(w));
    }
  } while (!data.empty());
  return true;
}

LocalView::~LocalView() { close(); }

bool LocalView::open(const std::string& path, std::string& error) {
  close();
  sockaddr_un addr;
  if (!fill_address(path, addr)) {
    error = "socket path too long";
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Only this user may reach the socket file while it exists.
  mode_t old_mask = ::umask(0177);
  int r = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (r != 0 && errno == EADDRINUSE) {
    if (someone_listens(addr)) {
      ::umask(old_mask);
      ::close(fd);
      error = "another process offers this node's view";
      return false;
    }
    ::unlink(path.c_str());  // left by a node that died
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  ::umask(old_mask);
  if (r != 0 || ::listen(fd, kListenBacklog) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  listen_fd_ = fd;
  path_ = path;
  return true;
}

void LocalView::close() {
  drop_viewer(false);
  for (Pending& p : pending_) ::close(p.fd);
  pending_.clear();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(path_.c_str());
  }
  listen_fd_ = -1;
}

void LocalView::add_poll_fds(std::vector<pollfd>& fds) const {
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  if (viewer_fd_ >= 0)
    fds.push_back({viewer_fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
  for (const Pending& p : pending_) fds.push_back({p.fd, POLLIN, 0});
}

void LocalView::service(const std::vector<pollfd>& fds) {
  for (const pollfd& p : fds) {
    if (!p.revents) continue;
    if (p.fd == listen_fd_) {
      accept_waiting();
    } else if (p.fd == viewer_fd_) {
      if (p.revents & POLLOUT) flush();
      if (viewer_fd_ >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) read_viewer();
    } else {
      for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].fd == p.fd) {
          read_pending(pending_[i]);
          break;
        }
    }
  }
  expire_pending();
}

// Connections that never said what they want, and those done with.
void LocalView::expire_pending() {
  if (pending_.empty()) return;  // the usual case: no clock read on every wake
  std::int64_t now = os::clock().now_ms();
  for (std::size_t i = 0; i < pending_.size();) {
    if (pending_[i].fd >= 0 && now - pending_[i].since_ms < kHandshakeMs) {
      ++i;
      continue;
    }
    if (pending_[i].fd >= 0) ::close(pending_[i].fd);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

int LocalView::next_deadline_ms() const {
  if (pending_.empty()) return -1;
  std::int64_t oldest = pending_.front().since_ms;
  for (const Pending& p : pending_) oldest = std::min(oldest, p.since_ms);
  // At least a millisecond, so a wait bounded by it always moves on.
  return static_cast<int>(std::clamp<std::int64_t>(oldest + kHandshakeMs - os::clock().now_ms(), 1, kHandshakeMs));
}

void LocalView::poll_now() {
  if (listen_fd_ < 0) return;
  std::vector<pollfd> fds;
  add_poll_fds(fds);
  if (::poll(fds.data(), fds.size(), 0) > 0) service(fds);
}

void LocalView::accept_waiting() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (!peer_allowed(fd)) {
      refuse(fd, SpyRefusal::kNotAllowed);
      ::close(fd);
      continue;
    }
    make_room();
    pending_.push_back({fd, os::clock().now_ms(), {}});
    read_pending(pending_.back());  // its first message usually came with it
  }
  expire_pending();
}

// Takes what the waiting connections have sent, drops those that timed out,
// and when the list is still full closes the oldest that has said nothing
// (or the oldest of all, when every one has sent a part).
void LocalView::make_room() {
  for (std::size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].fd >= 0) read_pending(pending_[i]);
  expire_pending();
  if (pending_.size() < kMaxPending) return;
  auto victim = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.in.empty(); });
  if (victim == pending_.end()) victim = pending_.begin();
  refuse(victim->fd, SpyRefusal::kBusy);
  ::close(victim->fd);
  pending_.erase(victim);
}

void LocalView::read_pending(Pending& p) {
  bool open = read_available(p.fd, p.in);
  if (p.in.size() >= 2) {
    auto type = static_cast<SpyMessage>(p.in[0]);
    std::size_t len = static_cast<unsigned char>(p.in[1]);
    if (p.in.size() < 2 + len && open) return;
    p.in.erase(0, 2 + std::min(len, p.in.size() - 2));
    // A viewer that hung up as this one came (its end not yet seen in this
    // wake: the listening socket is served first) leaves the node unwatched.
    if (type == SpyMessage::kView && viewer_fd_ >= 0 && open) read_viewer();
    if (type == SpyMessage::kInfo) {
      std::string line = events_.info ? events_.info() : std::string("\n");
      (void)::send(p.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (type == SpyMessage::kView && viewer_fd_ < 0 && open) {
      viewer_fd_ = p.fd;
      viewer_in_ = std::move(p.in);
      out_.clear();
      p.fd = -1;  // now the viewer's; the pending entry goes
      if (events_.attached) events_.attached();
      if (viewer_fd_ >= 0 && !viewer_in_.empty() && !take_messages(viewer_in_)) drop_viewer();
      return;
    }
    if (type == SpyMessage::kView && open) refuse(p.fd, SpyRefusal::kWatched);
    ::close(p.fd);  // answered, refused (a viewer is there already) or gone
    p.fd = -1;
    return;
  }
  if (!open) {
    ::close(p.fd);
    p.fd = -1;
  }
}

void LocalView::read_viewer() {
  bool open = read_available(viewer_fd_, viewer_in_);
  if (!take_messages(viewer_in_) || !open) drop_viewer();
}

bool LocalView::take_messages(std::string& buf) {
  while (buf.size() >= 2) {
    auto type = static_cast<SpyMessage>(buf[0]);
    std::size_t len = static_cast<unsigned char>(buf[1]);
    if (buf.size() < 2 + len) break;
    std::string data = buf.substr(2, len);
    buf.erase(0, 2 + len);  // taken before it acts: an action may end the visit
    if (type == SpyMessage::kKeys) {
      if (events_.keys) events_.keys(data);
    } else if (type == SpyMessage::kView || type == SpyMessage::kInfo) {
      return false;  // not a viewer's message
    } else if (events_.command) {
      int arg = data.empty() ? 0 : static_cast<signed char>(data[0]);
      events_.command(type, arg);
    }
    if (viewer_fd_ < 0) return true;  // an action ended the view
  }
  return true;
}

void LocalView::send(std::string_view bytes) {
  if (viewer_fd_ < 0 || bytes.empty()) return;
  if (!out_.empty()) flush();  // a spy that reads keeps up through long output
  if (viewer_fd_ < 0) return;
  if (out_.empty()) {
    ssize_t n;
    do n = ::send(viewer_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      drop_viewer();
      return;
    }
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (bytes.empty()) return;
  if (out_.size() + bytes.size() > kMaxQueuedBytes) {  // it stopped reading
    drop_viewer();
    return;
  }
  out_.append(bytes);
}

void LocalView::flush() {
  while (!out_.empty()) {
    ssize_t n = ::send(viewer_fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    drop_viewer();
    return;
  }
}

void LocalView::drop_viewer(bool notify) {
  if (viewer_fd_ < 0) return;
  ::close(viewer_fd_);
  viewer_fd_ = -1;
  viewer_in_.clear();
  out_.clear();
  if (notify && events_.detached) events_.detached();
}

}  // namespace wray::door
