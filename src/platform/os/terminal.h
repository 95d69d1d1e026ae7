// The terminal and descriptor settings the caller's line changes and gives
// back. Every call here is async-signal-safe where its system call is
// (tcsetattr, fcntl), so a fatal signal's handler can restore what the
// program changed.
#pragma once

#include <termios.h>

namespace wray::os {

bool is_terminal(int fd);
// The terminal's modes (tcgetattr); false when fd is no terminal.
bool terminal_modes(int fd, termios& modes);
// Sets them, discarding unread input (TCSAFLUSH).
bool set_terminal_modes(int fd, const termios& modes);
// The terminal's rows, 0 when unknown.
int terminal_rows(int fd);

// The descriptor's file status flags (F_GETFL), -1 on failure; and setting
// them (F_SETFL).
int descriptor_flags(int fd);
bool set_descriptor_flags(int fd, int flags);

}  // namespace wray::os
