/*
 * Relaxes the process-wide umask for a set-group-id directory, reading the old mask by setting it
 * to 0 first: 022 becomes 002.
 */
#include "platform/os/group_share.h"

#include <sys/stat.h>

namespace wray::os {

bool share_new_files_with_group(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISGID)) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask & ~S_IRWXG);
  return true;
}

}  // namespace wray::os
