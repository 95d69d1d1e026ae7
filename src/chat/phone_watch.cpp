// Waiting for chat lines without spinning. A waiting node sleeps on two
// things at once: the caller's line, and an inotify watch on the phone
// table's data file, which every sender on this machine writes when it
// appends. A wait lasts at most kChatFallbackMs, the fallback for what
// inotify never reports: another machine's appends to a shared chat
// directory, and file systems that report no changes at all; the caller
// polls the table after each.
#include <string>

#include "chat/chat.h"
#include "frame/paths.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_watch.h"

namespace wray::chat {
namespace {

struct PhoneWatch {
  os::FileWatch files;
  bool use_inotify = true;

  // The watch follows the file: a pack puts a new file in place, which ends
  // the old watch; the next wait sets it up again.
  void arm() {
    if (!use_inotify || files.watching()) return;
    files.watch(os::resolve_path(build_path("phone.dbf", kChatDir)));
  }
  void close() { files.close(); }
};

PhoneWatch& watch() {
  static PhoneWatch w;
  return w;
}

}  // namespace

void wait_for_chat_activity() {
  PhoneWatch& w = watch();
  w.arm();
  door_wait_key_or(w.files.wait_fd(), kChatFallbackMs);
  w.files.take_changes();
}

void close_phone_watch() { watch().close(); }

void set_phone_watch_inotify(bool on) {
  PhoneWatch& w = watch();
  if (!on) w.close();
  w.use_inotify = on;
}

}  // namespace wray::chat
