// The wall clock that the programs read for time stamps, file names and the clock copies: the
// system clock, stepped by an offset that a test may set in its own process (on a simulated board
// only), so a test can move a program's idea of the date without touching the host's clock.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

namespace board {

// The time now, seconds and microseconds since the epoch.
timeval wall_now();
// Whole seconds of wall_now().
std::time_t wall_seconds();

namespace sim {
// Moves wall_now() of this process by `us` microseconds from the system clock (0: no step). Refused
// (false) unless the board is simulated.
bool step_wall_clock(int64_t us);
}  // namespace sim

}  // namespace board
