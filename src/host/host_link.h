// The host link as the rest of the program calls it. The calls named for
// LORD act only in LORD's in-game module form and do nothing in the others;
// the rest act in every form.
#pragma once

#include "host/info_file.h"      // read_info, write_info
#include "host/module_list.h"    // remove_module_entry
#include "host/player_file.h"    // user_player, update_user
#include "host/player_screens.h" // list_host_players

namespace wray::host {

// --- In LORD's module form only. ---

// The end of a visit from LORD: the player's out.<record> file removed, the
// record marked offline and written, the drop file written back.
void leave_lord();
// The terminal modes of LORD's drop file (ANSI, RIP) for the door.
void use_lord_terminal_modes();
// The drop file written back for LORD.
void write_info_for_lord();
// A note to another LORD player.
void jot_lord_mail();
// The horse and the fairy of the game's gains into the LORD record and the
// drop file.
void save_horse_for_lord();
void save_fairy_for_lord();
// "Charm: N" at the cursor, from the LORD record.
void show_lord_charm();
// Sex, horse, fairy and hit points from LORD into the gains.
void load_lord_values();
// The gains applied to the LORD record and the drop file, then cleared.
void pay_lord_earnings();

// --- Every form. ---

// The caller's display name in the game, from the LORD record's name.
void make_display_name();
// The caller's LORD statistics, then a key.
void show_lord_stats();
// The other LORD player's sex: 2 female, 1 male.
int other_player_sex();
// The game's news line and its entry in LORD's module list.
void add_to_lord();

}  // namespace wray::host
