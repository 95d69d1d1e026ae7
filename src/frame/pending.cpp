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

// --- The entry menu, the visit and the sysop chat. ---

CallValue menucall(std::string_view, CallValue value) { return next_value(value); }
void introduction_and_entry_menu() { note_missing("the introduction and entry menu"); }
void exit_cleanup() { note_missing("the before-exit clean-up"); }
void chat_hook() { note_missing("the split-screen sysop chat"); }

const std::string& player_alias() { return door_control().user_name; }
int privilege_level() { return 0; }
void quit_game() {
  note_missing("the farewell of quit_game");
  door_exit(0, false);
}
void score_list(int) { note_missing("the score list"); }
std::int32_t caller_experience() {
  note_missing("the caller's row of the players table");
  return 0;
}
void set_caller_experience(std::int32_t) { note_missing("the caller's row of the players table"); }

// --- The game. ---

// The game's dispatcher is the one that reports a word it does not know.
CallValue gamecall(std::string_view word, CallValue value) {
  std::string text(word);
  door_printf("GAMECALL WITH NOTHING! %s", text.c_str());
  any_key();
  return next_value(value);
}
static int interim_game_stage = 0;
int game_stage() { return interim_game_stage; }
void set_game_stage(int stage) { interim_game_stage = stage; }
CallValue questcall(std::string_view, CallValue value) { return next_value(value); }
CallValue movecall(std::string_view, CallValue value) { return next_value(value); }
CallValue roamcall(std::string_view, CallValue value) { return next_value(value); }
CallValue game_news(std::string_view, CallValue value) { return next_value(value); }

// --- Game data: news, scores, the date, maintenance. ---

CallValue newscall(std::string_view, CallValue value) { return next_value(value); }
CallValue hiscorecall(std::string_view, CallValue value) { return next_value(value); }
CallValue datecall(std::string_view, CallValue value) { return next_value(value); }
void run_maintenance(int) { note_missing("daily maintenance"); }

// --- The sysop console. ---

void sysop_console(int) { note_missing("the sysop console"); }

}  // namespace wray
