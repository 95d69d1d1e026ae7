// Replacing a whole file safely: the new contents are written under a
// temporary name beside the file and renamed over it in one step, so a
// process killed halfway leaves the old file (and a stray temporary, which
// the next replacement of that file on this host removes) rather than half
// a file. The new file keeps the old one's owner and mode.
//
// A temporary is named after the file, this host and this process:
// "<file>.<host>.<process>-<attempt>.new". Other machines may share the
// directory, and a process number means something only on its own host:
// stray temporaries are removed only when they name this host and a
// process that no longer runs here.
#pragma once

#include <sys/stat.h>

#include <string>

namespace wray::table {

struct Replacement {
  std::string path;
  std::string temp;
  int fd = -1;
};

// Creates the temporary file; `like` (may be null) gives owner and mode.
bool begin_replacement(const std::string& path, const struct stat* like, Replacement& r);
// Renames the temporary over the file; the descriptor stays open.
bool commit_replacement(Replacement& r);
// Closes and removes the temporary (after a failure).
void abandon_replacement(Replacement& r);

// The name part of a temporary of this host and process (the file's own
// name, then this); attempt makes it unique among one process's.
std::string temporary_suffix(const std::string& host, long pid, int attempt);
// Whether a name beside file (the part after the file's name) is a stray
// temporary this host may remove: one of this host's whose process is
// gone. Names of another host, and names of no temporary, never are.
bool is_stray_temporary(const std::string& rest, const std::string& host);

}  // namespace wray::table
