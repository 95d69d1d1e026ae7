// Pauses measured in timer ticks (about 18.2 a second, counted since local
// midnight), so they last the same on every machine. While they wait they
// keep the door layer serving carrier, time limits and the sysop's keys.
#pragma once

namespace wray {

// Waits while start <= tick count <= start + ticks; returns once the count
// has passed start + ticks or fallen below start (midnight).
void wait_ticks(long start, long ticks);
// n + 1 changes of the tick count.
void pause_ticks(int n);
// n + 1 dots, one every two tick changes.
void dot_pause(int n);

}  // namespace wray
