/*
 * Calibrates the touch panel and passes stored calibrations to its driver. calibrate_ads7846 takes
 * two opposite corner touches for the raw limits, three more for the matrix, then checks five
 * points with that matrix, and writes the EEPROM block only when all five pass. GetTouchInf
 * supplies every reading and consumes a touch up to its release, so one touch cannot answer two
 * targets. apply_touch_calibration works from the EEPROM shadow in ServoState and sends the driver
 * the limits and threshold, but not the matrix.
 */
#include "servo/touch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/board.h"
#include "servo/board_io.h"
#include "servo/fb.h"
#include "servo/i2c.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

// Also the longest a stop request goes unnoticed while nobody touches the panel.
constexpr int kPollMs = 200;
constexpr uint64_t kTargetPauseUs = 500000;
constexpr uint64_t kResultPauseUs = 1000000;
constexpr uint64_t kBeepGapUs = 100000;

int request(int fd, unsigned long req, int32_t value) {
  // The driver takes these arguments as values, not pointers.
  return board::device_ioctl(fd, kTouchDev, req, reinterpret_cast<void*>(intptr_t(value)));
}

// Waits for a sample; false when a stop was requested or the device failed.
bool wait_sample(int fd) {
  for (;;) {
    if (stop_requested()) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, kPollMs);
    // Error events count as well, and the read that follows has to sort them out. A timeout or an
    // interrupted poll goes round again and looks at the stop request first.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

void show_target(ServoState& st, TouchMatrix::Point p) {
  clr_screen(st.fb, kWhite);
  draw_cross(st.fb, p.x, p.y, kCrossSize, kBlack);
}

// Owns the descriptor, so each early return of the calibration closes the device. Copying is off
// because a second copy would close the same number twice.
class DeviceCloser {
 public:
  explicit DeviceCloser(int fd) : fd_(fd) {}
  ~DeviceCloser() { board::close_device(fd_); }
  DeviceCloser(const DeviceCloser&) = delete;
  DeviceCloser& operator=(const DeviceCloser&) = delete;

 private:
  int fd_;
};

bool store_calibration(ServoState& st, const TouchLimits& lim, const TouchMatrix& m, uint64_t pressure_sum) {
  // Starts from the stored block, so whatever is not set here survives, such as the old threshold
  // when no pressure was measured.
  auto block =
      *EeTouchBlock::decode(std::span<const uint8_t>(st.eeprom_shadow).subspan(SramMap::kTouchBlock));
  block.maxX = uint16_t(lim.maxX);
  block.maxY = uint16_t(lim.maxY);
  block.minX = uint16_t(lim.minX);
  block.minY = uint16_t(lim.minY);
  block.matrix = m;
  // Seals limits and matrix; the threshold is set afterwards and has a check of its own,
  // thresholdValid, beside sumValid.
  block.seal();
  // The sum holds five averaged readings, and half of it becomes the threshold: five readings of
  // 200 give 1000 and a threshold of 500. Larger results stop at 65535 instead of wrapping in the
  // 16-bit field.
  const uint64_t threshold = pressure_sum / 2;
  if (threshold > 0) block.setThreshold(uint16_t(std::min<uint64_t>(threshold, 0xFFFF)));
  std::array<uint8_t, EeTouchBlock::kSize> bytes{};
  block.encode(bytes);
  return update_eeprom(st, int(SramMap::kTouchBlock), bytes.data(), bytes.size()) == 1;
}

}  // namespace

TouchSample TouchSample::decode(const uint8_t* p) {
  TouchSample s;
  s.pen = byteio::get_u16le(p);
  s.x = byteio::get_u16le(p + 2);
  s.y = byteio::get_u16le(p + 4);
  s.pressure = byteio::get_u32le(p + 8);
  return s;
}

std::optional<TouchReading> GetTouchInf(ServoState& st, int fd, int n) {
  if (n < 1) n = 1;
  // One round of this loop is one touch, one round of the inner loop one sample. Sums start at
  // zero again for each touch, so a rejected one leaves nothing behind.
  for (;;) {
    // 32-bit sums: sixteen-bit ones would wrap for raw readings above 13107 over five samples.
    uint32_t sum_x = 0, sum_y = 0;
    uint64_t sum_p = 0;
    int used = 0;
    bool first = true;
    for (;;) {
      if (!wait_sample(fd)) return std::nullopt;
      uint8_t buf[TouchSample::kSize] = {};
      const ssize_t r = board::device_read(fd, buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return std::nullopt;
      }
      // Eight bytes hold pen, x and y, so a shorter read cannot be a sample and ends the touch, as
      // does any pen state other than 1.
      if (r <= 7) break;
      if (r < ssize_t(sizeof buf)) std::fill(buf + r, buf + sizeof buf, uint8_t(0));
      const TouchSample s = TouchSample::decode(buf);
      if (s.pen != 1) break;
      if (first) {
        first = false;
        // Beeps once per touch, at its first sample, and only while the busy input reads 0.
        if (read_gpio(st, st.consts.gpio_i2c_busy) == 0) gpio_beep(st);
      }
      // Reading goes on after n samples until the pen lifts; otherwise the rest of this touch
      // would be taken for the next one.
      if (used < n) {
        sum_x += s.x;
        sum_y += s.y;
        // The first sample's pressure is left out, hence the divisor used - 1 below: pressures 90,
        // 100, 110, 100, 90 sum to 400 and average 100.
        if (used > 0 && r == ssize_t(TouchSample::kSize)) sum_p += s.pressure;
        ++used;
      }
    }
    // Rules out a division by zero and also rejects a touch whose x or y was zero in every sample.
    if (used == 0 || sum_x == 0 || sum_y == 0) {
      console("redo\n");
      continue;
    }
    TouchReading out;
    out.raw = {int32_t(sum_x / uint32_t(used)), int32_t(sum_y / uint32_t(used))};
    out.pressure = used > 1 ? uint32_t(sum_p / uint64_t(used - 1)) : 0;
    return out;
  }
}

