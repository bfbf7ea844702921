// The drawing object: the target memory, pen, brush, current point, broad-pen stamp and dash
// position that every vector drawing operation of the display works with. The global drawObj is
// used by the main gui thread only; a second VDraw (printing, the macro painter) behaves the same
// and shares the pen stamps, unless it takes stamps of its own (a drawing object of another thread).
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"

// A pen, by value (also across the user macro interface): style 0 none, 1 solid, 2-5 dashes (low 4
// bits); width 0 or 1 thin, 2-8 broad.
struct VPen {
  uint16_t style = 1;
  int16_t width = 1;
  VColor colour = 1;

  constexpr VPen() = default;
  constexpr VPen(int s, int w, VColor c)
      : style(static_cast<uint16_t>(s)), width(static_cast<int16_t>(w)), colour(c) {}

  // The 8-byte pen of chart records: 8-bit style, a reserved byte, 16-bit width, 32-bit colour,
  // little-endian (the caller provides 8 bytes).
  static constexpr VPen decode8(const uint8_t* p) {
    const auto w = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
    const uint32_t c = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                       (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
    return VPen(p[0], w, c);
  }
};
static_assert(sizeof(VPen) == 8);

// The pen field of a drawing object. Every pen stored into it obeys the rule that a pen of style 0
// has width 0, so the shapes that inset their outlines by half the pen width inset nothing for an
// invisible outline.
struct VDrawPen : VPen {
  constexpr VDrawPen() = default;
  constexpr VDrawPen(const VPen& p) : VPen(normalised(p)) {}
  constexpr VDrawPen& operator=(const VPen& p) {
    VPen::operator=(normalised(p));
    return *this;
  }
  constexpr VDrawPen& operator=(const VDrawPen& p) { return *this = static_cast<const VPen&>(p); }
  constexpr VDrawPen(const VDrawPen& p) = default;

 private:
  static constexpr VPen normalised(VPen p) {
    if (p.style == 0) p.width = 0;
    return p;
  }
};
static_assert(sizeof(VDrawPen) == 8);

// Brush style: 0 no fill, 1 solid in fore, 2-27 pattern cells, 256-277 gradients from fore to back.
using BrushStyle = uint32_t;

struct VBrush {
  BrushStyle style = 1;
  VColor fore = 1;
  VColor back = 0xFFFF;

  constexpr VBrush() = default;
  constexpr VBrush(BrushStyle s, VColor f, VColor b) : style(s), fore(f), back(b) {}
  constexpr void init(BrushStyle s, VColor f, VColor b) {
    style = s;
    fore = f;
    back = b;
  }
  friend constexpr bool operator==(const VBrush& a, const VBrush& b) {
    return a.style == b.style && static_cast<uint32_t>(a.fore) == static_cast<uint32_t>(b.fore) &&
           static_cast<uint32_t>(a.back) == static_cast<uint32_t>(b.back);
  }
};
static_assert(sizeof(VBrush) == 12);

// Dash masks of pen styles 0-5: bit i (least significant first) draws dash position i mod 24.
extern const uint32_t PenStyleMasks[6];

// The brush pattern cells, eight row words each: bit (x mod 32) of row (y mod 8) paints the back
// colour when 1 and the fore colour when 0. pat_tbl is indexed by the brush style & 31; entries 0,
// 1 and 28-31 are null.
extern const uint32_t dense1_pat[8], dense2_pat[8], dense3_pat[8], dense4_pat[8];
extern const uint32_t cross1_pat[8], cross2_pat[8], cross3_pat[8], cross4_pat[8];
extern const uint32_t dense8_pat[8], dense7_pat[8], dense6_pat[8], dense5_pat[8];
extern const uint32_t rightdiag1_pat[8], leftdiag1_pat[8], rightdiag2_pat[8], leftdiag2_pat[8];
extern const uint32_t rightdiag3_pat[8], leftdiag3_pat[8];
extern const uint32_t vert1_pat[8], horiz1_pat[8], vert2_pat[8], horiz2_pat[8], vert3_pat[8], horiz3_pat[8];
extern const uint32_t skewblock1_pat[8], vertblock1_pat[8];
extern const uint32_t* const pat_tbl[32];

// steps[0..2] = ((b_k - a_k) << 16) / n for the three expanded components of a and b (16 bits a
// pixel), or steps[0] alone from the low bytes at other depths. n = 0 is taken as 1.
void CalColorStep(VColor a, VColor b, int n, int* steps, int bpp);

class VPolygon;

class VDraw {
 public:
  // The stamps of broad pens: stamp i is an (i + 1) x (i + 1) disc in the pen colour on 0, laid over
  // a static buffer, with the pen colour it was last painted in (0 = not painted).
  class VPenTemplate {
   public:
    static constexpr int kStamps = 8;
    VMemory stamps[kStamps];
    uint32_t colours[kStamps] = {};

