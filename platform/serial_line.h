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

// The character format and raw mode every port is set to. What a refused value is.
enum class FramingFault : uint8_t { None, DataSize, Parity, StopBits };
// "Unsupported data size\n", "Unsupported parity\n", "Unsupported stop bits\n"; "" for None.
const char* framing_fault_text(FramingFault f);
// Sets 7 or 8 data bits, parity 'N'/'n' none, 'O'/'o' odd, 'E'/'e' even or 'S'/'s' space (no
// parity bit and one stop bit unless two are asked), 1 or 2 stop bits, then raw mode: input flags
// exactly "ignore break, ignore parity errors, any character restarts output" (so no parity check on
// input and binary frames pass whole), no output processing, no canonical mode, echo, signals or
// extended input, no hardware flow control, a line that receives without modem control, and reads
// that return at once (minimum 0, no timeout). A refused value leaves the settings as they were
// from that field on; the caller applies nothing then.
FramingFault serial_framing(termios& opt, int dataBits, int stopBits, int parity);

}  // namespace board
