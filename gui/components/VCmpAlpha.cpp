// A component's pictures with alpha, its animations and its anti-aliased text: what its own image
// cannot hold goes into the planes of VAlphaInf, blended when the component is painted.
#include "gui/components/VAlphaInf.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawImg.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VImage.h"

int VCmpBase::doImgDisp(const VImage* img, const VSize& size, int state, int slot) {
  VImgAlphaInf& a = imgAlpha[slot & 1];
  VMulImgInf& t = multiImg[slot & 1];
  a.flags &= ~VImgAlphaInf::kDrawn;
  t.delay = -1;
  if (img == nullptr) {
    t.state = state;
    return 0;
  }
  // The cache hands out images that the drawing steps move on; the component only reads its own.
  VImage* live = const_cast<VImage*>(img);
  if (state != t.state) {
    live->resetIdx();
    live->sw2Next();
  }
  VMemory* planes[2] = {nullptr, nullptr};
  doImgAlpha(img, planes, size, slot);
  // An animation frame is stretched over its whole target; the component's image carries spare rows
  // below the component, so the frame goes into a view of the component's own rows.
  VMemory* target = planes[0] != nullptr ? planes[0] : drawObj.curMem;
  VMemory rows;
  if (img->nFrms() >= 2 && target != nullptr && target->data != nullptr && size.height > 0 &&
      target->height > size.height) {
    rows.setMemParam(target->width, size.height, target->bitsPerPixel);
    rows.setMemPtr(target->data);
    target = &rows;
  }
  drawImage(drawObj, *img, target, planes[1]);
  t.delay = img->delays();
  t.lastFrame = img->frameIdx;
  t.state = state;
  return 1;
}

int VCmpBase::doImgAlpha(const VImage* img, VMemory** planes, const VSize& size, int slot) {
  if (img == nullptr || img->alphaMem() == nullptr || planes == nullptr) return 0;
  VImgAlphaInf& a = imgAlpha[slot & 1];
  a.createMem(size.width, size.height);
  planes[0] = a.colour;
  planes[1] = a.alpha;
  a.flags |= VImgAlphaInf::kDrawn;
  return 1;
}

int VCmpBase::doTtfAlpha(const VFont& font, const VRect& rect) {
  if ((VTxtAlphaInf::flag & 1) == 0 || font.ttfNo() == 0 || rect.isEmpty()) return 0;
  VMemory* plane =
      txtAlpha.createMem(rect.width(), rect.height(), rect.left - frame.left, rect.top - frame.top);
  txtAlpha.fontColour = font.colorWord;
  drawObj.curMem = plane;
  return 1;
}
