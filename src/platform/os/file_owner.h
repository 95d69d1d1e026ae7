// Why the system refused a file, in words a sysop can act on: who owns the
// file and who the program runs as. A door run by the BBS's user on files a
// test run by root left behind gets "Permission denied"; this says which
// user to chown them to.
#pragma once

#include <string>

namespace wray::os {

// For a refusal by permissions (EACCES, EPERM): "owned by root:root, mode
// 0644; the game runs as bbs:bbs" about the file, or about the directory it
// was to be made in when it does not exist. "" for any other errno.
std::string permission_detail(const std::string& path, int sys_errno);

// One line for the console and the log: "cannot write /g/GAME1.LOG:
// Permission denied (owned by root:root, mode 0644; the game runs as
// bbs:bbs)". `asked` is what the program wanted of the file: "read",
// "write", "create".
std::string file_failure(const std::string& path, const char* asked, int sys_errno);

// After an open that failed where the errno is gone: what the system
// refuses now for the file, asked as a reader and, with `write`, a writer
// ("cannot write ...: Permission denied (...)", "cannot create ...",
// "cannot open ...: No such file or directory"), or "" when it refuses
// nothing.
std::string access_problem(const std::string& path, bool write);

}  // namespace wray::os
