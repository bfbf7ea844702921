/*
 * Reads a timer's record and decides at each call whether its action is due, then queues a
 * register copy, a macro or a mode-set request. The base constructor loads the timing record and
 * enters the timer table; each kind's constructor then reads its own data from just behind that
 * record and calls disable() if it cannot. A tick reaches execute(), which asks
 * isTriggerReg(false) and sends the request only on 1. Each kind's destructor asks once more with
 * closing true, while its own members still exist, and then leaves the table.
 */
#include "gui/components/VCmpTimer.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "gui/base/VPrjBytes.h"
#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VModeSetReg.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace {

constexpr int kBlockRead = 1;  // a part read through the window's register rows
constexpr int kDirectRead = 0;

// A register address of the kind's data at the file position, advancing it.
bool readAddr(const PrjBytes& file, int64_t* at, VRegAddr* out) {
  uint8_t b[VRegAddr::kSize];
  // On failure neither the position nor the address is changed, so the caller can simply give up.
  if (!file.at(*at, b, sizeof b)) return false;
  *out = VRegAddr::decode(b);
  *at += VRegAddr::kSize;
  return true;
}

}  // namespace

// Bytes 0-3 hold the interval, 4-7 the four single-byte fields, 8-23 the trigger address and 24-27
// the repeat count, together the 28 bytes of kSize.
TimerTiming TimerTiming::decode(const uint8_t* p) {
  TimerTiming t;
  t.interval = byteio::get_i32le(p);
  t.mode = p[4];
  t.delay = p[5];
  t.trigger = p[6];
  t.reserved = p[7];
  t.triggerReg = VRegAddr::decode(p + 8);
  t.repeat = byteio::get_i32le(p + 24);
  return t;
}

// ---- the base ----

VCmpTimer::VCmpTimer(int recordOffset) {
  this->recordOffset = recordOffset;
  // No main register unless the kind sets one.
  delete regs[kGroupMain].part;
  regs[kGroupMain].part = nullptr;
  runState = kIdle;
  const bool timed = initTimeData(recordOffset);
  flags &= ~kShown;
  // A timer whose timing is not in the file never acts.
  if (timed) insertTimerQueue();
}

VCmpTimer::~VCmpTimer() { removeTimerQueue(); }

bool VCmpTimer::initTimeData(int recordOffset) {
  const PrjBytes file;
  uint8_t head[kRecordSize];
  if (!file.record(recordOffset, head, sizeof head)) return false;
  recordWord = byteio::get_u32le(head);
  const uint32_t at = byteio::get_u32le(head + 4);
  // An offset of 0 means that there is no timing record; kindDataAt() likewise uses 0 for no data.
  uint8_t raw[TimerTiming::kSize];
  // Read last, so that the file is left just behind the timing record.
  if (at == 0 || !file.at(at, raw, sizeof raw)) return false;
  timing = TimerTiming::decode(raw);
  timingAt_ = at;
  timingRead_ = true;
  if (timing.mode == kModeTrigger) {
    // Only mode 3 gets a trigger part, so triggerAtLevel() must expect a null one. The address is
    // cut to one register because only bit 0 of the first value is tested.
    delete regs[kGroupTrigger].part;
    VRegAddr trig = timing.triggerReg;
    trig.count = 1;
    regs[kGroupTrigger].part = new VCommParts(trig, kBlockRead);
  }
  if (timing.interval <= 0) timing.interval = 1;
  remaining = timing.repeat;
  updateLocaltime(0);
  return true;
}

// Answers 1 for "send the request now" and counts the action. Endless timers leave the counter
// alone, so it cannot run down.
int VCmpTimer::act() {
  if (timing.repeat != 0) --remaining;
  return 1;
}

int VCmpTimer::endRun() {
  // A triggered timer goes back to idle and can start again with the next trigger. In the other
  // modes kFinished is final, since step() has no way out of it.
  runState = timing.mode == kModeTrigger ? kIdle : kFinished;
  return 0;
}

