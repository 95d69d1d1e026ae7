/*
 * Gives this process's number and probes others with signal 0, which tests for existence without
 * delivering anything.
 */
#include "platform/os/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace wray::os {

int process_id() { return static_cast<int>(::getpid()); }

bool process_running(int pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace wray::os
