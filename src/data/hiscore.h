// The roll of honour, "Ghost Busters at Resets" (the caller's H key).
#pragma once

#include "frame/outcome.h"

namespace wray::data {

// The best player of every reset, best first, sixteen a page in a pop-up;
// a short notice while there are none yet. A table that cannot be opened
// stops the visit.
Outcome show_hiscore_roll();

}  // namespace wray::data
