#include "gui/base/VLinuxPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VSysMsg.h"
#include "platform/board.h"

namespace {

constexpr const char* kGpioDev = board::gpio::kDevice;
constexpr unsigned long kReqRead = board::gpio::kRequestRead;
constexpr unsigned long kReqWrite = board::gpio::kRequestWrite;
constexpr int kMsgDeviceError = 20;

// The board I/O locks, constant-initialised and never destroyed (a thread may hold one at exit).
union NeverDestroyed {
  constexpr NeverDestroyed() : value() {}
  // A union does not destroy its member by itself, so this empty body leaves the mutex usable
  // during exit.
  ~NeverDestroyed() {}
  VMutex value;
};
constinit NeverDestroyed g_gpio;
constinit NeverDestroyed g_i2c;

constinit NeverDestroyed g_driver;
// The driver's descriptor, kept between requests (g_driver guards it): the poll reads two lines
// every turn, and an open and a close cost more than the request itself.
int g_driverFd = -1;

// One driver call: -2 when the driver does not open (message 20 raised), else the request's result.
// A request that fails on the kept descriptor is made again on a fresh one, so that a driver that
// went away, or was replaced, answers as it does to a first open.
int gpioRequest(unsigned long request, uint32_t address, uint32_t* value) {
  VMutexLock lock(g_driver.value);
  uint32_t pair[2] = {address, value ? *value : 0};
  if (g_driverFd >= 0) {
    uint32_t kept[2] = {pair[0], pair[1]};
    if (board::device_ioctl(g_driverFd, kGpioDev, request, kept) == 0) {
      if (value) *value = kept[1];
      return 0;
    }
    board::close_device(g_driverFd);
    g_driverFd = -1;
  }
  g_driverFd = board::open_device(kGpioDev, O_RDWR);
  if (g_driverFd < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return -2;
  }
  const int rc = board::device_ioctl(g_driverFd, kGpioDev, request, pair);
  if (value) *value = pair[1];
  return rc;
}

int writeBit(const std::array<uint32_t, 8>& table, int n) {
  int idx = gpioBankIndex(n);
  if (idx < 0) return 0;
  uint32_t v = board::gpio::lineBit(n);
  return gpioRequest(kReqWrite, table[idx], &v) == 0 ? 1 : 0;
}

int changeDirection(int n, bool out) {
  int idx = gpioBankIndex(n);
  if (idx < 0) return 0;
  VMutexLock lock(mutex_gpio);
  uint32_t v = 0;
  if (gpioRequest(kReqRead, GPDR[idx], &v) != 0) return 0;
  uint32_t bit = board::gpio::lineBit(n);
  v = out ? (v | bit) : (v & ~bit);
  return gpioRequest(kReqWrite, GPDR[idx], &v) == 0 ? 1 : 0;
}

}  // namespace

constinit VMutex& mutex_gpio = g_gpio.value;
constinit VMutex& mutex_i2c = g_i2c.value;

int gpioBankIndex(int n) { return board::gpio::bankIndex(panelModel(), n); }

int read_gpio(int n) {
  int idx = gpioBankIndex(n);
  if (idx < 0) return -1;
  uint32_t v = 0;
  if (gpioRequest(kReqRead, GPLR[idx], &v) != 0) return -1;
  return (v >> (n % 32)) & 1u;
}

int set_gpio_direction_out(int n) { return changeDirection(n, true); }
int set_gpio_direction_in(int n) { return changeDirection(n, false); }
// Needs neither a lock nor a read first: set and clear registers act only on bits written as 1, so
// the other lines of the bank keep their level.
int set_gpio(int n) { return writeBit(GPSR, n); }
int clr_gpio(int n) { return writeBit(GPCR, n); }

int SetGpioRegVal(unsigned address, unsigned value) {
  uint32_t v = value;
  int rc = gpioRequest(kReqWrite, address, &v);
  return rc == -2 ? -1 : rc;
}

int GetGpioRegVal(unsigned address, unsigned* value) {
  uint32_t v = 0;
  int rc = gpioRequest(kReqRead, address, &v);
  if (rc == 0 && value) *value = v;
  return rc == -2 ? -1 : rc;
}

void reset_avr() {
  // Only the level is driven; the line's direction is not touched, so it must already be an
  // output.
  clr_gpio(kAvrResetGpio);
  usleep(10000);
  set_gpio(kAvrResetGpio);
}
