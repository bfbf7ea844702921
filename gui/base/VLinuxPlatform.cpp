/*
 * Reads and writes GPIO registers by handing address and value pairs to the driver, which is
 * opened and closed again for each request. The line functions turn a line number into a table
 * entry with gpioBankIndex and then go through gpioRequest. Changing a direction takes two
 * requests, a read and a write back, under mutex_gpio. The storage behind mutex_gpio and mutex_i2c
 * is defined here as well.
 */
#include "gui/base/VLinuxPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VSysMsg.h"
#include "platform/board.h"

namespace {

constexpr const char* kGpioDev = "/dev/gpio-mmap";
constexpr unsigned long kReqRead = 1;
constexpr unsigned long kReqWrite = 2;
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

// One driver call on a freshly opened driver: -2 when it does not open (message 20 raised), else the
// request's result.
int gpioRequest(unsigned long request, uint32_t address, uint32_t* value) {
  int fd = board::open_device(kGpioDev, O_RDWR);
  if (fd < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return -2;
  }
  uint32_t pair[2] = {address, value ? *value : 0};
  int rc = board::device_ioctl(fd, kGpioDev, request, pair);
  board::close_device(fd);
  // The second word carries the result of a read. It is copied back even when the request failed,
  // so callers check rc before they use it.
  if (value) *value = pair[1];
  return rc;
}

int writeBit(const uint32_t* table, int n) {
  int idx = gpioBankIndex(n);
  if (idx < 0) return 0;
  uint32_t v = 1u << (n % 32);
  return gpioRequest(kReqWrite, table[idx], &v) == 0 ? 1 : 0;
}

int changeDirection(int n, bool out) {
  int idx = gpioBankIndex(n);
  if (idx < 0) return 0;
  VMutexLock lock(mutex_gpio);
  uint32_t v = 0;
  if (gpioRequest(kReqRead, GPDR[idx], &v) != 0) return 0;
  uint32_t bit = 1u << (n % 32);
  v = out ? (v | bit) : (v & ~bit);
  return gpioRequest(kReqWrite, GPDR[idx], &v) == 0 ? 1 : 0;
}

}  // namespace

constinit VMutex& mutex_gpio = g_gpio.value;
constinit VMutex& mutex_i2c = g_i2c.value;

const uint32_t GPLR[8] = {0x40E00000, 0x40E00004, 0x40E00008, 0x40E00100,
                          0xD4019000, 0xD4019004, 0xD4019008, 0xD4019100};
const uint32_t GPDR[8] = {0x40E0000C, 0x40E00010, 0x40E00014, 0x40E0010C,
                          0xD401900C, 0xD4019010, 0xD4019014, 0xD401910C};
const uint32_t GPSR[8] = {0x40E00018, 0x40E0001C, 0x40E00020, 0x40E00118,
                          0xD4019018, 0xD401901C, 0xD4019020, 0xD4019118};
const uint32_t GPCR[8] = {0x40E00024, 0x40E00028, 0x40E0002C, 0x40E00124,
                          0xD4019024, 0xD4019028, 0xD401902C, 0xD4019124};

int gpioBankIndex(int n) {
  if (n < 0 || n >= 128) return -1;
  int model = panelModel();
  return n / 32 + ((model == 112 || model == 113) ? 4 : 0);
}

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
