// What the display components share: the sweep of an arc, the elements of a limit or range
// register taken from the window buffer, and the drawing object's state kept over a rendering.
#pragma once

#include <cstdint>

#include "gui/graphics/VDraw.h"

class VCommParts;
struct VRegAddr;

// The drawing target, pen and brush of drawObj, put back when the keeper goes.
struct DrawKeep {
  DrawKeep() : mem(drawObj.curMem), pen(drawObj.pen), brush(drawObj.brush) {}
  ~DrawKeep() {
    drawObj.curMem = mem;
    drawObj.pen = pen;
    drawObj.brush = brush;
  }
  DrawKeep(const DrawKeep&) = delete;
  DrawKeep& operator=(const DrawKeep&) = delete;
  VMemory* mem;
  VPen pen;
  VBrush brush;
};

// The sweep from s to e in whole degrees, clockwise: 360 for e - s of 0 or 360.
int arcSweep(int start, int end);
// Elements 0 .. n - 1 of a part's register, each bytes / n wide (at least 1; 0 beyond the data):
// false, out untouched, while the part's value is not valid.
bool partElements(const VCommParts& p, int n, int32_t* out);

// A copy of the address cut to its first `bytes` data bytes (whole elements, or bits of a bit
// register) when it holds more; the address itself when it does not.
VRegAddr headOfRegister(const VRegAddr& a, int bytes);
