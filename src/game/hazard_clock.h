// The hazard clock of the quest level and which monsters it lets out.
// Pure: no screen, no game state; the hazard pass and the hit rules ask
// these questions of a cell's phase digit.
#pragma once

namespace wray {

// The clock swings 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, ... one value a turn,
// ten turns to a cycle.
struct HazardClock {
  int phase = 0;         // 0 to 5
  int phase_prev = 0;    // the value before the last step
  bool falling = false;  // counting down
};

constexpr int kHazardPhaseTop = 5;

// One turn of the clock.
constexpr void step_hazard_clock(HazardClock& c) {
  c.phase_prev = c.phase;
  if (!c.falling) {
    if (c.phase >= kHazardPhaseTop) {
      c.phase = kHazardPhaseTop - 1;
      c.falling = true;
    } else {
      ++c.phase;
    }
  } else if (c.phase <= 0) {
    c.phase = 1;
    c.falling = false;
  } else {
    --c.phase;
  }
}

// A timed monster (zombie, bat, piranha, wisp, blade, viper) is out only at
// the clock value of its digit.
constexpr bool timed_active(int digit, int phase) { return phase == digit; }

// Spiked walls are closed from their digit up.
constexpr bool wall_closed(int digit, int phase) { return digit <= phase; }

// Lurkers (spook, harpy) keep one of three rhythms by their digit; any other
// digit never shows.
constexpr bool lurker_shown(int digit, int phase) {
  switch (digit) {
    case 2: return phase == 0 || phase == 2 || phase == 4;
    case 3: return phase == 1 || phase == 3 || phase == 5;
    case 5: return phase == 0 || phase == 1 || phase == 3 || phase == 5;
    default: return false;
  }
}

// A lurker digit that shows at all (2, 3 or 5).
constexpr bool lurker_digit(int digit) { return digit == 2 || digit == 3 || digit == 5; }

// A cell's phase digit from its link byte: the byte's decimal value when it
// is a digit, else 0.
constexpr int phase_digit(char link) { return link >= '0' && link <= '9' ? link - '0' : 0; }

}  // namespace wray
