#include "gui/components/VCmpDataTranEx.h"

#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VDataTran.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kDestAt = 4, kParamAt = 20, kTriggerAt = 36, kSoundAt = 52;
constexpr int kCodeWrite = 5;

// The element count of a block of `words` 16-bit words at a: bits count one a word's worth each.
// False when it does not fit the 16-bit count.
bool setWordCount(VRegAddr& a, int32_t words) {
  const int64_t n = a.elemBytes == 0 ? words : int64_t{words} * 2 / a.elemBytes;
  if (n > INT16_MAX) return false;
  a.count = static_cast<int16_t>(n);
  return true;
}

}  // namespace

VCmpDataTranEx::VCmpDataTranEx(int recordOffset) : VCmpBitmode(recordOffset) {
  // The source is read by the transfer, never through the window buffer.
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const int at = kindFieldsAt();
  int32_t word = 0;
  if (PrjBytes().i32(at, &word)) options = static_cast<uint32_t>(word);
  regs[kGroupDest].part = new VCommParts(at + kDestAt, 0);
  if ((options & kParamAny) != 0) regs[kGroupParam].part = new VCommParts(at + kParamAt, kBuffered);
  if ((options & (kOnRising | kOnFalling)) != 0)
    regs[kGroupTrigger].part = new VCommParts(at + kTriggerAt, kBuffered);
  initSoundAndControl(at + kSoundAt);
  markRedraw();
  takeKeyFocusOnModel();
}

int VCmpDataTranEx::exe() {
  VDataTranParam request;
  if (theReg() != nullptr) request.src = theReg()->addr;
  request.dst = regs[kGroupDest].part->addr;
  if ((options & kParamAny) != 0) {
    const VCommParts* const p = regs[kGroupParam].part;
    if (p == nullptr) return 0;
    // Room for the whole register, so the element view never reads past it.
    VValueBuf value(p->bytes());
    if (p->readFromComBuf(value.data(), value.size()) != 1) return 0;
    const VRegBuf elems(p->addr, static_cast<const void*>(value.data()),
                        (options & kParamFourBytes) != 0 ? 4u : 2u);
    const int wanted = ((options & kParamSource) != 0 ? 1 : 0) + ((options & kParamDest) != 0 ? 1 : 0) +
                       ((options & kParamCount) != 0 ? 1 : 0);
    // A register too short for the elements the options take holds no valid parameters.
    if (static_cast<int>(elems.count()) < wanted) return 0;
    int next = 0;
    if ((options & kParamSource) != 0) request.src.address = static_cast<uint32_t>(elems[next++]);
    if ((options & kParamDest) != 0) request.dst.address = static_cast<uint32_t>(elems[next++]);
    if ((options & kParamCount) != 0) {
      int32_t words = elems[next];
      if (words < 0) words = 0;
      if (!setWordCount(request.src, words) || !setWordCount(request.dst, words)) return 0;
    }
  }
  return request.sendTranDataRequest();
}

int VCmpDataTranEx::dealButtonDown() {
  const int r = exe();
  dispState(1);
  playAudio();
  exeMacro();
  recOper();
  return r != 0 ? kDone : kRefused;
}

int VCmpDataTranEx::isRefreshCmp() {
  const VCommParts* const t = regs[kGroupTrigger].part;
  if (t == nullptr) return 1;
  VValueBuf value(t->bytes());
  if (t->readFromComBuf(value.data(), value.size()) != 1) return 1;
  int v = VRegBuf(t->addr, static_cast<const void*>(value.data()), 0)[0];
  if (t->addr.elemBytes == 0) v &= 1;  // a bit register's byte holds the bit alone
  if (v == lastValue) return 1;
  lastValue = v;
  const bool on = (v & 1) != 0;
  if (!((options & kOnRising) != 0 && on) && !((options & kOnFalling) != 0 && !on)) return 1;
  if ((options & kResetTrigger) != 0) {
    VRegAddr a = t->addr;
    a.count = 1;
    VValueBuf back(getBytes(a));
    VRegBuf(a, static_cast<void*>(back.data()), 0).set(0, v ^ 1);
    sendCommDat(a, back.data(), kCodeWrite, VComObj::kChanMain);
  }
  exe();
  return 1;
}
