// The communication health of every PLC: one record per PLC key in table 0 of hashFrmArr, all of
// it under mutex_plcinfo (nothing else is taken under it but the shared-memory semaphore of the
// station status words and the heap locks of a first record).
#include <cstdint>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace {

constexpr uint32_t kKeyBits = 0x00FFFFFFu;
constexpr uint32_t kRequestTicks = 20;
constexpr uint32_t kNoResponseTicks = 50;
constexpr uint32_t kNotReadyTicks = 100;
// The per-address limits are 64-bit so that multiplying them by a 32-bit addrItems cannot
// overflow, even when appendAddrItems has capped it at UINT32_MAX.
constexpr uint64_t kNoResponsePerAddr = 512;
constexpr uint64_t kErrorsPerAddr = 128;
constexpr uint64_t kPendingPerAddr = 1024;
constexpr uint8_t kCommErrorStyle29 = 0x55;
constexpr int kEepromHeadBytes = 24;  // bytes 0-23 of the EEPROM shadow

// Status of an answer, as the request client reports it.
constexpr int kStatusPending = 0;
constexpr int kStatusAnswered = 1;
constexpr int kStatusNoResponse = 2;
constexpr int kStatusError = 3;
constexpr int kStatusAnsweredLate = 4;

uint32_t now() { return timer_info.load(std::memory_order_acquire); }
// Ticks since `then`, through a wrap of the counter.
uint32_t since(uint32_t then) { return now() - then; }

// The top byte of the key value is masked off, so keys that differ only there share one record.
// Lookup, insertion and detectDisableReg all go by this masked value.
uintptr_t keyValue(const VPLCInfo& k) { return k.getPLCKeyVal() & kKeyBits; }

VHashFrm* table() { return hashFrmArr[VHashFrm::kPlcErrInfo]; }

bool watched(const VRegAddr& a) { return a.regType < kRegTypeOwnFirst; }

}  // namespace

constinit VNakPlcs VPLCErrInfo::execptPlcInfo;

// ---- conditions ----

bool VPLCErrInfo::isGuiNoRequest() const { return since(lastRequestTick) > kRequestTicks; }

// Either limit is enough, the count or the time. With addrItems 3 the count trips at the 1537th
// status-2 answer, since 512 x 3 = 1536 is still allowed; with addrItems 0 the first one trips it.
// The time part can turn true without a new answer.
bool VPLCErrInfo::isPlcNoResponse() const {
  if (noResponseCount > kNoResponsePerAddr * addrItems) return true;
  return firstNoRespTick != 0 && since(firstNoRespTick) > kNoResponseTicks;
}

bool VPLCErrInfo::isPlcComErrors() const { return errorCount > kErrorsPerAddr * addrItems; }

// Unlike isPlcNoResponse, this needs both the count and the time to be exceeded, and the last
// request must be recent.
bool VPLCErrInfo::isServerNotReady() const {
  return !isGuiNoRequest() && pendingCount > kPendingPerAddr * addrItems && firstPendTick != 0 &&
         since(firstPendTick) > kNotReadyTicks;
}

// ---- one record ----

void VPLCErrInfo::loadRequestTime() {
  VMutexLock hold(mutex_plcinfo);
  // isGuiNoRequest measures from this stamp, which disposeLocked does not refresh. Once it is more
  // than 20 ticks old, the overtime, error and not-ready checks pass over the PLC.
  lastRequestTick = now();
}

void VPLCErrInfo::disposePlcSign(int status) {
  // Status 0 too: the pending counters share the record with the other threads' answers.
  VMutexLock hold(mutex_plcinfo);
  disposeLocked(status);
}

// Does the counting without taking the lock, so that statPLCError can find the record and count in
// one hold of mutex_plcinfo.
void VPLCErrInfo::disposeLocked(int status) {
  if (status == kStatusPending) {
    if (firstPendTick == 0) firstPendTick = now();
    ++pendingCount;
    return;
  }
  // Any status but pending ends the pending run, unknown values included.
  pendingCount = 0;
  firstPendTick = 0;
  switch (status) {
    case kStatusAnswered:
    case kStatusAnsweredLate:
      noResponseCount = 0;
      errorCount = 0;
      firstNoRespTick = 0;
      execptPlcInfo.del(key);
      updateComStatus(0);
      break;
    case kStatusNoResponse:
      ++noResponseCount;
      // Tested only when such an answer arrives, so a PLC past its time limit enters the list with
      // its next status-2 answer, not at the moment the limit passes.
      if (isPlcNoResponse()) {
        execptPlcInfo.add(key);
        updateComStatus(1);
      }
      if (firstNoRespTick == 0) firstNoRespTick = now();
      break;
    case kStatusError:
      // An error answer leaves a no-response run and the list entry as they are.
      ++errorCount;
      break;
    default:
      break;
  }
}

