// The program's own name and fixed texts, which start-up, the sysop's
// console and the door layer's status line and chat share.
#pragma once

namespace wray {

inline constexpr char kGameTitle[] = "Wraylen of the Murkdelve";

// The game code "WRAY" in the run's values.
void set_game_code();
// The door layer's program name: the game title.
void set_program_name();
// The door layer's status-line title (79 columns) and the text a sysop's
// chat starts with.
void set_door_texts();

}  // namespace wray
