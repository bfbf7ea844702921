// The background of a chart image: a plain colour and a grid of rows and columns drawn with the
// grid pen. Charts read it through a record pointer of their own record.
#pragma once

#include <cstdint>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VMemory.h"

struct VGrid {
  // The record: rows, columns (signed 32-bit), the 8-byte pen, the background colour.
  static constexpr int kRecord = 20;

  int32_t rows = 0;
  int32_t cols = 0;
  VPen pen;               // style 1, width 1, colour 1
  VColor background = 0;  // 0: no fill

  // The caller provides kRecord bytes.
  void decode(const uint8_t* p);
  // The record that the segment pointer at pointerOffset of the project names; the defaults when
  // the pointer is below 1 or the file does not hold the record in full. The file position ends
  // behind the pointer word; the pointer is the result.
  int init(int pointerOffset);

  // Fills the target with the background colour (when not 0), then draws the grid lines (when
  // there are rows and columns) through drawObj; its target is put back.
  void draw(VMemory& target) const;
};
