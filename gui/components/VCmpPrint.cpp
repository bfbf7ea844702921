// A component's print form: what it adds to a printed page.
#include <cstdint>

#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawImg.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/VVecmap.h"
#include "gui/graphics/bitblt.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

namespace {

// src laid transparently onto the page with its top-left corner at `at` (page coordinates), cut
// to the page. 1 when anything was copied.
int copyToPage(const VMemory& src, VMemory& page, const VRect& at) {
  // Cutting the target also moves the start in the source: a 50 pixel wide src placed at left -10
  // is copied from its column 10, 40 pixels wide.
  const VRect clip = at & page.tranToRect(0);
  if (clip.isEmpty()) return 0;
  return bitBlt(src, page, VPoint(clip.left - at.left, clip.top - at.top), clip.topLeft(), clip.width(),
                clip.height(), RopTransparent, nullptr) == BltDone
             ? 1
             : 0;
}

// The drawing object's target, restored when the scope ends.
struct TargetScope {
  // Taken when the scope object is built, so it must be declared before curMem is changed.
  VMemory* keep = drawObj.curMem;
  ~TargetScope() { drawObj.curMem = keep; }
};

}  // namespace

// The frame is relative to its window: a frame at (10, 20) in a window at (100, 50) gives (110,
// 70). Without a window the frame is returned as it stands.
VRect VCmpBase::screenRect() const {
  const VWinIf* w = ownerWin();
  if (w == nullptr) return frame;
  return VRect(frame.left + w->frame.left, frame.top + w->frame.top, frame.width(), frame.height());
}

int VCmpBase::collectPrintData(VMemory& page, int groups) {
  if ((printMask & static_cast<uint32_t>(groups)) == 0) return 0;
  // Mode 0 carries no kPrintKeepColours, so curPrintFunc alone decides here whether the image is
  // reduced. The 1 returned next means the component was selected, not that pixels reached the
  // page.
  outputCmpPrintData(page, 0);
  return 1;
}

int VCmpBase::outputCmpPrintData(VMemory& page, int mode) {
  if (image.data == nullptr) return 0;
  const VRect at = screenRect();
  if ((curPrintFunc & kPrintMono) != 0 && (mode & kPrintKeepColours) == 0) {
    VMemory mono(image);
    mono.threshold();
    return copyToPage(mono, page, at);
  }
  return copyToPage(image, page, at);
}

// srcRect gives the size and the place within the window; the pixels are taken from the top-left
// corner of src, because whole starts at (0, 0). The page test comes first, so nothing is
// allocated for a piece that lies off the page.
int VCmpBase::mem2PrintData(VMemory& page, int mode, const VMemory& src, const VRect& srcRect, int slot) {
  if (srcRect.isEmpty()) return 0;
  const VWinIf* w = ownerWin();
  const VRect at = w != nullptr ? VRect(srcRect.left + w->frame.left, srcRect.top + w->frame.top,
                                        srcRect.width(), srcRect.height())
                                : srcRect;
  if ((at & page.tranToRect(0)).isEmpty()) return 0;
  VMemory piece(srcRect.width(), srcRect.height(), system_info.colorBits);
  if (piece.data == nullptr) return 0;
  const VRect whole(0, 0, srcRect.width(), srcRect.height());
  doAlphaPaint(src, piece, whole, whole, slot);
  if (mode & kPrintMono) piece.threshold();
  return copyToPage(piece, page, at);
}

// Prints up to three layers, each drawn alone into one scratch cell the size of the frame and then
// laid transparently over the page, so vectors cover the picture and text covers both. The result
// is 1 as soon as one layer has reached the page.
int VCmpBase::outputBmpVectTextPrintData(VMemory& page, int mode, const VImage* img, VVectmap* vect,
                                         const VText* text) {
  // 1.
  if ((mode & (kPrintText | kPrintPicture | kPrintVector)) == 0) return 0;
  // 2.
  const int w = frame.width();
  const int h = frame.height();
  if (w <= 0 || h <= 0) return 0;
  VMemory cell;
  // The parameters must be set before the allocation, since rowBytes is taken from them.
  cell.setMemParam(w, h, system_info.colorBits);
  void* buf = tempHeapObj.allocate(cell.rowBytes * h);
  if (buf == nullptr) return 0;
  cell.setMemPtr(static_cast<uint8_t*>(buf));
  const VRect at = screenRect();
  int printed = 0;
  {
    // This scope closes before the buffer is freed, so drawObj is not left pointing at released
    // memory. Code added between the allocation and freeCell must not return early, or the buffer
    // stays allocated.
    TargetScope keep;
    drawObj.curMem = &cell;
    auto finish = [&] {
      if (mode & kPrintMono) cell.threshold();
      if (copyToPage(cell, page, at)) printed = 1;
    };
    // 3.
    if ((mode & kPrintPicture) && img != nullptr && img->hasData()) {
      // Each layer starts from a cleared cell; otherwise the previous layer would be copied to the
      // page a second time.
      cell.clrMemory();
      VMemory* planes[2] = {nullptr, nullptr};
      doImgAlpha(img, planes, VSize(w, h), 0);
      // A first plane means that both are there: the image is drawn into the pair, and planes[1]
      // then serves as the mask that limits what reaches the cell.
      if (planes[0] != nullptr) {
        planes[0]->clrMemory();
        planes[1]->clrMemory();
        drawImage(drawObj, *img, planes[0], planes[1]);
        bitBlt(*planes[0], cell, VPoint(0, 0), VPoint(0, 0), w, h, RopMaskSource, planes[1]);
      } else {
        drawImage(drawObj, *img, &cell, nullptr);
      }
      finish();
    }
    // 4.
    if ((mode & kPrintVector) && vect != nullptr && vect->count > 0) {
      cell.clrMemory();
      vect->show();
      finish();
    }
    // 5.
    if ((mode & kPrintText) && text != nullptr) {
      cell.clrMemory();
      // fromEdges is given the last column and row, so a width of 100 passes 99.
      const_cast<VText*>(text)->output(VRect::fromEdges(0, 0, w - 1, h - 1), 0, 0, 1);
      finish();
    }
  }
  // 6.
  tempHeapObj.freeCell(buf);
  return printed;
}
