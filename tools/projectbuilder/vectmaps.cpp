/*
 * Serialises shapes and the vector maps that list them. A map is a head with one entry per shape,
 * followed by the shape records; vectmapBlock works out the offsets that tie the two together, and
 * addVectmap stores the finished block as one segment of the file layout.
 */
#include "tools/projectbuilder/vectmaps.h"

#include <cstdint>
#include <utility>

#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

// These must match what vectmapHead writes, since vectmapBlock computes offsets from them before
// the head exists.
constexpr size_t kMapHeadSize = 8, kEntrySize = 4;

void brush(Segment& s, const ShapeDesc& d) {
  s.u32(d.brushStyle);
  s.u32(d.brushFore);
  s.u32(d.brushBack);
}

void points(Segment& s, const ShapeDesc& d) {
  for (const ShapePoint& p : d.points) {
    s.i16(p.x);
    s.i16(p.y);
  }
}

}  // namespace

ShapeDesc shapeDesc(uint16_t kind, int left, int top, int right, int bottom, uint32_t penColour) {
  ShapeDesc s;
  s.kind = kind;
  s.left = static_cast<int16_t>(left);
  s.top = static_cast<int16_t>(top);
  s.right = static_cast<int16_t>(right);
  s.bottom = static_cast<int16_t>(bottom);
  s.penColour = penColour;
  return s;
}

// The pen comes first for every kind, then the fields of that kind in a fixed order. A kind
// without a case gets the pen alone.
std::vector<uint8_t> shapeRecord(const ShapeDesc& d) {
  Segment s;  // behind the rectangle
  s.u8(d.penStyle);
  s.u8(d.penReserved);
  s.i16(d.penWidth);
  s.u32(d.penColour);
  // An explicit count changes only the number written; the points that follow are still all of
  // d.points.
  const int32_t count = d.count.value_or(static_cast<int32_t>(d.points.size()));
  switch (d.kind) {
    case kShapePolyLine:
      s.u16(d.arrows);
      s.i16(static_cast<int16_t>(count));
      points(s, d);
      break;
    case kShapeArc:
      s.i16(d.start);
      s.i16(d.end);
      break;
    case kShapeRect:
      brush(s, d);
      s.i32(d.radius);
      break;
    case kShapePolyg:
      brush(s, d);
      s.i32(count);
      points(s, d);
      break;
    case kShapePie:
      brush(s, d);
      s.i16(d.start);
      s.i16(d.end);
      break;
    case kShapeElips:
      brush(s, d);
      break;
    case kShapeLinearScale:
      s.i16(d.divisions);
      s.u16(d.orientation);
      break;
    case kShapeCurveScale:
      s.i16(d.divisions);
      s.i16(d.tickLength);
      s.i16(d.start);
      s.i16(d.end);
      break;
    default:
      break;
  }
  return componentRecord(d.left, d.top, d.right, d.bottom, s.bytes());
}

std::vector<uint8_t> vectmapHead(uint16_t width, uint16_t height, const std::vector<VectmapEntry>& entries,
                                 std::optional<int32_t> count) {
  Segment s;
  s.u16(width);
  s.u16(height);
  s.i32(count.value_or(static_cast<int32_t>(entries.size())));
  for (const VectmapEntry& e : entries) {
    s.u16(e.kind);
    s.i16(e.offset);
  }
  return s.bytes();
}

// Shape records are gathered in a separate body first, as the head needs their offsets. With two
// shapes the head takes 8 + 2 * 4 = 16 bytes, so the first record is at 16; if it is 30 bytes
// long, the body is padded to 32 and the second is at 48.
std::vector<uint8_t> vectmapBlock(uint16_t width, uint16_t height, const std::vector<ShapeDesc>& shapes) {
  Segment body;
  std::vector<VectmapEntry> entries;
  const size_t headSize = kMapHeadSize + kEntrySize * shapes.size();
  const size_t bodyStart = (headSize + 3) & ~size_t{3};
  for (const ShapeDesc& d : shapes) {
    // Aligning within the body is enough, because bodyStart is itself a multiple of 4.
    body.align(4);
    const size_t at = bodyStart + body.size();
    // Entries hold signed 16-bit offsets, so a record may start at 32767 at most; one beyond that
    // gives up the whole map.
    if (at > INT16_MAX) return {};
    entries.push_back({d.kind, static_cast<int16_t>(at)});
    body.raw(shapeRecord(d));
  }
  Segment s;
  s.raw(vectmapHead(width, height, entries));
  s.align(4);
  s.raw(body.bytes());
  return s.bytes();
}

Ref addVectmap(FileLayout& f, uint16_t width, uint16_t height, const std::vector<ShapeDesc>& shapes) {
  const std::vector<uint8_t> block = vectmapBlock(width, height, shapes);
  // Only an offset overflow gives an empty block; a map without shapes still has its 8-byte head
  // and is added. On overflow no segment is added and a default Ref is returned.
  if (block.empty()) return Ref{};
  Segment s;
  s.raw(block);
  return f.add(std::move(s));
}

}  // namespace project_builder
