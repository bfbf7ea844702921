/*
 * Reads a button's list of bit and word operations once, at construction, and sends the whole list
 * as one queued write on each press. Each item decodes its own register, mode and parameters and
 * owns the register part. On a press the button asks its items in list order for a write kind and
 * data words, then hands them over together.
 */
#include <algorithm>
#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kBitSet1 = 0, kBitSet0 = 1, kBitInvert = 2;
constexpr int kWordSet = 0, kWordAdd = 8, kWordSubtract = 9;

}  // namespace

// ---- one operation ----

VRegOperItem::~VRegOperItem() { delete reg; }

// Can run again on the same item: the old part is released and kind cleared before the read, so a
// failed read leaves reg null and writeOf returns 0. The address starts at byte 4, the mode at 20,
// and the four parameters fill bytes 24 to 39.
void VRegOperItem::init(int offset) {
  const PrjBytes f;
  uint8_t b[kSize];
  delete reg;
  reg = nullptr;
  kind = 0;
  if (!f.record(offset, b, sizeof b)) return;
  kind = byteio::get_i32le(b);
  reg = new VCommParts(VRegAddr::decode(b + 4), 0);  // written, never polled
  mode = byteio::get_i32le(b + 20);
  for (int i = 0; i < 4; ++i) p[i] = byteio::get_i32le(b + 24 + 4 * i);
}

int VRegOperItem::writeOf(int32_t data[VRegWrCtrl::kWords]) const {
  std::fill_n(data, VRegWrCtrl::kWords, 0);
  if (reg == nullptr) return 0;
  if (kind == kBitOper) {
    if (mode == kBitInvert) {
      // Inverted by the serving side: never from a value the panel read.
      data[0] = VModeSetReg::kModeToggle;
      return VRegWrCtrl::kModeSet;
    }
    // Mode 0 writes 1; mode 1, and a mode outside 0 to 2, writes 0.
    data[0] = mode == kBitSet1 ? 1 : 0;
    return VRegWrCtrl::kWrite;
  }
  if (kind == kWordOper) {
    if (mode == kWordSet) {
      data[0] = p[0];
      return VRegWrCtrl::kWrite;
    }
    if (mode == kWordAdd || mode == kWordSubtract) {
      // Subtract is 9 in the record but 3 in the queued operation; the four parameters follow in
      // words 1 to 4.
      data[0] = mode == kWordAdd ? VCmpMultimodeSet::kOpAdd : VCmpMultimodeSet::kOpSubtract;
      std::copy_n(p, 4, data + 1);
    }
    // Any other mode: operation 0 leaves the value as it is.
    return VRegWrCtrl::kModeSet;
  }
  return 0;
}

// ---- the button ----

VCmpMultiOper::VCmpMultiOper(int recordOffset) : VCmpBitmode(recordOffset) {
  const int at = kindFieldsAt();
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const PrjBytes f;
  int32_t o = 0, n = 0;
  option = f.i32(at, &o) ? static_cast<uint32_t>(o) : 0;
  if (!f.i32(int64_t{at} + 4, &n) || n < 0) n = 0;
  // The press writes at most 16 registers: a longer list is cut, its sound and control still
  // found behind all the offsets the record holds.
  count = std::min<int32_t>(n, kMaxOpers);
  opers = std::make_unique<VRegOperItem[]>(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int32_t off = 0;
    if (f.i32(int64_t{at} + 8 + 4 * i, &off)) opers[i].init(off);
  }
  // With 20 operations 16 are kept, yet the sound is looked for at + 88, behind all 20 offsets.
  // The 0x10000 bound keeps 4 * n from overflowing.
  readSoundAndControl(*this, at + 8 + 4 * static_cast<int>(std::min<int32_t>(n, 0x10000)));
  markRedraw();
  takeKeyFocusOnModel();
}

int VCmpMultiOper::dealButtonDown() {
  int result = 1;
  if (IncludeWrRegItem(this) != 0) {
    // The previous sequence has not finished.
    result = kBeepRefused;
  } else if (count > 0) {
    VRegAddr targets[kMaxOpers];
    int data[kMaxOpers][VRegWrCtrl::kWords] = {};
    int kinds[kMaxOpers] = {};
    for (int i = 0; i < count; ++i) {
      kinds[i] = opers[i].writeOf(data[i]);
      if (opers[i].reg != nullptr) targets[i] = opers[i].reg->addr;
    }
    const int flag = (option & kStopOnFailure) != 0 ? static_cast<int>(kStopFlag) : 0;
    AddWrRegItem(getWrRegInf(targets, data, count, kinds, flag));
  }
  // The face, sound, macro and operation record follow a refused press too; only the write is left
  // out.
  dispState(1);
  playAudio();
  exeMacro();
  recOper();
  return result;
}

int VCmpMultiOper::doOffsetReg() {
  for (int i = 0; i < count; ++i)
    if (opers[i].reg != nullptr) opers[i].reg->offsetPlcAddr(offsetValues[kGroupMain]);
  return VCmpMessage::doOffsetReg();
}
