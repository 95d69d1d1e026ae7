// lordturns: one node's turns at a counter kept in LORD's player.dat under
// LORD's lock protocol, the way the game reads and writes a player's record
// (lock file, region lock, the record's 236 bytes). Several of these at once,
// on one machine or on machines sharing the directory, must leave the
// counter at the sum of their turns: a lost update shows as a smaller one.
//
//   lordturns init DIR                    DIR/player.dat: one record, gold 0
//   lordturns run DIR TURNS [HOLD_MS]     TURNS times: lock, read record 0,
//                                         wait HOLD_MS (default 2), write it
//                                         back with one more gold, unlock
//   lordturns read DIR                    prints record 0's gold
//   lordturns hold DIR MS                 takes the lock, holds it MS
//                                         milliseconds, releases it
//
// --as-host NAME before the command: the node names the host NAME in its
// lock files and counts NAME as its own, as a node on that machine would
// (nodes on one machine then act as nodes on several).
//
// Exit status 0 when done, 1 when player.dat cannot be read or written
// (the reason on standard error) or when a held lock was no longer this
// node's as it released it (another node took it over), 2 for a wrong
// command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/lord_record.h"
#include "host/player_file.h"
#include "host/shared_access.h"
#include "platform/door/door.h"

namespace {

using namespace wray;

constexpr int kCounterRecord = 0;

int usage() {
  std::fprintf(stderr,
               "usage: lordturns [--as-host NAME] init DIR\n"
               "       lordturns [--as-host NAME] run DIR TURNS [HOLD_MS]\n"
               "       lordturns [--as-host NAME] read DIR\n"
               "       lordturns [--as-host NAME] hold DIR MS\n");
  return 2;
}

bool parse_count(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0;
}

int fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "lordturns: %s: %s\n", path.c_str(), what);
  return 1;
}

int init(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(path, std::strerror(errno));
  const host::LordPlayer blank;
  const bool whole = std::fwrite(blank.bytes.data(), blank.bytes.size(), 1, f) == 1;
  if (std::fclose(f) != 0 || !whole) return fail(path, "cannot be written");
  return 0;
}

bool read_counter(const std::string& path, host::LordPlayer& record) {
  return host::read_lord_record(path, kCounterRecord, record) == host::RecordResult::kDone;
}

int run(const std::string& path, long turns, long hold_ms) {
  for (long turn = 0; turn < turns; ++turn) {
    host::get_access_hard(path);
    host::LordPlayer record;
    bool done = read_counter(path, record);
    if (done) {
      if (hold_ms > 0) usleep(static_cast<useconds_t>(hold_ms) * 1000);
      host::set_i32(record, host::lord::kGold, host::get_i32(record, host::lord::kGold) + 1);
      done = host::write_lord_record(path, kCounterRecord, record) == host::RecordResult::kDone;
    }
    host::unlock_file(path);
    if (!done) return fail(path, "record 0 cannot be read or written");
  }
  return 0;
}

// The lock file's line while held names this process: it is still ours.
bool lock_still_ours(const std::string& path) {
  std::FILE* f = std::fopen(host::lock_file_name(path).c_str(), "rb");
  if (!f) return false;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return got && std::string(line).rfind("WRAY " + std::to_string(getpid()) + " ", 0) == 0;
}

int hold(const std::string& path, long hold_ms) {
  host::get_access_hard(path);
  usleep(static_cast<useconds_t>(hold_ms) * 1000);
  const bool ours = lock_still_ours(path);
  host::unlock_file(path);
  if (!ours) return fail(path, "the lock was taken over while held");
  return 0;
}

int read(const std::string& path) {
  host::LordPlayer record;
  if (!read_counter(path, record)) return fail(path, "record 0 cannot be read");
  std::printf("%d\n", static_cast<int>(host::get_i32(record, host::lord::kGold)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--as-host") {
    wray::host::set_lock_host(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) return usage();
  wray::door_control().log_writer = false;  // no door log: not a visit
  const std::string command = argv[1];
  const std::string path = std::string(argv[2]) + "/player.dat";
  if (command == "init" && argc == 3) return init(path);
  if (command == "read" && argc == 3) return read(path);
  long turns = 0, hold_ms = 2;
  if (command == "hold" && argc == 4 && parse_count(argv[3], hold_ms)) return hold(path, hold_ms);
  if (command == "run" && (argc == 4 || argc == 5) && parse_count(argv[3], turns) &&
      (argc == 4 || parse_count(argv[4], hold_ms))) {
    return run(path, turns, hold_ms);
  }
  return usage();
}
