/*
 * Produces the raw records of one component at a given offset, with the data it refers to placed
 * behind it on a multiple of 4. Vector maps and pictures share withTail, which also works out
 * where the next component can start.
 */
#include "tools/projectbuilder/screen_shapes.h"

#include <utility>

#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
uint32_t aligned(uint32_t at) { return (at + 3u) & ~3u; }

std::vector<RawRecord> withTail(uint32_t at, const CmpRect& r, std::vector<uint8_t> tail, uint32_t* end) {
  // The component record takes 12 bytes: four 16-bit edges and the offset. With at = 100 and a
  // tail of 10 bytes, the tail goes to 112 and the next free offset is 124.
  const uint32_t tailAt = tail.empty() ? 0 : aligned(at + 12);
  std::vector<RawRecord> out{{at, offsetCmpRecord(r, tailAt)}};
  uint32_t next = aligned(at + 12);
  if (!tail.empty()) {
    // The size is read before the move below takes the bytes away.
    next = aligned(tailAt + static_cast<uint32_t>(tail.size()));
    out.push_back({tailAt, std::move(tail)});
  }
  if (end != nullptr) *end = next;
  return out;
}

}  // namespace

std::vector<uint8_t> offsetCmpRecord(const CmpRect& r, uint32_t offset) {
  Segment s;
  s.u32(offset);
  return componentRecord(r.left, r.top, r.right, r.bottom, s.bytes());
}

std::vector<RawRecord> shapeCmpRecords(uint32_t at, const ShapeDesc& s, uint32_t* end) {
  std::vector<RawRecord> out{{at, shapeRecord(s)}};
  if (end != nullptr) *end = aligned(at + static_cast<uint32_t>(out.back().bytes.size()));
  return out;
}

std::vector<RawRecord> vectmapCmpRecords(uint32_t at, const CmpRect& r, uint16_t width, uint16_t height,
                                         const std::vector<ShapeDesc>& shapes, uint32_t* end) {
  // No shapes means no block at all, which withTail turns into offset 0.
  return withTail(at, r, shapes.empty() ? std::vector<uint8_t>{} : vectmapBlock(width, height, shapes), end);
}

std::vector<RawRecord> pictureCmpRecords(uint32_t at, const CmpRect& r, const Picture& p, int projectDepth,
                                         uint32_t* end) {
  return withTail(at, r, encodePicture(p, projectDepth), end);
}

}  // namespace project_builder
