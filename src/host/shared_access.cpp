#include "host/shared_access.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "frame/local_console.h"
#include "frame/paths.h"
#include "host/host_text.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "platform/os/file_io.h"
#include "platform/os/process.h"
#include "platform/os/shared_fs.h"

namespace wray::host {
namespace {

// A lock file that stays this long unchanged is taken over, unless this
// program wrote it on this host and its process still runs, or its holder
// still holds the file's holder byte (then it is waited for).
constexpr int kLockWaits = 3;
constexpr int kLockWaitMs = 1000;
// Polls are spread at random over this range, so nodes waiting together do
// not all look (and take over) in the same instant.
constexpr int kPollMinMs = 40;
constexpr int kPollMaxMs = 160;
// A holder rewrites its lock file this often while it holds it: a waiter on
// another machine cannot ask whether the holder's process runs, so the
// changing file is what tells it the holder is alive.
constexpr auto kBeatInterval = std::chrono::milliseconds(1000);
// What this program writes into its lock files, before pid, start time,
// host and heartbeat count.
constexpr char kLockSignature[] = "WRAY";
constexpr unsigned kBeatModulo = 100000000;  // the count keeps its eight digits
// A holder of this program keeps an fcntl write lock on the first byte of
// its lock file from creating the file until after removing it. The server
// shares it across the machines and lets it go when the holder's process
// ends, so a holder whose beat stands still (a stalled mount, a loaded
// machine, a stopped process) is still seen to be alive.
constexpr std::int64_t kHolderByte = 0;
constexpr int kHolderLockTries = 20;  // a take-over's look holds the byte only for an instant
constexpr int kHolderLockWaitMs = 5;

std::string& host_named() {
  static std::string name;
  return name;
}

std::string this_host() { return host_named().empty() ? os::host_name() : host_named(); }

// The kernel's start time of a process (clock ticks since boot, field 22 of
// /proc/<pid>/stat), so a pid used again by another process is told apart;
// 0 when unknown.
unsigned long long process_start(int pid) {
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

// This process's start time, read once per process (a forked node is
// another process), so that every lock file it writes names it the same
// way; a read that fails is tried once more, and again next time.
unsigned long long own_start() {
  static int pid = 0;
  static unsigned long long start = 0;
  if (pid != os::process_id() || start == 0) {
    pid = os::process_id();
    start = process_start(pid);
    if (start == 0) start = process_start(pid);
  }
  return start;
}

// "WRAY <pid> <start> <host>": who this process is, the same in every lock
// file it writes.
std::string lock_identity() {
  return format("%s %d %llu %s", kLockSignature, os::process_id(), own_start(), this_host().c_str());
}

// The identity a lock file's line names; false when it names none.
bool identity_of(const std::string& contents, int& pid, unsigned long long& start, std::string& host) {
  char signature[8] = {}, named_host[256] = {};
  if (std::sscanf(contents.c_str(), "%7s %d %llu %255s", signature, &pid, &start, named_host) != 4) return false;
  if (std::string(signature) != kLockSignature || pid <= 0) return false;
  host = named_host;
  return true;
}

// The whole line: the identity and the heartbeat count, always as long.
std::string lock_contents(const std::string& identity, unsigned beat) {
  return format("%s %08u\r\n", identity.c_str(), beat % kBeatModulo);
}
std::string lock_contents() { return lock_contents(lock_identity(), 0); }

bool written_by_us(const std::string& contents) {
  const std::string id = lock_identity();
  return contents.size() > id.size() && contents.compare(0, id.size(), id) == 0 &&
         contents[id.size()] == ' ';
}

// Who a lock file says holds it.
enum class Holder {
  kUnnamed,      // no host named: LORD's, another module's, or unreadable
  kRunningHere,  // this program, a process that still runs on this host
  kEndedHere,    // this program, on this host, a process that is gone
  kOtherHost,    // this program on another machine: only its heartbeat tells
};

// The lock file as one look at it saw it. Only its own earlier looks are
// compared with it: never a file time with this machine's clock.
struct LockSeen {
  bool present = false;
  Holder holder = Holder::kUnnamed;
  int owner_pid = 0;
  std::string owner_host;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string contents;
  bool same(const LockSeen& o) const {
    return inode == o.inode && size == o.size && mtime_ns == o.mtime_ns && contents == o.contents;
  }
};

// The pid of a lock file is asked about only when the host it names is
// this one: another machine's pid may belong to any process here.
Holder holder_of(const std::string& contents, int& pid, std::string& host) {
  unsigned long long start = 0;
  if (!identity_of(contents, pid, start, host)) return Holder::kUnnamed;
  if (host != this_host()) return Holder::kOtherHost;
  if (!os::process_running(pid)) return Holder::kEndedHere;
  const unsigned long long now_start = process_start(pid);
  return start == 0 || now_start == 0 || now_start == start ? Holder::kRunningHere : Holder::kEndedHere;
}

bool held_by_this_process(const std::string& lock);

// Looks at the lock file without following a link and without blocking on
// whatever it is. One that names this very process, which does not hold
// it, was left by a release whose removal failed: its process is no
// holder, and the file is taken over as one of an ended process would be.
LockSeen look_at(const std::string& lock) {
  LockSeen seen;
  const os::PathInfo info = os::path_info(lock, false);
  if (!info.exists) return seen;
  seen.present = true;
  seen.inode = info.inode;
  seen.size = info.size;
  seen.mtime_ns = info.mtime_ns;
  const int fd = os::open_no_follow(lock);
  if (fd >= 0) {
    read_whole(fd, seen.contents, 512);  // what the holder wrote last, on whichever machine
    os::close_file(fd);
  }
  seen.holder = holder_of(seen.contents, seen.owner_pid, seen.owner_host);
  if (seen.holder == Holder::kRunningHere && written_by_us(seen.contents) && !held_by_this_process(lock))
    seen.holder = Holder::kEndedHere;
  return seen;
}

// The lock files this process holds. A thread of their own rewrites each
// every kBeatInterval while any is held, whatever the node does meanwhile
// (a slow file system, a long copy); it runs only while a lock is held, so
// the node is single-threaded again between accesses. The thread makes
// plain system calls on its descriptors only: the os layer's bookkeeping
// of descriptors belongs to the node's own thread. On a shared file
// system each line is flushed, so other machines read it at once.
class Heartbeat {
 public:
  ~Heartbeat() {
    std::vector<Held> left;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      left.swap(held_);
    }
    stop_thread();
    for (const Held& h : left) os::close_descriptor(h.fd);
  }

  // The lock file is ours, its line written; fd stays open until release.
  void hold(const std::string& lock, int fd) {
    const bool flush = os::file_system_of(fd).shared;
    if (flush) os::sync_data(fd);
    std::lock_guard<std::mutex> hold(mutex_);
    held_.push_back(Held{lock, fd, lock_identity(), 0, flush});
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this] { beat(); });
    }
  }

  bool holds(const std::string& lock) {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.lock == lock; });
  }

  void release(const std::string& lock) {
    bool last = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.lock == lock; });
      if (it == held_.end()) return;
      os::close_descriptor(it->fd);
      held_.erase(it);
      last = held_.empty();
    }
    if (last) stop_thread();
  }

 private:
  struct Held {
    std::string lock;
    int fd;
    std::string identity;
    unsigned beat;
    bool flush;  // on a shared file system
  };

  void beat() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!wake_.wait_for(hold, kBeatInterval, [this] { return stopping_; })) {
      for (Held& h : held_) {
        const std::string line = lock_contents(h.identity, ++h.beat);
        os::write_at_untracked(h.fd, line.data(), line.size(), 0);
        if (h.flush) os::sync_data(h.fd);
      }
    }
  }

  void stop_thread() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!held_.empty() || !thread_.joinable()) return;  // a new hold came meanwhile
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Held> held_;
  std::thread thread_;
  bool stopping_ = false;
};

