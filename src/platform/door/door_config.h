// The door's configuration file (CONFIG.CFG or CONFIG<node>.CFG): one
// keyword per line with its value after blanks, keywords in any case, lines
// starting with ';' are comments. The keywords are listed in README.md.
#pragma once

#include <string>
#include <vector>

#include "platform/door/door.h"

namespace wray::door {

struct DoorState;

// Settings the configuration may change beyond the control block.
struct DoorSettings {
  int page_start_minute = 8 * 60;  // paging hours, minutes after midnight
  int page_end_minute = 22 * 60;   // end is exclusive; start > end spans midnight
  bool use_alias = false;          // user name from the drop file's alias line
};

// Reads path into the control block and settings. A missing file is no
// error (the defaults stand); unknown keywords and bad values are collected
// in problems so that door_init can log them.
bool read_config_file(const std::string& path, DoorControl& control, DoorSettings& settings,
                      std::vector<std::string>& problems);
// Applies one line; exposed for tests.
void apply_config_line(const std::string& line, DoorControl& control, DoorSettings& settings,
                       std::vector<std::string>& problems);

}  // namespace wray::door
