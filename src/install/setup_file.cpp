/*
 * Loads the setup file into the shared path settings and, in the first mode, the door layer's
 * drop-file path. read_setup_file rules out a directory and a missing file first, then reads the
 * whole text and picks its values by line number. Settings change only after the read has
 * succeeded, so a missing or unreadable file leaves them alone. A missing file returns to the
 * caller after a notice, while other trouble goes through fail_open, which throws. The node number
 * in run_values() must be set before a call that wants the drop file.
 */
#include "install/setup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/local_console.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"
#include "platform/os/terminal.h"

namespace wray {

// The extern declaration in the header gives this const array external linkage; without it the
// name would be private to this source.
const char kSetupMissingLogLine[] = "SETUP.FIL missing with path to LORD directory.";

namespace {

constexpr const char kSetupName[] = "SETUP.FIL";
constexpr int kLordLine = 2;
constexpr int kChatLine = 4;
constexpr int kBulletinLine = 6;
constexpr int kFirstNodeLine = 15;

// Waits for the sysop's Enter on the local keyboard; the terminal is still
// in line mode here and echoes what is typed.
void wait_for_enter() {
  // End of input ends the wait too, so a closed standard input cannot hang the program. Anything
  // typed before Enter is thrown away.
  for (int c = std::getchar(); c != EOF && c != '\n' && c != '\r'; c = std::getchar()) {
  }
}

// Names every directory start-up looked in when it chose among several.
void report_missing(const std::string& path, const SetupReadOptions& options) {
  const std::vector<std::string>& places = path_settings().searched_dirs;
  if (places.size() > 1) {
    std::string where;
    // Two places "/a" and "/b" become "/a nor in /b", which completes the sentence "it is not in
    // ...".
    for (const std::string& place : places) where += (where.empty() ? "" : " nor in ") + place;
    console_printf("%s is missing: it is not in %s. Run the sysop console in the game directory to "
                   "create it, or name that directory with -d DIR.\n", kSetupName, where.c_str());
  } else {
    console_printf("%s is missing: run the sysop console to create it.\n", path.c_str());
  }
  // Both conditions are needed: the option rules out a caller's connection, and the terminal test
  // rules out a pipe or file whose contents the wait would eat.
  if (options.local_console && os::is_terminal(STDIN_FILENO)) {
    console_printf("Press Enter to go on.\n");
    wait_for_enter();
  }
  if (!options.before_door_init) door_log_write(kSetupMissingLogLine);
}

// A value line as the file gives it: line ends and trailing blanks removed,
// and DOS separators read as the path separator.
std::string value_of(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  for (char& c : line) {
    if (c == '\\') c = '/';
  }
  return line;
}

// why, when known: what the name is instead of the setup file.
[[noreturn]] void fail_open(const std::string& path, const SetupReadOptions& options, const char* why = nullptr) {
  console_printf("Shared open of %s failed!\n", path.c_str());
  if (why) console_printf("%s %s, not the setup file.\n", path.c_str(), why);
  console_printf("Notify the sysop!\n\n");
  // The system is asked for a cause only when the caller gave none, so the console shows one
  // explanation at most.
  const std::string cause = why ? std::string() : os::access_problem(path, false);
  if (!cause.empty()) console_printf("%s\n", cause.c_str());
  if (!options.before_door_init) {
    door_log_write("Shared open of " + path + " failed!" + (why ? std::string(" It ") + why + "." : ""));
  }
  throw DoorExit{0};
}

}  // namespace

SetupReadResult read_setup_file(SetupReadMode mode, const SetupReadOptions& options) {
  const std::string path = os::resolve_path(build_path(kSetupName, kGameDir));
  // Tested before existence, because a directory also exists and would otherwise reach the open
  // below.
  if (os::dir_exists(path)) fail_open(path, options, "is a directory");
  if (!os::can_access(path, F_OK)) {
    report_missing(path, options);
    return SetupReadResult::kMissing;
  }
  int fd = os::open_shared(path, O_RDONLY, os::Share::kDenyNone);
  // errno has to be looked at right after the open, before another call can change it.
  if (fd < 0 && errno == EINVAL) fail_open(path, options, "is not a regular file");
  std::string text;
  const bool ok = fd >= 0 && os::read_bounded(fd, os::kMaxTextFileBytes, text) == os::ReadRefusal::kNone;
  // Closed before the check below, since fail_open throws and the descriptor would stay open.
  if (fd >= 0) os::close_descriptor(fd);
  if (!ok) fail_open(path, options);

  PathSettings& dirs = path_settings();
  const int node = run_values().node_number;
  const int node_line = node >= 0 ? kFirstNodeLine + node : 0;
  std::size_t pos = 0;
  for (int number = 1; pos < text.size(); ++number) {
    std::size_t end = text.find('\n', pos);
    // A last line without a line end still counts; pos then lands past the text and the loop ends.
    if (end == std::string::npos) end = text.size();
    std::string line = value_of(text.substr(pos, end - pos));
    pos = end + 1;

    // An empty line stores an empty value, but a line the file is too short to have leaves its
    // setting unchanged.
    if (number == kLordLine) dirs.lord_dir = line;
    if (number == kChatLine) dirs.chat_dir = line;
    if (number == kBulletinLine) dirs.bulletin_dir = line;
    if (mode == SetupReadMode::kDirectories && number == kFirstNodeLine) break;
    if (mode == SetupReadMode::kDirectoriesAndDropFile && number == node_line) {
      door_control().drop_path = line;
      break;
    }
  }
  return SetupReadResult::kRead;
}

}  // namespace wray
