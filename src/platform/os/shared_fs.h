// Files shared with other machines: a game directory on NFS, SMB/CIFS or a
// distributed file system (GlusterFS, CephFS, mostly through FUSE), where
// nodes on several machines open the same tables and LORD's files.
//
// Two things change there. A lock other than an fcntl byte-range lock holds
// only within one machine (flock is emulated as a whole-file lock, or kept
// local to the client), so the turns of this file are fcntl locks on a lock
// file. And each machine's page cache is not kept coherent with the others'
// writes, so a descriptor on such a file system reads afresh: opened
// O_DIRECT where the file system takes it with any offset and length,
// otherwise the cached pages of a range are dropped before each read of it
// and what was written is flushed before a lock is released (os::read_at,
// os::write_at and os::release_region do this for every descriptor passed
// to use_fresh_access).
//
// The sysop can force the shared mode for a file system this test does not
// recognise, and the tests force it to run the shared-mode code on a local
// disk: the environment variable WRAY_SHARED_FILES=1 (or a call of
// force_shared_files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wray::os {

// ---- this host ----

// This machine's name (gethostname, cut at the first dot), with every
// character other than a letter, a digit, '-' or '_' made '_', so that it
// fits into a file name; "localhost" when the system has none.
const std::string& host_name();

// ---- which file system ----

struct FileSystem {
  bool shared = false;       // another machine may have the file open
  bool direct_io = false;    // takes O_DIRECT at any offset and length
  const char* name = "local";  // "nfs", "cifs", "fuse", "ceph" ... or "forced"
};

// The file system fd lives on (fstatfs), with the forced switch applied:
// forced, a local file system counts as shared (name "forced"): the table
// layer's shared mode runs there (no mapping, reads fresh under their
// locks), but the page cache is neither dropped nor flushed, as every
// process there shares the one page cache.
FileSystem file_system_of(int fd);

// The forced switch. Unset, WRAY_SHARED_FILES in the environment decides
// ("1", "yes", "on": forced); force_shared_files overrides it, and
// clear_forced_shared_files goes back to the environment.
bool shared_files_forced();
void force_shared_files(bool on);
void clear_forced_shared_files();

// ---- fresh access ----

enum class Access {
  kLocal,            // a local file system (forced shared mode included)
  kSharedDirect,     // O_DIRECT set: reads and writes bypass the page cache
  kSharedDropCache,  // cache dropped before each read, writes flushed before unlocking
};

// Looks at fd's file system once and, on a shared one, makes fd's reads
// fresh from then on (O_DIRECT set on fd, or the cache dropped before each
// read and written data flushed before each lock release). Returns how fd
// is reached. Call before any read; call forget_access (or close_file)
// when fd is closed, since descriptor numbers are reused.
Access use_fresh_access(int fd);
// The same for a file system already looked at (tests give it one).
Access use_fresh_access(int fd, const FileSystem& fs);
Access access_of(int fd);
void forget_access(int fd);
// forget_access, then close(2); 0 or -1 with errno.
int close_file(int fd);

// Before a read of [offset, offset + n) of fd, when fd reads with the cache
// dropped: drops this machine's clean cached pages of the file (all of
// them: the cache holds a file in large folios, which a part of the range
// would not free); nothing otherwise. read_at calls it.
void drop_cached_range(int fd, std::int64_t offset, std::size_t n);
// Notes a write through fd (write_at calls it).
void note_written(int fd);
// Flushes the writes noted on every descriptor reached with the cache
// dropped (fdatasync), so another machine that takes the lock next reads
// them; release_region calls it before every unlock. Cheap when nothing
// is pending.
void flush_shared_writes();

// Called once per directory where a shared file system is first found, so
// that the door can log it (installed by the program; nothing by default).
using SharedDirectoryNotice = std::function<void(const std::string& dir, const FileSystem& fs)>;
void set_shared_directory_notice(SharedDirectoryNotice notice);
// Reports dir to the notice when fs is shared and dir was not reported yet.
void note_shared_directory(const std::string& dir, const FileSystem& fs);

// ---- directory turns ----

// The file in a directory whose fcntl lock is the directory's turn.
constexpr const char* kTurnFileName = "WRAYTURN.LCK";

// A turn among every process that uses a directory, on this machine and on
// the others sharing it: an OFD write lock on the directory's lock file
// (created when missing), waited for by polling on the installed clock
// while the wait's cancel check (file_io.h) allows. held() is false when
// the turn was cancelled or cannot be taken (a directory where the lock
// file cannot be made or locked: error() has the errno); the caller then
// goes on without it, as a single-node directory does. Released when the
// object goes or with release(); a process that dies releases it. The
// lock file is removed as the turn ends (a waiter that then holds the
// removed file opens the new one), so it stays only where a process died
// in its turn, and is harmless there.
class DirectoryTurn {
 public:
  explicit DirectoryTurn(const std::string& dir);
  ~DirectoryTurn() { release(); }
  DirectoryTurn(const DirectoryTurn&) = delete;
  DirectoryTurn& operator=(const DirectoryTurn&) = delete;
  bool held() const { return fd_ >= 0; }
  int error() const { return error_; }
  void release();

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
};

}  // namespace wray::os
