/*
 * Runs transactions with the board co-processor, from single frames up to whole EEPROM accesses.
 * VI2cRead, VI2cWrite and VI2cWriteBlock take mutex_i2c, have VI2cReady wait for the chip and open
 * the bus, exchange their frames and close the bus again. The functions beneath them use the
 * shared i2c_file without locking, so their caller must hold the mutex. Return codes differ:
 * wait_i2c_free gives 0 for a free line, i2c_read a code from 1 to 3.
 */
#include "gui/base/VI2c.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/base/VSysMsg.h"
#include "platform/board.h"
#include "platform/coprocessor.h"

namespace {

namespace cop = board::coprocessor;

constexpr const char* kI2cDev = cop::kDevice;
constexpr int kMsgDeviceError = 20;

// An answer that has its announced length, a correct sum and a non-zero status.
bool answerAccepted(int rc, const uint8_t* a, int got) { return rc == 1 && cop::accepted(a, got); }

// A frame is 3 bytes longer than its data, so count may be at most 5 here; the EEPROM byte write
// passes 3 and makes a frame of 6.
int sendCommand(uint8_t cmd, const uint8_t* data, int count) {
  uint8_t f[8];
  int n = makeI2cFrame(cmd, data, count, f);
  return i2c_write(f, unsigned(n));
}

// Sends a command and takes its answer; true when the answer is accepted.
bool command(uint8_t cmd, const uint8_t* data, int count, uint8_t* answer, int* got) {
  if (!sendCommand(cmd, data, count)) return false;
  // The busy line is not checked before this read; the retries in i2c_read are the only wait for
  // the answer.
  int rc = i2c_read(answer, got);
  return answerAccepted(rc, answer, *got);
}

}  // namespace

int i2c_file = -1;

int i2cBusyGpio(int model) { return cop::busyLine(model); }

int makeI2cFrame(uint8_t cmd, const uint8_t* data, int count, uint8_t* out) {
  return static_cast<int>(cop::makeFrame(cmd, data, static_cast<size_t>(count), out));
}

int init_i2c_device() {
  if (i2c_file >= 0) close_i2c_device();
  int fd = board::open_device(kI2cDev, O_RDWR);
  if (fd < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return 0;
  }
  if (board::device_ioctl(fd, kI2cDev, cop::kSelectSlave, reinterpret_cast<void*>(uintptr_t(kI2cSlaveAddr))) <
      0) {
    // i2c_file is set only once the slave is selected, so a failure here must close fd itself and
    // leaves i2c_file at -1.
    board::close_device(fd);
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return 0;
  }
  i2c_file = fd;
  return 20;
}

void close_i2c_device() {
  if (i2c_file >= 0) board::close_device(i2c_file);
  i2c_file = -1;
}

int i2c_write(const unsigned char* frame, unsigned len) {
  ssize_t ret = i2c_file < 0 ? -1 : board::device_write(i2c_file, frame, len);
  if (ret != ssize_t(len)) {
    std::printf("write error!len=%d,ret=%d\n", int(len), int(ret));
    return 0;
  }
  return 1;
}

int i2c_read(unsigned char* buf, int* got, int bufSize) {
  uint8_t answer[kI2cAnswerMax];
  *got = 0;
  if (i2c_file < 0) return 3;
  ssize_t r = 0;
  // Attempts 0 to 11 give 12 reads with 11 pauses, about 220 ms before the answer counts as
  // missing.
  for (int attempt = 0;; ++attempt) {
    answer[0] = 0;
    r = board::device_read(i2c_file, answer, 1);
    if (r == 1 && answer[0] != 0) break;
    if (attempt == 11) return 2;
    usleep(20000);
  }
  // The next read fetches the frame from its length byte again and overwrites answer[0], so n
  // keeps the announced length for the final comparison.
  int n = answer[0];
  r = board::device_read(i2c_file, answer, size_t(n));
  if (r < 0) return 3;
  *got = int(r);
  // *got may exceed what was copied: 10 bytes received with bufSize 4 copy 4 and still report 10.
  int copy = *got < bufSize ? *got : (bufSize < 0 ? 0 : bufSize);
  if (buf != nullptr && copy > 0) std::memcpy(buf, answer, size_t(copy));
  return r == n ? 1 : 2;
}

int test_i2c_checksum(const unsigned char* f, int n) { return cop::sumRight(f, n) ? 1 : 0; }

