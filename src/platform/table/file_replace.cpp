#include "platform/table/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"

namespace wray::table {

bool begin_replacement(const std::string& path, const struct stat* like, Replacement& r) {
  r.path = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%d.new", static_cast<long>(::getpid()), attempt);
    r.temp = path + suffix;
    r.fd = ::open(r.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, os::kCreateMode);
    if (r.fd >= 0) break;
    if (errno != EEXIST) return false;
  }
  if (r.fd < 0) return false;
  if (like) {
    (void)::fchown(r.fd, like->st_uid, like->st_gid);  // allowed only to root: best effort
    (void)::fchmod(r.fd, like->st_mode & 07777);
  }
  return true;
}

bool commit_replacement(Replacement& r) {
  if (::rename(r.temp.c_str(), r.path.c_str()) != 0) return false;
  r.temp.clear();
  return true;
}

void abandon_replacement(Replacement& r) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  if (!r.temp.empty()) ::unlink(r.temp.c_str());
  r.temp.clear();
}

DirectoryLock::DirectoryLock(const std::string& dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

DirectoryLock::~DirectoryLock() { release(); }

void DirectoryLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace wray::table
