/*
 * Solves the three-point touch matrix, applies it to raw readings, and turns the calibration block
 * into its EEPROM bytes and back. Results are formed in 64 bits and narrowed only after a range
 * check, so a value that does not fit is refused, not cut. The sum and the threshold's check byte
 * cover separate bytes, so one part can change without resealing the other.
 */
#include "shared/touch_block.h"

#include <array>
#include <limits>

#include "shared/byteio.h"

namespace {

bool fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::optional<TouchMatrix> TouchMatrix::fromPoints(std::span<const Point, 3> screen,
                                                   std::span<const Point, 3> raw) {
  const int64_t x0 = raw[0].x, y0 = raw[0].y, x1 = raw[1].x, y1 = raw[1].y, x2 = raw[2].x, y2 = raw[2].y;
  const int64_t X0 = screen[0].x, Y0 = screen[0].y, X1 = screen[1].x, Y1 = screen[1].y, X2 = screen[2].x,
                Y2 = screen[2].y;
  // Cramer's rule with c[6] as the common determinant. Raw (0,0), (10,0), (0,10) against screen
  // (0,0), (20,0), (0,20) gives An = En = 200 and Divider = 100, so raw x 3 maps to 600 / 100 = 6.
  const std::array<int64_t, 7> c = {
      (X0 - X2) * (y1 - y2) - (X1 - X2) * (y0 - y2),
      (x0 - x2) * (X1 - X2) - (X0 - X2) * (x1 - x2),
      (x2 * X1 - x1 * X2) * y0 + (x0 * X2 - x2 * X0) * y1 + (x1 * X0 - x0 * X1) * y2,
      (Y0 - Y2) * (y1 - y2) - (Y1 - Y2) * (y0 - y2),
      (x0 - x2) * (Y1 - Y2) - (Y0 - Y2) * (x1 - x2),
      (x2 * Y1 - x1 * Y2) * y0 + (x0 * Y2 - x2 * Y0) * y1 + (x1 * Y0 - x0 * Y1) * y2,
      (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2),
  };
  if (c[6] == 0) return std::nullopt;
  // Cn and Fn add products of three coordinates and outgrow 32 bits first: 1000 x 1000 x 3000
  // already does.
  for (int64_t v : c)
    if (!fits32(v)) return std::nullopt;
  TouchMatrix m;
  m.An = int32_t(c[0]);
  m.Bn = int32_t(c[1]);
  m.Cn = int32_t(c[2]);
  m.Dn = int32_t(c[3]);
  m.En = int32_t(c[4]);
  m.Fn = int32_t(c[5]);
  m.Divider = int32_t(c[6]);
  return m;
}

std::optional<TouchMatrix::Point> TouchMatrix::map(Point raw) const {
  if (Divider == 0) return std::nullopt;
  const int64_t x = raw.x, y = raw.y;
  const int64_t X = (int64_t{An} * x + int64_t{Bn} * y + Cn) / Divider;
  const int64_t Y = (int64_t{Dn} * x + int64_t{En} * y + Fn) / Divider;
  if (!fits32(X) || !fits32(Y)) return std::nullopt;
  return Point{int32_t(X), int32_t(Y)};
}

void EeTouchBlock::encodeRecord(std::span<uint8_t, kRecordSize> out) const {
  uint8_t* p = out.data();
  byteio::put_u16le(p + kMaxX, maxX);
  byteio::put_u16le(p + kMaxY, maxY);
  byteio::put_u16le(p + kMinX, minX);
  byteio::put_u16le(p + kMinY, minY);
  // decode lists the fields in this same order; Divider, at index 6, lands on byte 8 + 24 = 32.
  const int32_t m[7] = {matrix.An, matrix.Bn, matrix.Cn, matrix.Dn, matrix.En, matrix.Fn, matrix.Divider};
  for (size_t i = 0; i < 7; ++i) byteio::put_i32le(p + kMatrix + 4 * i, m[i]);
  byteio::put_u32le(p + kSum, sum);
}

void EeTouchBlock::encode(std::span<uint8_t, kSize> out) const {
  uint8_t* p = out.data();
  encodeRecord(out.first<kRecordSize>());
  p[kHasThreshold] = hasThreshold;
  byteio::put_u16le(p + kThreshold, threshold);
  p[kThresholdCheck] = thresholdCheck;
}

std::optional<EeTouchBlock> EeTouchBlock::decode(std::span<const uint8_t> in) {
  // Bytes past the 44th are ignored. Neither check is made here, so callers ask sumValid and
  // thresholdValid themselves.
  if (in.size() < kSize) return std::nullopt;
  const uint8_t* p = in.data();
  EeTouchBlock b;
  b.maxX = byteio::get_u16le(p + kMaxX);
  b.maxY = byteio::get_u16le(p + kMaxY);
  b.minX = byteio::get_u16le(p + kMinX);
  b.minY = byteio::get_u16le(p + kMinY);
  int32_t* m[7] = {&b.matrix.An, &b.matrix.Bn, &b.matrix.Cn,     &b.matrix.Dn,
                   &b.matrix.En, &b.matrix.Fn, &b.matrix.Divider};
  for (size_t i = 0; i < 7; ++i) *m[i] = byteio::get_i32le(p + kMatrix + 4 * i);
  b.sum = byteio::get_u32le(p + kSum);
  b.hasThreshold = p[kHasThreshold];
  b.threshold = byteio::get_u16le(p + kThreshold);
  b.thresholdCheck = p[kThresholdCheck];
  return b;
}

uint32_t EeTouchBlock::computeSum() const {
  // Summing the encoded bytes counts each half of a field: maxX 0x0102 adds 3. The old sum is
  // encoded too, but lies past the range added up.
  std::array<uint8_t, kSize> bytes{};
  encode(bytes);
  uint32_t s = 0;
  for (size_t i = 0; i < kSum; ++i) s += bytes[i];
  return s;
}

bool EeTouchBlock::thresholdValid() const {
  const uint8_t check = uint8_t(hasThreshold + uint8_t(threshold) + uint8_t(threshold >> 8));
  // An all-zero block has a matching check byte, so the flag must also be 1.
  return hasThreshold == 1 && thresholdCheck == check;
}

void EeTouchBlock::setThreshold(uint16_t value) {
  hasThreshold = 1;
  threshold = value;
  // Wraps modulo 256: 0x12FF gives 1 + 0xFF + 0x12 = 0x112, stored as 0x12.
  thresholdCheck = uint8_t(1 + uint8_t(value) + uint8_t(value >> 8));
}