Heartbeat& heartbeat() {
  static Heartbeat beats;
  return beats;
}

bool held_by_this_process(const std::string& lock) { return heartbeat().holds(lock); }

// Creates the lock file and holds its holder byte; -1 with EEXIST when
// something is there. A file whose byte cannot be had is held without it,
// as one of LORD's own is.
int create_lock_file(const std::string& lock) {
  const int fd = os::create_exclusive(lock);
  if (fd >= 0) {
    os::region_lock_with_waits(fd, kHolderByte, 1, os::LockKind::kExclusive, kHolderLockTries, kHolderLockWaitMs);
  }
  return fd;
}
// Takes over a lock file left behind: it is removed (a link is removed
// itself, its target untouched) and made again exclusively. The look just
// before keeps a node from removing a lock another node took over meanwhile
// (-1 with EEXIST: wait on). One that cannot be removed (a directory) gives
// -1 with the reason, and the access goes on without the lock.
//
// Before removing it, the file is opened and its holder byte asked for: a
// holder that still runs, on any machine, keeps it (-1 with EEXIST: wait
// on). Granted, the file must still be the one the looks saw and still be
// linked, asked afresh: a mount may still show a file its holder removed,
// and removing by name would then remove the next holder's new lock.
//
// Take-overs of this program take turns on the lock's directory (an fcntl
// lock, which holds across the machines sharing it), and the new lock gets
// its contents within the turn: otherwise a node that looked at the stale
// lock just before another node replaced it could remove that node's new
// lock (an empty one on a reused inode looks the same) and both would hold
// it. A directory where the turn cannot be had goes on without it.
int take_over_in_turn(const std::string& lock, const LockSeen& stale) {
  if (!look_at(lock).same(stale)) {
    errno = EEXIST;
    return -1;
  }
  const int probe = os::open_no_follow(lock);
  std::uint64_t inode = 0;
  const bool left_behind = probe < 0 ? stale.holder != Holder::kOtherHost && stale.holder != Holder::kEndedHere
                                     : os::try_region_lock(probe, kHolderByte, 1, os::LockKind::kShared) &&
                                           os::still_linked(probe, inode) && inode == stale.inode;
  if (!left_behind) {
    if (probe >= 0) os::close_descriptor(probe);
    errno = EEXIST;
    return -1;
  }
  const bool removed = os::unlink_path(lock) || errno == ENOENT;
  const int saved = errno;
  if (probe >= 0) os::close_descriptor(probe);
  errno = saved;
  if (!removed) return -1;
  const int fd = create_lock_file(lock);
  if (fd >= 0) {
    const std::string mine = lock_contents();
    os::write_at(fd, mine.data(), mine.size(), 0);
  }
  return fd;
}