void VPLCErrInfo::updateComStatus(int state) {
  if (key.serverId != static_cast<uint8_t>(ownServerId()) || key.devicePort > 1) return;
  // Each port has 16 words of 16 stations: port 1, station 37 gives word kLwNoResponse + 16 + 2
  // and bit 5.
  const int word = sysreg::kLwNoResponse + 16 * key.devicePort + key.station / 16;
  const uint16_t bit = static_cast<uint16_t>(1u << (key.station % 16));
  VLwObj& lw = VLwObj::Instance();
  // Every answer comes here: a word that already shows the state is left without a semaphore call.
  if (const int shown = lw.peekSegmentWord(word); shown >= 0 && ((shown & bit) != 0) == (state != 0)) return;
  uint8_t b[2];
  const VRegAddr at = ownLwAddr(static_cast<uint32_t>(word), 1);
  // Reading and writing the word are two calls; the caller's mutex_plcinfo keeps an update for
  // another station in the same word from coming between them. A failed read changes nothing, and
  // a later call tries again.
  if (lw.readShareMem(at, b) != 1) return;
  const uint16_t old = byteio::get_u16le(b);
  const uint16_t want = state ? static_cast<uint16_t>(old | bit) : static_cast<uint16_t>(old & ~bit);
  if (want == old) return;
  byteio::put_u16le(b, want);
  lw.writeShareMem(at, b);
}

// ---- the table ----

VPLCErrInfo* VPLCErrInfo::lookupLocked(const VRegAddr& a, bool make) {
  VHashFrm* t = table();
  if (t == nullptr) return nullptr;
  const VPLCInfo k = getPLCInfo(a);
  const uintptr_t kv = keyValue(k);
  if (VHashItem* item = t->lookUp(kv)) return static_cast<VPLCErrInfo*>(item->data);
  // With make false an unknown PLC gives null, so a mere query leaves no record behind.
  if (!make) return nullptr;
  auto* rec = new VPLCErrInfo(VPLCInfo{k.serverId, k.devicePort, k.station, 0});
  if (rec == nullptr) return nullptr;
  // When the table does not take the record, nothing else refers to it, so it is freed here and
  // the caller gets null.
  if (t->insItem(kv, rec) == nullptr) {
    delete rec;
    return nullptr;
  }
  return rec;
}

template <typename F>
VPLCErrInfo* VPLCErrInfo::firstRecordLocked(F&& pred) {
  // Stops at the first record for which pred returns true; a pred that keeps returning false
  // visits them all, which resetPlcInfos uses as a plain loop. The next link is read after pred
  // has run, so pred must leave the record in the list.
  VHashFrm* t = table();
  if (t == nullptr) return nullptr;
  VListHead* head = t->lruHead();
  for (VListHead* l = head->next; l != head; l = l->next) {
    auto* rec = static_cast<VPLCErrInfo*>(VHashItem::getLruItem(l)->data);
    if (rec != nullptr && pred(*rec)) return rec;
  }
  return nullptr;
}

VPLCErrInfo* VPLCErrInfo::seekPlcInfo(const VRegAddr& a) {
  VMutexLock hold(mutex_plcinfo);
  // The pointer outlives the lock. It stays valid because records are reset in place, but their
  // fields still need mutex_plcinfo.
  return lookupLocked(a, true);
}

VPLCErrInfo* VPLCErrInfo::statPLCError(const VRegAddr& a, int status) {
  if (!watched(a)) return nullptr;
  VMutexLock hold(mutex_plcinfo);
  VPLCErrInfo* rec = lookupLocked(a, true);
  if (rec != nullptr) rec->disposeLocked(status);
  return rec;
}

