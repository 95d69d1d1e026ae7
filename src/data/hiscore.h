// The roll of honour, "Ghost Busters at Resets" (the caller's H key).
#pragma once

namespace wray::data {

// The best player of every reset, best first, sixteen a page in a pop-up;
// a short notice while there are none yet.
void show_hiscore_roll();

}  // namespace wray::data