int i2c_probe() {
  if (!sendCommand(cop::kStatus, nullptr, 0)) return 0;
  uint8_t a[kI2cAnswerMax];
  int got = 0;
  // Unlike command(), a zero status passes here.
  int rc = i2c_read(a, &got);
  return (rc == 1 && cop::wholeFrame(a, got)) ? 1 : 0;
}

int i2c_contrast(int v) {
  // Only the low 8 bits are sent, so 256 would go out as 0.
  uint8_t d = uint8_t(v);
  return sendCommand(cop::kContrast, &d, 1);
}

int i2c_brightness(int v) {
  uint8_t d = uint8_t(v);
  return sendCommand(cop::kBrightness, &d, 1);
}

int wait_i2c_free(int tries, int usec) {
  int line = i2cBusyGpio(panelModel());
  for (int reads = 0;; ++reads) {
    // Only a line that reads high is busy; a driver that does not answer is not waited for.
    if (read_gpio(line) != 1) {
      usleep(20000);
      return 0;
    }
    // With tries 1000 and usec 2000 this gives up after 1001 reads, about 2 s.
    if (reads >= tries) return 1;
    usleep(useconds_t(usec < 0 ? 0 : usec));
  }
}

int i2c_ee_normal_read(unsigned char* out, unsigned char address, int count) {
  // The answer's length byte must cover count + 3, which limits one read to 252 bytes.
  if (count < 0 || count + 3 > 255 || address + count > kEepromBytes) return 0;
  uint8_t req[2] = {address, uint8_t(count)};
  uint8_t a[kI2cAnswerMax];
  int got = 0;
  if (!command(cop::kEeRead, req, 2, a, &got) || got != count + 3) return 0;
  if (count > 0) std::memcpy(out, a + 2, size_t(count));
  return 1;
}

int i2c_ee_normal_write_byte(unsigned char byte, unsigned char address) {
  uint8_t req[3] = {address, 1, byte};
  uint8_t a[kI2cAnswerMax];
  int got = 0;
  return command(cop::kEeWrite, req, 3, a, &got) ? 1 : 0;
}

// One command per byte: after a failure at index i, the bytes before it stay written.
int i2c_ee_normal_write(const unsigned char* in, unsigned char address, int count) {
  for (int i = 0; i < count; ++i) {
    if (!i2c_ee_normal_write_byte(in[i], uint8_t(address + i))) return 0;
  }
  return 1;
}

int VI2cReady() {
  if (wait_i2c_free(1000, 2000)) return 0;
  if (init_i2c_device() == 0) return 0;
  // The status answer only wakes the co-processor; its content is not used.
  sendCommand(cop::kStatus, nullptr, 0);
  uint8_t a[kI2cAnswerMax];
  int got = 0;
  i2c_read(a, &got);
  if (wait_i2c_free(1000, 2000)) {
    close_i2c_device();
    return 0;
  }
  return 1;
}

int VI2cRead(void* out, int address, int count) {
  if (out == nullptr || address < 0 || count < 1 || address + count > kEepromBytes || count + 3 > 255)
    return 0;
  VMutexLock lock(mutex_i2c);
  if (!VI2cReady()) return 0;
  int ok = i2c_ee_normal_read(static_cast<unsigned char*>(out), uint8_t(address), count);
  close_i2c_device();
  return ok;
}

int VI2cWrite(const void* in, int address, int count) {
  if (in == nullptr || address < 0 || count < 1 || address + count > kEepromBytes) return 0;
  // Held until return, hence past the close, so no other thread can use or replace i2c_file
  // midway.
  VMutexLock lock(mutex_i2c);
  if (!VI2cReady()) return 0;
  int ok = i2c_ee_normal_write(static_cast<const unsigned char*>(in), uint8_t(address), count);
  close_i2c_device();
  return ok;
}

int VI2cWriteBlock(const unsigned char* frame, int len) {
  if (frame == nullptr || len < 1) return 0;
  VMutexLock lock(mutex_i2c);
  if (!VI2cReady()) return 0;
  int ok = 0;
  // Waits up to about 2 s for the line before reading. A result of 0 can therefore also follow a
  // frame that was sent.
  if (i2c_write(frame, unsigned(len)) && !wait_i2c_free(20, 100000)) {
    uint8_t a[kI2cAnswerMax];
    int got = 0;
    int rc = i2c_read(a, &got);
    ok = answerAccepted(rc, a, got) ? 1 : 0;
  }
  close_i2c_device();
  return ok;
}
