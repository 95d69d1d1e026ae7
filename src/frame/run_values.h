// Values fixed at start-up and read everywhere for the rest of the run.
#pragma once

#include <string>

namespace wray {

struct RunValues {
  bool igm_mode = false;        // started by LORD as its in-game module
  int node_number = 0;          // this process's node
  int game_number = 0;          // 7 once start-up has run
  std::string game_code;        // "WRAY", set by set_game_code
  std::string version_text;     // "2.17"
  std::string release_date = "May 27 1996";
  bool talk_read_only = true;   // false only in the `T` form
};

RunValues& run_values();
void reset_run_values();

}  // namespace wray
