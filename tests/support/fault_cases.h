// The faults every injection sweep tries at each system call: three errors
// a disk or a file system gives, and two the seam must answer by making the
// call again (a short write, EINTR).
#pragma once

#include <cerrno>

#include "platform/os/system_calls.h"

namespace wray::test {

struct FaultCase {
  const char* name;
  os::FaultKind kind;
  int err;
  // The seam makes the call again, so the operation succeeds.
  bool retried() const { return kind != os::FaultKind::kError; }
};

inline constexpr FaultCase kFaultCases[] = {
    {"EIO", os::FaultKind::kError, EIO},
    {"ENOSPC", os::FaultKind::kError, ENOSPC},
    {"EACCES", os::FaultKind::kError, EACCES},
    {"short write", os::FaultKind::kShortWrite, 0},
    {"EINTR", os::FaultKind::kInterrupt, 0},
};

}  // namespace wray::test