// Advances the run by one tick. With repeat 3 and delay 0 it acts on the starting tick (remaining
// 2) and after each of the next two intervals (1, then 0); one more interval later it finds 0 and
// ends the run. With a nonzero delay the starting tick gives no action, and all three follow at
// interval ends.
int VCmpTimer::step() {
  switch (runState) {
    case kIdle:
      runState = kRunning;
      remaining = timing.repeat;
      updateLocaltime(0);
      return timing.delay == 0 ? act() : 0;
    case kRunning:
      if (updateLocaltime(timing.interval) == 0) return 0;
      if (timing.repeat == 0) return act();
      if (remaining <= 0) return endRun();
      return act();
    default:
      return 0;
  }
}

// This is more than a test: for a counted run without kTriggerKeep, a match also queues a write of
// the opposite bit. With level 1, a value of 1 matches and 0 is sent back; a value of 0 does not
// match and nothing is written.
bool VCmpTimer::triggerAtLevel() {
  const VCommParts* const part = regs[kGroupTrigger].part;
  if (part == nullptr) return false;
  VValueBuf value(getBytes(part->addr));
  // A failed read counts as not at level, so no run starts on an invalid value.
  if (part->readFromComBuf(value.data(), value.size()) != 1) return false;
  const int32_t v = VRegBuf(part->addr, static_cast<const void*>(value.data()), 0)[0];
  if ((v & 1) != (timing.trigger & kTriggerLevel)) return false;
  if (timing.repeat != 0 && (timing.trigger & kTriggerKeep) == 0) {
    VRegAddr a = part->addr;
    a.count = 1;
    VValueBuf back(getBytes(a));
    VRegBuf(a, static_cast<void*>(back.data()), 0).set(0, (v & 1) ^ 1);
    sendCommDat(a, back.data(), regpack::REALTIME_WRITE, VComObj::kChanMain);
  }
  return true;
}

int VCmpTimer::isTriggerReg(bool closing) {
  if (!usable()) return 0;
  // Closing ignores the run state: mode 2 gives its one action here, and the other modes give
  // none.
  if (closing) return timing.mode == kModeClose ? act() : 0;
  switch (timing.mode) {
    case kModeOpen:
    case kModeOpen1:
      return step();
    case kModeTrigger:
      // A counted run goes on whatever the trigger does.
      if (timing.repeat != 0 && runState != kIdle) return step();
      if (triggerAtLevel()) return step();
      break;
    default:
      break;
  }
  // An endless triggered run comes here when its bit has left the level. It ends only when the
  // interval is over; if the level returns earlier, runState is still kRunning and the run
  // continues without a new starting action.
  if (runState == kRunning && updateLocaltime(timing.interval) != 0) {
    if (timing.repeat == 0 || remaining <= 0) return endRun();
    return act();
  }
  return 0;
}

int VCmpTimer::isInTriggerStatus() {
  switch (timing.mode) {
    case kModeOpen:
      return 1;
    case kModeOpen1:
      return runState != kFinished ? 1 : 0;
    case kModeTrigger:
      if (timing.repeat != 0 && runState != kIdle) return runState == kRunning ? 1 : 0;
      return triggerAtLevel() ? 1 : 0;
    default:
      return 0;
  }
}

// ---- data transfer ----

VCmpDataTranTimer::VCmpDataTranTimer(int recordOffset) : VCmpTimer(recordOffset) {
  const PrjBytes file;
  int64_t at = kindDataAt();
  VRegAddr src;
  // The source address is read first, which leaves the file at the destination; holds() checks
  // that the destination lies inside the file before tran.init() reads it.
  if (at == 0 || !readAddr(file, &at, &src) || !file.holds(at, VRegAddr::kSize)) {
    disable();
    return;
  }
  regs[kGroupMain].part = new VCommParts(src, kBlockRead);
  // The destination is read at the file position, just behind the source.
  if (tran.init(recordOffset) != 1) {
    disable();
    return;
  }
  cfgDest_ = tran.dest;
}

