// The `T` command-line form: one line of a numbered text written into the
// talk table, with a report on the sysop's console.
#pragma once

#include <cstdint>
#include <string>

namespace wray {

// Writes `text` as line `line` of text `number`. Returns the run's exit
// code: 0 when the line was written, kExitBadArguments for numbers the table
// cannot take, 1 when nothing could be written.
int talk_write_line(std::int32_t number, std::int32_t line, const std::string& text);

}  // namespace wray
