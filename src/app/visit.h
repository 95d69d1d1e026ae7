// The caller's visit: the entry menu, the lookup of the caller's player
// record with the once-a-day rule, the creation of a new character, the
// start of the game, every way a visit ends, and the clean-up the door layer
// runs on each exit.
#pragma once

namespace wray {

// Registers the visit's configuration keywords (before door_init).
void register_visit_settings();
// The title screen's last step: the quest rotation's length set (before any
// player record is made).
void finish_title_screen();

void lookup_player(int chat_only);
void setup_game();
void stamp_today();
[[noreturn]] void leave_entry();
void save_and_cleanup();
void save_player();

}  // namespace wray
