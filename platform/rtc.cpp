/*
 * Reads the clock by the driver's request, or from the system clock when a simulated board's
 * descriptor is not a character device.
 */
#include "platform/rtc.h"

#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/board.h"
#include "platform/wall_clock.h"

namespace board {

int rtc_read_time(int fd, std::tm* out) {
  if (fd < 0 || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat st {};
  if (simulated() && ::fstat(fd, &st) == 0 && !S_ISCHR(st.st_mode)) {
    const std::time_t now = wall_seconds();
    return ::gmtime_r(&now, out) != nullptr ? 0 : -1;
  }
  rtc_time t{};
  if (::ioctl(fd, RTC_RD_TIME, &t) != 0) return -1;
  *out = std::tm{};
  // rtc_time counts as std::tm does (months from 0, years from 1900), so the fields are copied
  // unconverted.
  out->tm_sec = t.tm_sec;
  out->tm_min = t.tm_min;
  out->tm_hour = t.tm_hour;
  out->tm_mday = t.tm_mday;
  out->tm_mon = t.tm_mon;
  out->tm_year = t.tm_year;
  out->tm_wday = t.tm_wday;
  out->tm_yday = t.tm_yday;
  out->tm_isdst = t.tm_isdst;
  return 0;
}

}  // namespace board
