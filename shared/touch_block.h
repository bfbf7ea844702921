// The touch calibration the launcher stores at EEPROM address 96 (SramMap bytes 96-139): the raw
// limits the touch driver is given at every start, the three-point affine matrix that maps raw
// readings to screen pixels, and an optional pressure threshold. gui's touch conversion reads the
// matrix from the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// X = (An*x + Bn*y + Cn) / Divider, Y = (Dn*x + En*y + Fn) / Divider, truncating towards zero.
// Products of raw readings and coefficients pass 32 bits, so they are formed in 64 bits.
struct TouchMatrix {
  int32_t An = 0, Bn = 0, Cn = 0;
  int32_t Dn = 0, En = 0, Fn = 0;
  int32_t Divider = 0;

  struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
  };

  // From three screen points and the raw readings taken there; nullopt when the raw points are
  // collinear (Divider 0) or a coefficient does not fit its signed 32-bit field.
  static std::optional<TouchMatrix> fromPoints(std::span<const Point, 3> screen,
                                               std::span<const Point, 3> raw);
  // The screen point of a raw reading; nullopt for Divider 0 or a result outside 32 bits.
  std::optional<Point> map(Point raw) const;

  bool operator==(const TouchMatrix&) const = default;
};

struct EeTouchBlock {
  static constexpr size_t kSize = 44;
  // Byte offsets.
  static constexpr size_t kMaxX = 0;  // raw X at the screen's left edge
  static constexpr size_t kMaxY = 2;  // raw Y at the top edge
  static constexpr size_t kMinX = 4;  // raw X at the right edge
  static constexpr size_t kMinY = 6;  // raw Y at the bottom edge
  static constexpr size_t kMatrix = 8;
  static constexpr size_t kDivider = 32;
  static constexpr size_t kSum = 36;  // 32-bit sum of bytes 0-35
  static constexpr size_t kHasThreshold = 40;
  static constexpr size_t kThreshold = 41;
  static constexpr size_t kThresholdCheck = 43;  // bytes 40 + 41 + 42, modulo 256
  // Limits, matrix and sum: the record a calibration writes, leaving the threshold as it is.
  static constexpr size_t kRecordSize = kHasThreshold;

  uint16_t maxX = 0, maxY = 0, minX = 0, minY = 0;
  TouchMatrix matrix;
  uint32_t sum = 0;
  uint8_t hasThreshold = 0;
  uint16_t threshold = 0;
  uint8_t thresholdCheck = 0;

  void encode(std::span<uint8_t, kSize> out) const;
  // Bytes 0-39 alone.
  void encodeRecord(std::span<uint8_t, kRecordSize> out) const;
  static std::optional<EeTouchBlock> decode(std::span<const uint8_t> in);

  // The sum of bytes 0-35 of the encoded block.
  uint32_t computeSum() const;
  // The stored sum matches limits and matrix.
  bool sumValid() const { return sum == computeSum(); }
  // A threshold is stored and its check byte is right.
  bool thresholdValid() const;
  // Stores a threshold with byte 40 = 1 and its check byte.
  void setThreshold(uint16_t value);
  // Recomputes the sum after limits or matrix changed.
  void seal() { sum = computeSum(); }

  bool operator==(const EeTouchBlock&) const = default;
};
