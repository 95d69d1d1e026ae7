// The game's random numbers. The generator is seeded from the installed
// clock's whole seconds, and the game reseeds before nearly every draw, so
// draws made within one second repeat (tests fix the clock to a second and
// get the same draws).
#pragma once

#include <cstdint>

namespace wray::game {

// Seeds the generator with the clock's current whole seconds.
void reseed_random();
// 1 to n (n > 0; 1 for n < 1).
int random_upto(int n);
// 0 to 32767, the generator's next value.
int random_value();

}  // namespace wray::game
