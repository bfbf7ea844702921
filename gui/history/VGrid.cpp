#include "gui/history/VGrid.h"

#include <algorithm>

#include "gui/base/VHmiFile.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/shapes_util.h"
#include "shared/byteio.h"

void VGrid::decode(const uint8_t* p) {
  rows = byteio::get_i32le(p);
  cols = byteio::get_i32le(p + 4);
  pen = VPen::decode8(p + 8);
  background = byteio::get_u32le(p + 16);
}

int VGrid::init(int pointerOffset) {
  uint8_t b[kRecord];
  const int at = LoadFromHmiFile(pointerOffset, b, kRecord);
  if (at > 0) decode(b);
  return at;
}

void VGrid::draw(VMemory& target) const {
  VMemory* const saved = drawObj.curMem;
  drawObj.curMem = &target;
  if (background != 0) {
    drawObj.pen = VPen(0, 0, background);
    drawObj.brush.init(1, background, background);
    fillRect(drawObj, 0, 0, target.width, target.height, VRect::Zero());
  }
  if (rows > 0 && cols > 0) {
    drawObj.pen = pen;
    // The width as the lines are drawn: a record's negative or huge width would make a box far
    // larger than the image.
    const int w = shapes::drawnWidth(drawObj), h = w / 2;
    const VRect r(0, 0, target.width, target.height);
    const int bw = (r.right - r.left) - w + 2, bh = (r.bottom - r.top) - w - 2;
    // More divisions than the box has pixels put a line on each of them, as that many divisions
    // do: a count from the project never makes more lines than pixels.
    drawGrids(drawObj, VRect(r.left + h, r.top + h, bw, bh), std::min(rows, std::max(bh, 1)),
              std::min(cols, std::max(bw, 1)));
  }
  drawObj.curMem = saved;
}
