#include "host/player_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/local_console.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"

namespace wray::host {
namespace {

// Twenty tries 50 ms apart make for about one second of waiting at most.
constexpr int kRegionTries = 20;
constexpr int kRegionWaitMs = 50;

// Holds the record's bytes; false when another process kept them locked
// through every try (the record is then read or written without it).
bool lock_record(int fd, int number, bool writing) {
  // Widened before multiplying so a large record number cannot overflow an int; record 3 starts at
  // byte 708.
  const std::int64_t at = static_cast<std::int64_t>(number) * kLordRecordSize;
  if (os::region_lock_with_waits(fd, at, kLordRecordSize,
                                 writing ? os::LockKind::kExclusive : os::LockKind::kShared, kRegionTries,
                                 kRegionWaitMs)) {
    return true;
  }
  door_log_write(format("player.dat record %d stayed locked; going on without the region lock", number));
  return false;
}

void unlock_record(int fd, int number) {
  os::release_region(fd, static_cast<std::int64_t>(number) * kLordRecordSize, kLordRecordSize);
}

bool in_file(int fd, int number) {
  const std::int64_t length = os::file_length(fd);
  // The end of the record is compared, not its start: a file of 472 bytes holds records 0 and 1,
  // and record 2 would need 708. Checking this before the transfer keeps a write from extending
  // the file.
  return number >= 0 && (static_cast<std::int64_t>(number) + 1) * kLordRecordSize <= length;
}

bool transfer(int fd, int number, std::uint8_t* bytes, bool writing) {
  const std::int64_t at = static_cast<std::int64_t>(number) * kLordRecordSize;
  return writing ? os::write_at(fd, bytes, kLordRecordSize, at) : os::read_at(fd, bytes, kLordRecordSize, at);
}

RecordResult access_record(const std::string& path, int number, std::uint8_t* bytes, bool writing) {
  if (number < 0) return RecordResult::kOutOfRange;
  const int fd = os::open_shared(path, writing ? O_RDWR : O_RDONLY, os::Share::kDenyNone);
  if (fd < 0) return RecordResult::kCannotOpen;
  os::use_fresh_access(fd);  // another machine's last write, not this one's cache
  RecordResult result = RecordResult::kOutOfRange;
  int err = 0;
  if (in_file(fd, number)) {
    const bool locked = lock_record(fd, number, writing);
    // A failed transfer is the disk's error, not a number outside the file.
    result = transfer(fd, number, bytes, writing) ? RecordResult::kDone : RecordResult::kFailed;
    err = errno;
    if (locked) unlock_record(fd, number);
  }
  os::close_file(fd);
  errno = err;
  return result;
}

std::string player_file() { return lord_file("player.dat"); }

// The number is named as INFO.<node> gives it (one past 32 bits reads as
// the largest that fits), and the visit is refused: INFO.<node> is not
// written back, so LORD finds its own file as it left it.
Outcome record_out_of_range(const std::string& path) {
  HostState& host = host_state();
  host.info_refused = true;
  const std::string as_written =
      host.info.record_text.empty() ? std::to_string(record_number()) : host.info.record_text;
  const char* number = as_written.c_str();
  door_printf("\n\rYour LORD record (number %s) is not in LORD's player file.\n\r", number);
  door_printf("Please tell the sysop.\n\r");
  console_printf("LORD record number %s lies outside %s!\n", number, path.c_str());
  door_log_write(format("LORD record number %s lies outside %s; visit ended.", number, path.c_str()));
  return Outcome::stop(0);
}

// The record is there but could not be read: the visit ends, named as
// what it is (the disk's error), and nothing is written back.
Outcome record_unreadable(const std::string& path, const char* cause) {
  door_printf("\n\rYour LORD record could not be read. Please tell the sysop.\n\r");
  console_printf("LORD record number %d could not be read from %s: %s!\n", record_number(), path.c_str(), cause);
  door_log_write(format("LORD record number %d could not be read from %s: %s; visit ended.", record_number(),
                        path.c_str(), cause));
  return Outcome::stop(0);
}

}  // namespace

RecordResult read_lord_record(const std::string& path, int number, LordPlayer& record) {
  // Read into a local record first, so a failed or partial read leaves the caller's record as it
  // was.
  LordPlayer read;
  const RecordResult result = access_record(path, number, read.bytes.data(), false);
  if (result == RecordResult::kDone) record = read;
  return result;
}

RecordResult write_lord_record(const std::string& path, int number, const LordPlayer& record) {
  // access_record takes a writable pointer for both directions, hence the copy of the const
  // record.
  LordPlayer copy = record;
  return access_record(path, number, copy.bytes.data(), true);
}

Outcome user_player() {
  HostState& host = host_state();
  const std::string path = player_file();
  get_access_hard(path);
  const RecordResult result = read_lord_record(path, record_number(), host.player);
  unlock_file(path);
  switch (result) {
    case RecordResult::kDone: host.player_loaded = true; return Outcome::done();
    case RecordResult::kCannotOpen: return shared_open_failed(path, "Shared open of player file failed.");
    case RecordResult::kOutOfRange: return record_out_of_range(path);
    case RecordResult::kFailed: return record_unreadable(path, std::strerror(errno));
  }
  return Outcome::done();
}

void update_user() {
  HostState& host = host_state();
  // The clean-up calls this even when no record was loaded; writing then would replace the
  // player's real record with one never filled from the file.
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
