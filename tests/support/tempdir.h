// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends.
#pragma once

#include <string>

namespace wray::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to a file below the directory (creating it).
  void write(const std::string& name, const std::string& bytes) const;
  // Reads a file below the directory; empty when missing.
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// The folder of shared reference material beside the repository.
std::string shared_dir();

}  // namespace wray::test
