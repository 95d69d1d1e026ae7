#include "platform/table/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"

namespace wray::table {

namespace {

// The process number in a temporary's name after the file's own name
// (".<process>-<attempt>.new"), or 0 when the name is not one of ours.
long temporary_owner(const std::string& rest) {
  const char* p = rest.c_str();
  if (*p++ != '.') return 0;
  char* end;
  long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-') return 0;
  p = end + 1;
  std::strtol(p, &end, 10);
  if (end == p || std::string(end) != ".new") return 0;
  return pid > 0 ? pid : 0;
}

// Removes the temporaries beside path whose process no longer runs: left by
// a process killed while it wrote a replacement.
void remove_stray_temporaries(const std::string& path) {
  std::string dir = os::dir_name(path), name = os::base_name(path);
  for (const std::string& found : os::find_files(dir, name + ".*.new")) {
    long pid = temporary_owner(found.substr(name.size()));
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      ::unlink(os::join_path(dir, found).c_str());
  }
}

}  // namespace

bool begin_replacement(const std::string& path, const struct stat* like, Replacement& r) {
  r.path = path;
  remove_stray_temporaries(path);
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
