#include "servo/i2c.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/board.h"
#include "platform/coprocessor.h"
#include "servo/board_io.h"

namespace servo {
namespace {

namespace cop = board::coprocessor;

constexpr const char* kI2cDev = cop::kDevice;
constexpr int kLengthReads = 12;
constexpr useconds_t kLengthPause = 20000;
constexpr useconds_t kFreeSettle = 100000;
constexpr int kEeHalf = 128;
constexpr int kWriteWaitTries = 20;
constexpr int kWriteWaitPause = 100000;

template <size_t N>
std::array<uint8_t, N> message(uint8_t code, const std::array<uint8_t, N - 3>& data) {
  std::array<uint8_t, N> m{};
  cop::makeFrame(code, data.data(), data.size(), m.data());
  return m;
}

// An answer that is complete, announces its own length, sums right and reports success.
bool answer_good(int rc, const I2cAnswer& a, int n) { return rc == 1 && cop::accepted(a.data(), n); }

}  // namespace

std::array<uint8_t, 3> probe_msg() { return message<3>(cop::kStatus, {}); }
std::array<uint8_t, 5> ee_read_msg(uint8_t address, uint8_t count) {
  return message<5>(cop::kEeRead, {address, count});
}
std::array<uint8_t, 6> ee_write_msg(uint8_t address, uint8_t value) {
  return message<6>(cop::kEeWrite, {address, 1, value});
}
std::array<uint8_t, 4> beep_on_msg() { return message<4>(cop::kBeeper, {1}); }

int init_i2c_device(ServoState& st) {
  close_i2c_device(st);
  int fd = board::open_device(kI2cDev, O_RDWR);
  if (fd < 0) {
    console("err,can't open the i2c file!\n");
    return 0;
  }
  if (board::device_ioctl(fd, kI2cDev, cop::kSelectSlave, reinterpret_cast<void*>(uintptr_t(kI2cSlave))) <
      0) {
    console("err,can't open the I2C_SLAVE,whose address is 0x10!\n");
    board::close_device(fd);
    return 0;
  }
  st.i2c_fd = fd;
  return 1;
}

void close_i2c_device(ServoState& st) {
  if (st.i2c_fd >= 0) board::close_device(st.i2c_fd);
  st.i2c_fd = -1;
}

int i2c_write(ServoState& st, const uint8_t* msg, size_t n) {
  ssize_t ret = st.i2c_fd < 0 ? -1 : board::device_write(st.i2c_fd, msg, n);
  if (ret != ssize_t(n)) {
    console("write error!len=%d,ret=%d\n", int(n), int(ret));
    return 0;
  }
  return 1;
}

// Reads in two steps: one byte to learn the length, then the whole answer from its start, which
// overwrites that first byte. Callers therefore compare buf[0] with the count again.
int i2c_read(ServoState& st, I2cAnswer& buf, int* n) {
  *n = 0;
  if (st.i2c_fd < 0) {
    console("i2c read error 2\n");
    return 3;
  }
  for (int attempt = 1;; ++attempt) {
    buf[0] = 0;
    ssize_t r = board::device_read(st.i2c_fd, buf.data(), 1);
    if (r < 0) {
      console("i2c read error 2\n");
      return 3;
    }
    if (r == 1 && buf[0] != 0) break;
    // The twelfth empty read gives up without a pause, so the wait is at most 11 pauses of 20 ms,
    // 220 ms plus the reads.
    if (attempt >= kLengthReads) {
      console("retry time out\n");
      return 2;
    }
    console("sleep 20 ms\n");
    st.ops.sleep_us(kLengthPause);
  }
  // Kept in its own variable because the next read replaces buf[0]. It is at most 255, so the
  // answer fits the buffer.
  const size_t len = buf[0];
  ssize_t r = board::device_read(st.i2c_fd, buf.data(), len);
  if (r < 0) {
    console("i2c read error 2\n");
    return 3;
  }
  *n = int(r);
  if (size_t(r) != len) {
    console("read not finish\n");
    return 2;
  }
  return 1;
}

int test_i2c_checksum(const uint8_t* answer, int n) { return cop::sumRight(answer, n) ? 1 : 0; }

int i2c_probe(ServoState& st) {
  const auto msg = probe_msg();
  I2cAnswer a{};
  int n = 0;
  if (i2c_write(st, msg.data(), msg.size()) && i2c_read(st, a, &n) == 1 && cop::wholeFrame(a.data(), n)) {
    console("probe success!\n");
    return 1;
  }
  console("check sum error or version error!\n");
  return 0;
}

int i2c_ee_normal_read(ServoState& st, uint8_t* buffer, uint8_t address, int* count) {
  const int want = *count;
  // The answer adds length, status and sum to the data, and its length must fit one byte, so one
  // request can fetch at most 252 bytes.
  if (buffer == nullptr || want < 1 || want + 3 > 255 || int(address) + want > kEepromSize) return 0;
  const auto msg = ee_read_msg(address, uint8_t(want));
  I2cAnswer a{};
  int n = 0;
  if (!i2c_write(st, msg.data(), msg.size())) return 0;
  int rc = i2c_read(st, a, &n);
  if (!answer_good(rc, a, n) || n - 3 != want) return 0;
  std::memcpy(buffer, a.data() + 2, size_t(want));
  *count = want;
  return 1;
}

int i2c_ee_normal_write_byte(ServoState& st, uint8_t value, uint8_t address) {
  const auto msg = ee_write_msg(address, value);
  I2cAnswer a{};
  int n = 0;
  if (!i2c_write(st, msg.data(), msg.size())) return 0;
  int rc = i2c_read(st, a, &n);
  return answer_good(rc, a, n) ? 1 : 0;
}

int i2c_ee_normal_write(ServoState& st, const uint8_t* data, uint8_t address, size_t n) {
  int ok = 1;
  for (size_t i = 0; i < n; ++i) {
    if (!i2c_ee_normal_write_byte(st, data[i], uint8_t(address + i))) ok = 0;
  }
  return ok;
}

// The result is 0 for free and 1 for timed out, the reverse of the success values elsewhere here.
// With 20 tries and 100 ms there are 19 pauses, about 1.9 s, before it gives up.
int wait_i2c_free(const ServoState& st, int tries, int pause_us) {
  for (int polls = 1;; ++polls) {
    // Only a line that reads high is busy; a driver that does not answer is not waited for.
    if (read_gpio(st, st.consts.gpio_i2c_busy) != 1) {
      st.ops.sleep_us(kFreeSettle);
      return 0;
    }
    if (polls >= tries) return 1;
    // A negative pause becomes 0; cast to unsigned it would be an enormous sleep.
    st.ops.sleep_us(uint64_t(pause_us < 0 ? 0 : pause_us));
  }
}

int i2c_beep_enable(ServoState& st) {
  // A busy line means no beep at all; the call does not wait for it.
  if (read_gpio(st, st.consts.gpio_i2c_busy) == 1) return 0;
  if (!init_i2c_device(st)) return 0;
  const auto msg = beep_on_msg();
  // The answer is not read, so 1 says that the message was sent, not that it was carried out.
  int ok = i2c_write(st, msg.data(), msg.size());
  close_i2c_device(st);
  return ok;
}

int get_ee_shadow(ServoState& st, int probe_limit) {
  for (int probes = 1;; ++probes) {
    // The bus stays open after a good probe because both reads below use it. A failed open counts
    // as a probe towards the limit.
    if (init_i2c_device(st) && i2c_probe(st)) break;
    close_i2c_device(st);
    if (probe_limit > 0 && probes >= probe_limit) return 0;
    console("i2c not probed, reset device\n");
    sleep(1);
  }
  int ok = 1;
  // All 256 bytes would need a 259-byte answer, more than a length byte can announce; each half
  // needs 131. A failed half does not stop the other from being read.
  for (int half = 0; half < 2; ++half) {
    uint8_t part[kEeHalf];
    int count = kEeHalf;
    if (i2c_ee_normal_read(st, part, uint8_t(half * kEeHalf), &count)) {
      std::memcpy(st.eeprom_shadow.data() + half * kEeHalf, part, sizeof part);
    } else {
      ok = 0;
    }
  }
  close_i2c_device(st);
  return ok;
}

int ee_shadow_to_sram(ServoState& st) {
  if (!write_sram(st.eeprom_shadow.data(), 0, st.eeprom_shadow.size())) return 0;
  // Reading back leaves the shadow with what SRAM really returned.
  return read_sram(st.eeprom_shadow.data(), 0, st.eeprom_shadow.size());
}

int update_eeprom(ServoState& st, int address, const uint8_t* data, size_t n) {
  if (data == nullptr || n == 0 || address < 0 || size_t(address) + n > size_t(kEepromSize)) return 0;
  // Nothing is rolled back: after a result of 0 the shadow already holds the new bytes, and SRAM
  // or part of the EEPROM may too.
  std::memcpy(st.eeprom_shadow.data() + address, data, n);
  int ok = write_sram(st.eeprom_shadow.data() + address, uint32_t(address), n);
  if (!init_i2c_device(st)) {
    ok = 0;
  } else {
    if (!i2c_ee_normal_write(st, st.eeprom_shadow.data() + address, uint8_t(address), n)) ok = 0;
    close_i2c_device(st);
  }
  // Runs even when the bus did not open; it polls a GPIO line and needs no descriptor.
  if (wait_i2c_free(st, kWriteWaitTries, kWriteWaitPause)) {
    console("i2c time out\n");
    ok = 0;
  }
  return ok;
}

}  // namespace servo
