// Touch calibration through the touch controller driver /dev/ads7846: the interactive calibration
// with its five verification points, and the start-up hand-over of a stored calibration to the driver.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "servo/servo_state.h"
#include "shared/touch_block.h"

namespace servo {

inline constexpr const char* kTouchDev = "/dev/ads7846";
// Driver requests.
inline constexpr unsigned long kTpMaxX = 3;
inline constexpr unsigned long kTpMaxY = 4;
inline constexpr unsigned long kTpWidth = 5;
inline constexpr unsigned long kTpHeight = 6;
inline constexpr unsigned long kTpMinX = 10;
inline constexpr unsigned long kTpMinY = 11;
inline constexpr unsigned long kTpLimitsSet = 13;  // 0 before calibrating, 1 once the limits are set
inline constexpr unsigned long kTpFlush = 14;      // 0: discard queued samples
inline constexpr unsigned long kTpThreshold = 0x40044102;
// Samples of one reading, and how near a verification touch must come to its target.
inline constexpr int kCalibrationSamples = 5;
inline constexpr int kVerifyTolerance = 19;
inline constexpr int kTargetInset = 20;
inline constexpr int kCrossSize = 10;

// The 12-byte driver sample: pen state, raw x, raw y (16-bit), pressure (32-bit at byte 8).
struct TouchSample {
  static constexpr size_t kSize = 12;
  uint16_t pen = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint32_t pressure = 0;
  static TouchSample decode(const uint8_t* p);
};

// One averaged touch.
struct TouchReading {
  TouchMatrix::Point raw;
  uint32_t pressure = 0;  // average over the samples after the first (0 for a one-sample reading)
};

// Averages the first n samples of one touch; further samples of the touch are read and ignored, and
// a touch that ends with a zero sum prints "redo" and is waited for again. nullopt when the device
// fails or a stop was requested.
std::optional<TouchReading> GetTouchInf(ServoState& st, int fd, int n);

// The Part's names for the matrix operations: 0 / -1 (Divider 0, or a coefficient beyond 32 bits).
int setCalibrationMatrix(std::span<const TouchMatrix::Point, 3> screen,
                         std::span<const TouchMatrix::Point, 3> raw, TouchMatrix& matrix);
int getDisplayPoint(TouchMatrix::Point& screen, TouchMatrix::Point raw, const TouchMatrix& matrix);

// The raw limits from the readings at (20, 20) and (W-20, H-20): {max x, max y, min x, min y}.
struct TouchLimits {
  int32_t maxX = 0, maxY = 0, minX = 0, minY = 0;
};
TouchLimits touch_limits(TouchMatrix::Point a, TouchMatrix::Point b, int width, int height);

// The five verification points (centre, then the four corners inset by 20) and the three matrix
// points P0-P2.
std::array<TouchMatrix::Point, 5> verify_points(int width, int height);
std::array<TouchMatrix::Point, 3> matrix_points(int width, int height);

// One verification point i: the screen, a one-sample reading, and whether it maps within 19 pixels.
// 1 passed, 0 missed, -1 no reading.
int CheckTouchPot(ServoState& st, int fd, const TouchMatrix& matrix, TouchMatrix::Point target, int i);

// The interactive calibration: 1 stored, -1 failed; 0 with "open file ads7846 error!" when the device
// does not open (nothing stored).
int calibrate_ads7846(ServoState& st);

// Start-up: hands the stored block's limits (and threshold, when stored right) to the driver. 1 done,
// 0 the block is invalid ("tp_info error. re_adjust!"), -1 the device does not open ("open file
// ads7846 error!").
int apply_touch_calibration(ServoState& st);

}  // namespace servo
