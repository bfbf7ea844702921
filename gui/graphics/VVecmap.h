// Vector maps: a small drawing that the editor composes from static shapes (polylines, arcs,
// rectangles, polygons, pies, ellipses) and stores once in the project file. Lamps, buttons,
// entries and the vector-picture component use one as a face or a state picture: the map builds one
// shape per entry, fits the shapes to the rectangle it is shown in, and draws them into the current
// target of drawObj.
//
// The shapes are display components (gui/display). The graphics library does not link them: the
// display library lends the maps a maker per shape kind and the few shape operations the maps call
// (VVecShapeOps), once at start-up.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"

class VCmpGraphic;

// The shape kinds of a map's entries: the component type codes of the six basic shapes.
enum VecShapeKind : int {
  kVecPolyLine = 257,
  kVecArc = 258,
  kVecRect = 259,
  kVecPolyg = 260,
  kVecPie = 261,
  kVecElips = 262,
};

struct VVecShapeOps {
  static constexpr int kFirstKind = kVecPolyLine;
  static constexpr int kKinds = 6;

  // By kind - kFirstKind: builds the shape from its record at a file offset; null when the record
  // does not lie inside the file or memory is short.
  VCmpGraphic* (*make[kKinds])(int offset) = {};
  void (*destroy)(VCmpGraphic* shape) = nullptr;
  // Re-lays the shape for the area from a drawing of oldWidth x oldHeight.
  void (*modifyRect)(VCmpGraphic* shape, const VRect& area, int oldWidth, int oldHeight) = nullptr;
  // The component rectangle; setRect also rebuilds the local rectangle (0, 0, width, height).
  VRect (*rect)(const VCmpGraphic* shape) = nullptr;
  void (*setRect)(VCmpGraphic* shape, const VRect& r) = nullptr;
  // Draws the shape with drawObj at its component rectangle.
  void (*display)(VCmpGraphic* shape) = nullptr;
};

// The record at the map's file offset R: 16-bit design width and height, a signed 32-bit count N,
// then N entries of a 16-bit kind and a signed 16-bit offset of the shape's record relative to R.
struct VectmapRecord {
  static constexpr uint32_t kHeadSize = 8;
  static constexpr uint32_t kEntrySize = 4;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t count = 0;
  // The head from its 8 bytes.
  static VectmapRecord decode(const uint8_t* b);
};
static_assert(VectmapRecord::kHeadSize == 2 + 2 + 4);

class VVectmap {
 public:
  VVectmap() = default;
  ~VVectmap() { freeGraphics(); }
  VVectmap(const VVectmap&) = delete;
  VVectmap& operator=(const VVectmap&) = delete;

  // (Re)builds the drawing from the record at offset and lays it out for the area. The map stays
  // empty (count 0) for a count below 1, and for entries that do not lie inside the file. An entry
  // of an unknown kind, or whose shape record does not lie inside the file, leaves its slot empty.
  void init(int offset, const VRect& area);
  // Lays the shapes out for a new area, from the size of the previous layout.
  void modify(const VRect& area);
  // Draws every shape shifted by (dx, dy) into drawObj's target; the shapes' own rectangles are
  // left as they were. Returns the count.
  int show(int dx, int dy);
  int show() { return show(0, 0); }
  int show(const VPoint& p) { return show(p.x, p.y); }
  // Deletes the shapes and the array; the map is empty (count 0) afterwards.
  void freeGraphics();

  // Called once by the display library's registration; replaces the previous operations.
  static void setShapeOps(const VVecShapeOps& ops);
  static const VVecShapeOps& shapeOps();

  // ---- members, in their fixed order ----
  int32_t count = 0;               // shape slots
  VCmpGraphic** shapes = nullptr;  // accounted heap, count pointers; empty slots are null
  VSize size;                      // the size the shapes are laid out for
};
