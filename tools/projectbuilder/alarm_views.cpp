/*
 * Turns the descriptions of three list components into flat little-endian byte records. Each
 * writer takes a zero-filled buffer from head, sets its own fields at fixed offsets and finishes
 * with tail, which adds 16 bytes for the newer formats. Bytes that no writer sets stay zero.
 */
#include "tools/projectbuilder/alarm_views.h"

#include <algorithm>

#include "shared/byteio.h"

namespace project_builder {

namespace {

// The control part and the groups are written above this format version.
constexpr int32_t kControlAbove = 24;

// The rectangle, then (when `main`) the row-offset register: the head of every record here.
std::vector<uint8_t> head(const ListRect& r, const VRegAddr* main, size_t fields) {
  // A null main leaves out the register, so the bar's fields start at 8 and the displays' at 8 +
  // VRegAddr::kSize.
  std::vector<uint8_t> b(8 + (main != nullptr ? VRegAddr::kSize : 0) + fields);
  byteio::put_i16le(b.data(), r.left);
  byteio::put_i16le(b.data() + 2, r.top);
  byteio::put_i16le(b.data() + 4, r.right);
  byteio::put_i16le(b.data() + 6, r.bottom);
  if (main != nullptr) {
    const auto a = main->toBytes();
    std::copy(a.begin(), a.end(), b.begin() + 8);
  }
  return b;
}

// Appends at the current end, so it runs last: the resize may move the buffer and leave earlier
// pointers into it dangling. Format 24 gets nothing, 25 gets the 16 bytes.
void tail(std::vector<uint8_t>& b, const DispControl& c, int32_t first, int32_t last, int32_t version) {
  if (version <= kControlAbove) return;
  const size_t at = b.size();
  b.resize(at + 16);
  byteio::put_i32le(b.data() + at, c.visibility);
  byteio::put_i32le(b.data() + at + 4, c.regOffsets);
  byteio::put_i32le(b.data() + at + 8, first);
  byteio::put_i32le(b.data() + at + 12, last);
}

}  // namespace

std::vector<uint8_t> alarmBarRecord(const AlarmBarDesc& d, int32_t formatVersion) {
  std::vector<uint8_t> b = head(d.rect, nullptr, 4);
  // Step 1 and interval 1 give 0x00010100; the low byte stays 0. Zeros are written unchanged.
  byteio::put_u32le(b.data() + 8, (uint32_t{d.step} << 8) | (uint32_t{d.interval} << 16));
  tail(b, d.control, d.firstGroup, d.lastGroup, formatVersion);
  return b;
}

std::vector<uint8_t> alarmDispRecord(const AlarmDispDesc& d, int32_t formatVersion) {
  std::vector<uint8_t> b = head(d.rect, &d.reg, 12);
  // The first 4 of the 12 field bytes stay zero.
  uint8_t* const f = b.data() + 8 + VRegAddr::kSize;
  byteio::put_i16le(f + 4, d.rowSpacing);
  byteio::put_i16le(f + 6, d.charSpacing);
  byteio::put_u32le(f + 8, d.reserved);
  tail(b, d.control, d.firstGroup, d.lastGroup, formatVersion);
  return b;
}

std::vector<uint8_t> eventDispRecord(const EventDispDesc& d, int32_t formatVersion) {
  std::vector<uint8_t> b = head(d.rect, &d.reg, 40);
  // Skips 16 bytes that stay zero; the six writes below fill the other 24 of the 40.
  uint8_t* const f = b.data() + 8 + VRegAddr::kSize + 16;
  byteio::put_i16le(f, d.rowSpacing);
  f[2] = d.charSpacing;
  f[3] = d.ackMode;
  byteio::put_u32le(f + 4, d.frameColour);
  byteio::put_u32le(f + 8, d.ackColour);
  byteio::put_u32le(f + 12, d.recoverColour);
  byteio::put_u32le(f + 16, d.format);
  byteio::put_u32le(f + 20, d.reserved);
  tail(b, d.control, d.firstGroup, d.lastGroup, formatVersion);
  return b;
}

}  // namespace project_builder
