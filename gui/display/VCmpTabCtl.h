// The tab grid: a grid of equal cells whose touched row and/or column index is written into a
// register, and which highlights the row, column or cell that its main register holds. Its own
// drawing (background, highlight, grid lines) replaces the state faces.
//
// Register layout: with one of the two selections the index is element 0; with both, the row is
// element 0 and the column element 1, each of (register bytes) / 2 bytes. Registers longer than
// 8 bytes are read and written over their first 8 bytes.
#pragma once

#include <cstdint>

#include "gui/components/VCmpMultimode.h"
#include "gui/graphics/VDraw.h"

class VCmpTabCtl : public VCmpMultimode {
 public:
  static constexpr int kTypeCode = 0x311;
  static constexpr int kGroupWrite = 1;
  static constexpr int kIndexBytes = 8;
  // Options.
  static constexpr uint32_t kRows = 0x1;
  static constexpr uint32_t kColumns = 0x2;

  explicit VCmpTabCtl(int recordOffset);
  ~VCmpTabCtl() override = default;

  // The touched cell's index(es) written (1), or only sound, macro and log without a selection
  // (2).
  int dealButtonDown() override;
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  // Background, highlight and grid into the image.
  int update() override;
  // Background and grid.
  void display() override;
  // The selection from the main register: 0 when it cannot be read, else 1.
  int isRefreshCmp() override;

  // The index a touch at offset p (0 .. extent - 1) of an extent gives among n cells: the grid
  // lines' spacing, limited to n - 1; 0 for an extent of one pixel.
  static int indexAt(int p, int extent, int n);
  // The number of indexes the register holds: one per selection option.
  int indexCount() const { return ((options & kRows) ? 1 : 0) + ((options & kColumns) ? 1 : 0); }

  uint32_t options = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  VColor background = 0;
  VColor selection = 0;
  VColor gridColour = 0;
  int16_t selColumn = -1;
  int16_t selRow = -1;

 private:
  void drawGrid() const;
};
