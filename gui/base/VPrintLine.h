// The speed set-up of a serial printer's line, with a result: a speed the line did not take must fail
// the print job. The character format is the panel links' set_Parity (gui/regcomm/VSerialLine.h);
// this stays apart only until their set_speed reports its result as well.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>

namespace printline {

struct LineRate {
  uint32_t name;  // baud
  speed_t speed;  // terminal speed constant
};
// Searched in order; every rate but 115200 stands twice, as in the panel links' table.
extern const std::array<LineRate, 15> kLineRates;

// For every entry of the table equal to baud: flush both directions, set both speeds and apply at
// once, flush again. 1 when the rate was applied; 0 for a rate not in the table (nothing changes);
// -1 when the settings cannot be read or applied ("tcsetattr fd1" with the system's error text).
int set_speed(int fd, int baud);

}  // namespace printline
