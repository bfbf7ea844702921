// The line speed of a serial device, for every program: the PC link and pass-through ports of the
// launcher, the panel links and the printer port of gui. One rate table and one set of terminal
// calls, so that every port takes a rate the same way.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>

namespace board {

struct LineRate {
  uint32_t baud;
  speed_t speed;  // terminal speed constant
};
// The rates a port can be set to.
extern const std::array<LineRate, 8> kLineRates;

// Sets both speeds of the terminal at once, flushing both directions before and after: 1. A rate
// outside the table leaves the line as it is: 0. -1 when the settings cannot be read or applied
// ("tcsetattr fd1" with the system's error text on stderr).
int set_speed(int fd, int64_t baud);

}  // namespace board
