/*
 * Turns a touch, or one of seven window events, into writes to the component's register. The
 * constructor reads the mode and its four parameters from the project; the mode then decides which
 * path runs. Mode 0 writes a constant on a press, modes 1 to 7 do so when the window record calls
 * disposeWinMsg, and modes 8 to 11 queue an add or subtract request, repeated while the button is
 * held in modes 10 and 11. Presses that find an earlier write still queued go into a small ring,
 * which isRefreshCmp empties before it runs the repeat timing.
 */
#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kOptionAboveVersion = 25;
constexpr uint32_t kFirstEventMode = 1, kLastEventMode = 7;
constexpr uint32_t kAddOnce = 8, kSubOnce = 9, kAddHeld = 10, kSubHeld = 11;

bool held(uint32_t mode) { return mode == kAddHeld || mode == kSubHeld; }

}  // namespace

VCmpMultimodeSet::VCmpMultimodeSet(int recordOffset) : VCmpBitmode(recordOffset) {
  const int at = kindFieldsAt();
  if (theReg() != nullptr) {
    theReg()->flag &= ~kBuffered;
    setDataTypeBytes(theReg()->addr, getBytes(theReg()->addr));
  }
  const PrjBytes f;
  uint16_t w = 0;
  // A field that cannot be read becomes 0, and mode 0 is a working mode: a press then writes p[0].
  pressStep = f.u16(at, &w) ? w : 0;
  mode = f.u16(int64_t{at} + 2, &w) ? w : 0;
  for (int i = 0; i < 4; ++i)
    if (!f.i32(int64_t{at} + 4 + 4 * i, &p[i])) p[i] = 0;
  // The fixed fields take 20 bytes: two 16-bit values and four 32-bit parameters.
  const int behind = readSoundAndControl(*this, at + 20);
  int32_t o = 0;
  if (static_cast<int>(glob_start_area.formatVersion()) > kOptionAboveVersion && f.i32(behind, &o)) {
    option = static_cast<uint32_t>(o);
    if ((option & kParamRegister) != 0) {
      regs[kGroupParams].part = new VCommParts(behind + 4, kBuffered);
      // The limit is the same kParamBytes that sizes the buffer in getPrms, so the two must change
      // together.
      readsAtMost(kGroupParams, kParamBytes);
    }
  }
  if (const int event = eventOfMode(mode); event != 0)
    ModeSetCmpWinRecord::appendItemToRec(ownerWin(), this, ModeSetCmpWinRecord::kMultimodeSet, event);
  markRedraw();
  takeKeyFocusOnModel();
}

int VCmpMultimodeSet::eventOfMode(uint32_t mode) {
  static constexpr int kEvents[] = {258, 259, 261, 262, ModeSetCmpWinRecord::kEventAllWindows, 201, 202};
  // The range check also guards the table index: mode 1 gives 258, mode 7 gives 202, and 0 or 8
  // gives 0, which the constructor takes as no event.
  if (mode < kFirstEventMode || mode > kLastEventMode) return 0;
  return kEvents[mode - kFirstEventMode];
}

void VCmpMultimodeSet::connectWinEvents() {
  ModeSetCmpWinRecord::setKindHandler(ModeSetCmpWinRecord::kMultimodeSet,
                                      [](void* c) { static_cast<VCmpMultimodeSet*>(c)->disposeWinMsg(); });
}

unsigned int VCmpMultimodeSet::tuneIdxRegMask(unsigned int mask) { return writeOffsetOnMain(mask); }

// Refreshes the parameters from their register, if there is one: 1 without a register, 0 when the
// read fails, 2 when values were taken. In the first two cases p keeps what it held.
int VCmpMultimodeSet::getPrms() {
  const VCommParts* const r = regs[kGroupParams].part;
  if (r == nullptr) return 1;
  uint8_t buf[kParamBytes] = {};
  const int bytes = r->bytes();
  if (r->readFromComBuf(buf) != 1) return 0;
  // The add and subtract modes take p[0] and p[1] from the register, the others p[0] alone; p[2]
  // and p[3], the repeat delay and interval, stay as the project set them. With 8 bytes, mode 8
  // passes an element size of 4.
  const int n = mode >= kAddOnce && mode <= kSubHeld ? 2 : 1;
  const VRegBuf elems(r->addr, static_cast<const void*>(buf), static_cast<unsigned>(bytes / n));
  for (int i = 0; i < n; ++i) p[i] = elems[i];
  return 2;
}

