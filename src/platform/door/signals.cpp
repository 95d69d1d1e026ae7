#include "platform/door/signals.h"

#include <csignal>
#include <cstring>

#include "platform/door/connection.h"

namespace wray::door {
namespace {

volatile std::sig_atomic_t g_hang_up = 0;
volatile std::sig_atomic_t g_chat = 0;

void on_hang_up(int) { g_hang_up = 1; }
void on_chat(int) { g_chat = 1; }

// Restores the terminal, then dies of the same signal (the handler was reset).
void on_crash(int sig) {
  restore_terminal_now();
  std::raise(sig);
}

void set_handler(int sig, void (*fn)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// The terminal's guard for a signal that would end the process, unless the
// program hosting the door already handles it (a fuzzer's timer on SIGALRM,
// a sanitizer's crash report, a debugger): that handler stays, since
// replacing it would end the host's run instead of what it set it up for.
void guard_ending_signal(int sig) {
  struct sigaction current;
  if (sigaction(sig, nullptr, &current) != 0) return;
  const bool has_own = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != nullptr
                                                        : current.sa_handler != SIG_DFL && current.sa_handler != on_crash;
  if (!has_own) set_handler(sig, on_crash, SA_RESETHAND);
}

}  // namespace

void install_signal_handlers() {
  set_handler(SIGHUP, on_hang_up, 0);  // no SA_RESTART: a blocked poll wakes up
  set_handler(SIGTERM, on_hang_up, 0);
  set_handler(SIGINT, on_hang_up, 0);  // a polite stop, as SIGTERM
  set_handler(SIGPIPE, SIG_IGN, 0);
  set_handler(SIGUSR1, on_chat, 0);
  // Every other signal whose default is to end the process (a BBS's CPU
  // limit, a stray alarm or user signal included) restores the terminal first.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGUSR2,
                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT})
    guard_ending_signal(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) guard_ending_signal(sig);
}

bool hang_up_signalled() { return g_hang_up != 0; }
bool take_chat_request() {
  if (!g_chat) return false;
  g_chat = 0;
  return true;
}
void request_chat() { g_chat = 1; }
void reset_signal_flags() { g_hang_up = 0; g_chat = 0; }

}  // namespace wray::door
