#include "platform/os/shared_fs.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"

namespace wray::os {
namespace {

// File systems whose files other machines may have open, by their statfs
// magic number. direct: O_DIRECT works there at any offset and length (the
// client hands the read to the server instead of the block layer).
struct SharedKind {
  long magic;
  const char* name;
  bool direct;
};
constexpr SharedKind kSharedKinds[] = {
    {0x6969, "nfs", true},              // NFS
    {0x517B, "smb", true},              // SMB1 (smbfs)
    {static_cast<long>(0xFF534D42), "cifs", true},
    {static_cast<long>(0xFE534D42), "smb2", true},
    {0x65735546, "fuse", true},         // FUSE: GlusterFS, ceph-fuse, sshfs ...
    {0x00C36400, "ceph", true},         // the kernel's CephFS client
    {0x01021997, "9p", false},
    {0x564C, "ncp", false},
    {0x5346414F, "afs", false},
    {0x6B414653, "afs", false},         // kAFS
    {0x73757245, "coda", false},
    {0x7461636F, "ocfs2", false},
    {0x01161970, "gfs2", false},
    {0x0BD00BD0, "lustre", false},
    {0x20030528, "orangefs", false},
    {0x47504653, "gpfs", false},
};

// -1: the environment decides; 0 or 1: set by force_shared_files.
int g_forced = -1;

bool environment_forces() {
  const char* v = std::getenv("WRAY_SHARED_FILES");
  if (!v) return false;
  for (const char* yes : {"1", "yes", "on", "true"})
    if (::strcasecmp(v, yes) == 0) return true;
  return false;
}

// How each descriptor is reached, by number; dirty: written since the
// last flush (only kept for kSharedDropCache).
struct Descriptor {
  Access access = Access::kLocal;
  bool flush = false;  // writes are flushed before an unlock
  bool dirty = false;
};
std::vector<Descriptor> g_descriptors;
bool g_any_dirty = false;

Descriptor* descriptor(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= g_descriptors.size()) return nullptr;
  return &g_descriptors[static_cast<std::size_t>(fd)];
}

SharedDirectoryNotice g_notice;
std::set<std::string> g_noticed;

std::string clean_host(const char* raw) {
  std::string out;
  for (const char* p = raw; *p && *p != '.'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out.push_back(std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_');
  }
  return out.empty() ? "localhost" : out;
}

}  // namespace

const std::string& host_name() {
  static const std::string name = [] {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) buf[0] = '\0';
    return clean_host(buf);
  }();
  return name;
}

bool shared_files_forced() { return g_forced < 0 ? environment_forces() : g_forced == 1; }
void force_shared_files(bool on) { g_forced = on ? 1 : 0; }
void clear_forced_shared_files() { g_forced = -1; }

FileSystem file_system_of(int fd) {
  FileSystem fs;
  struct statfs st;
  if (::fstatfs(fd, &st) == 0) {
    for (const SharedKind& k : kSharedKinds) {
      if (static_cast<unsigned long>(st.f_type) != static_cast<unsigned long>(k.magic)) continue;
      fs.shared = true;
      fs.direct_io = k.direct;
      fs.name = k.name;
      return fs;
    }
  }
  if (shared_files_forced()) {
    fs.shared = true;
    fs.name = "forced";
  }
  return fs;
}

Access use_fresh_access(int fd) { return fd < 0 ? Access::kLocal : use_fresh_access(fd, file_system_of(fd)); }

Access use_fresh_access(int fd, const FileSystem& fs) {
  if (fd < 0) return Access::kLocal;
  Access access = Access::kLocal;
  // A forced local file system keeps its one page cache: nothing to bypass.
  if (fs.shared && std::strcmp(fs.name, "forced") != 0) {
    access = Access::kSharedDropCache;
    const int flags = ::fcntl(fd, F_GETFL);
    if (fs.direct_io && flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0) access = Access::kSharedDirect;
  }
  if (static_cast<std::size_t>(fd) >= g_descriptors.size()) {
    if (access == Access::kLocal) return access;
    g_descriptors.resize(static_cast<std::size_t>(fd) + 1);
  }
  g_descriptors[static_cast<std::size_t>(fd)] = Descriptor{access, access == Access::kSharedDropCache, false};
  return access;
}

Access access_of(int fd) {
  const Descriptor* d = descriptor(fd);
  return d ? d->access : Access::kLocal;
}

void forget_access(int fd) {
  if (Descriptor* d = descriptor(fd)) *d = Descriptor{};
}

int close_file(int fd) {
  if (fd < 0) return 0;
  // Written data reaches the server before another machine's next lock.
  if (Descriptor* d = descriptor(fd); d && d->dirty) sync_data(fd);
  forget_access(fd);
  return close_descriptor(fd);
}

void drop_cached_range(int fd, std::int64_t, std::size_t) {
  const Descriptor* d = descriptor(fd);
  if (!d || d->access != Access::kSharedDropCache) return;
  // The whole file: the cache keeps a file in folios of up to megabytes,
  // and a folio the range covers only in part would not be dropped. What
  // this process wrote and not yet flushed stays (dirty pages are kept).
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

void note_written(int fd) {
  Descriptor* d = descriptor(fd);
  if (!d || !d->flush) return;
  d->dirty = true;
  g_any_dirty = true;
}

void flush_shared_writes() {
  if (!g_any_dirty) return;
  g_any_dirty = false;
  for (std::size_t fd = 0; fd < g_descriptors.size(); ++fd) {
    Descriptor& d = g_descriptors[fd];
    if (!d.dirty) continue;
    d.dirty = false;
    sync_data(static_cast<int>(fd));
  }
}

void set_shared_directory_notice(SharedDirectoryNotice notice) {
  g_notice = std::move(notice);
  g_noticed.clear();
}

void note_shared_directory(const std::string& dir, const FileSystem& fs) {
  if (!fs.shared || !g_noticed.insert(dir).second) return;
  if (g_notice) g_notice(dir, fs);
}

// ---- directory turns ----

namespace {

// Whether fd is still the file at path: a turn's lock file is removed
// when the turn ends, so a waiter may have locked a file no longer there.
bool still_at(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino && a.st_nlink > 0;
}

}  // namespace

DirectoryTurn::DirectoryTurn(const std::string& dir) {
  const std::string path = join_path(dir.empty() ? "." : dir, kTurnFileName);
  // A few rounds: each lost one means another process made the file anew.
  for (int round = 0; round < 64; ++round) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kCreateMode);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    const LockWait end = wait_for_lock([&] { return try_region_lock(fd, 0, 1, LockKind::kExclusive); }, -1);
    const int err = errno;
    if (end == LockWait::kHeld && still_at(fd, path)) {
      fd_ = fd;
      path_ = path;
      return;
    }
    ::close(fd);
    // Removed under the wait (another client's stale handle, or a file
    // that is gone): the next round opens the one there now.
    if (end == LockWait::kHeld || (end == LockWait::kFailed && (err == ESTALE || err == ENOENT))) continue;
    error_ = end == LockWait::kFailed ? err : EINTR;
    return;
  }
  error_ = EAGAIN;
}

void DirectoryTurn::release() {
  if (fd_ < 0) return;
  // Removed while still held, so the directory keeps no file of ours and a
  // waiter that locks the removed file goes on to a new one.
  ::unlink(path_.c_str());
  release_region(fd_, 0, 1);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace wray::os
