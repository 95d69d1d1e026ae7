/*
 * Keeps one inotify watch on a path and turns the pending events into a single fact: whether that
 * watch still stands.
 */
#include "platform/os/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace wray::os {

bool FileWatch::watch(const std::string& path) {
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  if (wd_ < 0) wd_ = ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  return wd_ >= 0;
}

void FileWatch::take_changes() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return;  // EAGAIN: nothing more
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // After a rename the watch follows the moved inode, so it is dropped here to let watch()
      // attach to whatever file has the path now. The IN_IGNORED that follows no longer matches
      // wd_.
      if ((e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) && e->wd == wd_) {
        ::inotify_rm_watch(fd_, wd_);
        wd_ = -1;
      }
      p += sizeof(inotify_event) + e->len;
    }
  }
}

void FileWatch::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = wd_ = -1;
}

}  // namespace wray::os
