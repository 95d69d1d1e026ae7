// The pit fall: the entry level ends in a shaft that scrolls up the screen
// one line per timer tick while the caller steers the falling player with
// 4 and 6. The yards survived pay experience and gold and decide how many
// Mandragora roots wait on the quest level, which then starts.
#pragma once

#include "game/fall_shaft.h"
#include "game/game_state.h"

namespace wray::game {

// The fall itself on a cleared screen: returns the yards survived (0 to
// 300). Each line is drawn with the fewest bytes its content needs, every
// key waiting is taken without waiting for one, and one timed wait per
// line holds the pace at one line per tick. `draw` gives the random draws
// (0 to 99).
long run_fall(const FallDraw& draw);

// Before the fall: what happened, the title art, the prompt.
void show_fall_introduction();
// After it: the yards, roots, experience and gold on the title art, and
// the prompt. Changes nothing but the screen.
void show_fall_pay_out(long yards);
// The yards paid out: experience and gold, the roots the quest level will
// hold, and the pay-out screen.
void pay_out_fall(Game& g, long yards);

}  // namespace wray::game
