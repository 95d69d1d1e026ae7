#include "game/random.h"

#include "platform/os/clock.h"

namespace wray::game {
namespace {

// A linear congruential generator with 15-bit results, the classic C
// library's: small, and the same on every machine.
std::uint32_t state = 1;

}  // namespace

void reseed_random() { state = static_cast<std::uint32_t>(os::now_seconds()); }

int random_value() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

int random_upto(int n) {
  if (n < 1) return 1;
  return random_value() % n + 1;
}

}  // namespace wray::game
