// The game's entry in 3RDPARTY.DAT, LORD's list of in-game modules (LORD's
// directory, text, CR LF; two lines a module: the command line LORD runs,
// with "*" standing for the node number, and the title players see):
//
//   <game_dir>wray LORD *
//   `!Wraylen of the Murkdelve
//
// A LORD that must start the door through a wrapper gets the command line
// from the setting instead. Removal drops the command line (also with the
// sysop's " CUSTOM" ending), any title line of the game, whatever their
// case, and rewrites the list by the safe replacement (os/file_replace.h),
// so LORD never reads a half-written list.
#pragma once

#include <string>

namespace wray::host {

struct ModuleListSettings {
  // Replaces game_dir + "wray LORD *" when not empty.
  std::string command_line;
};
ModuleListSettings& module_list_settings();

// The configuration keyword that fills the setting: "LordCommand" followed
// by the command line (with "*" for the node number) LORD is to run.
constexpr const char* kCommandLineKeyword = "LordCommand";
// Teaches the door's configuration reader that keyword; called before door_init.
void add_module_list_keyword();

// The entry's two lines.
std::string module_command_line();
std::string module_title_line();

// Whether a line of the list (trailing blanks dropped) belongs to the
// game's entry: its command line, with or without " CUSTOM", or its title.
bool is_module_entry_line(const std::string& line);

void add_module_entry();
void remove_module_entry();

}  // namespace wray::host