    // Wraps the static buffers at the display depth (system_info word 2; a depth outside 1-32,
    // which the buffers cannot hold, leaves the stamps without pixels), clears them and forgets
    // their colours.
    void initPenTemplate();
    // The same over buffers of its own at the given depth (1-32): a template that no other drawing
    // object repaints. False when the heap refuses them.
    bool initOwnPenTemplate(int depth);

   private:
    std::unique_ptr<uint8_t[]> own_;
  };
  static VPenTemplate PenTemplate;
  // BitMask[i] = 1 << i, read by the rasterisers and the pattern code; filled by every
  // constructor (and already at load time, for code that runs before the drawing object is built).
  // A member rather than a global: the glyph helpers of gui/base own a global BitMask of eight
  // bytes, whose entries are the first eight of this one.
  static uint32_t BitMask[32];
  // The stamps at the display depth (system_info word 2); once, from the screen's start-up.
  static void initPenTemplate();

  // Fields in their fixed order (after the table of virtual operations).
  VDrawPen pen;
  VBrush brush;
  VPoint curPoint;                        // both coordinates signed 16-bit
  VMemory* curMem = nullptr;              // the target, not owned; set by the caller before drawing
  VMemory* penPlate = nullptr;            // stamp of the current broad pen; null until one is used
  int dashPos = 1;                        // position in the 24-pixel dash cycle
  VPenTemplate* stampSet = &PenTemplate;  // the broad-pen stamps, not owned

  VDraw();
  // No virtual destructor: drawing objects are never deleted through a base pointer.
  ~VDraw() {}

  // Writes up to 32 pixels of row y from x rightwards: pixel k gets the brush's back colour when
  // bit k of bits is 1, its fore colour when 0; cut at the right edge.
  virtual void copyToFrmbuf(int x, int y, int bits, int count);

  VMemory* getCurMemPtr() const { return curMem; }

  // ---- touch calibration (gui/screen/VDrawTouchCalib.cpp): drawn straight into the frame buffer ----
  // The first calibration screen: the display white, a black cross of size 10 at (20, 20).
  void readyToCalibrateTouch();
  // The calibration on the touch device fd: two crosses give the driver's edge values, three the
  // matrix, five verify it; the record then goes to SRAM and EEPROM. 1 success, 0 failure.
  int calibrateTouchPoint(int fd);

  // --- points and lines (nothing is clipped here; the rasterisers drop what falls outside) ---
  void moveTo(int x, int y) { curPoint = VPoint(x, y); }
  void lineTo(int x, int y);
  // One line, both ends included: vertical and horizontal lines of every style go to their own
  // rasterisers, others to the thin or broad, solid or dashed walk.
  void drawLine(int x1, int y1, int x2, int y2);
  // Starts the dash pattern at position 1 and runs it on across the vertices.
  void drawPolyline(const VPoint* pts, int n, bool closed);
  void drawCrossLine(const VPoint& c, int s);
  // The pen's stamp with its top-left corner at (x, y); a thin pen sets the one pixel.
  void drawDot(int x, int y);

