// Streams: the caller's line (a pipe, a terminal or a socket), the sysop's
// view socket and the chat's watch. One wait, one read and one write loop
// for all of them, each with its rule for signals:
//
//   - A wait or a read that a signal interrupts ends as if nothing came
//     (kNothing, 0), so the caller looks at the flags its signal handlers
//     set (a hang-up, the time limit) before it waits again.
//   - A write that a signal interrupts is made again unless `stop` says
//     the line is gone; a full pipe or socket is waited on for at most the
//     stalled-write time, then the write fails (the caller stopped
//     reading: the line counts as dropped).
//   - Sockets are read and written without waiting in the kernel
//     (MSG_DONTWAIT) and never raise SIGPIPE (MSG_NOSIGNAL).
#pragma once

#include <poll.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace wray::os {

enum class StreamKind { kDescriptor, kSocket };

enum class StreamRead {
  kData,     // bytes were appended
  kNothing,  // none there now (or a signal came first)
  kEnded,    // end of the stream, or an error: the other side is gone
};

// One read of what fd holds now, at most max_bytes, appended to out.
StreamRead read_now(int fd, StreamKind kind, std::string& out, std::size_t max_bytes = 4096);
// Waits up to timeout_ms for fd to be readable: kData when it is (nothing
// read yet), kNothing after the time or a signal, kEnded on an error.
StreamRead wait_readable(int fd, int timeout_ms);
// Waits up to timeout_ms for fd to be readable, then read_now.
StreamRead read_waiting(int fd, StreamKind kind, std::string& out, int timeout_ms);
// Everything a socket holds now (reads made again when interrupted),
// appended to out; false at its end, on an error, or once out holds more
// than limit bytes.
bool receive_all_now(int fd, std::string& out, std::size_t limit);

// poll(2) once: the number of descriptors ready, 0 after timeout_ms, -1
// with errno (EINTR: a signal came first).
int wait_ready(pollfd* fds, std::size_t count, int timeout_ms);
// Waits until fd takes more output; false after timeout_ms, on an error or
// hang-up of fd, or when a signal came and stop() says so (stop may be null).
bool wait_writable(int fd, int timeout_ms, bool (*stop)());

// Writes every byte by the rule above; false when the line is gone.
bool write_whole(int fd, StreamKind kind, std::string_view bytes, int stalled_ms, bool (*stop)());
// Sends what the socket takes now: the bytes sent, 0 when it is full, -1
// when it is gone.
long send_now(int fd, std::string_view bytes);
// Sends every byte, waiting in the kernel as long as it takes (a socket
// of the program's own tools); false when it is gone.
bool send_blocking(int fd, std::string_view bytes);

}  // namespace wray::os
