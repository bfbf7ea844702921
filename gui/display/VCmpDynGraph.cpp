/*
 * Draws a rectangle, an ellipse or a diagonal line whose place and size can each follow a register
 * pair. The constructor reads the record and, for a pair that comes from registers, starts with a
 * frame that is off the window or empty. isRefreshCmp turns the pairs into a new frame and
 * invalidates the window areas concerned, while display draws from the frame's size alone. frame
 * and localRect have to change together.
 */
#include "gui/display/VCmpDynGraph.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpStatic.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kOptionsAt = 24, kPositionAt = 28, kSizeAt = 44, kPenAt = 60, kBrushAt = 68, kControlAt = 80;

// An edge limited to what a rectangle holds: a shape placed far away stays far away.
int edge(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

VCmpDynGraph::VCmpDynGraph(int recordOffset) : VCmpMessage(recordOffset) {
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const PrjBytes f;
  int32_t o = 0;
  if (f.i32(int64_t{recordOffset} + kOptionsAt, &o)) options = static_cast<uint32_t>(o);
  if (options & kPositionReg) {
    regs[kGroupPosition].part = new VCommParts(recordOffset + kPositionAt, kBuffered);
    readsAtMost(kGroupPosition, kPairBytes);
    // Off the window until the register has been read, at its recorded size.
    frame = VRect(kUnplaced, kUnplaced, frame.width(), frame.height());
  }
  if (options & kSizeReg) {
    regs[kGroupSize].part = new VCommParts(recordOffset + kSizeAt, kBuffered);
    readsAtMost(kGroupSize, kPairBytes);
    // The right edge is one less than the left, which makes the frame empty, so display draws
    // nothing until a size has been read. With both options set, left and top are already
    // kUnplaced here.
    frame = VRect::fromEdges(frame.left, frame.top, frame.left - 1, frame.top - 1);
  }
  // Pen (8 bytes) and brush (12 bytes) lie back to back and end at offset 80, where the control
  // block begins. If the read fails, both keep their defaults from the class.
  uint8_t b[kBrushAt - kPenAt + 12];
  if (f.at(int64_t{recordOffset} + kPenAt, b, sizeof b)) {
    pen = VPen::decode8(b);
    brush = VBrush(byteio::get_u32le(b + 8), byteio::get_u32le(b + 12), byteio::get_u32le(b + 16));
  }
  initDispCmpInf(recordOffset + kControlAt);
  localRect = VRect(0, 0, frame.width(), frame.height());
  flags |= kShown;
  printMask = kPrintVector;
}

bool VCmpDynGraph::readPair(int group, int64_t* a, int64_t* b) const {
  const VCommParts* const p = regs[group].part;
  int32_t v[2];
  if (p == nullptr || !partElements(*p, 2, v)) return false;
  *a = v[0];
  *b = v[1];
  return true;
}

int VCmpDynGraph::isRefreshCmp() {
  // Starting from the present frame means that a pair without a part or a valid value leaves its
  // half as it was.
  int64_t left = frame.left, top = frame.top;
  int64_t x = 0, y = 0;
  if (readPair(kGroupPosition, &x, &y)) {
    left = x;
    top = y;
  }
  int64_t w = frame.width(), h = frame.height();
  int64_t sw = 0, sh = 0;
  if (readPair(kGroupSize, &sw, &sh)) {
    w = std::clamp<int64_t>(sw, 0, std::max(system_info.lcdWidth, 0));
    h = std::clamp<int64_t>(sh, 0, std::max(system_info.lcdHeight, 0));
  }
  // Edges are inclusive: position (10, 20) with size (100, 50) gives 10, 20, 109, 69. The sums are
  // made in 64 bits, so a huge register value cannot overflow before edge() limits it.
  const VRect placed = VRect::fromEdges(edge(left), edge(top), edge(left + w - 1), edge(top + h - 1));
  if (placed == frame) return 1;
  VWinIf* const win = ownerWin();
  // Called with the old frame still in place and again after the change; without this first call
  // the shape's former place would not be invalidated.
  if (win != nullptr) win->updateInvalidRects(this);
  frame = placed;
  localRect = VRect(0, 0, frame.width(), frame.height());
  if (win != nullptr) win->updateInvalidRects(this);
  return 1;
}

void VCmpDynGraph::display() {
  if (frame.isEmpty()) return;
  drawObj.pen = pen;  // a pen of style 0 takes width 0
  drawObj.brush = brush;
  const int W = frame.width(), H = frame.height();
  // Insets the diagonals by half the pen so that a thick line's ends stay inside: 100 x 50 with
  // width 4 gives a rising line from (2, 47) to (97, 2). It is read after the pen assignment,
  // which may have set the width to 0.
  const int h = drawObj.pen.width / 2;
  switch (options & kKindMask) {
    case kRect:
      drawRect(drawObj, 0, 0, W, H);
      break;
    case kEllipse:
      drawEllipse(drawObj, 0, 0, W, H, VRect::Zero(), 0);
      break;
    case kRisingDiagonal:
      drawObj.drawLine(h, H - 1 - h, W - 1 - h, h);
      break;
    case kFallingDiagonal:
      drawObj.drawLine(h, h, W - 1 - h, H - 1 - h);
      break;
    default:
      break;
  }
}

int VCmpDynGraph::paint(VKvWidget* target) { return paintThroughTempImage(*this, target); }

int VCmpDynGraph::collectPrintData(VMemory& page, int groups) {
  return printThroughTempImage(*this, page, groups);
}