  // --- pens, stamps and rasterisers ---
  // The dash mask of the pen; styles 6-15 draw solid.
  uint32_t getPenStyleMask() const;
  // The pattern cell of the brush (style & 31), or null.
  const uint32_t* getBrushPatCell() const;
  // Makes penPlate the stamp of the pen width (widths above 8 take the 8-pixel stamp) and paints
  // it when its recorded colour is not the pen colour; nothing for widths up to 1.
  void updatePenPlateMem();
  void drawHorizontalLine(int x1, int x2, int y);
  void drawVerticalLine(int x, int y1, int y2);
  void drawMongSolidLine(int x1, int y1, int x2, int y2);
  void drawMongDashLine(int x1, int y1, int x2, int y2);
  void drawBroadSolidLine(int x1, int y1, int x2, int y2);
  void drawBroadDashLine(int x1, int y1, int x2, int y2);
  // Midpoint circle table out[0..r]; nothing for r < 1.
  static void scanCircle(int* out, int r);
  // Boundary table of the upper right quarter of an ellipse: out[0..b] the x at which the outline
  // enters each row, out[b + 1] the lowest row of the flat part; nothing when a or b < 1.
  static void scanEllipse(int* out, int a, int b);
  // Four mirrored runs of n pixels around (cx, cy) in the pen colour.
  void circlePoints(int px, int py, int cx, int cy, int n);
  // The current stamp at the four mirror images of (px, py) around (cx, cy).
  void circlePointsBroadPen(int px, int py, int cx, int cy);
  void drawPenPlatePoint(int, int) {}

  // --- fills ---
  // len pixels of row y from x with the brush; gradients are laid out over frame; shape picks the
  // radial kind (0 elliptical, 1 rectangular).
  void fillinLine(int x, int y, int len, const VRect& frame, int shape);
  // Scan-line fill of the polygon with the brush (even-odd rule; rows half-open, columns closed).
  // An empty frame stands for the polygon's own bounding box.
  void fillPolygon(VPolygon& poly, const VRect& frame, int shape);

  // --- drawing of user macros: requests queued for the main loop (VGraphPrm.h) ---
  // 1 queued, 0 dropped because the queue is full. Callable from the macro thread only (the one
  // writer of the queue).
  static int ScrDrawLineFunc(int x1, int y1, int x2, int y2, VPen pen);
  static int ScrDrawRectFunc(int x, int y, int w, int h, VPen pen, VBrush brush);
  static int ScrDrawRndRectFunc(int x, int y, int w, int h, int radius, VPen pen, VBrush brush);
  // The n points are copied to the accounted heap; n outside 1-65,536 or a refused copy gives 0
  // and queues nothing.
  static int ScrDrawPolygFunc(const VPoint* points, int n, VPen pen, VBrush brush);
  static int ScrDrawEclipsFunc(int x, int y, int w, int h, VPen pen, VBrush brush);
  static int ScrDrawArcFunc(int x, int y, int w, int h, int start, int end, VPen pen);
  static int ScrDrawPieFunc(int x, int y, int w, int h, int start, int end, VPen pen, VBrush brush);
  // out[0] = the display depth in bits per pixel (system_info word 2); 1.
  static int LoadSysParam(int* out);

 protected:
  // The pen style as drawn (styles 6-15 draw as 1) and the width as drawn (below 0 thin, above 8
  // as 8).
  int penKind() const;
  int penWidth() const;
  // The current stamp with its top-left corner at (x, y), transparent where the stamp is 0.
  void layStamp(int x, int y);
  // A run of n pixels of row y from x in colour c, cut at the left edge.
  void runAt(int x, int y, int n, VColor c);
  void plot(int x, int y);
  void dashAxisLine(int from, int to, int across, bool horizontal);
  // The thin and broad dash walks over points the walker hands out one at a time.
  struct ThinWalk;
  struct BroadWalk;

 private:
  void fillGradient(int x, int y, int len, const VRect& frame, int shape);
};

// Pattern fills through a transparent writer: a pixel whose chosen colour is 0 is left untouched,
// so a brush with a back (or fore) colour of 0 paints only the other half of its pattern.
class VTransparentDraw : public VDraw {
 public:
  void copyToFrmbuf(int x, int y, int bits, int count) override;
};

extern VDraw drawObj;
