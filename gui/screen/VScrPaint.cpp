// Screen painting: once per turn the dirty rectangles of the screen memory are cleared, the windows
// paint into them and they are copied to the frame buffer, converted for grey panels and turned for
// a display mounted vertically or upside down; the macro drawings go straight onto the frame.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VGraphPrm.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/orientation.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VFileDat.h"

void (*VKvHmiScr::webSnapshot)(const VRect& frame) = VKvHmiScr::copyToWeb;

namespace {

constexpr uint32_t kCalibrating = 0x2;  // GlobHmiStatus: the touch calibration screen is up

bool calibrating() { return (GlobHmiStatus.load() & kCalibrating) != 0; }

size_t modelIndex() { return static_cast<size_t>(static_cast<unsigned>(panelModel()) & 0xFFu); }

// A frame-sized image from the accounted heap for a turned copy; its buffer is null when refused.
class TurnImage {
 public:
  explicit TurnImage(const VMemory& like) {
    const int64_t bytes = int64_t{like.rowBytes} * like.height;
    if (bytes <= 0 || bytes > INT32_MAX) return;
    bytes_ = static_cast<unsigned>(bytes);
    buf_ = static_cast<uint8_t*>(VMallocSysHeap(bytes_));
    if (buf_ == nullptr) return;
    std::memset(buf_, 0, bytes_);
    mem_.setMemPtr(buf_);  // wrapped, never owned
    mem_.setMemParam(like.width, like.height, like.bitsPerPixel);
  }
  ~TurnImage() { VFreeSysHeap(buf_, bytes_); }
  TurnImage(const TurnImage&) = delete;
  TurnImage& operator=(const TurnImage&) = delete;

  bool ok() const { return buf_ != nullptr; }
  VMemory& mem() { return mem_; }

