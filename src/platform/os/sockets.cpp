/*
 * Opens, accepts and checks Unix stream sockets, and reads or sets properties of descriptors
 * handed in by the caller. Both the connecting and the listening side build their address through
 * fill_address. The listening side also uses connect_to as a probe, to tell a socket file in use
 * from one left behind. Failures reach the caller as errno, an error text or a plain false.
 */
#include "platform/os/sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/file_io.h"

namespace wray::os {
namespace {

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The size must stay below that of sun_path so that the zeroed array still ends in a null byte:
  // with 108 bytes, 107 characters fit.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int connect_to(const sockaddr_un& addr) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // close may overwrite errno, and the caller needs the reason connect failed.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// True when a process listens on the socket file at the address.
bool someone_listens(const sockaddr_un& addr) {
  const int fd = connect_to(addr);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

}  // namespace

int connect_local_socket(const std::string& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return connect_to(addr);
}

int listen_local_socket(const std::string& path, int backlog, std::string& error) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) {
    error = "socket path too long";
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // Only this user may reach the socket file while it exists.
  const mode_t old_mask = ::umask(0177);
  // Mask 0177 leaves the new socket file at mode 0600. The umask belongs to the whole process, so
  // each way out below restores it.
  int r = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (r != 0 && errno == EADDRINUSE) {
    // bind refuses an existing path even when its owner is dead, so a trial connection decides
    // whether the file may be replaced.
    if (someone_listens(addr)) {
      ::umask(old_mask);
      ::close(fd);
      error = "another process offers this node's view";
      return -1;
    }
    ::unlink(path.c_str());  // left by a node that died
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  ::umask(old_mask);
  if (r != 0 || ::listen(fd, backlog) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int accept_connection(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // For a connected Unix socket the kernel supplies these credentials, recorded when the
  // connection was made.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == 0 || cred.uid == ::geteuid();
}

bool is_open_descriptor(int fd, bool& socket) {
  struct stat st;
  socket = false;
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  socket = S_ISSOCK(st.st_mode);
  return true;
}

bool tcp_no_delay(int fd, int& value) {
  socklen_t size = sizeof value;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0;
}

bool set_tcp_no_delay(int fd, int value) {
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

}  // namespace wray::os
