/*
 * File access with DOS habits on a POSIX system: names match without regard to case, wildcards
 * follow DOS rules and opens can carry a share mode. Most operations first pass the path through
 * resolve_path, then make the system call on the spelling found on disk. The thin wrappers such as
 * path_info, list_directory and real_path take the path exactly as given. Share modes are locks on
 * one agreed byte, kShareLockOffset, so they bind only openers that also take them.
 */
#include "platform/os/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/system_calls.h"

namespace wray::os {
namespace {

bool stat_path(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; empty when none.
std::string find_entry_ignoring_case(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Matches by recursion at each star, ignoring case; a question mark takes exactly one character.
// For "a*.dat" against "A1.DAT" the star tries the tails "1.DAT" and then ".DAT", which matches.
bool match_from(const char* p, const char* n) {
  for (; *p; ++p, ++n) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      // The empty tail need not be tried: what follows the star starts with a character other than
      // a star, so it needs at least one character.
      for (; *n; ++n)
        if (match_from(p + 1, n)) return true;
      return false;
    }
    if (!*n) return false;
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) !=
                         std::tolower(static_cast<unsigned char>(*n)))
      return false;
  }
  return *n == 0;
}

}  // namespace

// Rebuilds the path one component at a time, each looked up in the directory already resolved.
// With SAVE on disk, "/data/save/new.dat" becomes "/data/SAVE/new.dat". A component with no match
// keeps its given spelling, so a file yet to be created gets the name asked for. Repeated slashes
// collapse, and a trailing one stays.
std::string resolve_path(const std::string& path) {
  if (path.empty()) return path;
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string dir = out.empty() ? "." : out;
    std::string candidate = out + part;
    struct stat st;
    // An exact spelling wins over one differing in case, and the directory is scanned only when it
    // is absent.
    if (part != "." && part != ".." && !stat_path(candidate, st)) {
      std::string real = find_entry_ignoring_case(dir, part);
      if (!real.empty()) candidate = out + real;
    }
    out = candidate;
    if (slash < path.size()) out += '/';
  }
  return out;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat_path(resolve_path(path), st) && S_ISREG(st.st_mode);
}

bool dir_exists(const std::string& path) {
  struct stat st;
  return stat_path(resolve_path(path), st) && S_ISDIR(st.st_mode);
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
  if (match_from(pattern.c_str(), name.c_str())) return true;
  // As in DOS, a final ".*" also accepts a name without an extension: "*.*" matches "README",
  // tried again as "*".
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return match_from(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

namespace {
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}
}  // namespace

bool can_access(const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0; }

std::string current_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool change_dir(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  // realpath allocates its result, so it is copied before being freed; a failure gives an empty
  // string.
  const std::string out = real ? real : "";
  std::free(real);
  return out;
}

std::string read_link(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  // readlink adds no terminator, so the length has to come from its return value.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::vector<DirEntry> list_directory(const std::string& dir) {
  std::vector<DirEntry> entries;
  const std::string real_dir = dir.empty() ? "." : dir;
  DIR* d = ::opendir(real_dir.c_str());
  if (!d) return entries;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat reports a link as a link, even a dangling one. An entry that vanished since it was
    // read is skipped.
    if (::lstat(join_path(real_dir, name).c_str(), &st) != 0) continue;
    entries.push_back({name, kind_of(st.st_mode)});
  }
  ::closedir(d);
  return entries;
}

