/*
 * Looks the rate up in kLineRates and applies its constant to both directions, keeping the
 * terminal's other settings as they were read.
 */
#include "platform/serial_line.h"

#include <cstdio>

namespace board {

const std::array<LineRate, 8> kLineRates = {{
    {115200, B115200},
    {38400, B38400},
    {19200, B19200},
    {9600, B9600},
    {4800, B4800},
    {2400, B2400},
    {1200, B1200},
    {300, B300},
}};

int set_speed(int fd, int64_t baud) {
  for (const LineRate& r : kLineRates) {
    // Compared in 64 bits, so a negative or oversized rate cannot wrap onto an entry.
    if (int64_t(r.baud) != baud) continue;
    termios opt{};
    if (::tcgetattr(fd, &opt) != 0) {
      std::perror("tcsetattr fd1");
      return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    ::cfsetispeed(&opt, r.speed);
    ::cfsetospeed(&opt, r.speed);
    if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
      std::perror("tcsetattr fd1");
      return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return 1;
  }
  return 0;
}

}  // namespace board
