#include "platform/os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"
#include "platform/os/process.h"
#include "platform/os/shared_fs.h"
#include "platform/os/system_calls.h"

namespace wray::os {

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

bool process_gone(long pid) { return !process_running(static_cast<int>(pid)); }

// Removes the temporaries beside path left by a process of this host that
// was killed while it wrote a replacement.
void remove_stray_temporaries(const std::string& path) {
  std::string dir = dir_name(path), name = base_name(path);
  for (const std::string& found : find_files(dir, name + ".*.new"))
    if (is_stray_temporary(found.substr(name.size()), host_name())) unlink_path(join_path(dir, found));
}

template <typename Call>
bool made(Call call) {
  for (;;) {
    if (call() == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The owner and mode the replacement gets: like_fd's, the file's at path,
// or none (a new file keeps the mode it was created with). The file is
// looked at through an O_PATH descriptor, which needs no right to read it.
bool model_of(const std::string& path, int like_fd, struct stat& st, bool& have) {
  have = false;
  const int fd = like_fd >= 0 ? like_fd : open_file(path, O_PATH | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT;
  have = made([&] { return system_calls().fstat(fd, &st); });
  const int saved = errno;
  if (like_fd < 0) close_descriptor(fd);
  errno = saved;
  return have;
}

// The owner and mode given to the temporary. A new owner is allowed only
// to root: where it is refused the file stays the writer's, as when it was
// first made, but its mode is the old file's in any case.
bool give_owner_and_mode(int fd, const struct stat& like) {
  (void)made([&] { return system_calls().fchown(fd, like.st_uid, like.st_gid); });
  return made([&] { return system_calls().fchmod(fd, like.st_mode & 07777); });
}

bool sync_file(int fd) {
  return made([&] { return system_calls().fsync(fd); });
}

// Makes the rename last: the directory's entry is written out.
void sync_directory(const std::string& path) {
  const int fd = open_file(dir_name(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  (void)sync_file(fd);
  close_descriptor(fd);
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

bool begin_replacement(const std::string& path, Replacement& r, int like_fd) {
  r.path = path;
  struct stat like {};
  bool have_like = false;
  if (!model_of(path, like_fd, like, have_like)) return false;
  remove_stray_temporaries(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    r.temp = path + temporary_suffix(host_name(), process_id(), attempt);
    r.fd = open_file(r.temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kCreateMode);
    if (r.fd >= 0) break;
    if (errno != EEXIST) return false;
  }
  if (r.fd < 0) return false;
  if (have_like && !give_owner_and_mode(r.fd, like)) {
    const int saved = errno;
    abandon_replacement(r);
    errno = saved;
    return false;
  }
  return true;
}

bool commit_replacement(Replacement& r) {
  if (!sync_file(r.fd) || !rename_path(r.temp, r.path)) return false;
  r.temp.clear();
  sync_directory(r.path);
  return true;
}

void abandon_replacement(Replacement& r) {
  const int saved = errno;
  if (r.fd >= 0) close_descriptor(r.fd);
  r.fd = -1;
  if (!r.temp.empty()) unlink_path(r.temp);
  r.temp.clear();
  errno = saved;
}

bool replace_file(const std::string& path, std::string_view bytes) {
  Replacement r;
  bool ok = begin_replacement(path, r) && write_all(r.fd, bytes.data(), bytes.size()) && commit_replacement(r);
  abandon_replacement(r);
  return ok;
}

}  // namespace wray::os
