// The drawing object: the target memory, pen, brush, current point, broad-pen stamp and dash
// position that every vector drawing operation of the display works with. The global drawObj is
// used by the main gui thread only.
#pragma once

#include <cstdint>

#include "gui/graphics/VMemory.h"
#include "gui/graphics/VRect.h"

// A pen, by value (also across the user macro interface): style 0 none, 1 solid, 2-5 dashes (low 4
// bits); width 0 or 1 thin, 2-8 broad.
struct VPen {
  uint16_t style = 1;
  int16_t width = 1;
  VColor colour = 1;

  constexpr VPen() = default;
  constexpr VPen(int s, int w, VColor c)
      : style(static_cast<uint16_t>(s)), width(static_cast<int16_t>(w)), colour(c) {}
};
static_assert(sizeof(VPen) == 8);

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

// BitMask[i] = 1 << i; filled by every VDraw constructor and read by the rasterisers.
extern uint32_t BitMask[32];

class VDraw {
 public:
  // Fields in their fixed order (after the table of virtual operations).
  VPen pen;
  VBrush brush;
  VPoint curPoint;
  VMemory* curMem = nullptr;    // the target, not owned; set by the caller before drawing
  VMemory* penPlate = nullptr;  // stamp of the current broad pen; null until one is used
  int dashPos = 1;              // position in the 24-pixel dash cycle

  VDraw();
  // No virtual destructor: drawing objects are never deleted through a base pointer.
  ~VDraw() {}

  // Writes up to 32 pixels of row y from x rightwards: pixel k gets the brush's back colour when
  // bit k of bits is 1, its fore colour when 0; cut at the right edge.
  virtual void copyToFrmbuf(int x, int y, int bits, int count);

  VMemory* getCurMemPtr() const { return curMem; }
};

extern VDraw drawObj;
