/*
 * Prepares a terminal line for binary traffic. set_Parity() edits a copy of the current settings,
 * so a refused data size, parity or stop count returns before any setting reaches the line; the
 * speed is kept as it was read.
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
  // The size is a field of several bits, so it is cleared first: CS7 ORed onto CS8 would still
  // read as CS8.
  opt.c_cflag &= ~CSIZE;
  switch (dataBits) {
    case 7:
      opt.c_cflag |= CS7;
      break;
    case 8:
      opt.c_cflag |= CS8;
      break;
    default:
      std::fprintf(stderr, "Unsupported data size\n");
      return 0;
  }
  switch (parity) {
    case 'n':
    case 'N':
      opt.c_cflag &= ~PARENB;
      break;
    case 'o':
    case 'O':
      opt.c_cflag |= PARENB | PARODD;
      break;
    case 'e':
    case 'E':
      opt.c_cflag |= PARENB;
      opt.c_cflag &= ~PARODD;
      break;
    case 's':
    case 'S':
      // Space parity: no parity bit; the stop bits below decide the rest.
      opt.c_cflag &= ~PARENB;
      opt.c_cflag &= ~CSTOPB;
      break;
    default:
      std::fprintf(stderr, "Unsupported parity\n");
      return 0;
  }
  switch (stopBits) {
    case 1:
      opt.c_cflag &= ~CSTOPB;
      break;
    case 2:
      opt.c_cflag |= CSTOPB;
      break;
    default:
      std::fprintf(stderr, "Unsupported stop bits\n");
      return 0;
  }
  ::tcflush(fd, TCIFLUSH);
  // Assigned whole rather than bit by bit, so carriage returns and XON/XOFF bytes arrive as plain
  // data.
  opt.c_iflag = IGNBRK | IGNPAR | IXANY;
  opt.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
  opt.c_oflag &= ~OPOST;
  opt.c_cflag &= ~CRTSCTS;
  opt.c_cflag |= CLOCAL | CREAD;  // a line that receives, without modem control
  opt.c_cc[VMIN] = 0;
  opt.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
    std::perror("SetupSerial 3");
    return 0;
  }
  return 1;
}
