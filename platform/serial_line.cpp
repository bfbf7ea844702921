/*
 * Sets the speed of a serial port from a fixed table and prepares termios settings for raw,
 * non-blocking use with a chosen framing. set_speed applies its change to the port itself, while
 * serial_framing only edits the structure it is given, which the caller must apply.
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

// Returns 1 when set, 0 for a rate not in the table, with the port untouched, and -1 when the port
// refuses.
int set_speed(int fd, int64_t baud) {
  for (const LineRate& r : kLineRates) {
    // Compared in 64 bits, so 4294976896 is not cut down to 9600.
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

const char* framing_fault_text(FramingFault f) {
  switch (f) {
    case FramingFault::DataSize:
      return "Unsupported data size\n";
    case FramingFault::Parity:
      return "Unsupported parity\n";
    case FramingFault::StopBits:
      return "Unsupported stop bits\n";
    default:
      return "";
  }
}

// On a fault opt is already partly changed, so it should not be applied.
FramingFault serial_framing(termios& opt, int dataBits, int stopBits, int parity) {
  // The size is a field of several bits and must be cleared before a new value is ORed in.
  opt.c_cflag &= ~tcflag_t(CSIZE);
  switch (dataBits) {
    case 7:
      opt.c_cflag |= CS7;
      break;
    case 8:
      opt.c_cflag |= CS8;
      break;
    default:
      return FramingFault::DataSize;
  }
  switch (parity) {
    case 'n':
    case 'N':
      opt.c_cflag &= ~tcflag_t(PARENB);
      break;
    case 'o':
    case 'O':
      opt.c_cflag |= PARENB | PARODD;
      break;
    case 'e':
    case 'E':
      opt.c_cflag |= PARENB;
      opt.c_cflag &= ~tcflag_t(PARODD);
      break;
    case 's':
    case 'S':
      // Space parity: no parity bit; the stop bits below decide the rest.
      opt.c_cflag &= ~tcflag_t(PARENB);
      opt.c_cflag &= ~tcflag_t(CSTOPB);
      break;
    default:
      return FramingFault::Parity;
  }
  switch (stopBits) {
    case 1:
      opt.c_cflag &= ~tcflag_t(CSTOPB);
      break;
    case 2:
      opt.c_cflag |= CSTOPB;
      break;
    default:
      return FramingFault::StopBits;
  }
  // Assigned, not ORed: all other input handling, such as CR translation, goes off.
  opt.c_iflag = IGNBRK | IGNPAR | IXANY;
  opt.c_oflag &= ~tcflag_t(OPOST);
  opt.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
  opt.c_cflag &= ~tcflag_t(CRTSCTS);
  opt.c_cflag |= CLOCAL | CREAD;
  // With both at 0 a read returns at once with what has arrived, possibly nothing.
  opt.c_cc[VMIN] = 0;
  opt.c_cc[VTIME] = 0;
  return FramingFault::None;
}

}  // namespace board
