// The game as the rest of the system calls it: the visit, the entry menu and
// the sysop chat start and redraw it, and keep the player record's quest
// counters through it.
#pragma once

#include "frame/dispatch.h"
#include "frame/outcome.h"

namespace wray::game {

// The length of the quest rotation (26 quests), set when the title screen
// has shown, before any player record is made.
void set_quest_count();
// A new player record's counters: no tries yet, the first quest, and a
// random quest number for the first quest level.
void start_quest_counters();
// At the end of a visit that reached the quest or bonus level: the next
// quest number (after the last, the first again) and one quest more.
void advance_to_next_quest();
// The first stage of a game: the quest level for a privilege 2 caller, the
// entry level for anyone else. A stage that cannot be loaded stops the visit.
Outcome enter_first_stage();
// The game's key loop; every way out ends the game (and the run).
void play_game();
// Draws the screen in charge again: the entry menu before a game has
// started, the game's screen after.
void redraw_screen();

}  // namespace wray::game

namespace wray {

// The game's command words, each the call above (or a move's step) it names:
// "scores" (the value is score_list's mode), "playgame", "clearouch",
// "redraw", "setmod", "triesquest", "advancequest", "setgold" (does
// nothing), "assignbutton", "move". A word the game does not know is shown
// on row 1 ("GAMECALL WITH NOTHING! word") and waits for a key. The result
// is the value plus one.
CallValue gamecall(std::string_view word, CallValue value);

}  // namespace wray
