// Reading the real-time clock chip through /dev/rtc. On a simulated board dev/rtc is a plain file
// that cannot answer the read-time request, so the system clock is read in its place (UTC, as the
// chip keeps it).
#pragma once

#include <ctime>

namespace board {

// The time of the clock open on fd (RTC_RD_TIME). 0, or -1 with errno set.
int rtc_read_time(int fd, std::tm* out);

}  // namespace board