int take_over(const std::string& lock, const LockSeen& stale) {
  os::DirectoryTurn turn(os::dir_name(lock));
  const int fd = take_over_in_turn(lock, stale);
  const int saved = errno;
  turn.release();
  errno = saved;
  return fd;
}

int poll_pause_ms() {
  static std::minstd_rand random(static_cast<unsigned>(os::process_id()) * 2654435761u ^
                                 static_cast<unsigned>(os::clock().now_ms()));
  return std::uniform_int_distribution<int>(kPollMinMs, kPollMaxMs)(random);
}

// What the sysop reads in the log when a wait goes on past the usual rule.
void tell_waiting(const std::string& lock, const LockSeen& seen) {
  if (seen.holder == Holder::kRunningHere) {
    door_log_write(format("lock %s is held by running node process %d; waiting", lock.c_str(), seen.owner_pid));
  } else if (seen.holder == Holder::kOtherHost) {
    door_log_write(format("lock %s is held by process %d on host %s; waiting while it keeps changing",
                          lock.c_str(), seen.owner_pid, seen.owner_host.c_str()));
  }
}

// A wait with no limit of its own (a holder that runs, a file that keeps
// changing) ends when the door's cancel check says the visit is ending
// (hang-up, time limit, SIGTERM): -1 with EINTR, and the access goes on
// without the lock rather than keep a node that is leaving.
bool visit_ends_wait(const std::string& lock, std::int64_t& cancelled_at) {
  if (!os::wait_should_end(cancelled_at)) return false;
  door_log_write(format("lock %s: the visit is ending; going on without waiting longer", lock.c_str()));
  errno = EINTR;
  return true;
}

// Waits for the lock file to go; returns the descriptor of the one created.
// A lock file that stays the same for three seconds by this node's own
// monotonic clock is taken over, except one of this program whose process
// runs on this host: that one is waited for. A holder on another host
// rewrites its file every second, so each change starts its three seconds
// again.
int wait_for_lock(const std::string& lock) {
  os::Clock& clock = os::clock();
  std::int64_t cancelled_at = -1;
  LockSeen seen = look_at(lock);
  std::int64_t same_since = clock.monotonic_ms();  // when the lock file as it is now was first seen
  int waits = 0;                                   // whole seconds it stayed so far
  tell_waiting(lock, seen);
  for (;;) {
    // A pause ends at the next whole second the lock file stayed at the latest.
    int pause = poll_pause_ms();
    const std::int64_t to_second = same_since + (waits + 1) * std::int64_t{kLockWaitMs} - clock.monotonic_ms();
    if (to_second > 0 && to_second < pause) pause = static_cast<int>(to_second);
    os::sleep_ms(pause);
    const int fd = create_lock_file(lock);
    if (fd >= 0 || errno != EEXIST) return fd;
    const LockSeen now = look_at(lock);
    if (!now.same(seen)) {  // another holder, or a heartbeat: three seconds from now
      if (now.holder != seen.holder || now.owner_pid != seen.owner_pid) tell_waiting(lock, now);
      seen = now;
      same_since = clock.monotonic_ms();
      waits = 0;
      if (visit_ends_wait(lock, cancelled_at)) return -1;
      continue;
    }
    seen.holder = now.holder;  // its process may have ended meanwhile
    if (seen.holder == Holder::kRunningHere) {
      if (visit_ends_wait(lock, cancelled_at)) return -1;
      continue;
    }
    if (clock.monotonic_ms() - same_since < (waits + 1) * std::int64_t{kLockWaitMs}) continue;
    ++waits;
    door_log_write("not found first time");
    if (waits < kLockWaits) continue;
    if (seen.holder == Holder::kOtherHost) {
      door_log_write(format("lock %s of host %s stayed unchanged for %d seconds; taken over", lock.c_str(),
                            seen.owner_host.c_str(), kLockWaits));
    }
    const int taken = take_over(lock, seen);
    if (taken >= 0 || errno != EEXIST) return taken;
    if (visit_ends_wait(lock, cancelled_at)) return -1;  // its holder still runs: waited for
    seen = look_at(lock);
    same_since = clock.monotonic_ms();
    waits = 0;
  }
}

}  // namespace

