// Access to LORD's shared files (player.dat, 3RDPARTY.DAT, LOGNOW.TXT, the
// mailboxes). Every node, and LORD beside them, brackets each use of such a
// file with a lock file: F's name with its last character replaced by "X"
// (player.dat -> player.daX). Its existence means some node is using F.
//
// The lock file is created exclusively (O_EXCL), so two nodes can never both
// take it. A node that finds it waits up to three times one second on the
// clock and then takes it over: a lock left by a crashed node delays each
// access by about three seconds, never for good.
#pragma once

#include <string>
#include <string_view>

namespace wray::host {

// The lock file's name for a shared file.
std::string lock_file_name(const std::string& path);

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
// "\n" as CR LF) in one write call; false when the file cannot be opened or
// written.
bool write_dos_text(const std::string& path, int flags, std::string_view text);
// All bytes left in an open file.
void read_whole(int fd, std::string& bytes);

// A shared file that cannot be opened mid-visit: tells the sysop at the
// local console, writes log_line to the door log and ends the visit with
// errorlevel 0 through door_exit, so the before-exit clean-up still runs.
[[noreturn]] void shared_open_failed(const std::string& path, const char* log_line);

}  // namespace wray::host
