// Interim versions of the dispatchers and direct calls whose modules have not
// been built yet. A dispatcher here knows no words, so every word does what
// the convention says for an unknown one; a direct call notes on the local
// console (standard error) and in the trace log that its part is missing and
// returns, so the run goes on or ends cleanly. Each module removes its
// entries here when it lands.
#include <cstdio>
#include <string>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "platform/door/door.h"

namespace wray {
namespace {

void note_missing(const char* part) {
  std::string line = part;
  line += " is not built yet";
  // The sysop forms keep no trace log, so the console hears of it too.
  std::fprintf(stderr, "wray: %s\n", line.c_str());
  door_log_write(line);
}

}  // namespace

// --- Game data: news, scores, the date, maintenance. ---

CallValue datecall(std::string_view, CallValue value) { return next_value(value); }
void run_maintenance(int) { note_missing("daily maintenance"); }

// --- The sysop console. ---

void sysop_console(int) { note_missing("the sysop console"); }

// --- Chat and messages. ---

CallValue chatcall(std::string_view, CallValue value) { return next_value(value); }
CallValue messagecall(std::string_view, CallValue value) { return next_value(value); }
CallValue chattercall(std::string_view, CallValue value) { return next_value(value); }

}  // namespace wray
