// Signals a door must answer: SIGHUP, SIGTERM and SIGINT mean the caller is gone
// (the visit then ends through the before-exit callback at the next door
// operation), SIGPIPE is ignored so a dead socket shows up as a write error,
// and every other signal that ends a process by default (crashes, SIGQUIT,
// SIGUSR2, SIGALRM, SIGXCPU, real-time signals ...) restores the local
// terminal and the standard output's flags before the process dies of it,
// unless the program hosting the door handles that signal itself.
#pragma once

namespace wray::door {

void install_signal_handlers();
// True once SIGHUP or SIGTERM arrived.
bool hang_up_signalled();
// True once after SIGUSR1: the sysop asks for a chat (or answers a page).
bool take_chat_request();
// Asks for a chat as SIGUSR1 does (the sysop's local view).
void request_chat();
void reset_signal_flags();

}  // namespace wray::door
