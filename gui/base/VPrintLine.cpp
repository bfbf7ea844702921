/*
 * Changes a serial line's speed by reading its current settings and replacing only the two speed
 * fields, so the character format and other flags stay as they were.
 */
#include "gui/base/VPrintLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace printline {

const std::array<LineRate, 15> kLineRates = {{
    {115200, B115200},
    {38400, B38400},
    {19200, B19200},
    {9600, B9600},
    {4800, B4800},
    {2400, B2400},
    {1200, B1200},
    {300, B300},
    {38400, B38400},
    {19200, B19200},
    {9600, B9600},
    {4800, B4800},
    {2400, B2400},
    {1200, B1200},
    {300, B300},
}};

int set_speed(int fd, int baud) {
  termios opt{};
  if (::tcgetattr(fd, &opt) != 0) {
    std::fprintf(stderr, "tcsetattr fd1: %s\n", std::strerror(errno));
    return -1;
  }
  int result = 0;
  for (const LineRate& r : kLineRates) {
    // A match does not end the search: 9600 fits entries 3 and 10 and is applied twice. Testing
    // the sign first keeps a negative baud from wrapping to a large unsigned rate.
    if (baud < 0 || r.name != static_cast<uint32_t>(baud)) continue;
    ::tcflush(fd, TCIOFLUSH);
    ::cfsetispeed(&opt, r.speed);
    ::cfsetospeed(&opt, r.speed);
    if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
      std::fprintf(stderr, "tcsetattr fd1: %s\n", std::strerror(errno));
      return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    result = 1;
  }
  return result;
}

}  // namespace printline