int VCmpMultimodeSet::doRdChgWr(int) {
  int op = 0;
  if (mode == kAddOnce || mode == kAddHeld) {
    op = kOpAdd;
  } else if (mode == kSubOnce || mode == kSubHeld) {
    op = kOpSubtract;
  } else {
    return 0;
  }
  const int data[VRegWrCtrl::kWords] = {op, p[0], p[1], p[2], p[3], 0, 0, 0};
  AddWrRegItem(getWrRegInf(theReg()->addr, data, VRegWrCtrl::kWords, VRegWrCtrl::kModeSet));
  return 1;
}

void VCmpMultimodeSet::writeConstant() {
  AddWrRegItem(getWrRegInf(theReg()->addr, &p[0], 1, VRegWrCtrl::kWrite));
}

void VCmpMultimodeSet::disposeWinMsg() {
  if (mode < kFirstEventMode || mode > kLastEventMode) return;
  getPrms();
  writeConstant();
  exeMacro();
}

void VCmpMultimodeSet::pressAction() {
  if (mode == 0) {
    writeConstant();
  } else if (mode == kAddOnce || mode == kSubOnce) {
    doRdChgWr();
  } else if (held(mode)) {
    // Holding starts with a delay of p[2] ticks. With pressStep 1 the press itself makes no step,
    // so the first one comes from the repeat in isRefreshCmp.
    repeat = kDelay;
    countdown = p[2];
    stamp = timer_info.load();
    if (pressStep != 1) doRdChgWr();
  }
}

int VCmpMultimodeSet::dealButtonDown() {
  if (IncludeWrRegItem(this) != 0) {
    // One slot stays unused so that equal indexes can mean an empty ring; it therefore remembers
    // at most kRing - 1 presses.
    const int next = (ringWr + 1) % kRing;
    if (next != ringRd) {  // a press on a full ring is dropped
      ring[ringWr] = 1;
      ringWr = next;
    }
  } else {
    getPrms();
    pressAction();
  }
  dispState(1);
  playAudio();
  exeMacro();
  recOper();
  return 1;
}

int VCmpMultimodeSet::dealButtonUp() {
  if (held(mode)) {
    repeat = kIdle;
    countdown = 0;
    repeatEvery = 0;
    // Remembered presses go too, otherwise one replayed after the release would start repeating
    // with no finger on the button.
    ringWr = ringRd = 0;
  }
  dispState(0);
  return 1;
}

int VCmpMultimodeSet::isRefreshCmp() {
  if (!ringEmpty() && IncludeWrRegItem(this) == 0) {
    // A remembered press waits for the previous write to leave the queue instead of being dropped.
    ringRd = (ringRd + 1) % kRing;
    pressAction();
  }
  if (repeat == kIdle || !held(mode)) return 1;
  bool due = false;
  if (updateLocaltime(1) != 0) {
    if (repeat == kDelay) {
      // With p[2] = 3 the third tick ends the delay. That tick makes no step itself; the interval
      // test begins with the next one.
      if (--countdown == 0) {
        repeatEvery = p[3];
        repeat = kRepeating;
      }
      return 1;
    }
    // An interval below 1 counts as 1: the project's 0 would divide by zero.
    due = stamp % static_cast<uint32_t>(interval()) == 0;
  }
  if (repeat == kWaiting || due) {
    if (IncludeWrRegItem(this) != 0) {
      // A step that falls due while a write is queued is kept as kWaiting and made on the first
      // refresh that finds the queue clear, without waiting for a tick. Several steps missed
      // meanwhile shrink to one.
      repeat = kWaiting;
    } else {
      doRdChgWr();
      repeat = kRepeating;
    }
  }
  return 1;
}
