#include "host/shared_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "frame/local_console.h"
#include "frame/paths.h"
#include "host/host_text.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"

namespace wray::host {
namespace {

// A lock file that stays this long unchanged is taken over, unless this
// program wrote it and its process still runs (then it is waited for).
constexpr int kLockWaits = 3;
constexpr int kLockWaitMs = 1000;
// Polls are spread at random over this range, so nodes waiting together do
// not all look (and take over) in the same instant.
constexpr int kPollMinMs = 40;
constexpr int kPollMaxMs = 160;
// What this program writes into its lock files, before pid, start time and host.
constexpr char kLockSignature[] = "WRAY";

std::string this_host() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

// The kernel's start time of a process (clock ticks since boot, field 22 of
// /proc/<pid>/stat), so a pid used again by another process is told apart;
// 0 when unknown.
unsigned long long process_start(pid_t pid) {
  std::string stat;
  if (!os::read_file(format("/proc/%d/stat", static_cast<int>(pid)), stat, 4096)) return 0;
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::size_t pos = close_paren + 2;  // field 3 on
  for (int field = 3; field < 22 && pos < stat.size(); ++field) {
    pos = stat.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
  }
  return std::strtoull(stat.c_str() + pos, nullptr, 10);
}

std::string lock_contents() {
  const pid_t pid = ::getpid();
  return format("%s %d %llu %s\r\n", kLockSignature, static_cast<int>(pid), process_start(pid),
                this_host().c_str());
}

// The lock file as one look at it saw it.
struct LockSeen {
  bool present = false;
  bool ours_alive = false;  // written by this program for a process still running here
  int owner_pid = 0;
  ino_t inode = 0;
  std::string contents;
  bool same(const LockSeen& o) const { return inode == o.inode && contents == o.contents; }
};

bool owner_runs(const std::string& contents, int& pid) {
  char signature[8] = {}, host[256] = {};
  unsigned long long start = 0;
  if (std::sscanf(contents.c_str(), "%7s %d %llu %255s", signature, &pid, &start, host) != 4) return false;
  if (std::string(signature) != kLockSignature || host != this_host() || pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  const unsigned long long now_start = process_start(pid);
  return start == 0 || now_start == 0 || now_start == start;
}

// Looks at the lock file without following a link and without blocking on
// whatever it is.
LockSeen look_at(const std::string& lock) {
  LockSeen seen;
  struct stat st;
  if (::lstat(lock.c_str(), &st) != 0) return seen;
  seen.present = true;
  seen.inode = st.st_ino;
  const int fd = os::open_no_follow(lock);
  if (fd >= 0) {
    os::read_bounded(fd, 512, seen.contents);
    ::close(fd);
  }
  seen.ours_alive = owner_runs(seen.contents, seen.owner_pid);
  return seen;
}

// Takes over a lock file left behind: it is removed (a link is removed
// itself, its target untouched) and made again exclusively. The look just
// before keeps a node from removing a lock another node took over meanwhile
// (-1 with EEXIST: wait on). One that cannot be removed (a directory) gives
// -1 with the reason, and the access goes on without the lock.
//
// Take-overs of this program take turns on the lock's directory (flock), and
// the new lock gets its contents within the turn: otherwise a node that
// looked at the stale lock just before another node replaced it could
// remove that node's new lock (an empty one on a reused inode looks the
// same) and both would hold it.
int take_over_in_turn(const std::string& lock, const LockSeen& stale) {
  if (!look_at(lock).same(stale)) {
    errno = EEXIST;
    return -1;
  }
  if (::unlink(lock.c_str()) != 0 && errno != ENOENT) return -1;
  const int fd = os::create_exclusive(lock);
  if (fd >= 0) {
    const std::string mine = lock_contents();
    os::write_at(fd, mine.data(), mine.size(), 0);
  }
  return fd;
}

int take_over(const std::string& lock, const LockSeen& stale) {
  const int dir = ::open(os::dir_name(lock).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    while (::flock(dir, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const int fd = take_over_in_turn(lock, stale);
  const int saved = errno;
  if (dir >= 0) ::close(dir);  // the turn ends with the descriptor
  errno = saved;
  return fd;
}

int poll_pause_ms() {
  static std::minstd_rand random(static_cast<unsigned>(::getpid()) * 2654435761u ^
                                 static_cast<unsigned>(os::clock().now_ms()));
  return std::uniform_int_distribution<int>(kPollMinMs, kPollMaxMs)(random);
}

// Waits for the lock file to go; returns the descriptor of the one created.
// A lock file that stays the same for three seconds is taken over, except
// one of this program whose process runs: that one is waited for.
int wait_for_lock(const std::string& lock) {
  LockSeen seen = look_at(lock);
  std::int64_t waited = 0;      // ms slept in all
  std::int64_t same_since = 0;  // when the lock file as it is now was first seen
  int waits = 0;                // whole seconds it stayed so far
  bool told_waiting = false;
  for (;;) {
    // A pause ends at the next whole second the lock file stayed at the latest.
    int pause = poll_pause_ms();
    const std::int64_t to_second = (waits + 1) * std::int64_t{kLockWaitMs} - (waited - same_since);
    if (to_second > 0 && to_second < pause) pause = static_cast<int>(to_second);
    os::sleep_ms(pause);
    waited += pause;
    const int fd = os::create_exclusive(lock);
    if (fd >= 0 || errno != EEXIST) return fd;
    const LockSeen now = look_at(lock);
    if (!now.same(seen)) {  // another holder: its three seconds start now
      seen = now;
      same_since = waited;
      waits = 0;
      continue;
    }
    seen.ours_alive = now.ours_alive;
    if (seen.ours_alive) {
      if (!told_waiting) {
        door_log_write(format("lock %s is held by running node process %d; waiting", lock.c_str(),
                              seen.owner_pid));
      }
      told_waiting = true;
      continue;
    }
    if (waited - same_since < (waits + 1) * std::int64_t{kLockWaitMs}) continue;
    ++waits;
    door_log_write("not found first time");
    if (waits < kLockWaits) continue;
    const int taken = take_over(lock, seen);
    if (taken >= 0 || errno != EEXIST) return taken;
    seen = look_at(lock);
    same_since = waited;
    waits = 0;
  }
}

}  // namespace

std::string lock_file_name(const std::string& path) {
  if (path.empty()) return "X";
  std::string lock = path;
  lock.back() = 'X';
  return lock;
}

void get_access_hard(const std::string& path) {
  door_log_write("get access hard");
  door_log_write(path);
  const std::string lock = os::resolve_path(lock_file_name(path));
  int fd = os::create_exclusive(lock);
  if (fd < 0 && errno == EEXIST) fd = wait_for_lock(lock);
  door_log_write("open write mode");
  if (fd < 0) {
    door_log_write(format("lock file %s cannot be created", lock.c_str()));
    return;
  }
  door_log_write("open f = temp w in get access hard");
  const std::string mine = lock_contents();
  os::write_at(fd, mine.data(), mine.size(), 0);  // a take-over wrote the same already
  ::close(fd);
  door_log_write("close f get access hard");
}

void unlock_file(const std::string& path) {
  door_log_write("unlock file");
  door_log_write(path);
  // A lock another program took over is its own now: it is left to it.
  const std::string lock = os::resolve_path(lock_file_name(path));
  const LockSeen seen = look_at(lock);
  if (seen.present && seen.contents != lock_contents()) {
    door_log_write(format("lock %s was taken over by another; left in place", lock.c_str()));
    return;
  }
  ::unlink(lock.c_str());
}

std::string temp_copy_name(int number) { return game_file(format("TEMP%d", number)); }

int copy_file_from(const std::string& path, int number) {
  door_log_write("copyfile from");
  door_log_write(path);
  const std::string copy = temp_copy_name(number);
  os::remove_file(copy);  // a copy left by a crashed run must not pass for this one
  std::string bytes;
  if (os::read_file(path, bytes)) {
    const int fd = ::open(os::resolve_path(copy).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          os::kCreateMode);
    if (fd >= 0) {
      const bool whole = os::write_all(fd, bytes.data(), bytes.size());
      ::close(fd);
      if (!whole) os::remove_file(copy);
    }
  }
  door_log_write("done copy file");
  return os::file_exists(copy) ? 1 : 0;
}

std::string lord_file(const std::string& name) { return build_path(name, kLordDir); }
std::string game_file(const std::string& name) { return build_path(name, kGameDir); }

bool write_dos_text(const std::string& path, int flags, std::string_view text) {
  const int fd = os::open_shared(path, flags, os::Share::kDenyNone);
  if (fd < 0) return false;
  const std::string bytes = dos_text(text);
  const bool whole = os::write_all(fd, bytes.data(), bytes.size());
  return ::close(fd) == 0 && whole;
}

bool read_whole(int fd, std::string& bytes, std::size_t max_bytes) {
  return os::read_bounded(fd, max_bytes, bytes) == os::ReadRefusal::kNone;
}

void shared_open_failed(const std::string& path, const char* log_line) {
  console_printf("Shared open of %s failed!\n", path.c_str());
  console_printf("Notify the sysop!\n\n\r");
  door_log_write(log_line);
  door_exit(0, false);
}

}  // namespace wray::host
