#include "platform/table/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"

namespace wray::table {

std::string temporary_suffix(const std::string& host, long pid, int attempt) {
  return "." + host + "." + std::to_string(pid) + "-" + std::to_string(attempt) + ".new";
}

namespace {

// The process number of "<pid>-<attempt>.new", 0 when it is not that.
long owner_of(const char* p) {
  char* end;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-') return 0;
  p = end + 1;
  std::strtol(p, &end, 10);
  if (end == p || std::string(end) != ".new") return 0;
  return pid > 0 ? pid : 0;
}

bool process_gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Removes the temporaries beside path left by a process of this host that
// was killed while it wrote a replacement.
void remove_stray_temporaries(const std::string& path) {
  std::string dir = os::dir_name(path), name = os::base_name(path);
  for (const std::string& found : os::find_files(dir, name + ".*.new"))
    if (is_stray_temporary(found.substr(name.size()), os::host_name()))
      os::unlink_path(os::join_path(dir, found));
}

}  // namespace

bool is_stray_temporary(const std::string& rest, const std::string& host) {
  if (rest.size() < 2 || rest[0] != '.') return false;
  const std::string mine = "." + host + ".";
  if (rest.compare(0, mine.size(), mine) == 0) {
    const long pid = owner_of(rest.c_str() + mine.size());
    return pid > 0 && process_gone(pid);
  }
  // Named by an older version, which did not name the host: this host's,
  // since those versions did not share a directory between machines.
  const long pid = owner_of(rest.c_str() + 1);
  return pid > 0 && process_gone(pid);
}

bool begin_replacement(const std::string& path, const struct stat* like, Replacement& r) {
  r.path = path;
  remove_stray_temporaries(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    r.temp = path + temporary_suffix(os::host_name(), static_cast<long>(::getpid()), attempt);
    r.fd = os::open_file(r.temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, os::kCreateMode);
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
  if (!os::rename_path(r.temp, r.path)) return false;
  r.temp.clear();
  return true;
}

void abandon_replacement(Replacement& r) {
  if (r.fd >= 0) os::close_descriptor(r.fd);
  r.fd = -1;
  if (!r.temp.empty()) os::unlink_path(r.temp);
  r.temp.clear();
}

}  // namespace wray::table
