/*
 * Routes file system calls through a replaceable table of function pointers, so that one chosen
 * call can be made to fail or to write short. FaultInjection stores the fault, resets the counter
 * and installs the injected table, whose entries count each call and spoil the one whose number
 * matches. Its destructor puts the real table back. Fault and counter are file-wide variables
 * because the table's captureless lambdas can hold no state of their own.
 */
#include "platform/os/system_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace wray::os {
namespace {

// open and fcntl are variadic, so these wrappers give them the fixed signatures the table needs.
int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int real_lock(int fd, struct flock* fl) { return ::fcntl(fd, F_OFD_SETLK, fl); }

const SystemCalls kRealCalls = {
    real_open, ::close,     ::pread,   ::pwrite, ::write, ::ftruncate, ::fsync,
    ::fdatasync, real_lock, ::rename,  ::unlink, ::fstat, ::fchmod,    ::fchown,
};

// The one injection installed (tests install one at a time).
Fault g_fault;
// One count runs across all kinds of call and the first is number 1: with call = 3, an open and a
// write pass and the next call is spoiled.
int g_calls = 0;

// Counts the call; true when this one is to be spoiled.
bool spoiled() { return ++g_calls == g_fault.call; }

int fail_with(int err) {
  errno = err;
  return -1;
}

// A fault that is no short write fails the call before it does anything.
bool fails_whole() { return g_fault.kind != FaultKind::kShortWrite; }
int fault_errno() { return g_fault.kind == FaultKind::kInterrupt ? EINTR : g_fault.err; }

template <typename Call, typename... Args>
int counted(Call call, Args... args) {
  // spoiled() comes first so that the call is counted whatever the fault. A short write that falls
  // on one of these calls leaves it unchanged.
  if (spoiled() && fails_whole()) return fail_with(fault_errno());
  return call(args...);
}

// A nonzero length never becomes 0, so a loop that writes the rest still advances: 10 becomes 5,
// and 1 stays 1.
std::size_t shortened(std::size_t n) { return n > 1 ? n / 2 : n; }

const SystemCalls kInjectedCalls = {
    [](const char* p, int f, mode_t m) { return counted(real_open, p, f, m); },
    [](int fd) {
      if (spoiled() && fails_whole()) {
        ::close(fd);  // a failed close has still released the descriptor
        // Set after the real close, which could change errno itself.
        return fail_with(fault_errno());
      }
      return ::close(fd);
    },
    [](int fd, void* b, std::size_t n, off_t o) -> ssize_t {
      if (spoiled() && fails_whole()) return fail_with(fault_errno());
      return ::pread(fd, b, n, o);
    },
    [](int fd, const void* b, std::size_t n, off_t o) -> ssize_t {
      if (spoiled()) {
        if (fails_whole()) return fail_with(fault_errno());
        n = shortened(n);
      }
      return ::pwrite(fd, b, n, o);
    },
    [](int fd, const void* b, std::size_t n) -> ssize_t {
      if (spoiled()) {
        if (fails_whole()) return fail_with(fault_errno());
        n = shortened(n);
      }
      return ::write(fd, b, n);
    },
    [](int fd, off_t l) { return counted(::ftruncate, fd, l); },
    [](int fd) { return counted(::fsync, fd); },
    [](int fd) { return counted(::fdatasync, fd); },
    [](int fd, struct flock* fl) { return counted(real_lock, fd, fl); },
    [](const char* a, const char* b) { return counted(::rename, a, b); },
    [](const char* p) { return counted(::unlink, p); },
    [](int fd, struct stat* st) { return counted(::fstat, fd, st); },
    [](int fd, mode_t m) { return counted(::fchmod, fd, m); },
    [](int fd, uid_t u, gid_t g) { return counted(::fchown, fd, u, g); },
};

}  // namespace

namespace detail {
const SystemCalls* g_system_calls = &kRealCalls;
}

const SystemCalls& real_system_calls() { return kRealCalls; }
void install_system_calls(const SystemCalls* calls) { detail::g_system_calls = calls ? calls : &kRealCalls; }

FaultInjection::FaultInjection(const Fault& fault) {
  g_fault = fault;
  g_calls = 0;
  install_system_calls(&kInjectedCalls);
}
FaultInjection::~FaultInjection() {
  install_system_calls(nullptr);
  g_fault = Fault{};
}
int FaultInjection::calls() const { return g_calls; }
// Without the test for a positive number, a fault with call 0 would count as injected before
// anything was called.
bool FaultInjection::injected() const { return g_fault.call > 0 && g_calls >= g_fault.call; }

}  // namespace wray::os
