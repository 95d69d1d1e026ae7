// The hazard clock of the quest level and which monsters it lets out.
// Pure: no screen, no game state; the hazard pass and the hit rules ask
// these questions of a cell's phase digit.
#pragma once

namespace wray::game {

inline constexpr int kHazardPhaseTop = 5;

// One turn of the clock: it swings 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, ...
// one value a turn, ten turns to a cycle. `prev` keeps the value it left.
constexpr void advance_hazard_clock(int& phase, int& prev, int& falling) {
  prev = phase;
  if (!falling) {
    if (phase >= kHazardPhaseTop) {
      phase = kHazardPhaseTop - 1;
      falling = 1;
    } else {
      ++phase;
    }
  } else if (phase <= 0) {
    phase = 1;
    falling = 0;
  } else {
    --phase;
  }
}

// A timed monster (zombie, bat, piranha, wisp, blade, viper) is out only at
// the clock value of its digit.
constexpr bool timed_active(int digit, int phase) { return phase == digit; }

// Spiked walls are closed from their digit up.
constexpr bool wall_closed(int digit, int phase) { return digit <= phase; }

// Lurkers (spook, harpy) keep one of three rhythms by their digit; any other
// digit never shows.
constexpr bool lurker_digit(int digit) { return digit == 2 || digit == 3 || digit == 5; }
constexpr bool lurker_shown(int digit, int phase) {
  switch (digit) {
    case 2: return phase == 0 || phase == 2 || phase == 4;
    case 3: return phase == 1 || phase == 3 || phase == 5;
    case 5: return phase == 0 || phase == 1 || phase == 3 || phase == 5;
    default: return false;
  }
}

}  // namespace wray::game
