// Writers of vector maps and of the six basic shape records they list: polylines, arcs,
// rectangles, polygons, pies and ellipses. A map's entries name their shape records by signed
// 16-bit offsets relative to the map's record, so a map and its shapes are written as one block.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/projectbuilder/file_layout.h"

namespace project_builder {

// Shape kinds: the component type codes of the basic shapes.
enum ShapeKind : uint16_t {
  kShapePolyLine = 257,
  kShapeArc = 258,
  kShapeRect = 259,
  kShapePolyg = 260,
  kShapePie = 261,
  kShapeElips = 262,
  // Screen components only: vector maps list the six kinds above.
  kShapeLinearScale = 0x10a,
  kShapeCurveScale = 0x10b,
};

struct ShapePoint {
  int16_t x = 0, y = 0;  // relative to the shape rectangle's top-left corner
};

// One shape record: the component rectangle, the pen, and the kind's fields (those of other kinds
// are not written).
struct ShapeDesc {
  uint16_t kind = kShapeRect;
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // edges inside
  uint8_t penStyle = 1;                                // 0 none, 1 solid, 2-5 dashed
  uint8_t penReserved = 0;
  int16_t penWidth = 1;
  uint32_t penColour = 0;
  uint32_t brushStyle = 0, brushFore = 0, brushBack = 0;  // rectangle, polygon, pie, ellipse
  int32_t radius = 0;                                     // rectangle
  int16_t start = 0, end = 0;                             // arc, pie: degrees
  uint16_t arrows = 0;             // polyline: low byte the arrow at the last point, high byte at the first
  std::vector<ShapePoint> points;  // polyline, polygon
  std::optional<int32_t> count;    // point count as written; default points.size()
  int16_t divisions = 0;           // scales
  uint16_t orientation = 0;        // straight scale: bit 0 vertical lines
  int16_t tickLength = 0;          // arc scale (its angles are start and end)
};

// A shape of the kind over the rectangle (edges inside) with a solid pen of width 1.
ShapeDesc shapeDesc(uint16_t kind, int left, int top, int right, int bottom, uint32_t penColour);

// The record's bytes (16-bit point count for a polyline, 32-bit for a polygon).
std::vector<uint8_t> shapeRecord(const ShapeDesc& s);

struct VectmapEntry {
  uint16_t kind = 0;
  int16_t offset = 0;  // of the shape's record, relative to the map's record
};

// The map's record alone: design size, count (default: the entries) and the entries.
std::vector<uint8_t> vectmapHead(uint16_t width, uint16_t height, const std::vector<VectmapEntry>& entries,
                                 std::optional<int32_t> count = std::nullopt);

// The map's record followed by its shapes' records (each at a multiple of 4 from the map), with
// the entries naming them. Empty when a record would lie beyond the reach of a 16-bit offset.
std::vector<uint8_t> vectmapBlock(uint16_t width, uint16_t height, const std::vector<ShapeDesc>& shapes);

// The block as a segment of the layout; the map's record is at the returned place.
Ref addVectmap(FileLayout& f, uint16_t width, uint16_t height, const std::vector<ShapeDesc>& shapes);

}  // namespace project_builder
