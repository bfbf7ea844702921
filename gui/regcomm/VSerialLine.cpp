/*
 * Applies speed and framing to an already open serial descriptor through the board layer.
 */
#include "gui/regcomm/VSerialLine.h"

#include <termios.h>

#include <cstdio>

#include "platform/serial_line.h"

int set_speed(int fd, int64_t baud) { return board::set_speed(fd, baud); }

int set_Parity(int fd, int dataBits, int stopBits, int parity) {
  termios opt{};
  if (::tcgetattr(fd, &opt) != 0) {
    std::perror("SetupSerial 1");
    return 0;
  }
  // Only the local copy can change here, so a refused framing leaves the line untouched.
  const board::FramingFault f = board::serial_framing(opt, dataBits, stopBits, parity);
  if (f != board::FramingFault::None) {
    std::fputs(board::framing_fault_text(f), stderr);
    return 0;
  }
  ::tcflush(fd, TCIFLUSH);
  // TCSANOW takes effect at once, without waiting for queued output.
  if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
    std::perror("SetupSerial 3");
    return 0;
  }
  return 1;
}
