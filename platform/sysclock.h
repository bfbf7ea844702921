// Setting the system clock. On a panel the clock is set; on a simulated board the time is only
// recorded in log/clock.log, so nothing ever changes the clock of the host.
#pragma once

#include <ctime>

namespace board {

// Sets the system clock to a local broken-down time (seconds resolution; tm_isdst as given).
// On a simulated board appends "YYYY-MM-DD HH:MM:SS" to log/clock.log. 0 on success, -1 when the
// time cannot be represented or the system refused.
int set_system_time(const std::tm& local);

}  // namespace board