void set_lock_host(const std::string& name) { host_named() = name; }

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
  int fd = create_lock_file(lock);
  if (fd < 0 && errno == EEXIST) fd = wait_for_lock(lock);
  door_log_write("open write mode");
  if (fd < 0) {
    if (errno != EINTR) door_log_write(format("lock file %s cannot be created", lock.c_str()));
    return;
  }
  door_log_write("open f = temp w in get access hard");
  const std::string mine = lock_contents();
  os::write_at(fd, mine.data(), mine.size(), 0);  // a take-over wrote the same already
  heartbeat().hold(lock, fd);                     // the descriptor stays open for the beats
  door_log_write("close f get access hard");
}

void unlock_file(const std::string& path) {
  door_log_write("unlock file");
  door_log_write(path);
  // A lock another program took over is its own now: it is left to it.
  const std::string lock = os::resolve_path(lock_file_name(path));
  os::flush_shared_writes();  // what was written under the lock reaches the other machines first
  const LockSeen seen = look_at(lock);
  if (seen.present && !written_by_us(seen.contents)) {
    door_log_write(format("lock %s was taken over by another; left in place", lock.c_str()));
  } else if (!os::unlink_path(lock) && errno != ENOENT) {
    door_log_write(format("lock %s could not be removed: %s", lock.c_str(), std::strerror(errno)));
  }
  heartbeat().release(lock);  // the holder byte goes only once the file is gone
}

std::string temp_copy_name(int number) { return game_file(format("TEMP%d", number)); }

int copy_file_from(const std::string& path, int number) {
  door_log_write("copyfile from");
  door_log_write(path);
  const std::string copy = temp_copy_name(number);
  os::remove_file(copy);  // a copy left by a crashed run must not pass for this one
  std::string bytes;
  if (read_shared_file(path, bytes)) {
    const int fd = os::open_file(os::resolve_path(copy), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, os::kCreateMode);
    if (fd >= 0) {
      const bool whole = os::write_all(fd, bytes.data(), bytes.size());
      os::close_descriptor(fd);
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
  os::use_fresh_access(fd);
  const std::string bytes = dos_text(text);
  const bool whole = os::write_all(fd, bytes.data(), bytes.size());
  os::note_written(fd);  // flushed as it is closed, before the caller's lock goes
  return os::close_file(fd) == 0 && whole;
}

bool read_whole(int fd, std::string& bytes, std::size_t max_bytes) {
  if (os::use_fresh_access(fd) == os::Access::kSharedDropCache) os::drop_cached_range(fd, 0, 0);
  return os::read_bounded(fd, max_bytes, bytes) == os::ReadRefusal::kNone;
}

bool read_shared_file(const std::string& path, std::string& bytes, std::size_t max_bytes) {
  os::ReadRefusal why;
  const int fd = os::open_regular(os::resolve_path(path), O_RDONLY, why);
  if (fd < 0) return false;
  const bool whole = read_whole(fd, bytes, max_bytes);
  os::close_file(fd);
  return whole;
}

Outcome shared_open_failed(const std::string& path, const char* log_line) {
  const std::string cause = os::access_problem(path, true);
  console_printf("Shared open of %s failed!\n", path.c_str());
  console_printf("Notify the sysop!\n\n\r");
  if (!cause.empty()) console_printf("%s\n", cause.c_str());
  door_log_write(log_line);
  if (!cause.empty()) door_log_write(cause);
  TableResult failed;
  failed.file = path;
  failed.operation = "open";
  return Outcome::stop(0, failed);
}

}  // namespace wray::host
