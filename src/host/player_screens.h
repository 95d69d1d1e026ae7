// The caller's views of LORD's data: the list of every LORD player (17 to a
// page) and the caller's own LORD statistics.
#pragma once

namespace wray::host {

constexpr int kListPageLines = 17;

// "list": every player of a private copy of player.dat, skipping deleted
// ("X") and empty names; host_state().other ends as the last one listed.
void list_host_players();

// "view": the statistics of the caller's record; a privileged caller also
// sees the record's bookkeeping values.
void show_host_stats(bool privileged);

}  // namespace wray::host