 private:
  unsigned bytes_ = 0;
  uint8_t* buf_ = nullptr;
  VMemory mem_;
};

// The block a rectangle of the screen memory covers after the turn: the box of its mapped corners.
template <typename Map>
VRect turnedBlock(const VRect& r, Map map) {
  const VPoint a = map(r.topLeft()), b = map(VPoint(r.right, r.bottom));
  return VRect::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

int VKvHmiScr::update() {
  CopyCmpToWin(curWinList);
  if (ScreenDirtyRects.count >= 1) {
    clrGlobMem();
    CopyWinToSrc(curWinList);
  }
  return 1;
}

int VKvHmiScr::paint(VKvWidget* dev) {
  if (calibrating()) return 0;
  if (glob_append_info.u32At(glob_field::kVertical) != 0)
    copyToVertSys(dev);
  else
    copyToSys(dev);
  return 1;
}

void VKvHmiScr::clrGlobMem() {
  for (int i = 0;; ++i) {
    const VRect* r = getDirtyRect(i);
    if (r == nullptr) break;
    image.clrMemRect(*r);
  }
}

void VKvHmiScr::ExOper2FrmBuf(const VRect& r) {
  if (!GreyModels[modelIndex()]) return;
  if (glob_append_info.i32At(glob_field::kColorBits) == 16)
    image.cvtColor2Gray16(r);
  else
    image.cvtGray2Gray16(r);
}

void VKvHmiScr::invalidateScreen() {
  update();
  if (!calibrating()) paint(&KvDispDev);
}

void VKvHmiScr::copyToSys(VKvWidget* dev) {
  if ((scrFlags & 0x1) != 0 || IsHwFlip() != 0) {
    flipToSys(dev);
    return;
  }
  if (ScreenDirtyRects.count == 0) return;
  bool any = false;
  for (int i = 0;; ++i) {
    const VRect* d = getDirtyRect(i);
    if (d == nullptr) break;
    any = true;
    const VRect r = *d & image.tranToRect(0);
    if (r.isEmpty()) continue;
    ExOper2FrmBuf(r);
    if (dev != nullptr && dev->image.data != nullptr)
      bitBlt(image, dev->image, r.topLeft(), r.topLeft(), r.width(), r.height(), 0, nullptr);
  }
  if (any && (scrFlags & 0x2) != 0 && WebViewModels[modelIndex()] && webSnapshot != nullptr)
    webSnapshot(frame);
  ScreenDirtyRects.count = 0;
}

// Both turned copies: each rectangle turned into a frame-sized temporary image, then the block it
// covers there copied to the same place in dev's image. Without the temporary image nothing is
// copied and the rectangles wait for the next turn.
template <typename Turn, typename Map>
void VKvHmiScr::turnedCopy(VKvWidget* dev, Turn turn, Map map) {
  if (ScreenDirtyRects.count == 0 || dev == nullptr || dev->image.data == nullptr) return;
  TurnImage tmp(dev->image);
  if (!tmp.ok()) return;
  for (int i = 0;; ++i) {
    const VRect* d = getDirtyRect(i);
    if (d == nullptr) break;
    const VRect r = *d & image.tranToRect(0);
    if (r.isEmpty()) continue;
    ExOper2FrmBuf(r);
    (tmp.mem().*turn)(image, r);
    const VRect b = turnedBlock(r, map);
    bitBlt(tmp.mem(), dev->image, b.topLeft(), b.topLeft(), b.width(), b.height(), 0, nullptr);
  }
  ScreenDirtyRects.count = 0;
}

void VKvHmiScr::flipToSys(VKvWidget* dev) {
  // The block's top-left corner is r's bottom-right one turned.
  turnedCopy(dev, &VMemory::copyBlockMemFlipMode, tran2FlipDisp);
}

void VKvHmiScr::copyToVertSys(VKvWidget* dev) {
  // r's height across and its width down; the corner that lands top-left is r's top-right one on
  // the models of VertModes and its bottom-left one on the others.
  turnedCopy(dev, &VMemory::copyBlockMemVerticalMode, tranVertToHorigCoord);
}

int VKvHmiScr::doScrDraw() {
  int taken = 0;
  GraphPrmRecord rec;
  VMemory* const keep = drawObj.curMem;
  while (graphPrmList.take(&rec)) {
    taken = 1;
    drawObj.pen = rec.pen;  // a pen of style 0 has width 0
    drawObj.brush = rec.brush;
    drawObj.curMem = &KvDispDev.image;
    const int32_t* p = rec.prm;
    switch (rec.kind) {
      case kGraphPrmLine:
        drawObj.drawLine(p[0], p[1], p[2], p[3]);
        break;
      case kGraphPrmArc:
      case kGraphPrmPie:
        drawArcPie(drawObj, VRect(p[0], p[1], p[2], p[3]), p[4], p[5], rec.kind == kGraphPrmPie);
        break;
      case kGraphPrmRect: {
        // The macros rely on it: the radius is lowered to r - 1 only when larger than r.
        const int r = std::min(p[2], p[3]) / 3;
        const int radius = p[4] > r ? r - 1 : p[4];
        if (radius < drawObj.pen.width)
          drawRect(drawObj, p[0], p[1], p[2], p[3]);
        else
          drawRoundRect(drawObj, VRect(p[0], p[1], p[2], p[3]), radius);
        break;
      }
      case kGraphPrmPolygon:
        if (rec.poly.points != nullptr && rec.poly.count > 0) {
          const VRect box = CheckPolyPts(rec.poly.points, rec.poly.count);
          {
            VPolygon poly;
            poly.setPointArr(rec.poly.points, rec.poly.count);
            drawObj.fillPolygon(poly, box, 1);
          }
          drawObj.drawPolyline(rec.poly.points, rec.poly.count, true);
        }
        break;
      case kGraphPrmEllipse:
        drawEllipse(drawObj, p[0], p[1], p[2], p[3], VRect::Zero(), 0);
        break;
      default:
        break;
    }
    releaseGraphPrm(rec);
  }
  drawObj.curMem = keep;
  return taken;
}
