// Sockets: the sysop's view socket (a Unix socket beside the node's log)
// and the telnet socket a BBS hands over.
#pragma once

#include <string>

namespace wray::os {

// Connects to the Unix socket at path; -1 with errno (ENAMETOOLONG for a
// path too long for a socket address).
int connect_local_socket(const std::string& path);

// Listens on a Unix socket at path (non-blocking, close-on-exec), its file
// reachable by this user only. A socket file left by a process that died
// is replaced; one a process still listens on is not (error says so).
// -1 with error in words.
int listen_local_socket(const std::string& path, int backlog, std::string& error);
// One waiting connection (non-blocking, close-on-exec), -1 when none.
int accept_connection(int listen_fd);
// Whether the process at the other end runs as this process's user or as
// root.
bool peer_is_this_user(int fd);

// Whether fd is an open descriptor (false: not one) and a socket.
bool is_open_descriptor(int fd, bool& socket);

// TCP_NODELAY of a TCP socket: false when fd is no TCP socket. Setting it
// is async-signal-safe.
bool tcp_no_delay(int fd, int& value);
bool set_tcp_no_delay(int fd, int value);

}  // namespace wray::os
