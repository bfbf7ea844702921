// The drawing object's target, pen and brush, given back when the scope ends: for code that draws
// into a memory of its own in the middle of another's drawing.
#pragma once

#include "gui/graphics/VDraw.h"

struct VDrawKeep {
  VDrawKeep() : mem(drawObj.curMem), pen(drawObj.pen), brush(drawObj.brush) {}
  ~VDrawKeep() {
    drawObj.curMem = mem;
    drawObj.pen = pen;
    drawObj.brush = brush;
  }
  VDrawKeep(const VDrawKeep&) = delete;
  VDrawKeep& operator=(const VDrawKeep&) = delete;
  VMemory* mem;
  VPen pen;
  VBrush brush;
};
