// Interim versions of the dispatchers and direct calls whose modules have not
// been built yet. A dispatcher here knows no words, so every word does what
// the convention says for an unknown one; a direct call notes on the local
// console (standard error) and in the trace log that its part is missing and
// returns, so the run goes on or ends cleanly. Each module removes its
// entries here when it lands.
#include <cstdio>
#include <set>
#include <string>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "game/encounters.h"
#include "game/hazards.h"
#include "game/pit.h"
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

// The same for a part the game reaches on every turn: said once a run.
void note_missing_once(const char* part) {
  static std::set<std::string> said;
  if (said.insert(part).second) note_missing(part);
}

}  // namespace


// --- The game's encounters, hazards and the pit fall. ---

namespace game {

void pickup_item(Game&, int) { note_missing_once("item pick-ups"); }
int hurt_player(Game&, int) {
  note_missing_once("hurting the player");
  return 0;
}
void hazard_clock_step(Game&) { note_missing_once("the hazard clock"); }
void hazard_pass(Game&) { note_missing_once("the hazard pass"); }
void pit_fall(Game&) { note_missing("the pit fall"); }

}  // namespace game

}  // namespace wray
