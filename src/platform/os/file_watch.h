// Being woken when a file changes (inotify): a watch's descriptor becomes
// readable when the file is written, its attributes change, or it is
// removed or replaced. Only changes made on this machine are seen.
#pragma once

#include <string>

namespace wray::os {

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch() { close(); }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches path (when not watching already); false when the system gives
  // no watch for it.
  bool watch(const std::string& path);
  bool watching() const { return wd_ >= 0; }
  // Readable when a change came; -1 while nothing is watched.
  int wait_fd() const { return watching() ? fd_ : -1; }
  // Takes the changes reported so far. A file removed or replaced ends its
  // watch (watching() is false then: watch it again, the new file).
  void take_changes();
  void close();

 private:
  int fd_ = -1;
  int wd_ = -1;
};

}  // namespace wray::os
