/*
 * Reaches the board's hardware through device files opened by the platform layer. GPIO requests
 * all pass through gpio_request, which keeps one descriptor for the process under a mutex; the
 * SRAM, PWM and clock functions open their device, use it and close it before returning. Line
 * functions turn a model and a line number into a register and a bit, and the beeper and the
 * line-driven backlight build on them. The USB functions keep their descriptor, last ufnr text and
 * call counter in ServoState, so successive calls must get the same object.
 */
#include "servo/board_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/board.h"
#include "platform/rtc.h"
#include "servo/serial.h"
#include "shared/byteio.h"
#include "shared/panel_models.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr const char* kGpioDev = board::gpio::kDevice;
constexpr const char* kSramDev = "/dev/sram-mmap";
constexpr const char* kPwmDev = "/dev/pwm1";
constexpr const char* kRtcDev = "/dev/rtc";
constexpr const char* kUsbDev = "/dev/ttygserial";
constexpr const char* kUdcProc = "/proc/driver/udc";

constexpr unsigned long kGpioRead = board::gpio::kRequestRead;
constexpr unsigned long kGpioWrite = board::gpio::kRequestWrite;
constexpr unsigned long kPwmSetLevel = 3;
constexpr unsigned long kRtcChipSetting = 0x40047011;
constexpr int kRtcChipValue = 9;
constexpr int kPwmOffLevel = 511;
constexpr int kUsbRetryEvery = 17;

// The GPIO driver stays open between requests: the loop drives the CPU LED every turn, and an
// open and close of the driver for each cost more than the rest of a turn of a transfer. A board
// under another root opens its own; a refused request closes it, so that the next one opens afresh
// (and tells when the driver is gone).
struct GpioDriver {
  std::mutex m;
  // The resolved path fd was opened under; it means something only while fd is 0 or more.
  std::string path;
  int fd = -1;
};
GpioDriver& gpio_driver() {
  static GpioDriver d;
  return d;
}

// The lock is held from the path check through the ioctl, so no other thread can close or swap the
// descriptor midway. A refused request is not retried here: the caller gets false and *value stays
// as it was.
bool gpio_request(unsigned long request, uint32_t address, uint32_t* value) {
  GpioDriver& d = gpio_driver();
  std::lock_guard lock(d.m);
  std::string p = board::path(kGpioDev);
  if (d.fd >= 0 && d.path != p) {
    board::close_device(d.fd);
    d.fd = -1;
  }
  if (d.fd < 0) {
    d.fd = board::open_device(kGpioDev, O_RDWR);
    if (d.fd < 0) {
      console("Cann't open file \n");
      return false;
    }
    d.path = std::move(p);
  }
  // The driver takes an address and value pair and leaves a read's result in the second word.
  uint32_t pair[2] = {address, value != nullptr ? *value : 0};
  int rc = board::device_ioctl(d.fd, kGpioDev, request, pair);
  if (rc != 0) {
    board::close_device(d.fd);
    d.fd = -1;
    return false;
  }
  if (value != nullptr) *value = pair[1];
  return true;
}

// Only this line's bit goes out, and set and clear have registers of their own, so the
// neighbouring lines need no read first.
int write_bit(const ServoState& st, const std::array<uint32_t, 8>& table, int n) {
  int idx = gpio_bank(st, n);
  if (idx < 0) return 0;
  uint32_t v = board::gpio::lineBit(n);
  return gpio_request(kGpioWrite, table[size_t(idx)], &v) ? 1 : 0;
}

// Blocks the caller for 1000 microseconds. The clear is sent even when the set failed.
void pulse(const ServoState& st, int line) {
  set_gpio(st, line);
  st.ops.sleep_us(1000);
  clr_gpio(st, line);
}

