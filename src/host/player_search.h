// The interactive search for another LORD player by name or part of a name,
// on a private copy of player.dat made under the lock.
#pragma once

#include <string>
#include <vector>

#include "host/lord_record.h"

namespace wray::host {

// Records of a player.dat image, whole records only.
std::vector<LordPlayer> split_records(const std::string& bytes);

// Whether the search offers record `index` for the text: not a deleted "X",
// not the caller's own record (by name or number), and its name holds the
// text regardless of case. An empty text matches every name.
bool search_offers(const LordPlayer& record, int index, const std::string& wanted,
                   const std::string& own_name, int own_number);

// Offers each matching player in turn ("Lord"/"Lady" name, Y or N); 1 with
// host_state().other filled when the caller picks one, else 0.
int find_host_player(const std::string& wanted);

// Copies player.dat to TEMP<record number> under its lock and reads the
// copy; false when no copy could be made.
bool read_private_copy(std::vector<LordPlayer>& records);

}  // namespace wray::host
