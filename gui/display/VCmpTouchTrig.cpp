#include "gui/display/VCmpTouchTrig.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;

}  // namespace

// ---- the edge ----

bool VBitEdge::changed(const VCommParts* reg, uint32_t options) {
  if (reg == nullptr) return false;
  uint8_t buf[kValueBytes] = {};
  if (reg->readFromComBuf(buf, sizeof buf) != 1) return false;
  const VRegAddr head = headOfRegister(reg->addr, kValueBytes);
  VRegBuf view(head, static_cast<void*>(buf), 0);
  const int32_t v = view[0];
  if (v == copy) return false;
  copy = v;
  const bool one = (v & 1) != 0;
  if (!((options & kRising) && one) && !((options & kFalling) && !one)) return false;
  if (options & kReset) {
    view.set(0, v ^ 1);
    VCmpMessage::sendCommDat(head, buf, VCmpMessage::kWriteCode, VComObj::kChanMain);
  }
  return true;
}

// ---- the touch trigger ----

VCmpTouchTrig::VCmpTouchTrig(int recordOffset) : VCmpMultimode(recordOffset) {
  const int at = kindFieldsAt();
  const PrjBytes f;
  int32_t v = 0;
  if (f.i32(at, &v)) options = static_cast<uint32_t>(v);
  if (f.i32(int64_t{at} + 4, &v)) reserved = static_cast<uint32_t>(v);
  initDispCmpInf(at + 8);
}

int VCmpTouchTrig::exe() {
  if (queueTap == nullptr) return 0;
  return queueTap(ownerWin(), frame);
}

int VCmpTouchTrig::isRefreshCmp() {
  if (edge.changed(theReg(), options)) exe();
  return 1;
}

// ---- the memory display ----

VCmpDispMem::VCmpDispMem(int recordOffset) : VCmpMultimode(recordOffset) {
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const int at = kindFieldsAt();
  const PrjBytes f;
  int32_t v = 0;
  if (f.i32(at, &v)) options = static_cast<uint32_t>(v);
  if (f.i32(int64_t{at} + 4, &v)) period = v;
  if (f.i32(int64_t{at} + 8, &v)) colour = static_cast<VColor>(v);
  if (options & (VBitEdge::kRising | VBitEdge::kFalling))
    regs[kGroupTrigger].part = new VCommParts(at + 12, kBuffered);
  initDispCmpInf(at + 12 + static_cast<int>(VRegAddr::kSize));
  flags |= kShown;
  printMask = kPrintVector;
  // Drawn once when its window opens.
  setRefreshState(kRefreshChanged);
}

int VCmpDispMem::rowBytes(int w, bool pixels, int colourBits) {
  if (w < 1) return 0;
  return static_cast<int>(pixels ? (int64_t{w} * colourBits + 7) / 8 : (int64_t{w} + 7) / 8);
}

VRegAddr VCmpDispMem::rowAddress(const VRegAddr& first, int w, int bytes) {
  VRegAddr a = first;
  a.count = static_cast<int16_t>(first.elemBytes == 0 ? w : bytes / first.elemBytes);
  return a;
}

int VCmpDispMem::isRefreshCmp() {
  if (edge.changed(regs[kGroupTrigger].part, options)) setRefreshState(kRefreshChanged);
  if ((options & kPeriodic) && updateLocaltime(period)) setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpDispMem::dispState(int state) {
  const int drawn = VCmpMultimode::dispState(state);
  const VCommParts* const main = theReg();
  if (main == nullptr || image.data == nullptr) return drawn;
  const int W = frame.width(), H = frame.height();
  const bool pixels = (options & kPixels) != 0;
  const int depth = image.bitsPerPixel;
  const int R = rowBytes(W, pixels, depth);
  if (R < 1 || H < 1) return drawn;
  auto* const row = static_cast<uint8_t*>(tempHeapObj.allocate(R));
  if (row == nullptr) return drawn;  // the background only
  VRegAddr a = rowAddress(main->addr, W, R);
  const bool reads = a.count > 0;
  VMemory picture;
  picture.setMemParam(W, 1, depth);
  picture.setMemPtr(row);
  for (int y = 0; y < H; ++y) {
    // A row that cannot be read shows the background, not the row before it.
    std::memset(row, 0, static_cast<size_t>(R));
    if (reads) VComObj::finishRecvPackData(a, row, VComObj::kChanMain);
    if (pixels) {
      bitBlt(picture, image, VPoint(0, 0), VPoint(0, y), W, 1, RopTransparent, nullptr);
    } else {
      for (int x = 0; x < W; ++x)
        if (row[x / 8] & BitMask[x % 8]) image.setMemPixel(x, y, colour);
    }
    ++a;
  }
  picture.setMemPtr(nullptr);
  tempHeapObj.freeCell(row);
  return drawn;
}
