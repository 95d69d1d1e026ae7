// The scratch directory and file helpers every feed uses.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "feeds.h"

namespace wray::fuzz {

// Makes one scratch directory on the first call, hands the same one to later callers and removes
// it at normal exit. The helpers below move raw bytes to and from files and cut an input at its
// NULs.
const std::string& scratch_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/wrayfuzz.XXXXXX";
    std::string made = ::mkdtemp(tmpl) ? tmpl : "/tmp";
    // Built before the atexit call, so it is destroyed only after the handler has run.
    static std::string to_remove = made;
    std::atexit([] {
      std::error_code ec;
      // /tmp is the fallback when mkdtemp fails and must not be wiped.
      if (to_remove != "/tmp") std::filesystem::remove_all(to_remove, ec);
    });
    return made;
  }();
  return dir;
}

void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view take_part(std::string_view& rest) {
  const std::size_t nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  // npos + 1 wraps to 0, so without this test the last part would come back on every call.
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace wray::fuzz