// Moves all n bytes at offset through the SRAM device; read or write.
int sram_transfer(void* buf, uint32_t offset, size_t n, bool write) {
  int fd = board::open_device(kSramDev, O_RDWR);
  if (fd < 0) {
    console("Cann't open file sram-mmap \n");
    return 0;
  }
  bool ok = ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buf);
  // A transfer may move fewer bytes than asked, so it goes on from done. End of file or an error
  // before n gives 0, though the bytes already moved stay moved.
  while (ok && done < n) {
    ssize_t r = write ? ::write(fd, p + done, n - done) : ::read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = false;
      break;
    }
    done += size_t(r);
  }
  board::close_device(fd);
  return ok ? 1 : 0;
}

}  // namespace

int extend_short_sram(int model) {
  int fd = board::open_device(kSramDev, O_RDWR);
  if (fd < 0) return 0;  // the first transfer says so
  const uint32_t want = panel::sramSize(model);
  struct stat sb {};
  int ok = 1;
  // Only a regular file is resized, and only upwards: a device or a longer file is left alone.
  if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size < off_t(want)) {
    console("SRAM holds %lld bytes, model %d has %u: extended with zeros\n",
            static_cast<long long>(sb.st_size), model, want);
    if (::ftruncate(fd, off_t(want)) != 0) {
      console_error("sram");
      ok = 0;
    }
  }
  board::close_device(fd);
  return ok;
}

const std::array<int, 6> LongBeepGpio = {9, 9, 95, 77, 34, 100};
const std::array<int, 6> ShortBeepGpio = {4, 17, 101, 78, 35, 101};

int BeepIdx(int model) {
  if (model >= 0 && model <= 6) return 1;
  if (model >= 90 && model <= 109) return 2;
  if (model == 110 || model == 111) return 3;
  if (model >= 112 && model <= 129) return 4;
  if (model == 233 || model == 234) return 5;
  return 0;
}

int backLightGpioCtl(int model) { return panel::backLightLine(model); }

int backLightSign(int model, int board_version) { return panel::backLightSign(model, board_version); }

int gpio_bank(const ServoState& st, int n) { return board::gpio::bankIndex(st.model, n); }

int read_gpio(const ServoState& st, int n) {
  int idx = gpio_bank(st, n);
  if (idx < 0) return -1;
  uint32_t v = 0;
  if (!gpio_request(kGpioRead, GPLR[size_t(idx)], &v)) return -1;
  return int((v >> (n % 32)) & 1u);
}

int set_gpio(const ServoState& st, int n) { return write_bit(st, GPSR, n); }
int clr_gpio(const ServoState& st, int n) { return write_bit(st, GPCR, n); }

int read_reg(uint32_t address, uint32_t* value) { return gpio_request(kGpioRead, address, value) ? 1 : 0; }

// The request writes back into its value argument, which here is this function's own copy.
int write_reg(uint32_t address, uint32_t value) { return gpio_request(kGpioWrite, address, &value) ? 1 : 0; }

void gpio_beep(const ServoState& st) { pulse(st, LongBeepGpio[size_t(BeepIdx(st.model))]); }
void gpio_beep_short(const ServoState& st) { pulse(st, ShortBeepGpio[size_t(BeepIdx(st.model))]); }

int read_sram(void* buffer, uint32_t offset, size_t n) { return sram_transfer(buffer, offset, n, false); }

int write_sram(const void* data, uint32_t offset, size_t n) {
  return sram_transfer(const_cast<void*>(data), offset, n, true);
}

// A stored 0 and a failed read look the same here; read_sram tells them apart.
uint16_t read_sram_u16(uint32_t offset) {
  uint8_t b[2] = {0, 0};
  if (!read_sram(b, offset, 2)) return 0;
  return byteio::get_u16le(b);
}

int write_sram_u16(uint32_t offset, uint16_t value) {
  uint8_t b[2];
  byteio::put_u16le(b, value);
  return write_sram(b, offset, 2);
}

