/*
 * Builds the records of scrolling, moving and animated controls. Each function packs its own
 * settings into a byte block k and passes it, with the face and a control block marked as display,
 * to bitFaceRecords or wordFaceRecords. Only moveRecords adds a tail that depends on the format
 * version.
 */
#include "tools/projectbuilder/motion.h"

#include <array>

#include "shared/byteio.h"

namespace project_builder {

namespace {

constexpr int32_t kOptionAbove = 24, kYRangesAbove = 25;

// The period fills bytes 2 and 3, low byte first: direction 1, step 2 and period 300 give 01 02 2C
// 01.
std::array<uint8_t, 4> settingsWord(const ScrollSettings& s) {
  std::array<uint8_t, 4> b{s.direction, s.step, 0, 0};
  byteio::put_u16le(b.data() + 2, s.period);
  return b;
}

// A group of ranges as the record holds it: max first.
void putRanges(std::vector<uint8_t>& out, const MoveRanges& r) {
  for (int32_t v : {r.valueMax, r.valueMin, r.offsetMax, r.offsetMin}) {
    uint8_t b[4];
    byteio::put_u32le(b, static_cast<uint32_t>(v));
    out.insert(out.end(), b, b + 4);
  }
}

// Works on a copy, so the caller's description keeps its own display flag.
ControlRecords displayBlock(const ControlRecords& c) {
  ControlRecords d = c;
  d.display = true;
  return d;
}

}  // namespace

std::vector<RawRecord> bitScrollLampRecords(uint32_t at, const BitScrollLampDesc& d, int32_t formatVersion,
                                            uint32_t* end) {
  const auto k = settingsWord(d.scroll);
  return bitFaceRecords(at, d.face, k, nullptr, displayBlock(d.control), formatVersion, end, {}, {});
}

std::vector<RawRecord> wordScrollLampRecords(uint32_t at, const WordScrollLampDesc& d, int32_t formatVersion,
                                             uint32_t* end) {
  const auto k = settingsWord(d.scroll);
  return wordFaceRecords(at, d.face, &d.values, k, nullptr, displayBlock(d.control), {}, formatVersion, end);
}

std::vector<RawRecord> moveRecords(uint32_t at, const MoveDesc& d, int32_t formatVersion, uint32_t* end) {
  std::vector<uint8_t> k(4);
  byteio::put_u32le(k.data(), static_cast<uint32_t>(d.mode));
  putRanges(k, d.x);
  std::vector<uint8_t> tail;
  // Both limits are exclusive: version 24 gets no tail, 25 the option and limit register, 26 the Y
  // ranges behind them. Values a version has no room for are left out without notice.
  if (formatVersion > kOptionAbove) {
    tail.resize(4 + VRegAddr::kSize);
    byteio::put_u32le(tail.data(), d.option);
    d.limit.encode(tail.data() + 4);
  }
  if (formatVersion > kYRangesAbove) putRanges(tail, d.y);
  return wordFaceRecords(at, d.face, nullptr, k, nullptr, displayBlock(d.control), std::move(tail),
                         formatVersion, end);
}

std::vector<RawRecord> animateRecords(uint32_t at, const AnimateDesc& d, int32_t formatVersion,
                                      uint32_t* end) {
  // A 16-bit count, then 4 bytes a point: point 1 has x at byte 6 and y at 8. The count is cut to
  // 16 bits, so it matches the points only up to 65535 of them.
  std::vector<uint8_t> k(2 + 4 * d.points.size());
  byteio::put_u16le(k.data(), static_cast<uint16_t>(d.points.size()));
  for (size_t i = 0; i < d.points.size(); ++i) {
    byteio::put_i16le(k.data() + 2 + 4 * i, d.points[i].x);
    byteio::put_i16le(k.data() + 4 + 4 * i, d.points[i].y);
  }
  return wordFaceRecords(at, d.face, nullptr, k, nullptr, displayBlock(d.control), {}, formatVersion, end);
}

}  // namespace project_builder