VCmpDataTranTimer::~VCmpDataTranTimer() {
  executDataTran(true);
  tran.release();
  removeTimerQueue();
}

int VCmpDataTranTimer::executDataTran(bool closing) {
  if (isTriggerReg(closing) != 1) return 0;
  // The result is 1 even when transfer() sends nothing: the action has already been counted and is
  // not repeated for a failed read.
  transfer();
  return 1;
}

void VCmpDataTranTimer::transfer() {
  if (tran.buf == nullptr || theReg() == nullptr) return;
  // The buffer holds the destination's bytes: a longer source fills only those.
  const int status = tran.buf->fill([this](uint8_t* value, unsigned bytes) {
    return readMajorAddressData(value, static_cast<size_t>(bytes));
  });
  if (status != 1) return;
  // The offset is applied for this request only. Without the restore, an offset of 5 would move
  // the destination by 5, then 10, then 15 on successive actions.
  const VRegAddr keep = tran.dest;
  chgPlcAddr(tran.dest, offsetValues[kGroupOffset]);
  tran.sendTranDataRequest();
  tran.dest = keep;
}

int VCmpDataTranTimer::offsetPlcAddr(int offset) {
  VCmpMessage::offsetPlcAddr(offset);
  // Starts from the configured address, so a new offset replaces the previous one instead of
  // adding to it.
  tran.dest = cfgDest_;
  chgPlcAddr(tran.dest, offset);
  return 1;
}

// ---- macro ----

VCmpMacroCodeTimer::VCmpMacroCodeTimer(int recordOffset) : VCmpTimer(recordOffset) {
  const PrjBytes file;
  uint8_t b[4];
  const int64_t at = kindDataAt();
  if (at == 0 || !file.at(at, b, sizeof b)) {
    disable();
    return;
  }
  macro.code = byteio::get_u32le(b);
}

VCmpMacroCodeTimer::~VCmpMacroCodeTimer() {
  executMacroCode(true);
  removeTimerQueue();
}

int VCmpMacroCodeTimer::executMacroCode(bool closing) {
  if (isTriggerReg(closing) != 1) return 0;
  macro.sendMacroRequest();
  return 1;
}

// ---- mode set ----

VCmpModeSetTimer::VCmpModeSetTimer(int recordOffset) : VCmpTimer(recordOffset) {
  const PrjBytes file;
  int64_t at = kindDataAt();
  VRegAddr target;
  uint8_t b[sizeof words];
  if (at == 0 || !readAddr(file, &at, &target) || !file.at(at, b, sizeof b)) {
    disable();
    return;
  }
  regs[kGroupMain].part = new VCommParts(target, kDirectRead);
  for (size_t i = 0; i < std::size(words); ++i) words[i] = byteio::get_i32le(b + 4 * i);
  // The worker may write the direction as soon as a request of this timer is out; the word is
  // made known under the table's lock, where the worker looks for it.
  std::lock_guard<std::mutex> lock(timerQueueMutex);
  loopDirectionWord = &words[4];
}

VCmpModeSetTimer::~VCmpModeSetTimer() {
  executModeSet(true);
  // Out of the table while the direction word still lives.
  removeTimerQueue();
}

int32_t VCmpModeSetTimer::direction() const {
  // The worker can store this word at the same time, hence the atomic load. atomic_ref needs a
  // non-const object, which is why the const of this method is cast away.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(words[4])).load(std::memory_order_acquire);
}

int VCmpModeSetTimer::executModeSet(bool closing) {
  if (isTriggerReg(closing) != 1) return 0;
  request();
  return 1;
}

void VCmpModeSetTimer::request() {
  if (theReg() == nullptr) return;
  VModeSetReg r;
  r.addr = theReg()->addr;
  // The direction is loaded afresh for each request, so a change written back by the worker takes
  // effect at the next step; the other four words stay as configured.
  r.op = regpack::RcwOp{words[0], words[1], words[2], words[3], direction()};
  r.requester = static_cast<VTimerSlot*>(this);
  r.requesterSerial = serial;
  r.sendModeSetRequest();
}
