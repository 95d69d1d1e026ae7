// Game directories shared by the BBS's group. A directory made for a group
// (mode 2775: group-writable, set-group-id) gives every file created in it
// the directory's group; the process's umask must then leave the group's
// bits alone, or a tool the sysop runs as root (maintenance, a
// pack) would leave tables and logs the BBS's user cannot write.
#pragma once

#include <string>

namespace wray::os {

// When `dir` is set-group-id, clears the group's bits from
// the process's umask and returns true; otherwise changes nothing.
bool share_new_files_with_group(const std::string& dir);

}  // namespace wray::os
