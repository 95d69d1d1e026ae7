#include "host/shared_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "frame/local_console.h"
#include "frame/paths.h"
#include "host/host_text.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

constexpr int kLockWaits = 3;
constexpr int kLockWaitMs = 1000;

// Creates the lock file only if no one else has; -1 with errno EEXIST when
// it is there.
int create_exclusive(const std::string& lock) {
  return ::open(os::resolve_path(lock).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                os::kCreateMode);
}

bool write_whole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int create_over(const std::string& lock) {
  return ::open(os::resolve_path(lock).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                os::kCreateMode);
}

}  // namespace

std::string lock_file_name(const std::string& path) {
  if (path.empty()) return "X";
  std::string lock = path;
  lock.back() = 'X';
  return lock;
}

void get_access_hard(const std::string& path) {
  door_log_write("get access hard");
  door_log_write(path);
  const std::string lock = lock_file_name(path);
  int fd = create_exclusive(lock);
  bool taken_by_other = fd < 0 && errno == EEXIST;
  for (int waits = 0; taken_by_other && waits < kLockWaits; ++waits) {
    os::sleep_ms(kLockWaitMs);
    door_log_write("not found first time");
    fd = create_exclusive(lock);
    taken_by_other = fd < 0 && errno == EEXIST;
  }
  door_log_write("open write mode");
  if (taken_by_other) fd = create_over(lock);  // left behind: take it over
  if (fd < 0) {
    door_log_write(format("lock file %s cannot be created", lock.c_str()));
    return;
  }
  door_log_write("open f = temp w in get access hard");
  ::close(fd);
  door_log_write("close f get access hard");
}

void unlock_file(const std::string& path) {
  door_log_write("unlock file");
  door_log_write(path);
  os::remove_file(lock_file_name(path));
}

std::string temp_copy_name(int number) { return game_file(format("TEMP%d", number)); }

int copy_file_from(const std::string& path, int number) {
  door_log_write("copyfile from");
  door_log_write(path);
  const std::string copy = temp_copy_name(number);
  os::remove_file(copy);  // a copy left by a crashed run must not pass for this one
  std::string bytes;
  if (os::read_file(path, bytes)) {
    const int fd = ::open(os::resolve_path(copy).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          os::kCreateMode);
    if (fd >= 0) {
      const bool whole = write_whole(fd, bytes);
      ::close(fd);
      if (!whole) os::remove_file(copy);
    }
  }
  door_log_write("done copy file");
  return os::file_exists(copy) ? 1 : 0;
}

std::string lord_file(const std::string& name) { return build_path(name, kLordDir); }
std::string game_file(const std::string& name) { return build_path(name, kGameDir); }

bool write_dos_text(const std::string& path, int flags, std::string_view text) {
  const int fd = os::open_shared(path, flags, os::Share::kDenyNone);
  if (fd < 0) return false;
  const bool whole = write_whole(fd, dos_text(text));
  return ::close(fd) == 0 && whole;
}

void read_whole(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void shared_open_failed(const std::string& path, const char* log_line) {
  console_printf("Shared open of %s failed!\n", path.c_str());
  console_printf("Notify the sysop!\n\n\r");
  door_log_write(log_line);
  door_exit(0, false);
}

}  // namespace wray::host
