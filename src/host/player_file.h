// Reading and writing one record of LORD's player.dat. Besides the lock file
// of every shared file, the record's own 236 bytes are held with an fcntl
// open-file-description lock while they are read or written: that is the
// region lock a DOS LORD running under an emulator takes on the same bytes,
// so the module and such a LORD never see each other's half-written record.
// A refused region lock is retried briefly and then done without. On a
// shared file system the record is read around this machine's cache and
// what was written is flushed before the region lock is released.
#pragma once

#include <string>

#include "frame/outcome.h"
#include "host/lord_record.h"

namespace wray::host {

enum class RecordResult {
  kDone,
  kCannotOpen,
  kOutOfRange,  // negative, or not wholly inside the file
  kFailed,      // the read or write itself failed (errno says why)
};

RecordResult read_lord_record(const std::string& path, int number, LordPlayer& record);
// Writes the 236 bytes in place; the file is never extended or truncated.
RecordResult write_lord_record(const std::string& path, int number, const LordPlayer& record);

// "userplayer": the caller's record into host_state().player, under the
// lock. A record number that is negative or past the end of player.dat ends
// the visit with a message.
Outcome user_player();
// "updateuser": host_state().player back into its place, under the lock;
// only a record that was read is ever written.
void update_user();

}  // namespace wray::host
