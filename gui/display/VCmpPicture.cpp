/*
 * Renders a vector map or a picture into the component's own memory during construction. An offset
 * of 0, which a failed read also yields, leaves nothing to draw. The map object lives only while
 * it is drawn, whereas the picture keeps its offset, so that getImageBuf can serve both dispState
 * and printing.
 */
#include "gui/display/VCmpPicture.h"

#include "gui/base/VPrjBytes.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VVecmap.h"
#include "shared/byteio.h"

namespace {

// The 32-bit offset behind the rectangle; 0 when the file does not hold it.
uint32_t offsetField(int recordOffset) {
  uint8_t b[4];
  if (recordOffset <= 0 || !PrjBytes().at(static_cast<int64_t>(recordOffset) + 8, b, sizeof b)) return 0;
  return byteio::get_u32le(b);
}

// Keys the cache by the component rather than by the picture's size alone.
constexpr uint32_t kCacheOwnerBit = 0x80000000u;

template <class C>
VCmpBase* make(int recordOffset) {
  // The whole record must lie in the file before the constructor reads from it.
  if (recordOffset <= 0 || !PrjBytes().holds(recordOffset, C::kRecordSize)) return nullptr;
  return new C(recordOffset);
}

}  // namespace

VCmpVectmap::VCmpVectmap(int recordOffset) : VCmpBase(recordOffset) {
  printMask = kPrintVector;
  const uint32_t map = offsetField(recordOffset);
  if (map == 0 || map > INT32_MAX) return;
  initObjMem();
  if (image.data == nullptr) return;
  // The drawing target is saved before readyToRedraw and put back after drawing, so rendering
  // leaves drawObj aimed where it was.
  VMemory* const kept = drawObj.curMem;
  readyToRedraw();
  {
    VVectmap v;
    v.init(static_cast<int>(map), frame);
    v.show();
  }
  drawObj.curMem = kept;
}

VCmpPicture::VCmpPicture(int recordOffset) : VCmpBase(recordOffset), pictureId(offsetField(recordOffset)) {
  // Needs pictureId, which the initializer list has already set. Called from a constructor, this
  // runs VCmpPicture's own dispState, not an override of a derived class.
  dispState(0);
}

VImage* VCmpPicture::getImageBuf(int) {
  if (pictureId == 0) return nullptr;
  // The record offset with the top bit set is the owner key, so two components showing the same
  // picture at one size have different keys.
  return VImage::lookupImgBufHashTab(pictureId, frame, nullptr,
                                     static_cast<uint32_t>(recordOffset) | kCacheOwnerBit);
}

int VCmpPicture::dispState(int) {
  if (pictureId == 0) return 0;
  initObjMem();
  if (image.data == nullptr) return 0;
  VMemory* const kept = drawObj.curMem;
  readyToRedraw();
  const int drawn = doImgDisp(getImageBuf(0), VSize(frame.width(), frame.height()), 0, 0);
  drawObj.curMem = kept;
  return drawn != 0 ? 1 : 0;
}

int VCmpPicture::collectPrintData(VMemory& page, int groups) {
  return outputBmpVectTextPrintData(page, groups, getImageBuf(0), nullptr, nullptr);
}

VCmpBase* makeVectmapCmp(int recordOffset) { return make<VCmpVectmap>(recordOffset); }
VCmpBase* makePictureCmp(int recordOffset) { return make<VCmpPicture>(recordOffset); }