// On failure the returned info keeps its defaults. Without follow_links, a link is described
// itself, not its target.
PathInfo path_info(const std::string& path, bool follow_links) {
  PathInfo info;
  struct stat st;
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return info;
  info.exists = true;
  info.kind = kind_of(st.st_mode);
  // Keeps the permission, set-id and sticky bits and drops the file type, which kind already
  // carries.
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.inode = st.st_ino;
  info.size = st.st_size;
  info.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

std::vector<std::string> find_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  std::string real_dir = resolve_path(dir.empty() ? "." : dir);
  DIR* d = ::opendir(real_dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (!wildcard_match(pattern, e->d_name)) continue;
    struct stat st;
    // stat follows links, so a link to a regular file is listed too.
    if (stat_path(join_path(real_dir, e->d_name), st) && S_ISREG(st.st_mode))
      names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_read_only(const std::string& path) {
  struct stat st;
  if (!stat_path(resolve_path(path), st)) return false;
  // Read-only means that nobody has a write bit, whatever the caller's own rights are.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool set_read_only(const std::string& path, bool read_only) {
  std::string real = resolve_path(path);
  struct stat st;
  if (!stat_path(real, st)) return false;
  mode_t mode = st.st_mode & 07777;
  if (read_only) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    // The mask can be read only by setting it, so it is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With mode 0444 and mask 022, only the owner's bit survives, giving 0644. The next line adds
    // that bit even if the mask withholds it.
    mode |= (S_IWUSR | S_IWGRP | S_IWOTH) & ~mask;
    mode |= S_IWUSR;
  }
  return ::chmod(real.c_str(), mode) == 0;
}

bool read_file(const std::string& path, std::string& out, std::size_t max_bytes, ReadRefusal* why) {
  const ReadRefusal got = read_regular_file(resolve_path(path), max_bytes, out);
  if (why) *why = got;
  return got == ReadRefusal::kNone;
}

// Accepts both LF and CRLF endings. "a\r\nb" and "a\r\nb\r\n" both give two lines, and an empty
// file gives none. If the read fails, lines is left as it was.
bool read_text_lines(const std::string& path, std::vector<std::string>& lines,
                     std::size_t max_bytes, ReadRefusal* why) {
  std::string data;
  if (!read_file(path, data, max_bytes, why)) return false;
  lines.clear();
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string::npos ? data.size() : nl;
    std::string line = data.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return true;
}

bool write_text_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string data;
  for (const auto& l : lines) {
    data += l;
    data += "\r\n";
  }
  int fd = open_file(resolve_path(path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCreateMode);
  if (fd < 0) return false;
  bool ok = write_all(fd, data.data(), data.size());
  // The close comes first in the test so that it happens even after a failed write, and its own
  // failure counts as well.
  return close_descriptor(fd) == 0 && ok;
}

bool append_bytes(const std::string& path, const std::string& bytes) {
  int fd = open_file(resolve_path(path), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kCreateMode);
  if (fd < 0) return false;
  // One write call, so lines appended by other processes never interleave.
  ssize_t w;
  do {
    w = system_calls().write(fd, bytes.data(), bytes.size());
  } while (w < 0 && errno == EINTR);
  // A partial write is reported as failure, not continued, since a second write could land after
  // another process's bytes.
  bool ok = w == static_cast<ssize_t>(bytes.size());
  return close_descriptor(fd) == 0 && ok;
}

namespace {

// Whether another description holds a lock on the share byte that one of
// `type` would conflict with (F_OFD_GETLK needs no access mode).
bool share_byte_taken(int fd, short type, bool& taken) {
  // Zeroed because the open-file-description lock calls require l_pid to be 0.
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = kShareLockOffset;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  // The kernel overwrites the probe with a conflicting lock, or sets its type to F_UNLCK when
  // there is none.
  taken = probe.l_type != F_UNLCK;
  return true;
}

}  // namespace

// A descriptor able to hold its lock takes it and is done. An exclusive request on a read-only
// descriptor takes a shared lock, then looks for any other holder. A shared request on a
// write-only one locks nothing and only checks for an exclusive holder. A conflict leaves EBUSY in
// errno.
bool take_share_mode(int fd, Share share) {
  const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  const bool exclusive = share == Share::kExclusive;
  // A read lock needs a descriptor open for reading, a write lock one open
  // for writing; a descriptor that cannot hold the lock its mode wants
  // holds what it can, after looking that no other holds the byte.
  const bool can_hold = exclusive ? access != O_RDONLY : access != O_WRONLY;
  if (can_hold || exclusive) {
    const LockKind kind = exclusive && can_hold ? LockKind::kExclusive : LockKind::kShared;
    if (!try_region_lock(fd, kShareLockOffset, 1, kind)) {
      if (is_refusal(errno)) errno = EBUSY;
      return false;
    }
    if (can_hold) return true;
  }
  bool taken = false;
  if (!share_byte_taken(fd, exclusive ? F_WRLCK : F_RDLCK, taken)) return false;
  if (!taken) return true;
  // Gives back the shared lock taken above; errno is set afterwards so that the release cannot
  // disturb it.
  if (exclusive) release_region(fd, kShareLockOffset, 1);
  errno = EBUSY;
  return false;
}

int open_shared(const std::string& path, int flags, Share share) {
  ReadRefusal why;
  const std::string real = resolve_path(path);
  // Opened for reading and writing where the permissions allow, so that
  // the descriptor can hold the lock of its share mode.
  const int access = flags & O_ACCMODE;
  const bool widen = access == O_WRONLY || (share == Share::kExclusive && access == O_RDONLY);
  int fd = -1;
  if (widen) fd = open_regular(real, (flags & ~O_ACCMODE) | O_RDWR, why);
  // Falls back to the access asked for when the wider open fails, for example on a file the user
  // may only read.
  if (fd < 0) fd = open_regular(real, flags, why);
  if (fd < 0) return -1;
  if (!take_share_mode(fd, share)) {
    // Closing may change errno, so the reason for the refusal is kept across it.
    const int err = errno;
    close_descriptor(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool remove_file(const std::string& path) { return unlink_path(resolve_path(path)); }

bool rename_file(const std::string& from, const std::string& to) {
  return rename_path(resolve_path(from), resolve_path(to));
}

bool make_dir(const std::string& path) {
  // A directory that already exists counts as success, but a file of that name does not. Missing
  // parents are not created.
  return ::mkdir(resolve_path(path).c_str(), 0775) == 0 || dir_exists(path);
}

std::time_t file_mtime(const std::string& path) {
  struct stat st;
  return stat_path(resolve_path(path), st) ? st.st_mtime : 0;
}

std::int64_t file_size(const std::string& path) {
  struct stat st;
  // -1 marks a failed lookup, as 0 is the size of an empty file.
  return stat_path(resolve_path(path), st) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// "save.dat" gives ".", "/etc" gives "/" and "a/b" gives "a".
std::string dir_name(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace wray::os
