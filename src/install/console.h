// The sysop's console (`wray` or `wray sysop`): install, upgrade and
// uninstall. sysop_console itself is declared with the other seams in
// frame/modules.h. Every file step names what it did on the local console
// (standard error) and is said to be done only once it succeeded.
#pragma once

#include <string>

#include "frame/outcome.h"

namespace wray {

// The program's own file and the copy a release carries for the upgrade,
// both in the game directory.
inline constexpr const char* kProgramFile = "wray";
inline constexpr const char* kInstallerFile = "instwray";

// Asks the FOSSIL question and writes CONFIG.CFG: its three FOSSIL lines,
// followed by every other line the sysop already had in the file.
void create_door_config();
// The install screen, then create_door_config and the setup dialogue. A
// sysop who answers no, or finds no LORD, stops the run (exit code 0).
Outcome install_game();
// Puts the release's packed copies and new program into place and creates
// or moves the tables an older release lacked; then the run stops (0).
Outcome upgrade_game();
// Deletes the game's files; then the run stops (0).
Outcome uninstall_game();

// One packed copy into place over its live file (both names in the game
// directory, found in any case); the live file made read-only when asked.
void upgrade_file(const std::string& packed, const std::string& live, bool read_only);

// Mode 1: every file of the game directory matching `form` (see
// install/sysop_files.h); mode 2: the one file at the full path `form`.
constexpr int kDeleteMatches = 1;
constexpr int kDeleteOne = 2;
void delete_files(const std::string& form, int mode);

// Clears (writable) or sets the read-only attribute; 0 on success, 1 on
// failure (said on standard error).
int set_file_writable(const std::string& name, bool writable);

}  // namespace wray
