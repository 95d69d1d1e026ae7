/*
 * Thin wrappers that pass one terminal or descriptor request each to the system and keep no state.
 */
#include "platform/os/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wray::os {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool terminal_modes(int fd, termios& modes) { return ::tcgetattr(fd, &modes) == 0; }

bool set_terminal_modes(int fd, const termios& modes) { return ::tcsetattr(fd, TCSAFLUSH, &modes) == 0; }

int terminal_rows(int fd) {
  winsize ws{};
  // A failed ioctl gives the same 0 as a terminal that reports no rows.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

int descriptor_flags(int fd) { return ::fcntl(fd, F_GETFL); }

bool set_descriptor_flags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags) == 0; }

}  // namespace wray::os
