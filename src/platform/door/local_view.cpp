#include "platform/door/local_view.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/sockets.h"
#include "platform/os/streams.h"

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

// Tells a connection why it is not served; a fresh socket's buffer always
// has room for the three bytes, so the send never waits.
void refuse(int fd, SpyRefusal why) {
  std::string unread;  // what the peer sent is taken, so the close resets nothing
  (void)os::receive_all_now(fd, unread, 64 * 1024);
  const char reply[] = {kRefusalLead, static_cast<char>(why), '\n'};
  (void)os::send_now(fd, std::string_view(reply, sizeof reply));
}

// Reads what the socket holds; false at its end or on an error (nobody
// sends more than 64 KiB in earnest).
bool read_available(int fd, std::string& into) { return os::receive_all_now(fd, into, 64 * 1024); }

}  // namespace

bool read_refusal(std::string_view reply, SpyRefusal& why) {
  if (reply.size() < 2 || reply[0] != kRefusalLead) return false;
  why = static_cast<SpyRefusal>(reply[1]);
  return true;
}

int connect_local_view(const std::string& path) { return os::connect_local_socket(path); }

bool send_spy_message(int fd, SpyMessage type, std::string_view data) {
  do {  // one frame at least, so an empty message is sent too
    std::size_t n = std::min<std::size_t>(data.size(), 255);
    std::string frame;
    frame += static_cast<char>(type);
    frame += static_cast<char>(n);
    frame.append(data.substr(0, n));
    data.remove_prefix(n);
    if (!os::send_blocking(fd, frame)) return false;
  } while (!data.empty());
  return true;
}

LocalView::~LocalView() { close(); }

bool LocalView::open(const std::string& path, std::string& error) {
  close();
  const int fd = os::listen_local_socket(path, kListenBacklog, error);
  if (fd < 0) return false;
  listen_fd_ = fd;
  path_ = path;
  return true;
}

void LocalView::close() {
  drop_viewer(false);
  for (Pending& p : pending_) os::close_descriptor(p.fd);
  pending_.clear();
  if (listen_fd_ >= 0) {
    os::close_descriptor(listen_fd_);
    os::unlink_path(path_);
  }
  listen_fd_ = -1;
}

void LocalView::add_poll_fds(std::vector<pollfd>& fds) const {
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  // POLLOUT is requested only while output is queued. An idle socket is nearly always writable, so
  // asking for it constantly would make poll return at once each time.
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
    if (pending_[i].fd >= 0) os::close_descriptor(pending_[i].fd);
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
  if (os::wait_ready(fds.data(), fds.size(), 0) > 0) service(fds);
}

void LocalView::accept_waiting() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    const int fd = os::accept_connection(listen_fd_);
    if (fd < 0) break;
    if (!os::peer_is_this_user(fd)) {
      refuse(fd, SpyRefusal::kNotAllowed);
      os::close_descriptor(fd);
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
  os::close_descriptor(victim->fd);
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
      (void)os::send_now(p.fd, line);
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
    os::close_descriptor(p.fd);  // answered, refused (a viewer is there already) or gone
    p.fd = -1;
    return;
  }
  if (!open) {
    os::close_descriptor(p.fd);
    p.fd = -1;
  }
}

void LocalView::read_viewer() {
  bool open = read_available(viewer_fd_, viewer_in_);
  // Messages are handled before the end of the stream is acted on, so keys sent just before a
  // disconnect still count.
  if (!take_messages(viewer_in_) || !open) drop_viewer();
}

// An incomplete frame stays in buf for the next read. A kView or kInfo frame from an attached
// viewer ends the connection.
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
      // The argument is signed: byte 0xFB arrives as -5, and a message without data gives 0.
      int arg = data.empty() ? 0 : static_cast<signed char>(data[0]);
      events_.command(type, arg);
    }
    // The view is gone and buf may be the cleared viewer_in_, so parsing stops. True is returned
    // because nothing is left to close.
    if (viewer_fd_ < 0) return true;  // an action ended the view
  }
  return true;
}

void LocalView::send(std::string_view bytes) {
  if (viewer_fd_ < 0 || bytes.empty()) return;
  if (!out_.empty()) flush();  // a spy that reads keeps up through long output
  if (viewer_fd_ < 0) return;
  if (out_.empty()) {
    const long n = os::send_now(viewer_fd_, bytes);
    if (n < 0) {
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
    const long n = os::send_now(viewer_fd_, out_);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return;  // full: the rest goes when it drains
    drop_viewer();
    return;
  }
}

void LocalView::drop_viewer(bool notify) {
  if (viewer_fd_ < 0) return;
  os::close_descriptor(viewer_fd_);
  viewer_fd_ = -1;
  viewer_in_.clear();
  out_.clear();
  if (notify && events_.detached) events_.detached();
}

}  // namespace wray::door
