// Access to LORD's shared files (player.dat, 3RDPARTY.DAT, LOGNOW.TXT, the
// mailboxes). Every node, and LORD beside them, brackets each use of such a
// file with a lock file: F's name with its last character replaced by "X"
// (player.dat -> player.daX). Its existence means some node is using F.
//
// The lock file is created exclusively (O_EXCL, which never follows a link),
// so two nodes can never both take it. LORD and the other modules only ask
// whether it exists; this program writes one line into it, which they never
// read:
//
//   WRAY <pid> <process start> <host> <heartbeat>\r\n
//
// and, while it holds the lock, rewrites the line every second with the
// heartbeat count (eight digits) one higher. A node that finds a lock file
// polls at random moments (so waiting nodes do not move in step) and
// decides by what the file names:
//   - this program on this host, a process that still runs: waited for as
//     long as it stays;
//   - this program on another host: its pid means nothing here; it is
//     waited for while the file keeps changing;
//   - anything else (LORD's empty file, another module's, one left by a
//     crashed node): the same rule without a heartbeat.
// One that stays unchanged (inode, size, time and contents, each compared
// with the waiter's own earlier look, never with this machine's clock) for
// three seconds of the waiter's monotonic clock is taken over: removed (a
// link itself, never its target) and made again. Releasing removes only our
// own lock.
#pragma once

#include "frame/outcome.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace wray::host {

// The lock file's name for a shared file.
std::string lock_file_name(const std::string& path);

// The host this process's lock files name, and the one it counts as its
// own when it reads theirs: this machine's name unless set (tests play a
// node on another machine). An empty name goes back to this machine's.
void set_lock_host(const std::string& name);

// Takes the lock of the file; on return the caller owns it.
void get_access_hard(const std::string& path);
// Releases it (deletes the lock file).
void unlock_file(const std::string& path);

// TEMP<number> in the game directory, the private copy long readers use.
std::string temp_copy_name(int number);
// Copies the file to TEMP<number>; 1 when the copy exists afterwards, else 0.
int copy_file_from(const std::string& path, int number);

// The full path of a file in LORD's directory or the game's.
std::string lord_file(const std::string& name);
std::string game_file(const std::string& name);

// Opens path deny-none with open(2) flags and writes text as DOS text (each
// "\n" as CR LF) in one write call, flushed to a shared file system before
// it returns; false when the file cannot be opened or written.
bool write_dos_text(const std::string& path, int flags, std::string_view text);
// All bytes left in an open file, at most max_bytes; false (nothing kept)
// when it holds more or cannot be read. On a shared file system the read
// bypasses this machine's cache (the descriptor is given fresh access:
// close it with os::close_file).
bool read_whole(int fd, std::string& bytes, std::size_t max_bytes = std::size_t{1} << 20);
// A whole regular file read so (nothing blocks on a FIFO), at most max_bytes.
bool read_shared_file(const std::string& path, std::string& bytes, std::size_t max_bytes = std::size_t{64} << 20);

// A shared file that cannot be opened mid-visit: tells the sysop at the
// local console, writes log_line to the door log, and gives the Outcome
// that ends the visit with errorlevel 0 (the door's exit, so the
// before-exit clean-up still runs).
Outcome shared_open_failed(const std::string& path, const char* log_line);

}  // namespace wray::host