int setCalibrationMatrix(std::span<const TouchMatrix::Point, 3> screen,
                         std::span<const TouchMatrix::Point, 3> raw, TouchMatrix& matrix) {
  // On failure the caller's matrix keeps its old values.
  auto m = TouchMatrix::fromPoints(screen, raw);
  if (!m) return -1;
  matrix = *m;
  return 0;
}

int getDisplayPoint(TouchMatrix::Point& screen, TouchMatrix::Point raw, const TouchMatrix& matrix) {
  auto p = matrix.map(raw);
  if (!p) return -1;
  screen = *p;
  return 0;
}

TouchLimits touch_limits(TouchMatrix::Point a, TouchMatrix::Point b, int width, int height) {
  auto edges = [](int64_t va, int64_t vb, int64_t side, int32_t* max, int32_t* min) {
    // The targets lie 20 pixels inside the edges, so their raw distance is stretched to the full
    // side. With side 320 and readings 3100 and 300, 2800 * 320 / 280 = 3200, half is 1600, and
    // around the middle 1700 this gives max 3300 and min 100. max always belongs to the edge
    // nearer a, so it is the larger value only where raw readings fall from a to b.
    const int64_t span = side - 2 * kTargetInset;
    // A side of exactly 40 pixels has no distance between the targets; both limits then become the
    // middle value.
    const int64_t d = span != 0 ? ((va - vb) * side / span) / 2 : 0;
    const int64_t m = (va + vb) / 2;
    *max = int32_t(m + d);
    *min = int32_t(m - d);
  };
  TouchLimits l;
  edges(a.x, b.x, width, &l.maxX, &l.minX);
  edges(a.y, b.y, height, &l.maxY, &l.minY);
  return l;
}

std::array<TouchMatrix::Point, 5> verify_points(int w, int h) {
  return {{{w / 2, h / 2},
           {kTargetInset, kTargetInset},
           {w - kTargetInset, kTargetInset},
           {kTargetInset, h - kTargetInset},
           {w - kTargetInset, h - kTargetInset}}};
}

// The three points must not lie on one line, or no matrix can be solved from them. Their order is
// also the order in which raw readings are paired with them.
std::array<TouchMatrix::Point, 3> matrix_points(int w, int h) {
  return {{{w - kTargetInset, kTargetInset},
           {kTargetInset, h - kTargetInset},
           {w - kTargetInset, h - kTargetInset}}};
}

int CheckTouchPot(ServoState& st, int fd, const TouchMatrix& matrix, TouchMatrix::Point target, int i) {
  show_target(st, target);
  draw_str(st.fb, int(st.fb.width) / 2, int(st.fb.height) / 4, "TP verifying" + std::string(size_t(i), '.'),
           kBlack, kWhite);
  // A one-sample reading carries pressure 0, so verification adds nothing to the threshold.
  auto reading = GetTouchInf(st, fd, 1);
  if (!reading) return -1;
  TouchMatrix::Point p;
  // A point the matrix cannot map counts as a miss, not as a failed device.
  if (getDisplayPoint(p, reading->raw, matrix) != 0) return 0;
  console("verify %d: (%d,%d) -> (%d,%d)\n", i, target.x, target.y, p.x, p.y);
  // The differences are taken in 64 bits because a mapped coordinate may be far off the screen.
  // For a target at 20, results from 1 to 39 pass.
  return std::abs(int64_t(p.x) - target.x) <= kVerifyTolerance &&
                 std::abs(int64_t(p.y) - target.y) <= kVerifyTolerance
             ? 1
             : 0;
}

