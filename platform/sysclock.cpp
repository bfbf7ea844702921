/*
 * Converts a local broken-down time to seconds, then sets the system clock or, when simulated,
 * only logs the time.
 */
#include "platform/sysclock.h"

#include <sys/time.h>

#include <cstdio>

#include "platform/board.h"

namespace board {

int set_system_time(const std::tm& local) {
  // mktime normalises its argument in place; working on a copy keeps the logged fields as the
  // caller gave them.
  std::tm t = local;
  const std::time_t secs = std::mktime(&t);
  if (secs == static_cast<std::time_t>(-1)) return -1;
  if (simulated()) {
    char line[80];
    std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    log_line("clock.log", line);
    return 0;
  }
  timeval tv{};
  tv.tv_sec = secs;
  tv.tv_usec = 0;
  return ::settimeofday(&tv, nullptr) == 0 ? 0 : -1;
}

}  // namespace board
