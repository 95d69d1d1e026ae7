// Helpers for the tests that run doors as child processes on real lines:
// reading what a child sends, waiting for it to end, and the drop files
// they are started with. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace wray::door::test {

// A doordemo child and the read end of its standard error.
struct Child {
  pid_t pid = -1;
  int err_fd = -1;
};
// Starts doordemo with in/out as its standard input and output; keep_fd
// (when >= 0) is inherited under the same number; the locale is LANG=lang
// alone, and env adds NAME=VALUE entries.
Child spawn(const std::vector<std::string>& args, int in, int out, int keep_fd = -1,
            bool new_session = false, const char* lang = "C",
            const std::vector<std::string>& env = {});

// Reads fd until `until` appears (empty: until the fd ends), the fd ends,
// or no byte came for timeout_ms.
std::string read_until(int fd, const std::string& until, int timeout_ms = 5000);
// The child's wait status, waiting at most `seconds` (then it is killed: -1).
int wait_status(pid_t pid, int seconds = 10);
// The child's exit code: -2 when a signal ended it, -1 when it was killed
// for taking too long.
int wait_exit(pid_t pid, int seconds = 10);
// Lines joined with CR LF, as drop files are written.
std::string lines(const std::vector<std::string>& l);
// A DOOR.SYS for a caller named JOHN SMITH on COM1 with 30 minutes left.
std::string door_sys();

}  // namespace wray::door::test
