// Static shapes drawn by the editor: polylines, arcs, rectangles (plain or with rounded corners),
// polygons, pies, ellipses, straight and arc scales. They share VCmpGraphic, which holds the pen and
// the rules that fit a shape to a new picture size, and paints a shape without keeping an image
// between paints. Vector maps build the first six kinds from their entries (VVecmap.h), re-lay them
// when the picture is resized and draw them into the current target of drawObj.
//
// Shape record (little-endian) at the record offset: the component rectangle (signed 16-bit left,
// top, right, bottom), the pen (style byte, reserved byte, signed 16-bit width, 32-bit colour),
// then the kind's own fields. Points are a signed 16-bit x and y relative to the rectangle's
// top-left corner.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"

class VCmpGraphic : public VCmpBase {
 public:
  static constexpr uint32_t kHeadSize = 16;  // rectangle and pen

  // Reads the rectangle and the pen of the record at recordOffset.
  explicit VCmpGraphic(int recordOffset);
  ~VCmpGraphic() override = default;

  // ---- widget slots ----
  // Printed only for print groups with bit 4 (vector drawings): drawn into a memory made for the
  // time of the print. 1 when printed.
  int collectPrintData(VMemory& page, int groups) override;
  // Drawn into a memory made for this paint, at the local rectangle, and copied transparently
  // (colour 0 keeps the target's pixels) over each dirty rectangle of the target inside the frame
  // of the owner's operating window; the memory is freed again. 1 when anything was copied.
  int paint(VKvWidget* target) override;

  // ---- slots added after those of VCmpBase ----
  // Re-lays the shape for a new picture rectangle from a drawing of oldWidth x oldHeight: the
  // rectangle of modifyGeneRect cut to (0, 0, area width, area height), the local rectangle rebuilt.
  virtual void modifyRect(const VRect& area, int oldWidth, int oldHeight);
  // The rectangle mapped into the area's size, relative to the picture's origin.
  virtual VRect modifyGeneRect(const VRect& area, int oldWidth, int oldHeight) const;

  // Maps the points (relative to the rectangle) into the area's size; the rectangle becomes
  // (0, 0, area width, area height), so the points are then relative to the picture. Clamped.
  void modifyPoints(const VRect& area, int oldWidth, int oldHeight, VPoint* pts, int n);
  // Keeps every point inside the rectangle shrunk by half the pen width.
  void detectVertexs(VPoint* pts, int n) const;

  // ---- members, in their fixed order ----
  VPen pen;  // style 1, width 1, colour 1 until read

 protected:
  // The rounded quotient (a + b / 2) / b of the resizing rules.
  static int64_t roundedQuotient(int64_t a, int64_t b) { return (a + b / 2) / b; }
  // Point arrays are allocated with their count in front; null for n < 1 or when memory is short.
  static VPoint* newPoints(int n);
  static void deletePoints(VPoint* pts);
  // n points of the record at the file offset into a new array, clamped; null (no points) for
  // n < 1, for points the file does not hold in full, or when memory is short.
  VPoint* readPoints(int64_t offset, int n) const;
  void setDrawPen() const { drawObj.pen = pen; }
  // Built by code (the table frame): no record, an empty rectangle.
  VCmpGraphic() = default;
};

// Shapes that keep no image between paints. The image made and drawn by display() with the
// rectangle taken as local for the time of the call; false (no image) when the rectangle is
// invalid or the heap refuses the memory.
bool drawIntoTempImage(VCmpBase& c);
// Drawn into an image made for this paint and copied transparently (colour 0 keeps the target's
// pixels) over each dirty rectangle of the target inside the frame of the owner's operating
// window; the image is freed again. 1 when anything was copied.
int paintThroughTempImage(VCmpBase& c, VKvWidget* target);
// Printed only for print groups with bit 4 (vector drawings), drawn into an image made for the
// time of the print. 1 when printed.
int printThroughTempImage(VCmpBase& c, VMemory& page, int groups);

class VCmpPolyLine : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x101;
  static constexpr uint32_t kFixedSize = kHeadSize + 4;  // arrow kinds, point count

  explicit VCmpPolyLine(int recordOffset);
  ~VCmpPolyLine() override;
  // The open line, then the arrow heads with the pen switched to solid.
  void display() override;
  void modifyRect(const VRect& area, int oldWidth, int oldHeight) override;

  uint16_t arrows = 0;  // low byte: the arrow at the last point, high byte: at the first; 0 none
  int16_t count = 0;
  VPoint* points = nullptr;  // owned
};