void VPLCErrInfo::appendAddrItems(const VRegAddr& a, unsigned n) {
  if (!watched(a)) return;
  VMutexLock hold(mutex_plcinfo);
  VPLCErrInfo* rec = lookupLocked(a, true);
  if (rec == nullptr) return;
  // A new record starts with addrItems 1, so appending 3 gives 4 and raises the no-response limit
  // to 2048. The sum is formed in 64 bits and capped instead of wrapping to a small limit.
  const uint64_t sum = static_cast<uint64_t>(rec->addrItems) + n;
  rec->addrItems = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

void VPLCErrInfo::reduceAddrItems(const VRegAddr& a, unsigned n) {
  if (!watched(a)) return;
  VMutexLock hold(mutex_plcinfo);
  VPLCErrInfo* rec = lookupLocked(a, true);
  if (rec == nullptr) return;
  rec->addrItems = rec->addrItems > n ? rec->addrItems - n : 0;
  // Withdrawn addresses end the non-answering state: with the skip option on, no request would
  // ever reach the PLC again to end it otherwise.
  execptPlcInfo.del(rec->key);
  // Both fields must go, since isPlcNoResponse accepts either one and CheckComNak asks it, not the
  // list.
  rec->noResponseCount = 0;
  rec->firstNoRespTick = 0;
  rec->updateComStatus(0);
}

int VPLCErrInfo::CheckComNak(const VRegAddr& a) {
  VMutexLock hold(mutex_plcinfo);
  const VPLCErrInfo* rec = lookupLocked(a, false);
  return rec != nullptr && rec->isPlcNoResponse() ? 1 : 0;
}

int VPLCErrInfo::checkDisableItems(VPLCInfo* out) {
  if (!isErrorInfo(kSkipDeadPlcsBit)) return 0;
  VMutexLock hold(mutex_plcinfo);
  int n = 0;
  firstRecordLocked([&](const VPLCErrInfo& r) {
    if (r.isPlcNoResponse()) {
      if (out != nullptr) out[n] = r.key;
      ++n;
    }
    // Ending the walk at kMaxDisabled keeps out[n] inside the caller's array, which must hold that
    // many keys.
    return n >= kMaxDisabled;
  });
  return n;
}

int VPLCErrInfo::detectDisableReg(const VRegAddr& a) {
  VPLCInfo keys[kMaxDisabled];
  // The keys are copies, so the comparison below needs no lock. Non-answering PLCs beyond the
  // first 64 found are not detected.
  const int n = checkDisableItems(keys);
  const uintptr_t k = keyValue(getPLCInfo(a));
  for (int i = 0; i < n; ++i)
    if (keyValue(keys[i]) == k) return 1;
  return 0;
}

int VPLCErrInfo::checkPlcComOvertime() {
  bool found;
  {
    VMutexLock hold(mutex_plcinfo);
    // An empty list saves the walk. A listed PLC that gui no longer asks raises no message.
    found = !execptPlcInfo.empty() && firstRecordLocked([](const VPLCErrInfo& r) {
                                        return r.isPlcNoResponse() && !r.isGuiNoRequest();
                                      }) != nullptr;
  }
  if (!found) return 0;
  trigErrorInfo(kMsgPlcNoResponse);
  // The result reports the condition, even when trigErrorInfo drops the message because it is
  // masked or hidden on this model.
  return 1;
}

int VPLCErrInfo::checkPlcComError() {
  bool found;
  {
    VMutexLock hold(mutex_plcinfo);
    found = firstRecordLocked(
                [](const VPLCErrInfo& r) { return r.isPlcComErrors() && !r.isGuiNoRequest(); }) != nullptr;
  }
  if (!found) return 0;
  // Byte 21 of the launcher's EEPROM shadow chooses how the errors are shown.
  uint8_t head[kEepromHeadBytes] = {};
  // Read after the lock is released, as only the semaphore and heap locks may be taken under it. A
  // short read selects kMsgPlcResponseError.
  const bool style29 = VInComObj::readSRAM(head, 0, kEepromHeadBytes) == kEepromHeadBytes &&
                       head[SramMap::kCommErrorStyle] == kCommErrorStyle29;
  trigErrorInfo(style29 ? kMsgPixrelayError : kMsgPlcResponseError);
  return 1;
}

int VPLCErrInfo::checkServerNotReady() {
  bool found;
  {
    VMutexLock hold(mutex_plcinfo);
    found = firstRecordLocked([](const VPLCErrInfo& r) { return r.isServerNotReady(); }) != nullptr;
  }
  if (!found) return 0;
  trigErrorInfo(kMsgServerNotReady);
  return 1;
}

void VPLCErrInfo::resetPlcInfos() {
  VMutexLock hold(mutex_plcinfo);
  firstRecordLocked([](VPLCErrInfo& r) {
    // Assigning a fresh record over the old one keeps its address and key, so the table entry and
    // pointers already handed out stay valid; addrItems returns to 1.
    r = VPLCErrInfo(r.key);
    return false;
  });
  execptPlcInfo.clear();
}
