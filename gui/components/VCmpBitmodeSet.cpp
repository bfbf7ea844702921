/*
 * Builds the set button and the switch from their records and ties them to the shared write logic.
 * Each constructor finds its mode behind the common fields, then loads sound and control data.
 * Only the inverting mode needs the bit's current value, so the other modes take their write
 * register out of buffered reading. Set buttons with an event mode also register with their window
 * and write when that event arrives.
 */
#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kFirstEventMode = 4, kLastEventMode = 15;

uint16_t u16At(int at) {
  uint16_t v = 0;
  return PrjBytes().u16(at, &v) ? v : 0;
}

}  // namespace

// Each block moves the position only if the file's version has it, so the control block is found
// right behind the sound record or in its place.
int readSoundAndControl(VCmpMessage& c, int at) {
  const int version = static_cast<int>(glob_start_area.formatVersion());
  if (version > VCmpMessage::kAudioAboveVersion) {
    c.initAudioInf(at);
    at += VAudioInf::kSize;
  }
  c.initCtrlCmpInf(at);
  if (version > static_cast<int>(CmpCtrlOffsets::kAboveVersion)) at += CmpCtrlOffsets::kSize;
  return at;
}

// ---- the bit set button ----

VCmpBitmodeSet::VCmpBitmodeSet(int recordOffset) : VCmpBitmodeWrite(recordOffset, kGroupMain) {
  const int at = kindFieldsAt();
  mode = u16At(at + 2);
  if (mode != kModeInvert && theReg() != nullptr) theReg()->flag &= ~kBuffered;
  if (mode == kModeInvert) readsAtMost(kGroupMain, kValueBytes);
  // Called from this constructor and not the base's, so that the virtual tuneIdxRegMask reached
  // through it is already this class's.
  initSoundAndControl(at + 4);
  if (const int event = eventOfMode(mode); event != 0)
    ModeSetCmpWinRecord::appendItemToRec(ownerWin(), this, ModeSetCmpWinRecord::kBitmodeSet, event);
  markRedraw();
  takeKeyFocusOnModel();
}

int VCmpBitmodeSet::eventOfMode(uint32_t mode) {
  static constexpr int kEvents[] = {258, 259, 261, 262, 203, 201};
  if (mode < kFirstEventMode || mode > kLastEventMode) return 0;
  // Modes come in pairs per event: 6 and 7 both give index 1, event 259.
  return kEvents[(mode - kFirstEventMode) / 2];
}

void VCmpBitmodeSet::disposeWinMsg() {
  if (mode < kFirstEventMode || mode > kLastEventMode) return;
  // The even mode of a pair writes 1 and the odd one 0, so mode 6 sets the bit and mode 7 clears
  // it.
  const int v = mode % 2 == 0 ? 1 : 0;
  AddWrRegItem(getWrRegInf(theReg()->addr, &v, 1, VRegWrCtrl::kWrite));
  exeMacro();
}

void VCmpBitmodeSet::connectWinEvents() {
  ModeSetCmpWinRecord::setKindHandler(ModeSetCmpWinRecord::kBitmodeSet,
                                      [](void* c) { static_cast<VCmpBitmodeSet*>(c)->disposeWinMsg(); });
}

int VCmpBitmodeSet::isRefreshCmp() {
  scanWrites();
  return 1;
}

unsigned int VCmpBitmodeSet::tuneIdxRegMask(unsigned int mask) { return writeOffsetOnMain(mask); }

// ---- the bit switch ----

VCmpBitmodeSwitch::VCmpBitmodeSwitch(int recordOffset) : VCmpBitmodeWrite(recordOffset, kGroupWrite) {
  const int at = kindFieldsAt();
  // Created buffered; the flag is dropped below once the mode is known not to invert.
  regs[kGroupWrite].part = new VCommParts(at, kBuffered);
  mode = u16At(at + static_cast<int>(VRegAddr::kSize));
  initSoundAndControl(at + static_cast<int>(VRegAddr::kSize) + 2);
  setRefreshState(kRefreshWait);
  if (mode != kModeInvert) regs[kGroupWrite].part->flag &= ~kBuffered;
  if (mode == kModeInvert) readsAtMost(kGroupWrite, kValueBytes);
  takeKeyFocusOnModel();
}

int VCmpBitmodeSwitch::isRefreshCmp() {
  // Writes are stepped first, then the base refreshes the shown bit, which is a different register
  // from the written one.
  scanWrites();
  return VCmpMessage::isRefreshCmp();
}