class VCmpArc : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x102;
  static constexpr uint32_t kFixedSize = kHeadSize + 4;

  explicit VCmpArc(int recordOffset);
  ~VCmpArc() override = default;
  // A sweep of 0 or 360 degrees is the whole ellipse; never filled.
  void display() override;
  // The mapped rectangle, not cut to the picture; the angles stay.
  void modifyRect(const VRect& area, int oldWidth, int oldHeight) override;

  int16_t start = 0;  // degrees
  int16_t end = 0;
};

class VCmpRect : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x103;
  static constexpr uint32_t kFixedSize = kHeadSize + 16;  // brush, radius

  explicit VCmpRect(int recordOffset);
  ~VCmpRect() override = default;
  // Rounded while the radius (at most min(width, height) / 3 - 1) is not below the pen width,
  // else plain.
  void display() override;
  // At least 1 x 1.
  VRect modifyGeneRect(const VRect& area, int oldWidth, int oldHeight) const override;

  VBrush brush;
  int32_t radius = 0;  // never above min(width, height) / 3
};

class VCmpPolyg : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x104;
  static constexpr uint32_t kFixedSize = kHeadSize + 16;  // brush, point count

  explicit VCmpPolyg(int recordOffset);
  ~VCmpPolyg() override;
  // Scan-line fill, its lowest row completed when the brush is not 0, then the closed outline.
  void display() override;
  void modifyRect(const VRect& area, int oldWidth, int oldHeight) override;

  VBrush brush;
  int32_t count = 0;
  VPoint* points = nullptr;  // owned
};

class VCmpPie : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x105;
  static constexpr uint32_t kFixedSize = kHeadSize + 16;  // brush, angles

  explicit VCmpPie(int recordOffset);
  ~VCmpPie() override = default;
  void display() override;
  // The mapped rectangle, not cut to the picture; the angles stay.
  void modifyRect(const VRect& area, int oldWidth, int oldHeight) override;

  VBrush brush;
  int16_t start = 0;  // degrees
  int16_t end = 0;
};

class VCmpElips : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x106;
  static constexpr uint32_t kFixedSize = kHeadSize + 12;  // brush

  explicit VCmpElips(int recordOffset);
  ~VCmpElips() override = default;
  void display() override;

  VBrush brush;
};

class VCmpLinearScale : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x10a;
  static constexpr uint32_t kFixedSize = kHeadSize + 4;  // divisions, orientation

  explicit VCmpLinearScale(int recordOffset);
  ~VCmpLinearScale() override = default;
  // The division lines and the closing line: horizontal from the top (orientation bit 0 clear) or
  // vertical from the left (bit 0 set).
  void display() override;

  int16_t divisions = 0;
  uint16_t orientation = 0;  // bit 0: vertical lines
};

class VCmpCurveScale : public VCmpGraphic {
 public:
  static constexpr int kTypeCode = 0x10b;
  static constexpr uint32_t kFixedSize = kHeadSize + 8;  // divisions, tick length, angles

  explicit VCmpCurveScale(int recordOffset);
  ~VCmpCurveScale() override = default;
  // Ticks of width 1 along the ellipse of the rectangle, inward by the tick length: one per
  // division, and one more closing a partial sweep. No arc line, no minor ticks.
  void display() override;
  // The ticks drawn: the divisions, one more unless the sweep is a full circle.
  int tickCount() const;
  // The sweep from start to end in degrees (360 for a full circle), by the panel's angle rule.
  int sweep() const;

  int16_t divisions = 0;
  int16_t tickLength = 0;
  int16_t start = 0;  // degrees
  int16_t end = 0;
};

// Lends the vector maps the makers of the six kinds (257-262) and the shape operations they call.
// Called once at start-up.
void registerShapeMakers();

// The factory's makers of the shape codes 0x101-0x106, 0x10a and 0x10b: null for a record whose
// fixed part the file does not hold.
VCmpBase* makePolyLine(int recordOffset);
VCmpBase* makeArc(int recordOffset);
VCmpBase* makeRect(int recordOffset);
VCmpBase* makePolyg(int recordOffset);
VCmpBase* makePie(int recordOffset);
VCmpBase* makeElips(int recordOffset);
VCmpBase* makeLinearScale(int recordOffset);
VCmpBase* makeCurveScale(int recordOffset);
