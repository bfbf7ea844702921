#include "gui/regcomm/VSerialLine.h"

#include <termios.h>

#include <cstdio>

namespace {

// Searched in order; a rate that appears twice is applied twice, as the printer port expects.
constexpr speed_t kSpeeds[15] = {B115200, B38400, B19200, B9600, B4800, B2400, B1200, B300,
                                 B38400,  B19200, B9600,  B4800, B2400, B1200, B300};
constexpr int kRates[15] = {115200, 38400, 19200, 9600, 4800, 2400, 1200, 300,
                            38400,  19200, 9600,  4800, 2400, 1200, 300};

}  // namespace

void set_speed(int fd, int baud) {
  termios opt{};
  if (::tcgetattr(fd, &opt) != 0) return;
  for (int i = 0; i < 15; ++i) {
    if (kRates[i] != baud) continue;
    ::tcflush(fd, TCIOFLUSH);
    ::cfsetispeed(&opt, kSpeeds[i]);
    ::cfsetospeed(&opt, kSpeeds[i]);
    if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
      std::perror("tcsetattr fd1");
      return;
    }
    ::tcflush(fd, TCIOFLUSH);
  }
}

int set_Parity(int fd, int dataBits, int stopBits, int parity) {
  termios opt{};
  if (::tcgetattr(fd, &opt) != 0) {
    std::perror("SetupSerial 1");
    return 0;
  }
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
