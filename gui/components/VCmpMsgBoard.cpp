/*
 * Strokes are drawn into one shared picture, msgBdInfo.picture, and the pad then copies the
 * changed part into its own image, where temporary outlines are added on top. Press, move and
 * release build on each other: the press decides whether a stroke exists, and the other two do
 * nothing without one. Points and rectangles stay pad-local until getDirtyRect shifts the result
 * into the window. Clears travel separately, through a flag and a counter that a pad checks in its
 * refresh scan.
 */
#include "gui/components/VCmpMsgBoard.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMsg.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/bitblt.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VWinIf.h"
#include "shared/byteio.h"

VMsgBoardInfo msgBdInfo;

namespace {

// The rectangle spanning two points, both inside.
VRect spanning(const VPoint& a, const VPoint& b) {
  return VRect::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// With lo above hi the result is hi, so a pad too small for its frame and pen still gets a defined
// value, which std::clamp would not promise.
int clampTo(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// p must hold kSize readable bytes; no length is checked here.
MsgBoardFrm MsgBoardFrm::decode(const uint8_t* p) {
  MsgBoardFrm f;
  f.brushStyle = byteio::get_u32le(p);
  f.brushFore = byteio::get_u32le(p + 4);
  f.brushBack = byteio::get_u32le(p + 8);
  f.frameWidth = byteio::get_i32le(p + 12);
  f.frameColour = byteio::get_u32le(p + 16);
  return f;
}

// ---- the picture ----

bool VMsgBoardInfo::initMsgBdBkMem(int w, int h, const MsgBoardFrm& f) {
  // The first pad decides size, background and frame; a later pad with other values leaves frm and
  // the picture as they are.
  if (picture.data != nullptr) return true;
  if (w <= 0 || h <= 0) return false;
  frm = f;
  const int depth = system_info.colorBits > 0 ? system_info.colorBits : 16;
  if (picture.init(w, h, depth, 0) == nullptr) return false;
  picture.clrMemory();
  // inside() works from frm and the picture's size, so both have to be set before this.
  fillMsgBkGround(inside());
  initMsgBdFrame(w, h);
  return true;
}

void VMsgBoardInfo::initMsgBdFrame(int w, int h) {
  if (picture.data == nullptr) return;
  VDrawKeep keep;
  drawObj.curMem = &picture;
  drawObj.pen = VPen(1, 1, frm.frameColour);
  drawObj.brush = VBrush(0, 0, 0);
  // Limited to half the shorter side, so the rings never turn inside out: a 100 x 60 picture with
  // width 40 gets 30 rings, the last one 42 x 2.
  const int fw = std::min(std::max(frm.frameWidth, 0), std::min(w, h) / 2);
  for (int i = 0; i < fw; ++i) drawRect(drawObj, i, i, w - 2 * i, h - 2 * i);
}

VRect VMsgBoardInfo::inside() const {
  const int fw = std::clamp(frm.frameWidth, 0, INT16_MAX);  // widths beyond any screen: no sum overflows
  return VRect(fw, fw, picture.width - 2 * fw, picture.height - 2 * fw);
}

void VMsgBoardInfo::fillMsgBkGround(const VRect& r) {
  const VRect c = r & bounds();
  if (picture.data == nullptr || c.isEmpty()) return;
  if (frm.brushStyle == 0) {
    picture.clrMemRect(c);
    return;
  }
  VDrawKeep keep;
  drawObj.curMem = &picture;
  drawObj.brush = VBrush(frm.brushStyle, frm.brushFore, frm.brushBack);
  fillRect(drawObj, c.left, c.top, c.width(), c.height(), VRect());
}

// Width 3 at x = 10 covers 9 to 11, width 4 covers 8 to 11; a width below 1 counts as 1.
VRect VMsgBoardInfo::penSquare(const VPoint& p) const {
  const int w = std::max<int>(pen.width, 1);
  return VRect(p.x - w / 2, p.y - w / 2, w, w);
}

// p is the eraser's top-left corner, not its centre. Cutting to the inside spares the frame: in a
// picture 100 wide with frame width 2, x = 90 leaves columns 90 to 97.
VRect VMsgBoardInfo::eraserAt(const VPoint& p) const {
  return VRect(p.x, p.y, kEraserSide, kEraserSide) & inside();
}

VRect VMsgBoardInfo::startMsgBoard(const VPoint& p) {
  switch (mode) {
    case kPen: {
      if (picture.data != nullptr) {
        VDrawKeep keep;
        drawObj.curMem = &picture;
        drawObj.pen = pen;
        drawObj.drawLine(p.x, p.y, p.x, p.y);
      }
      // The whole dot, so that a tap of a wide pen shows all it drew.
      return penSquare(p);
    }
    case kEraser: {
      const VRect a = eraserAt(p);
      fillMsgBkGround(a);
      return a;
    }
    case kAreaClear:
      // Both points are set, so a release without a move clears just the pixel at p, not an area
      // from an earlier stroke.
      startPoint = endPoint = p;
      return VRect();
    default:
      return VRect();
  }
}

VRect VMsgBoardInfo::updateMsgBoard(const VPoint& from, const VPoint& to) {
  switch (mode) {
    case kPen:
      if (picture.data != nullptr) {
        VDrawKeep keep;
        drawObj.curMem = &picture;
        drawObj.pen = pen;
        drawObj.drawLine(from.x, from.y, to.x, to.y);
      }
      // Empty because the pad outlines whatever area is returned, and a pen stroke gets no
      // outline; the pad works out the changed area itself.
      return VRect();
    case kEraser:
      return startMsgBoard(to);
    case kAreaClear:
      endPoint = to;
      // Only a preview: the picture stays untouched until finishMsgBoard.
      return spanning(startPoint, endPoint);
    default:
      return VRect();
  }
}

void VMsgBoardInfo::finishMsgBoard() {
  if (mode == kAreaClear) fillMsgBkGround(spanning(startPoint, endPoint));
}

int VMsgBoardInfo::clear() {
  // Until a pad's scan drops the flag, further calls neither fill nor count again.
  if ((flags & kCleared) == 0) {
    flags |= kCleared;
    ++clears;
    fillMsgBkGround(inside());
  }
  return 1;
}

void VMsgBoardInfo::setMode(int m) {
  if (m >= kPen && m <= kAreaClear) mode = m;
}

void VMsgBoardInfo::setWidth(int w) {
  // A width outside the range is ignored, not limited: 9 leaves the pen as it was.
  if (w >= 1 && w <= 8) pen.width = static_cast<int16_t>(w);
}

void VMsgBoardInfo::setColour(int c) { pen.colour = static_cast<uint32_t>(c) & 0xFFFFu; }

void VMsgBoardInfo::forget() {
  picture.freeMem();
  picture = VMemory();
  mode = kPen;
  pen = VPen(1, 1, 0xFFFF);
  startPoint = endPoint = VPoint();
  flags = 0;
  frm = MsgBoardFrm{};
  clears = 0;
}

// ---- the pad ----

VCmpMsgBoard::VCmpMsgBoard(int recordOffset) : VCmpBase(recordOffset) {
  uint8_t b[MsgBoardFrm::kSize] = {};
  // On a short read or without a record, frm keeps its defaults: transparent background, no frame.
  if (recordOffset > 0 && readProjectAt(static_cast<uint32_t>(recordOffset) + 8, b, sizeof b) == sizeof b)
    frm = MsgBoardFrm::decode(b);
  if (!frame.isEmpty()) msgBdInfo.initMsgBdBkMem(frame.width(), frame.height(), frm);
  // Clears made before this pad existed are not news to it.
  seenClears_ = msgBdInfo.clears;
}

VPoint VCmpMsgBoard::localPoint() const {
  // frame is relative to the window, so the owner's corner is added; without an owner it is used
  // alone.
  const VWinIf* const w = ownerWin();
  const VPoint origin(frame.left + (w != nullptr ? w->frame.left : 0),
                      frame.top + (w != nullptr ? w->frame.top : 0));
  return tranToDestCoord(origin, curMsg.point());
}

void VCmpMsgBoard::copyFromPicture(const VRect& r) {
  const VMemory& pic = msgBdInfo.picture;
  // The picture may have another pad's size: a 300 x 200 picture on a 200 x 250 pad copies at most
  // 200 x 200.
  const VRect c = r & VRect(0, 0, std::min(pic.width, frame.width()), std::min(pic.height, frame.height()));
  if (c.isEmpty() || pic.data == nullptr || image.data == nullptr) return;
  bitBlt(pic, image, c.topLeft(), c.topLeft(), c.width(), c.height(), RopCopy, nullptr);
}

// Drawn into the image only, so copying the picture over the same area removes it.
void VCmpMsgBoard::outline(const VRect& r) {
  if (image.data == nullptr || r.isEmpty()) return;
  VDrawKeep keep;
  drawObj.curMem = &image;
  drawObj.pen = VPen(1, 1, 0xFFFF);
  drawObj.brush = VBrush(0, 0, 0);
  drawRect(drawObj, r.left, r.top, r.width(), r.height());
}

int VCmpMsgBoard::dealButtonDown() {
  const int fw = std::clamp(frm.frameWidth, 0, INT16_MAX);
  const int W = frame.width(), H = frame.height();
  VPoint p = localPoint();
  current = p;
  // A press on the frame or outside it draws nothing.
  stroking_ = VRect(fw, fw, W - 2 * fw, H - 2 * fw).contains(p);
  if (!stroking_) {
    dirty = VRect();
    return 1;
  }
  const int half = msgBdInfo.pen.width / 2;
  // Keeps half the pen's width off the left and top frame: frame width 2 and pen width 8 move a
  // press at x = 3 to 6.
  p.x = static_cast<int16_t>(std::max<int>(p.x, fw + half));
  p.y = static_cast<int16_t>(std::max<int>(p.y, fw + half));
  current = p;
  dirty = msgBdInfo.startMsgBoard(p);
  copyFromPicture(dirty);
  if (msgBdInfo.mode == VMsgBoardInfo::kEraser) outline(dirty);
  previous = current;
  VMsg::touchMoveStep.store(1);
  return 1;
}

int VCmpMsgBoard::dealTouchMov() {
  const int fw = std::clamp(frm.frameWidth, 0, INT16_MAX);
  const int W = frame.width(), H = frame.height();
  // A stroke starts only with a press inside the frame: one begun on the frame draws nothing
  // (an area clear would span a start point left from an earlier stroke).
  if (!stroking_) return 1;
  const int half = msgBdInfo.pen.width / 2;
  const int side = VMsgBoardInfo::kEraserSide;
  VPoint p = localPoint();
  switch (msgBdInfo.mode) {
    case VMsgBoardInfo::kPen:
      // The whole dot stays inside the frame: with W = 200, frame width 2 and pen width 8, x runs
      // from 6 to 193.
      p = VPoint(clampTo(p.x, fw + half, W - 1 - fw - half), clampTo(p.y, fw + half, H - 1 - fw - half));
      break;
    case VMsgBoardInfo::kEraser:
      // The point is the square's top-left corner, so the full side is kept free at the right and
      // bottom only.
      p = VPoint(clampTo(p.x, fw, W - 1 - fw - side), clampTo(p.y, fw, H - 1 - fw - side));
      break;
    case VMsgBoardInfo::kAreaClear:
      p = VPoint(clampTo(p.x, fw, W - 1 - fw), clampTo(p.y, fw, H - 1 - fw));
      break;
    default:
      p = VPoint(0, 0);
      break;
  }
  current = p;
  // A previous point with neither coordinate above 0 counts as none, and the segment starts at p
  // itself.
  if (previous.x <= 0 && previous.y <= 0) previous = p;
  const VRect a = msgBdInfo.updateMsgBoard(previous, current);
  switch (msgBdInfo.mode) {
    case VMsgBoardInfo::kPen:
      // The span alone covers just the line's centre; the squares at both ends add the pen's
      // thickness.
      dirty = spanning(previous, current) | msgBdInfo.penSquare(previous) | msgBdInfo.penSquare(current);
      break;
    case VMsgBoardInfo::kEraser:
      dirty = jointPointsToRect(previous, current, a.width() + 2, a.width() + 2);
      break;
    case VMsgBoardInfo::kAreaClear:
      // Takes in the old outline as well as the new: shrinking from (50, 50) to (30, 30) with the
      // start at (10, 10) still copies up to 50, wiping the old edges.
      dirty = spanning(msgBdInfo.startPoint, previous) | a;
      break;
    default:
      dirty = VRect();
      break;
  }
  // The copy comes before the outline, or it would wipe the new one.
  copyFromPicture(dirty);
  if (!a.isEmpty()) outline(a);
  previous = current;
  return 1;
}

int VCmpMsgBoard::dealButtonUp() {
  if (!stroking_) return 1;
  stroking_ = false;
  // Changes the picture, so it has to run before the copy below.
  if (msgBdInfo.mode == VMsgBoardInfo::kAreaClear) msgBdInfo.finishMsgBoard();
  // Also takes the white outline away.
  copyFromPicture(dirty);
  previous = VPoint(0, 0);
  return 1;
}

const VRect* VCmpMsgBoard::getDirtyRect(int i) {
  if (i != 0) return nullptr;
  const VRect r = dirty & VRect(0, 0, frame.width(), frame.height());
  // dirty itself stays pad-local, since dealButtonUp copies by it again. A dirty corner (5, 5) in
  // a pad at (100, 40) is reported as (105, 45). The pointer refers to a member that the next call
  // overwrites.
  reported_ = VRect(r.left + frame.left, r.top + frame.top, r.width(), r.height());
  return &reported_;
}

void VCmpMsgBoard::display() { copyFromPicture(VRect(0, 0, frame.width(), frame.height())); }

int VCmpMsgBoard::isRefreshCmp() {
  // The counter catches a clear whose flag another pad has already dropped.
  if ((msgBdInfo.flags & VMsgBoardInfo::kCleared) == 0 && seenClears_ == msgBdInfo.clears) return 1;
  // Every pad takes a clear once: the first one's scan ends the flag, a pad of another window
  // still copies.
  msgBdInfo.flags &= ~VMsgBoardInfo::kCleared;
  seenClears_ = msgBdInfo.clears;
  dirty = VRect(0, 0, frame.width(), frame.height());
  display();
  // A refresh state already pending is kept, not replaced by the plain redraw.
  if (refreshState() == 0) setRefreshState(kRefreshRedraw);
  return 1;
}
