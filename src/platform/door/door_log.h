// The door's log file: one line per event, each with a time stamp, appended
// so that the visits of one node accumulate in one file.
#pragma once

#include <string>

namespace wray::door {

// Opens path for appending; false when it cannot be opened (logging then
// reports failure and the visit goes on).
bool log_open(const std::string& path);
void log_close();
// Appends "YYYY-MM-DD HH:MM:SS text"; false when there is no open log or the
// write failed.
bool log_line(const std::string& text);
bool log_is_open();

}  // namespace wray::door
