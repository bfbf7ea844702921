#include "gui/components/VCmpBitmodeWrite.h"

#include <cstdint>

#include "gui/base/VTimer.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/regpack.h"

namespace {

constexpr int kNotValidYet = 2;

bool settled(int r) {
  return r == VRegWrCtrl::kFailed || r == VRegWrCtrl::kDone || r == VRegWrCtrl::kDoneToo;
}

}  // namespace

VCmpBitmodeWrite::~VCmpBitmodeWrite() {
  // A momentary press held while the window closes never sees its release: the 0 is written
  // here, or the bit would stay 1 (a jogging drive would keep running).
  if (mode == kModeMomentary && (flags & kLocking) != 0) writeDirect(0);
}

const VRegAddr& VCmpBitmodeWrite::target() const {
  static const VRegAddr none;
  const VCommParts* p = regs[writeGroup()].part;
  return p != nullptr ? p->addr : none;
}

void VCmpBitmodeWrite::pushPress() {
  const int next = (ringWr + 1) % kRing;
  if (next == ringRd) return;  // full: the press is dropped
  ring[ringWr] = 1;
  ringWr = next;
}

int VCmpBitmodeWrite::writeDirect(int value) {
  VRegAddr a = target();
  a.count = 1;
  // One element, as wide as the record makes it.
  VValueBuf data(getBytes(a));
  VRegBuf(a, static_cast<void*>(data.data()), 0).set(0, value);
  return sendCommDat(a, data.data(), regpack::REALTIME_WRITE, VComObj::kChanMain);
}

VModeSetReg VCmpBitmodeWrite::pulseRequest() const {
  VModeSetReg r;
  r.addr = target();
  r.op.mode = kPulse;
  return r;
}

int VCmpBitmodeWrite::invert() {
  const VCommParts* const p = regs[writeGroup()].part;
  if (p == nullptr) return 0;
  // Whole: the constructor bounds the register by the buffer.
  uint8_t buf[kValueBytes] = {};
  writeResult = p->readFromComBuf(buf);
  if (writeResult != 1) return 0;
  const int v = VRegBuf(p->addr, static_cast<const void*>(buf), 0)[0] ^ 1;
  AddWrRegItem(getWrRegInf(p->addr, &v, 1, VRegWrCtrl::kWrite));
  recDetail((v & 1) != 0 ? "(ON)" : "(OFF)");
  return 1;
}

int VCmpBitmodeWrite::execComm(int value) {
  switch (mode) {
    case kModeSet1:
    case kModeSet0: {
      const int v = mode == kModeSet1 ? 1 : 0;
      AddWrRegItem(getWrRegInf(target(), &v, 1, VRegWrCtrl::kWrite));
      return 1;
    }
    case kModeInvert:
      invert();
      return 1;
    case kModeMomentary:
      writeResult = writeDirect(value);
      return 1;
    default:
      return 0;
  }
}

int VCmpBitmodeWrite::dealButtonDown() {
  int result = 1;
  if (mode == kModeMomentary) {
    // Refused while a direct write or pulse is pending or an earlier press waits.
    if (settled(writeResult) && ringEmpty()) {
      stamp = timer_info.load();
      pushPress();
      flags |= kLocking;
    }
  } else if (IncludeWrRegItem(this) != 0) {
    pushPress();
  } else if (execComm(1) == 0) {
    result = kBeepRefused;
  }
  pressedLook();
  playAudio();
  exeMacro();
  recOper();
  return result;
}

int VCmpBitmodeWrite::dealButtonUp() {
  if (mode == kModeMomentary) {
    if (ringEmpty()) {
      // The scan wrote the 1: the release writes the 0.
      if ((flags & kLocking) != 0) {
        writeResult = writeDirect(0);
        stamp = 0;
      }
    } else {
      // Released before the 1 was written: one pulse instead; the stamp stays for its poll.
      VModeSetReg r = pulseRequest();
      writeResult = readChangeWriteCommDat(&r, regpack::READ_CHANGE_WRITE, VComObj::kChanMain);
      ringWr = ringRd = 0;
    }
    flags &= ~kLocking;
  }
  return releasedLook();
}

void VCmpBitmodeWrite::scanWrites() {
  if (writeResult == kNotValidYet) {
    if (writeGroup() == kGroupMain) {
      if (mode == kModeInvert) invert();
    } else {
      execComm(1);
    }
    return;
  }
  if (writeResult == VRegWrCtrl::kPending) {
    if (stamp != 0) {
      VModeSetReg r = pulseRequest();
      writeResult = readChangeWriteCommDat(&r, regpack::READ_CHANGE_WRITE_CHECK, VComObj::kChanMain);
      if (settled(writeResult)) stamp = 0;
    } else {
      writeResult = sendCommDat(target(), nullptr, regpack::REALTIME_WRITE_CHECK, VComObj::kChanMain);
    }
    return;
  }
  // A waiting press, never in the tick it arrived in, once the queue holds no write of ours.
  if (!ringEmpty() && IncludeWrRegItem(this) == 0 && stamp != timer_info.load()) {
    const int v = ring[ringRd];
    ringRd = (ringRd + 1) % kRing;
    execComm(v);
    stamp = 0;
  }
}
