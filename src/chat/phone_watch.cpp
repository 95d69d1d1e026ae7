// Waiting for chat lines without spinning. A waiting node sleeps on two
// things at once: the caller's line, and an inotify watch on the phone
// table's data file, which every sender on this machine writes when it
// appends. A wait lasts at most kChatFallbackMs, the fallback for what
// inotify never reports: another machine's appends to a shared chat
// directory, and file systems that report no changes at all; the caller
// polls the table after each.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "chat/chat.h"
#include "frame/paths.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::chat {
namespace {

struct PhoneWatch {
  int fd = -1;
  int wd = -1;
  bool use_inotify = true;

  // The watch follows the file: a pack puts a new file in place, which ends
  // the old watch (IN_IGNORED); the next wait sets it up again.
  void arm() {
    if (!use_inotify) return;
    if (fd < 0) fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || wd >= 0) return;
    const std::string path = os::resolve_path(build_path("phone.dbf", kChatDir));
    wd = inotify_add_watch(fd, path.c_str(),
                           IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  }

  void drain() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;  // EAGAIN: nothing more
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          if (e->wd == wd) {
            inotify_rm_watch(fd, wd);
            wd = -1;
          }
        }
        p += sizeof(inotify_event) + e->len;
      }
    }
  }

  void close() {
    if (fd >= 0) ::close(fd);
    fd = wd = -1;
  }
};

PhoneWatch& watch() {
  static PhoneWatch w;
  return w;
}

}  // namespace

void wait_for_chat_activity() {
  PhoneWatch& w = watch();
  w.arm();
  door_wait_key_or(w.wd >= 0 ? w.fd : -1, kChatFallbackMs);
  if (w.fd >= 0) w.drain();
}

void close_phone_watch() { watch().close(); }

void set_phone_watch_inotify(bool on) {
  PhoneWatch& w = watch();
  if (!on) w.close();
  w.use_inotify = on;
}

}  // namespace wray::chat
