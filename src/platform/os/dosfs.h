// File services with the DOS semantics the game was written for, on Linux:
// names resolve case-insensitively within their directory (exact match
// first), wild-card searches list normal files only, the read-only attribute
// is the absence of write permission, text files end lines with CR LF, and
// files are opened deny-none (shared) or exclusively between processes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os/file_io.h"

namespace wray::os {

// Mode for files the program creates; the umask applies.
constexpr unsigned kCreateMode = 0664;

// The path with each component matched case-insensitively against what
// exists (an exact match wins). Components that match nothing are kept as
// written, so the result is also the name to create.
std::string resolve_path(const std::string& path);

// True when the path (resolved) names a regular file.
bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);

// DOS-style wild-card match of one name, ignoring case: `*` any run, `?` one
// character; a pattern ending in ".*" also matches a name without a dot.
bool wildcard_match(const std::string& pattern, const std::string& name);

// Names (not paths) of the regular files in dir matching pattern, sorted.
std::vector<std::string> find_files(const std::string& dir, const std::string& pattern);

// What a name in a directory is, as lstat sees it (a link is a link).
enum class EntryKind { kRegular, kDirectory, kSocket, kLink, kOther };
struct DirEntry {
  std::string name;
  EntryKind kind;
};
// Every name in dir (as given, not resolved) but "." and "..", in the
// order the system lists them; empty when dir cannot be read.
std::vector<DirEntry> list_directory(const std::string& dir);

// What lstat (follow_links false) or stat says of a path.
struct PathInfo {
  bool exists = false;
  EntryKind kind = EntryKind::kOther;
  unsigned mode = 0;  // the permission bits
  unsigned owner = 0, group = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // the modification time, in nanoseconds
};
PathInfo path_info(const std::string& path, bool follow_links = true);

// Read-only attribute: set means no write permission bits.
bool is_read_only(const std::string& path);
bool set_read_only(const std::string& path, bool read_only);

// Reads a text file's lines, accepting CR LF or LF; false when it is not a
// regular file, holds more than max_bytes, or cannot be read (why says which).
bool read_text_lines(const std::string& path, std::vector<std::string>& lines,
                     std::size_t max_bytes = kMaxTextFileBytes, ReadRefusal* why = nullptr);
// Writes lines each ended by CR LF, replacing the file; false on failure.
bool write_text_lines(const std::string& path, const std::vector<std::string>& lines);
// Appends bytes with one write on a file opened for appending (created if
// missing); false on failure.
bool append_bytes(const std::string& path, const std::string& bytes);
// Whole contents of a regular file of at most max_bytes; false otherwise.
constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;
bool read_file(const std::string& path, std::string& out, std::size_t max_bytes = kMaxReadBytes,
               ReadRefusal* why = nullptr);

// How a file is shared with other processes while it is open.
enum class Share { kDenyNone, kExclusive };

// The byte whose OFD lock is a descriptor's share mode: just above the
// FoxPro header and append lock (0x7FFFFFFE) and the record locks below
// it, so no FoxPro-compatible program's lock touches it. A deny-none open
// holds a read lock on it, an exclusive open a write lock, taken without
// waiting: an exclusive open is refused while any other open description
// holds the file (in this process too), and every open while an exclusive
// one holds it. fcntl locks, unlike flock, work on NFS, SMB and FUSE
// without refusing the byte-range locks of the records.
constexpr std::int64_t kShareLockOffset = 0x7FFFFFFF;

// Takes the share mode on fd without waiting; false with errno EBUSY when
// another description holds the file in a conflicting way, other errno
// when the lock call failed. A descriptor that cannot hold its mode's lock
// (a write lock needs one open for writing, a read lock one open for
// reading) takes it only after looking that nobody holds the byte against
// it: an exclusive mode on a read-only descriptor is then a read lock,
// which refuses later exclusive opens but not deny-none ones, and a
// deny-none mode on a write-only one holds no lock.
bool take_share_mode(int fd, Share share);

// Opens path (resolved) with open(2) flags and the given sharing; only a
// regular file, and a FIFO never blocks the open (see open_regular). Returns
// a descriptor, or -1 with errno set: EBUSY when another process holds the
// file in a way that conflicts with the requested sharing, EISDIR or EINVAL
// when it is a directory or another kind of file. An exclusive open asked
// for reading only, and any open asked for writing only, is made for
// reading and writing where the permissions allow it, so that the
// descriptor holds the lock of its mode.
int open_shared(const std::string& path, int flags, Share share);

bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);
bool make_dir(const std::string& path);
// Modification time; 0 when the file is missing.
std::time_t file_mtime(const std::string& path);
std::int64_t file_size(const std::string& path);

// access(2) of the path as given: F_OK, R_OK, W_OK ... (errno when false).
bool can_access(const std::string& path, int mode);
// The working directory ("." when unknown), and changing it (errno when
// false).
std::string current_dir();
bool change_dir(const std::string& dir);
// The path with every link and "." or ".." resolved (realpath); "" when
// it does not exist.
std::string real_path(const std::string& path);
// What a symbolic link points at; "" when path is no link.
std::string read_link(const std::string& path);

// Joins a directory and a name with one separator.
std::string join_path(const std::string& dir, const std::string& name);
// The directory part of a path ("." when it has none) and the last component.
std::string dir_name(const std::string& path);
std::string base_name(const std::string& path);

}  // namespace wray::os
