// The command line and what it decides about the run. The first argument
// picks the form (ignoring case):
//
//   (none) | sysop [node]          the sysop console
//   maint [M|R]                    daily maintenance (M mode 1, R mode 4, else 3)
//   T number line text             writes one line of a numbered text
//   local [name] [word] [CUSTOM]   local play as `name` (default "Sysop"), node 99
//   LORD node [CUSTOM]             play as LORD's in-game module
//   any other word node [word] [CUSTOM]   play as a plain BBS door
//   --help | --version             the usage or the build's version; nothing runs
//
// CUSTOM counts only as the third of exactly three arguments and selects the
// node's own door configuration file. `-d DIR` before the form names the
// game directory (a packaged program lives apart from its games). Arguments
// no form takes (an unknown option, a maintenance letter other than M or R,
// a console node that is not a number, surplus words of the sysop's tools)
// are refused before anything runs: the usage on standard error and exit
// code 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wray {

enum class RunForm {
  kConsole, kMaintenance, kTalkWriter, kLocal, kLord, kDoor,
  kHelp, kVersion,  // answered at once
  kRefused,         // bad arguments: StartPlan::refusal says which
};

struct StartPlan {
  RunForm form = RunForm::kConsole;
  std::string game_dir;       // named with -d; empty: looked for (paths.h)
  bool igm_mode = false;
  int node_number = 0;        // the program's node
  int door_node = 0;          // the door layer's node (names the log and config files)
  std::string user_name;      // local form only
  int setup_mode = 0;         // read_setup_file mode; 0 for none
  bool force_local = false;   // the door layer runs on the local console
  bool log_writer = false;    // the trace log is kept (the play forms)
  bool log_disabled = true;
  std::string log_name;       // in the game directory
  std::string config_name;    // in the game directory
  int tables_mode = 0;        // open_run_tables's `which`; 0 for none at start-up
  bool talk_read_only = true;
  int maintenance_mode = 0;
  // The `T` form's text number, line number and text (cut to 95 characters).
  std::int32_t talk_number = 0;
  std::int32_t talk_line = 0;
  std::string talk_text;
  // kRefused: the line shown before the usage, naming what was typed (the
  // `T` form's numbers must be whole numbers that fit 32 bits).
  std::string refusal;
};

// Exit code of a run refused for its arguments.
inline constexpr int kExitBadArguments = 2;

bool is_play_form(RunForm form);

// The numeric value of an argument as the C library's atoi reads it (leading
// blanks, a sign, digits; 0 for none), kept within 16 bits.
int numeric_value(const std::string& text);
// The same over 32 bits (text and line numbers of the `T` form), saturating
// past 2147483646 so a huge number stays out of range.
std::int32_t wide_numeric_value(const std::string& text);

// The program's usage: one line per run form.
const char* usage_text();

// What the arguments (without the program path) decide.
StartPlan plan_start(const std::vector<std::string>& args);

}  // namespace wray
