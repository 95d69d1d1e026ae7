// Replacing a whole file safely: the new contents are written under a
// temporary name beside the file and renamed over it in one step, so a
// process killed halfway leaves the old file (and a stray temporary, which
// the next replacement of that file removes) rather than half a file. The new file keeps the old one's owner and mode.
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

// An exclusive flock on a directory, held while tables in it are created.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& dir);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  void release();

 private:
  int fd_ = -1;
};

}  // namespace wray::table