int calibrate_ads7846(ServoState& st) {
  back_light(st, true, st.model);
  const int fd = board::open_device(kTouchDev, O_RDONLY);
  if (fd < 0) {
    console("open file ads7846 error!\n");
    return 0;
  }
  DeviceCloser closer(fd);
  const int W = int(st.fb.width), H = int(st.fb.height);
  request(fd, kTpWidth, W);
  request(fd, kTpHeight, H);
  request(fd, kTpLimitsSet, 0);
  request(fd, kTpFlush, 0);

  uint64_t pressure_sum = 0;
  show_target(st, {kTargetInset, kTargetInset});
  auto a = GetTouchInf(st, fd, kCalibrationSamples);
  if (!a) return -1;
  show_target(st, {W - kTargetInset, H - kTargetInset});
  // The pause lets the finger leave the previous target, and the flush after it drops what was
  // queued meanwhile, so the reading belongs to the new cross.
  st.ops.sleep_us(kTargetPauseUs);
  request(fd, kTpFlush, 0);
  auto b = GetTouchInf(st, fd, kCalibrationSamples);
  if (!b) return -1;
  // One operand is widened first, so two large 32-bit pressures cannot wrap before they reach the
  // 64-bit sum.
  pressure_sum += a->pressure + uint64_t(b->pressure);

  const TouchLimits lim = touch_limits(a->raw, b->raw, W, H);
  request(fd, kTpMaxX, lim.maxX);
  request(fd, kTpMaxY, lim.maxY);
  request(fd, kTpMinX, lim.minX);
  request(fd, kTpMinY, lim.minY);
  // Sent last, once the driver has all four limits; apply_touch_calibration keeps the same order.
  request(fd, kTpLimitsSet, 1);

  const auto screen = matrix_points(W, H);
  std::array<TouchMatrix::Point, 3> raw{};
  for (size_t i = 0; i < screen.size(); ++i) {
    show_target(st, screen[i]);
    st.ops.sleep_us(kTargetPauseUs);
    request(fd, kTpFlush, 0);
    auto r = GetTouchInf(st, fd, kCalibrationSamples);
    if (!r) return -1;
    raw[i] = r->raw;
    pressure_sum += r->pressure;
  }

  TouchMatrix m;
  const int mrc = setCalibrationMatrix(screen, raw, m);
  console("Look at the unity matrix\n%d %d %d\n%d %d %d\n%d\n", m.An, m.Bn, m.Cn, m.Dn, m.En, m.Fn,
          m.Divider);
  if (mrc != 0) {
    console("tp set matrix error\n");
    return -1;
  }

  // Verification uses the matrix still in memory. A miss returns before store_calibration, so the
  // previously stored calibration stays in place.
  const auto targets = verify_points(W, H);
  for (size_t i = 0; i < targets.size(); ++i) {
    const int ok = CheckTouchPot(st, fd, m, targets[i], int(i) + 1);
    if (ok < 0) return -1;
    if (ok == 0) {
      clr_screen(st.fb, kWhite);
      draw_str(st.fb, W / 2, H / 2, "TP adjust fail,try again!", kBlack, kWhite);
      console("TP adjust fail!\n");
      gpio_beep_short(st);
      st.ops.sleep_us(kResultPauseUs);
      clr_screen(st.fb, kWhite);
      return -1;
    }
  }

  clr_screen(st.fb, kWhite);
  draw_str(st.fb, W / 2, H / 2, "TP adjust success!", kBlack, kWhite);
  st.ops.sleep_us(kResultPauseUs);
  clr_screen(st.fb, kWhite);
  console("TP adjust success!\n");

  if (!store_calibration(st, lim, m, pressure_sum)) {
    console("TP calibration not stored\n");
    return -1;
  }
  // Two beeps tell the operator that the block has been stored; a missed target gives one short
  // beep.
  gpio_beep(st);
  st.ops.sleep_us(kBeepGapUs);
  gpio_beep(st);
  return 1;
}

int apply_touch_calibration(ServoState& st) {
  const auto block =
      *EeTouchBlock::decode(std::span<const uint8_t>(st.eeprom_shadow).subspan(SramMap::kTouchBlock));
  // Checked before the device is opened, so an invalid block leaves the driver's settings alone.
  if (!block.sumValid()) {
    console("tp_info error. re_adjust!\n");
    return 0;
  }
  const int fd = board::open_device(kTouchDev, O_RDONLY);
  if (fd < 0) {
    console("open file ads7846 error!\n");
    return -1;
  }
  DeviceCloser closer(fd);
  request(fd, kTpWidth, int32_t(st.fb.width));
  request(fd, kTpHeight, int32_t(st.fb.height));
  request(fd, kTpMaxX, block.maxX);
  request(fd, kTpMaxY, block.maxY);
  request(fd, kTpMinX, block.minX);
  request(fd, kTpMinY, block.minY);
  request(fd, kTpLimitsSet, 1);
  // A bad threshold is left out, and the limits alone still count as success.
  if (block.thresholdValid()) {
    uint32_t v = block.threshold;
    // This request takes a pointer, unlike those made through request(), so the value goes into a
    // 32-bit local first.
    board::device_ioctl(fd, kTouchDev, kTpThreshold, &v);
    console("tp_info presV:%d\n", int(v));
  }
  return 1;
}

}  // namespace servo