int setBackLightByPwm(int level) {
  int fd = board::open_device(kPwmDev, O_RDWR);
  if (fd < 0) {
    console("Cann't open file pwm1 \n");
    return 0;
  }
  // The driver takes the level as the request's argument value.
  int rc = board::device_ioctl(fd, kPwmDev, kPwmSetLevel, reinterpret_cast<void*>(intptr_t(level)));
  board::close_device(fd);
  return rc == 0 ? 1 : 0;
}

int back_light(const ServoState& st, bool on, int model) {
  if (panel::backLightByPwm(model)) {
    if (!on) return setBackLightByPwm(kPwmOffLevel);
    // Starts at zero, so when the SRAM does not open, level 0 is sent.
    uint8_t b[2] = {0, 0};
    read_sram(b, SramMap::kBacklightCur, 2);
    return setBackLightByPwm(byteio::get_i16le(b));
  }
  const int line = backLightGpioCtl(model);
  const int board_version = byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kBoardVersion);
  // The line goes high when the polarity and the wanted state agree: active high and on, or active
  // low and off.
  const bool high = (backLightSign(model, board_version) == 1) == on;
  return high ? set_gpio(st, line) : clr_gpio(st, line);
}

// Once the clock opens the result is 1, even if reading the time or the chip request fails.
int SetRtcDev(const ServoState& st) {
  int fd = board::open_device(kRtcDev, O_RDWR);
  if (fd < 0) {
    console("open rtc file error!check ds1302\n");
    return 0;
  }
  std::tm now{};
  if (board::rtc_read_time(fd, &now) == 0) {
    console("rtc time %04d-%02d-%02d %02d:%02d:%02d\n", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
            now.tm_hour, now.tm_min, now.tm_sec);
  }
  if (st.model >= 0 && st.model <= 15) {
    int value = kRtcChipValue;
    board::device_ioctl(fd, kRtcDev, kRtcChipSetting, &value);
  }
  board::close_device(fd);
  return 1;
}

// The old link is closed first, so after a failure usb_fd is -1 and not a stale descriptor.
int init_usb(ServoState& st) {
  if (st.usb_fd >= 0) {
    board::close_device(st.usb_fd);
    st.usb_fd = -1;
  }
  int fd = board::open_device(kUsbDev, O_RDWR | O_NOCTTY);
  if (fd < 0) return 0;
  if (set_Parity(fd, 8, 1, 'N') != 1) {
    board::close_device(fd);
    return 0;
  }
  st.usb_fd = fd;
  return 1;
}

int is_suspend(ServoState& st) {
  int fd = board::open_device(kUdcProc, O_RDONLY);
  if (fd < 0) {
    console("Proc File open error\r");
    return 0;
  }
  char buf[4096];
  size_t got = 0;
  // One read may return only part of the text, so reading goes on until the end or a full buffer.
  while (got < sizeof buf) {
    ssize_t r = ::read(fd, buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  board::close_device(fd);
  const std::string_view text(buf, got);
  const size_t at = text.find("ufnr");
  constexpr size_t kSkip = 5;
  // Skips the four letters and one separator, then needs five characters: with "ufnr" at 10, the
  // value is bytes 15 to 19. If the text is too short, the stored value is kept and the answer is
  // 0.
  if (at == std::string_view::npos || at + kSkip + st.ufnr.size() > text.size()) return 0;
  std::array<char, 5> now{};
  std::memcpy(now.data(), text.data() + at + kSkip, now.size());
  if (st.ufnr_known && now == st.ufnr) return 1;
  st.ufnr = now;
  st.ufnr_known = true;
  return 0;
}

// An idle turn always says yes. In a busy turn the answer is no while IsSerialCom is 0; otherwise
// each 17th counted call says yes (17, 34, 51). Idle turns advance the counter too when
// IsSerialCom is set.
int IsOperUsb(ServoState& st) {
  const bool idle = st.loop_usleep_time == kLoopIdleUsec;
  if (st.IsSerialCom == 0) return idle ? 1 : 0;
  if (++st.oper_usb_calls % kUsbRetryEvery == 0) return 1;
  return idle ? 1 : 0;
}

}  // namespace servo
