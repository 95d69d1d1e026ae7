// The calls every layer may make without including the module that defines
// them: the numbered texts, and the visit's values the host link and the
// game read.
// Every other call between modules goes through the owning module's header.
#pragma once

#include <cstdint>
#include <string>

#include "frame/outcome.h"

namespace wray {

// Numbered texts from the talk table (only while it is open; defined in
// data/talk.cpp, printed by frame/talk.h):
// talk_rows clears from (row, column) and prints each line there with one
// blank after it, the next line a row lower; talk_at prints the same way
// without clearing; talk_lines prints at the cursor, each line followed by
// "\n\r"; talk_words prints at the cursor followed by one blank.
void talk_rows(std::int32_t number, int row, int column);
void talk_at(std::int32_t number, int row, int column);
void talk_lines(std::int32_t number);
void talk_words(std::int32_t number);

// Daily maintenance in mode 1 (maintenance), 3 (the default) or 4 (the
// game reset), with its own exclusive opening of the tables. A run that
// stops early says why and gives the Outcome to end the run with.
Outcome run_maintenance(int mode);

// The sysop's install, upgrade and uninstall console. A choice that ends it
// (install refused, upgrade, uninstall) gives the Outcome to end the run
// with.
Outcome sysop_console(int mode);

// The introduction and the entry menu of a visit.
void introduction_and_entry_menu();
// The entry menu drawn again (the sysop's chat over it, a page refused).
void redraw_entry_menu();

// The before-exit clean-up, run by the door layer on every exit of a visit.
void exit_cleanup();


// The game's stage: 1 entry level, 3 quest level, 4 bonus level, 10 while
// the caller is in the shared chat screen, 0 before a game has started.
int game_stage();
// The chat screen marks the stage as its own (10) while it runs.
void set_chat_stage();

// The caller's visit, as the host link's screens need it.
// The caller's name in the game (P_ALIAS without trailing blanks).
const std::string& player_alias();
// 0, 1 or 2, from the installation's list of privileged caller names.
int privilege_level();
// The caller quits the game: the farewell, then door_exit; never returns.
[[noreturn]] void quit_game();
// The score list: mode 1 lists aliases, 2 the players' names.
void score_list(int mode);
// The score bulletin for the BBS: kind 1 ANSI, 2 plain text.
void write_bulletin(int kind);
// The caller's experience in this game: P_EXPER of the caller's row of the
// players table (the row reaches the disk when the table is next written).
std::int32_t caller_experience();
void set_caller_experience(std::int32_t experience);

// What start-up takes over from LORD's drop file once read_info has read
// it: the terminal modes and the minutes left.
struct HostTerminal {
  bool ansi = false;      // graphics code 3
  bool rip = false;       // RIP line set
  int minutes_left = 0;
};
HostTerminal host_terminal();

}  // namespace wray
