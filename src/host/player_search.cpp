/*
 * Lets the caller pick another player by part of a name. find_host_player has read_private_copy
 * copy player.dat under its lock and cut it into records with split_records, then asks the caller
 * about each one search_offers accepts. The lock is released before the first question, so a
 * caller who is slow to answer holds up no other node.
 */
#include "host/player_search.h"

#include <algorithm>

#include "frame/prompts.h"
#include "frame/screen.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/lord_colours.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

constexpr std::size_t kCompareWidth = 80;

std::string compare_form(const std::string& text) {
  return upper(text.size() > kCompareWidth ? text.substr(0, kCompareWidth) : text);
}

}  // namespace

std::vector<LordPlayer> split_records(const std::string& bytes) {
  // The division rounds down, so the copies below never read past the end of bytes.
  std::vector<LordPlayer> records(bytes.size() / kLordRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kLordRecordSize), kLordRecordSize,
                records[i].bytes.begin());
  }
  return records;
}

bool search_offers(const LordPlayer& record, int index, const std::string& wanted,
                   const std::string& own_name, int own_number) {
  const std::string name = record_name(record);
  if (name == "X" || name == own_name || index == own_number) return false;
  // Both sides are upper-cased, so "ann" finds "Joanna".
  return compare_form(name).find(compare_form(wanted)) != std::string::npos;
}

bool read_private_copy(std::vector<LordPlayer>& records) {
  const std::string path = lord_file("player.dat");
  get_access_hard(path);
  const int copied = copy_file_from(path, record_number());
  unlock_file(path);
  std::string bytes;
  if (copied != 1 || !os::read_file(temp_copy_name(record_number()), bytes)) {
    door_log_write(format("No private copy of %s could be made.", path.c_str()));
    return false;
  }
  records = split_records(bytes);
  return true;
}

int find_host_player(const std::string& wanted) {
  HostState& host = host_state();
  std::vector<LordPlayer> records;
  const bool copied = read_private_copy(records);
  const std::string own_name = host.player_loaded ? record_name(host.player) : std::string();
  // With no player loaded, -1 equals no index and the empty own name rules out nameless records.
  const int own_number = host.player_loaded ? record_number() : -1;
  // A failed copy leaves records empty, so the loop is passed over and the caller gets the same
  // answer as for no match.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LordPlayer& record = records[i];
    if (!search_offers(record, static_cast<int>(i), wanted, own_name, own_number)) continue;
    set_fg(kLightBlue);
    door_printf("%s", get_u8(record, lord::kSex) == 0 ? "Lord" : "Lady");
    door_printf(" `b c`%s`b bl`? (`w`Y`b bl`\\`w`N`b bl`) ",
                convert_lord_colours(record_name(record)).c_str());
    if (door_get_answer("YN") == 'Y') {
      // A snapshot from the copy: player.dat may have changed since. The number is the record's
      // zero-based place in the file.
      host.other = record;
      host.other_number = static_cast<int>(i);
      os::remove_file(temp_copy_name(record_number()));
      return 1;
    }
    door_printf("\n\r");
  }
  door_printf("That person must not be in the realm.\n\n\r");
  any_key();
  if (copied) os::remove_file(temp_copy_name(record_number()));
  return 0;
}

}  // namespace wray::host
