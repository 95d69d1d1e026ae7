/*
 * Passes file calls on to the real system calls while noting opens, closes, syncs and renames in
 * one list shared by the process. Syncs and closes receive only a descriptor, so a map filled at
 * open turns it back into a path, and a rename updates that map. The durability check later reads
 * the list by position: the source's sync must stand before the rename, the directory's sync after
 * it.
 */
#include "support/call_log.h"

#include <map>

#include "platform/os/dosfs.h"

namespace wray::test {
namespace {

// The constructor empties this list, so a second CallLog made while one is alive would wipe the
// first one's entries.
std::vector<LoggedCall> g_calls;
std::map<int, std::string> g_paths;  // descriptor -> the path it was opened on

// A descriptor opened before recording began has no entry and comes out as "?".
std::string path_of(int fd) {
  auto it = g_paths.find(fd);
  return it == g_paths.end() ? "?" : it->second;
}

const os::SystemCalls& real() { return os::real_system_calls(); }

const os::SystemCalls kLogging = {
    [](const char* p, int f, mode_t m) {
      const int fd = real().open(p, f, m);
      if (fd >= 0) g_paths[fd] = p;
      g_calls.push_back({"open", p});
      return fd;
    },
    [](int fd) {
      // The path is looked up and forgotten before the real close, after which the system may hand
      // out the same number again.
      g_calls.push_back({"close", path_of(fd)});
      g_paths.erase(fd);
      return real().close(fd);
    },
    [](int fd, void* b, std::size_t n, off_t o) { return real().pread(fd, b, n, o); },
    [](int fd, const void* b, std::size_t n, off_t o) { return real().pwrite(fd, b, n, o); },
    [](int fd, const void* b, std::size_t n) { return real().write(fd, b, n); },
    [](int fd, off_t l) { return real().ftruncate(fd, l); },
    [](int fd) {
      g_calls.push_back({"fsync", path_of(fd)});
      return real().fsync(fd);
    },
    [](int fd) {
      g_calls.push_back({"fdatasync", path_of(fd)});
      return real().fdatasync(fd);
    },
    [](int fd, struct flock* fl) { return real().lock(fd, fl); },
    [](const char* a, const char* b) {
      const int rc = real().rename(a, b);
      // An open descriptor follows its file through a rename, so a later sync on it must be logged
      // under the new name.
      for (auto& entry : g_paths)
        if (entry.second == a) entry.second = b;
      // Source and target share the one path field, with a newline between them for
      // every_rename_is_durable to split on.
      g_calls.push_back({"rename", std::string(a) + "\n" + b});
      return rc;
    },
    [](const char* p) { return real().unlink(p); },
    [](int fd, struct stat* st) { return real().fstat(fd, st); },
    [](int fd, mode_t m) { return real().fchmod(fd, m); },
    [](int fd, uid_t u, gid_t g) { return real().fchown(fd, u, g); },
};

}  // namespace

CallLog::CallLog() {
  g_calls.clear();
  g_paths.clear();
  os::install_system_calls(&kLogging);
}
CallLog::~CallLog() { os::install_system_calls(nullptr); }
const std::vector<LoggedCall>& CallLog::calls() const { return g_calls; }

// Stops at the first rename that breaks the order. A log with no rename at all fails too, so a
// test cannot pass because nothing happened.
bool CallLog::every_rename_is_durable(std::string& why) const {
  int renames = 0;
  for (std::size_t i = 0; i < g_calls.size(); ++i) {
    if (g_calls[i].name != "rename") continue;
    ++renames;
    const std::string& both = g_calls[i].path;
    const std::string from = both.substr(0, both.find('\n')), to = both.substr(both.find('\n') + 1);
    bool synced = false;
    for (std::size_t j = 0; j < i; ++j)
      if ((g_calls[j].name == "fsync" || g_calls[j].name == "fdatasync") && g_calls[j].path == from) synced = true;
    bool dir_synced = false;
    // Only fsync counts here, and paths are compared as text, so the directory must have been
    // opened under the spelling os::dir_name gives.
    for (std::size_t j = i + 1; j < g_calls.size() && !dir_synced; ++j)
      dir_synced = g_calls[j].name == "fsync" && g_calls[j].path == os::dir_name(to);
    if (!synced) return why = from + " was renamed to " + to + " unsynced", false;
    if (!dir_synced) return why = "the directory of " + to + " was not synced after the rename", false;
  }
  if (renames == 0) return why = "no rename was made", false;
  return true;
}

}  // namespace wray::test
