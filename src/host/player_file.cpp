#include "host/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "frame/local_console.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

constexpr int kRegionTries = 20;
constexpr int kRegionWaitMs = 50;

// Holds (or with F_UNLCK releases) the record's bytes; false when another
// process kept them locked through every try.
bool lock_record(int fd, int number, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(number) * kLordRecordSize;
  region.l_len = kLordRecordSize;
  for (int tries = 0; tries < kRegionTries; ++tries) {
    if (::fcntl(fd, F_OFD_SETLK, &region) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (type == F_UNLCK) return false;
    os::sleep_ms(kRegionWaitMs);
  }
  door_log_write(format("player.dat record %d stayed locked; going on without the region lock", number));
  return false;
}

bool in_file(int fd, int number) {
  struct stat st {};
  if (number < 0 || ::fstat(fd, &st) != 0) return false;
  return (static_cast<off_t>(number) + 1) * kLordRecordSize <= st.st_size;
}

bool transfer(int fd, int number, std::uint8_t* bytes, bool writing) {
  const off_t at = static_cast<off_t>(number) * kLordRecordSize;
  std::size_t done = 0;
  while (done < kLordRecordSize) {
    const ssize_t n = writing ? ::pwrite(fd, bytes + done, kLordRecordSize - done, at + static_cast<off_t>(done))
                              : ::pread(fd, bytes + done, kLordRecordSize - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

RecordResult access_record(const std::string& path, int number, std::uint8_t* bytes, bool writing) {
  if (number < 0) return RecordResult::kOutOfRange;
  const int fd = os::open_shared(path, writing ? O_RDWR : O_RDONLY, os::Share::kDenyNone);
  if (fd < 0) return RecordResult::kCannotOpen;
  RecordResult result = RecordResult::kOutOfRange;
  if (in_file(fd, number)) {
    const bool locked = lock_record(fd, number, writing ? F_WRLCK : F_RDLCK);
    if (transfer(fd, number, bytes, writing)) result = RecordResult::kDone;
    if (locked) lock_record(fd, number, F_UNLCK);
  }
  ::close(fd);
  return result;
}

std::string player_file() { return lord_file("player.dat"); }

void record_out_of_range(const std::string& path, int number) {
  door_printf("\n\rYour LORD record (number %d) is not in LORD's player file.\n\r", number);
  door_printf("Please tell the sysop.\n\r");
  console_printf("LORD record number %d lies outside %s!\n", number, path.c_str());
  door_log_write(format("LORD record number %d lies outside %s; visit ended.", number, path.c_str()));
  door_exit(0, false);
}

}  // namespace

RecordResult read_lord_record(const std::string& path, int number, LordPlayer& record) {
  LordPlayer read;
  const RecordResult result = access_record(path, number, read.bytes.data(), false);
  if (result == RecordResult::kDone) record = read;
  return result;
}

RecordResult write_lord_record(const std::string& path, int number, const LordPlayer& record) {
  LordPlayer copy = record;
  return access_record(path, number, copy.bytes.data(), true);
}

void user_player() {
  HostState& host = host_state();
  const std::string path = player_file();
  get_access_hard(path);
  const RecordResult result = read_lord_record(path, record_number(), host.player);
  unlock_file(path);
  switch (result) {
    case RecordResult::kDone: host.player_loaded = true; return;
    case RecordResult::kCannotOpen: shared_open_failed(path, "Shared open of player file failed.");
    case RecordResult::kOutOfRange: record_out_of_range(path, record_number());
  }
}

void update_user() {
  HostState& host = host_state();
  if (!host.player_loaded) {
    door_log_write("No LORD record was read, so none is written back.");
    return;
  }
  const std::string path = player_file();
  get_access_hard(path);
  const RecordResult result = write_lord_record(path, record_number(), host.player);
  unlock_file(path);
  if (result == RecordResult::kDone) return;
  // At exit the visit is ending anyway: say so and let the clean-up go on.
  console_printf("LORD record number %d could not be written to %s!\n", record_number(), path.c_str());
  door_log_write(format("LORD record number %d could not be written to %s.", record_number(), path.c_str()));
}

}  // namespace wray::host
