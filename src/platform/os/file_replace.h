// Replacing a whole file safely, the one way the program does it: the new
// contents are written under a temporary name beside the file, synced, and
// renamed over it in one step, and the directory is synced after, so a
// process killed halfway, or a machine that stops, leaves the old file or
// the whole new one (and at most a stray temporary, which the next
// replacement of that file on this host removes), never half a file. The
// new file keeps the old one's owner (where the process may give it) and
// mode.
//
// A temporary is named after the file, this host and this process:
// "<file>.<host>.<process>-<attempt>.new". Other machines may share the
// directory, and a process number means something only on its own host:
// stray temporaries are removed only when they name this host and a
// process that no longer runs here.
//
// Every call goes through system_calls.h, so a test can fail any of them.
#pragma once

#include <string>
#include <string_view>

namespace wray::os {

struct Replacement {
  std::string path;
  std::string temp;
  int fd = -1;
};

// Removes this host's stray temporaries of path and creates a new
// temporary open for reading and writing. Owner and mode come from the
// open file like_fd when given (>= 0), else from the file at path when it
// exists; false with errno when the temporary cannot be made so (r.temp
// names the temporary tried, if any).
bool begin_replacement(const std::string& path, Replacement& r, int like_fd = -1);
// Syncs the temporary's contents and renames it over the file, then syncs
// the directory; the descriptor stays open, on the file now in place. False
// with errno, the file as it was, when the sync or the rename failed. Once
// the rename is made the replacement stands: a directory that cannot be
// synced after it does not undo it.
bool commit_replacement(Replacement& r);
// Closes and removes the temporary (after a failure, or after a commit to
// close the descriptor).
void abandon_replacement(Replacement& r);

// The whole replacement of path by bytes; false with errno when the file
// was left as it was.
bool replace_file(const std::string& path, std::string_view bytes);

// The name part of a temporary of this host and process (the file's own
// name, then this); attempt makes it unique among one process's.
std::string temporary_suffix(const std::string& host, long pid, int attempt);
// Whether a name beside file (the part after the file's name) is a stray
// temporary this host may remove: one of this host's whose process is
// gone. Names of another host, and names of no temporary, never are.
bool is_stray_temporary(const std::string& rest, const std::string& host);

}  // namespace wray::os
