/*
 * Carries each change of the memory ring to the event stores on a separate thread, and brings a
 * stored ring back at start. The main loop posts a slot number with a snapshot of the ring's
 * counters; the thread copies the slot, has each valid store write it, then lets the store compare
 * itself with the whole ring and rewrite itself if they differ. Where both are held, a store's
 * lock is taken before ringMutex(), and new code must keep that order. A generation number ties
 * each queued change to the clear it precedes. initExStore empties the ring, so readEventLogInfo
 * has to run after it.
 */
#include "gui/history/VEventStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "gui/base/RingList.h"
#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VCharset.h"
#include "gui/graphics/VString.h"
#include "gui/graphics/VText.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VCsvEvent.h"
#include "shared/byteio.h"

namespace {

// Settings-block words of the SRAM ring: the records configured and the recipe words before it.
constexpr size_t kSetEvtRecords = 120;
constexpr size_t kSetEvtRecipeWords = 124;
// Projects of this format version and below keep no file store.
constexpr uint32_t kNoFileStoreUpTo = 15;
// What a load reads behind the file's head.
constexpr int kFileLoadBytes = 36864;
// Event text beyond this many units is left out of a CSV line.
constexpr int kTextUnits = 2048;

// A remainder that never goes negative, so stepping back from slot 0 wraps: ringMod(-1, 1024) is
// 1023. n must be above 0.
int ringMod(int64_t v, int64_t n) { return static_cast<int>(((v % n) + n) % n); }

// One queued change and the clear it belongs to: a change posted before a clear is not written
// after it.
struct QueuedItem {
  EvtStoreItem item;
  uint32_t generation = 0;
};

// State shared by the main loop and the store thread. The flags and counters are atomic; m and cv
// serve only those who wait for done to rise.
struct StoreQueue {
  WakeRing<QueuedItem, VEventObj::kStoreQueue> list;
  std::atomic<bool> stop{false};
  std::atomic<bool> startOnUse{true};
  std::atomic<uint32_t> generation{0};
  std::atomic<uint64_t> posted{0}, dropped{0}, done{0};
  std::mutex m;
  std::condition_variable cv;
};

// Never destroyed: the thread may still wait on it while the process exits.
StoreQueue& queue() {
  static StoreQueue* q = new StoreQueue;
  return *q;
}

// The memory ring copied as one unit.
void copyRing(VEventRecord* out) {
  std::lock_guard<std::mutex> lock(VEventObj::ringMutex());
  std::copy(VEventObj::curEventRecord, VEventObj::curEventRecord + VEventObj::kRingSlots, out);
}

// Stored indexes are later used to address pEventLogList, so a ring saved with a different event
// list must be refused if even one index falls outside the present one.
bool indexesValid(const VEventRecord* ring, int n) {
  for (int i = 0; i < n; ++i)
    if (ring[i].eventIdx < 0 || static_cast<uint32_t>(ring[i].eventIdx) >= VEventObj::event_list_amount)
      return false;
  return true;
}

// The same record, whatever its flags and later stamps say.
bool sameRecord(const VEventRecord& a, const VEventRecord& b) {
  return a.eventIdx == b.eventIdx && a.seqNo == b.seqNo && a.trigger == b.trigger;
}

// True for a record just triggered. Only such a change moves a store's counters on; an
// acknowledgement or recovery rewrites an existing slot.
bool isNewRecord(uint32_t flags) {
  return (flags & VEventRecord::kActive) != 0 && (flags & VEventRecord::kAcked) == 0;
}

// Runs on the store thread. The slot is read now, not at the post, so the record may already carry
// a later acknowledgement or recovery; what has to reflect the moment of the post travels in the
// item.
void processItem(const QueuedItem& q, std::vector<VEventRecord>& ring) {
  const EvtStoreItem& it = q.item;
  if (it.slot < 0 || it.slot >= VEventObj::kRingSlots) return;
  VEventRecord rec;
  {
    std::lock_guard<std::mutex> lock(VEventObj::ringMutex());
    rec = VEventObj::curEventRecord[it.slot];
  }
  bool copied = false;
  for (VEvtStore* s : VEventObj::EvtStore) {
    if (s == nullptr) continue;
    // The generation is compared while the store's lock is held. ClrRecInf raises it before asking
    // for the same lock, so a change is either written before the clear empties the store or sees
    // the new number and is dropped.
    std::lock_guard<std::mutex> lock(s->lock());
    // A clear since the post emptied the stores: the change is history the operator cleared.
    if (q.generation != queue().generation.load(std::memory_order_acquire)) return;
    if (s->isValid() == 0 || s->store(rec, it.position, it.mode, it.flags) == 0) continue;
    // One copy serves both stores, and it is made only if a store accepted the change. Copying
    // under ringMutex() keeps the main loop from changing a record halfway through, and the lock
    // is released before the slow writes start.
    if (!copied) copyRing(ring.data());
    copied = true;
    s->check(it.ctrl, ring.data());
  }
}

}  // namespace

// ---- the queue and the thread ----

int VEventObj::writeEventLogInfo(int slot, int position, int mode) {
  StoreQueue& q = queue();
  QueuedItem item;
  item.item.slot = slot;
  item.item.position = position;
  item.item.mode = mode;
  item.item.ctrl.count = static_cast<uint32_t>(curRecEvts);
  // The slot the next new record will take: 0 while next_evt_idx is -1, and 0 again after slot
  // 1023.
  item.item.ctrl.next = static_cast<uint32_t>(ringMod(int64_t{next_evt_idx} + 1, kRingSlots));
  if (slot >= 0 && slot < kRingSlots) {
    const VEventRecord& r = curEventRecord[slot];
    // The flags are frozen at the post. If the event recovers before the thread gets to it, the
    // slot no longer looks new, yet the store must still advance its counters for the trigger.
    item.item.flags = r.flags;
    if (r.eventIdx >= 0 && static_cast<uint32_t>(r.eventIdx) < event_list_amount)
      item.item.flags = pEventLogList[r.eventIdx].storeFlags(r);
  }
  item.generation = q.generation.load(std::memory_order_acquire);
  // A full queue costs only this posting: the change is counted as dropped and the record itself
  // remains in the memory ring.
  if (q.list.post(item) != 1) {
    q.dropped.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  q.posted.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

void* VEventObj::StoreEventInfo(void*) {
  StoreQueue& q = queue();
  // Scratch space for the ring copy, allocated once and reused for each item.
  std::vector<VEventRecord> ring(kRingSlots);
  while (q.list.waitForRecord([&] { return q.stop.load(std::memory_order_acquire); })) {
    // The item stays queued while it is written, so that whoever waits for the queue to empty
    // outlives the write.
    QueuedItem item;
    q.list.peek(&item);
    processItem(item, ring);
    q.list.take(nullptr);
    q.done.fetch_add(1, std::memory_order_release);
    // Taking the mutex between raising done and notifying closes a gap: a waiter that has just
    // found done too low still holds m until it sleeps, so it cannot miss this wake.
    std::lock_guard<std::mutex> lock(q.m);
    q.cv.notify_all();
  }
  return nullptr;
}

VEventObj::StoreCounts VEventObj::storeCounts() {
  const StoreQueue& q = queue();
  return StoreCounts{q.posted.load(), q.dropped.load(), q.done.load()};
}

// The target is a running total since the program began, so callers compare with
// storeCounts().posted rather than with the number of their own changes.
bool VEventObj::waitStored(uint64_t done, int timeoutMs) {
  StoreQueue& q = queue();
  std::unique_lock<std::mutex> lock(q.m);
  return q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return q.done.load() >= done; });
}

void VEventObj::setStoreThreadOnUse(bool on) { queue().startOnUse.store(on, std::memory_order_release); }

int VEventObj::startStoreThread() {
  return createSlotThreadOnce(kSlotEventStore, StoreEventInfo, nullptr, 1);
}

int VEventObj::stopStoreThread(int timeoutMs) {
  StoreQueue& q = queue();
  if (!isSlotBusy(kSlotEventStore)) return 1;
  // The flag is set before the wake, so that a thread sleeping on an empty queue finds it when it
  // tests its condition again.
  q.stop.store(true, std::memory_order_release);
  q.list.wakeAll();
  return stopSlotThread(kSlotEventStore, q.stop, timeoutMs);
}

// ---- load, clear ----

VEvtExData VEvtExData::decode(const uint8_t* in) {
  VEvtExData d;
  // Little-endian layout: medium in bytes 0-1, owner in byte 2, the CSV offset in bytes 4-7. Byte
  // 3 is not read.
  d.medium = byteio::get_u16le(in);
  d.owner = in[2];
  d.csvRecord = byteio::get_i32le(in + 4);
  return d;
}

void VEventObj::initExStoreFrom(const uint8_t* options) {
  if (options != nullptr) initExStore(VEvtExData::decode(options));
}

void VEventObj::initExStore(const VEvtExData& ex) {
  // Ends the old thread before its stores are replaced, and also empties the ring and the sequence
  // number, so nothing of an earlier project carries over.
  freeExStore();
  if (glob_start_area.formatVersion() > kNoFileStoreUpTo && ex.medium >= 1 && ex.medium <= 3) {
    VFileStoreHead head;
    std::memcpy(head.tag, ".evt", 4);
    head.owner = ex.owner;
    head.stamp = glob_start_area.projectStamp();
    head.medium = ex.medium;
    EvtStore[1] = new VUsbEvt(head, ex.csvRecord);
  }
  // Comes first in the array and is therefore the first source that readEventLogInfo tries, ahead
  // of the file.
  EvtStore[0] = new VRwEvt();
  const bool valid = (EvtStore[0] != nullptr && EvtStore[0]->isValid() != 0) ||
                     (EvtStore[1] != nullptr && EvtStore[1]->isValid() != 0);
  if (valid && queue().startOnUse.load(std::memory_order_acquire)) startStoreThread();
}

void VEventObj::freeExStore() {
  StoreQueue& q = queue();
  // The thread follows the EvtStore pointers without a lock on the pointers themselves, so it has
  // to end before they are deleted.
  stopStoreThread(60000);
  // Whatever a stopped thread left is no change of the stores that follow; it counts as done.
  q.done.fetch_add(static_cast<uint64_t>(q.list.drain()), std::memory_order_release);
  for (VEvtStore*& s : EvtStore) {
    delete s;
    s = nullptr;
  }
  std::lock_guard<std::mutex> lock(ringMutex());
  std::fill(curEventRecord, curEventRecord + kRingSlots, VEventRecord{});
  next_evt_idx = -1;
  curRecEvts = 0;
  newEvtSeqNum = 0;
}

// The SRAM store is asked first; one that is invalid or holds nothing passes the turn to the file
// store. The slots are loaded in place, which is why ringMutex() is held for the whole load.
int VEventObj::readEventLogInfo() {
  for (VEvtStore* s : EvtStore) {
    if (s == nullptr || s->isValid() == 0) continue;
    std::lock_guard<std::mutex> store(s->lock());
    std::lock_guard<std::mutex> ring(ringMutex());
    const int n = std::min(s->load(curEventRecord), static_cast<int>(kRingSlots));
    if (n <= 0) continue;
    // A load places the oldest record in slot 0 and the newest in slot n - 1. With 3 records the
    // newest slot is 2 and the next new record goes to slot 3.
    next_evt_idx = (n - 1) % kRingSlots;
    curRecEvts = n;
    // Numbering continues from the newest record and wraps at 16 bits: after 65535 comes 0.
    newEvtSeqNum = static_cast<uint16_t>(curEventRecord[n - 1].seqNo + 1);
    return 1;
  }
  return 0;
}

int VEventObj::ClrRecInf() {
  {
    // Only the counters are reset. The old records stay in their slots but no longer count as
    // valid. The lock is released before any store's lock is taken, which avoids taking the two in
    // the reverse order.
    std::lock_guard<std::mutex> lock(ringMutex());
    newEvtSeqNum = 0;
    curRecEvts = 0;
    next_evt_idx = -1;
  }
  // Must precede the loop: raised later, a change posted before the clear could be written into a
  // store already emptied.
  queue().generation.fetch_add(1, std::memory_order_acq_rel);
  int cleared = 0;
  for (VEvtStore* s : EvtStore) {
    if (s == nullptr) continue;
    std::lock_guard<std::mutex> lock(s->lock());
    // The result is 1 when at least one store reports a clear; the SRAM store reports 0 if it was
    // empty already.
    if (s->isValid() != 0 && s->clear() != 0) cleared = 1;
  }
  return cleared;
}

// ---- the SRAM store ----

VRwEvt::VRwEvt()
    : r_(glob_append_info.i32At(kSetEvtRecipeWords)), configured_(glob_append_info.i32At(kSetEvtRecords)) {}

int32_t VRwEvt::capacity() const { return SramEventRing::capacity(VInComObj::sramSize(), r_, configured_); }

uint32_t VRwEvt::count() const {
  // The mask keeps the word unsigned, so a count of 40,000 does not come out negative.
  return static_cast<uint32_t>(VLwObj::Instance().readLwDat(SramEventRing::kCountLw)) & 0xFFFFu;
}

uint32_t VRwEvt::next() const {
  return static_cast<uint32_t>(VLwObj::Instance().readLwDat(SramEventRing::kNextLw)) & 0xFFFFu;
}

void VRwEvt::setCounters(uint32_t count, uint32_t next) const {
  uint8_t b[2];
  byteio::put_u16le(b, static_cast<uint16_t>(count));
  VLwObj::Instance().writeLwDat(SramEventRing::kCountLw, b);
  byteio::put_u16le(b, static_cast<uint16_t>(next));
  VLwObj::Instance().writeLwDat(SramEventRing::kNextLw, b);
}

bool VRwEvt::readSlot(int32_t s, VEventRecord* out) const {
  const int64_t at = SramEventRing::slotAt(r_, s);
  uint8_t b[VEventRecord::kSize];
  // The SRAM routines take an int address, so the 64-bit slot address is tested before it is
  // narrowed. A short read counts as a failure and leaves *out alone.
  if (at < 0 || at > INT_MAX - static_cast<int64_t>(sizeof b) ||
      VInComObj::readSRAM(b, static_cast<int>(at), sizeof b) != static_cast<int>(sizeof b))
    return false;
  *out = VEventRecord::decode(b);
  return true;
}

bool VRwEvt::writeSlot(int32_t s, const VEventRecord& r) const {
  const int64_t at = SramEventRing::slotAt(r_, s);
  uint8_t b[VEventRecord::kSize];
  r.encode(b);
  return at >= 0 && at <= INT_MAX - static_cast<int64_t>(sizeof b) &&
         VInComObj::writeSRAM(b, static_cast<int>(at), sizeof b) == static_cast<int>(sizeof b);
}

int VRwEvt::load(VEventRecord* ring) {
  const int32_t c = SramEventRing::enterLoad(r_, configured_);
  // The stored count is not taken at its word: it is limited to the slots of the memory ring and
  // to the store's capacity.
  const int64_t n = std::min<int64_t>({count(), VEventObj::kRingSlots, c});
  if (n <= 0) return 0;
  const int64_t nx = next();
  // A next slot outside the ring would take records from beyond it.
  bool ok = nx < c;
  for (int64_t i = 0; ok && i < n; ++i) {
    // Walks from the oldest record to the newest, which sits just before nx. If fewer than n slots
    // lie below nx, the oldest ones are at the end of the ring: with c = 100, n = 5 and nx = 2 the
    // slots are 97, 98, 99, 0, 1.
    const int64_t s = n <= nx ? nx - n + i : (i < n - nx ? c - (n - nx) + i : i - (n - nx));
    ok = readSlot(static_cast<int32_t>(s), &ring[i]);
  }
  // One unreadable slot or one unknown event index discards the whole ring. Zeroing the counters
  // lets the store begin empty, and 0 tells the caller to try the next store.
  if (!ok || !indexesValid(ring, static_cast<int>(n))) {
    setCounters(0, 0);
    return 0;
  }
  return static_cast<int>(n);
}

int VRwEvt::store(const VEventRecord& record, int position, int /*mode*/, uint32_t flags) {
  const int32_t c = capacity();
  if (c <= 0 || position < 0 || c < position) return 0;
  const uint32_t nx = next() % static_cast<uint32_t>(c);
  // position counts back from the next free slot: 0 is where a new record goes, 1 is the newest
  // one stored. With c = 100 and next at 0, position 1 gives slot 99.
  const int slot = ringMod(int64_t{nx} - position, c);
  // An older record goes over its own slot only: after a dropped change, or a start from the file
  // store, the slot at its position holds another record, and the check rewrites the ring.
  VEventRecord there;
  // Returns 1 although nothing was written, because processItem calls check only after a
  // successful store, and that check is what can repair the ring.
  if (position > 0 && (!readSlot(slot, &there) || !sameRecord(there, record))) return 1;
  if (!writeSlot(slot, record)) return 0;
  // The counters move only after the record is in place, so they never cover a slot whose write
  // failed. The count stops at c while next wraps to 0 and the oldest record is overwritten from
  // then on.
  if (isNewRecord(flags))
    setCounters(std::min<uint32_t>(count() + 1, static_cast<uint32_t>(c)),
                nx + 1 >= static_cast<uint32_t>(c) ? 0 : nx + 1);
  return 1;
}

int VRwEvt::check(const VEvtCtrlInfo& ctrl, const VEventRecord* ring) {
  const int32_t c = capacity();
  if (c <= 0) return 0;
  const uint32_t memCount = std::min<uint32_t>(ctrl.count, VEventObj::kRingSlots);
  const uint32_t held = std::min<uint32_t>(count(), static_cast<uint32_t>(c));
  const int memNewest = ringMod(int64_t{ctrl.next} - 1, VEventObj::kRingSlots);
  VEventRecord mine;
  // Two empty rings agree. Otherwise the counts must match, as far as the capacity allows, and the
  // newest record must be the same one; stamps and flags are not compared.
  bool same = memCount == 0 && held == 0;
  if (memCount > 0 && held == std::min<uint32_t>(memCount, static_cast<uint32_t>(c)) &&
      readSlot(ringMod(int64_t{next()} - 1, c), &mine))
    same = sameRecord(mine, ring[memNewest]);
  if (same) return 1;
  // Writes the newest n records from slot 0 upward. With 300 records in memory, ctrl.next at 300
  // and c = 256, memory slots 44 to 299 go to slots 0 to 255, and next becomes 256 % 256 = 0.
  const uint32_t n = std::min<uint32_t>(memCount, static_cast<uint32_t>(c));
  for (uint32_t j = 0; j < n; ++j)
    if (!writeSlot(static_cast<int32_t>(j), ring[ringMod(int64_t{ctrl.next} - n + j, VEventObj::kRingSlots)]))
      return 0;
  setCounters(n, n % static_cast<uint32_t>(c));
  return 1;
}

int VRwEvt::clear() {
  // An empty store is reported as 0. Otherwise the records stay in SRAM and only the counters go
  // to zero, which is enough since every read is bounded by them.
  if (count() == 0) return 0;
  setCounters(0, 0);
  return 1;
}

// ---- the file store ----

VUsbEvt::VUsbEvt(const VFileStoreHead& head, int csvRecord) : head_(head) {
  if (csvRecord > 0) csv_.reset(new VCsvEvent(csvRecord, static_cast<int>(head_.medium)));
}

VUsbEvt::~VUsbEvt() = default;

// Either half is enough: CSV lines can be written without a hold file, and a stamp of 0 switches
// off only the hold file, as the methods below test it themselves.
int VUsbEvt::isValid() const { return csv_ != nullptr || head_.stamp != 0 ? 1 : 0; }

// The presence bits of the three media are consecutive, so medium 2 is found one bit after the SD
// card's.
bool VUsbEvt::present() const {
  return head_.medium >= 1 && head_.medium <= 3 &&
         (VLwObj::Instance().readLBDat(sysreg::kLbSdPresent + static_cast<int>(head_.medium) - 1, 1) & 1) !=
             0;
}

bool VUsbEvt::folder(VUsbMem* f) const {
  const std::string at = holdFolderOf(static_cast<int>(head_.medium));
  return !at.empty() && f->go(at.c_str()) == 1;
}

bool VUsbEvt::readCtrl(EventHoldImage::Ctrl* c) {
  VUsbMem f;
  uint8_t b[EventHoldImage::Ctrl::kSize];
  // Fewer bytes than a full control block count as no control at all, the same as a missing file.
  if (!folder(&f) || f.loadHold(head_, b, sizeof b) < static_cast<int>(sizeof b)) return false;
  *c = EventHoldImage::Ctrl::decode(b);
  return true;
}

int VUsbEvt::writeCtrl(uint32_t count, uint32_t next) {
  VUsbMem f;
  uint8_t b[EventHoldImage::Ctrl::kSize];
  EventHoldImage::Ctrl{count, next}.encode(b);
  return folder(&f) && f.storeHold(head_, b, sizeof b, EventHoldImage::kCountAt) == 1 ? 1 : 0;
}

// Builds one mode byte, the text, then two zero bytes as terminator. The length returned includes
// the mode byte but not the zeros, and *chars counts text units only. With an unknown event or no
// text, just the mode byte is set and the terminator is left to the caller's zeroed buffer.
size_t VUsbEvt::csvLine(const VEventRecord& record, int mode, uint32_t flags, bool unicode, uint8_t* out,
                        size_t room, int* chars) {
  *chars = 0;
  if (room < 3) return 0;
  size_t len = 0;
  out[len++] = static_cast<uint8_t>(mode);
  if (record.eventIdx < 0 || static_cast<uint32_t>(record.eventIdx) >= VEventObj::event_list_amount)
    return len;
  VText* const text = VEventObj::pEventLogList[record.eventIdx].text;
  if (text == nullptr) return len;
  std::vector<uint16_t> units(kTextUnits);
  int n;
  {
    std::lock_guard<std::mutex> lock(VEventObj::textMutex());
    n = std::clamp(text->loadText(units.data(), kTextUnits), 0, kTextUnits);
  }
  // The fields resolved in a copy of its own: the event's text stays as the screen uses it.
  VString s;
  if (n > 0 && s.setText(units.data(), n) == 1) {
    // The row count field has 8 bits, so larger values are held at 255 instead of wrapping.
    s.rows = static_cast<uint8_t>(std::min(VString::strRows(s.text, s.length), 255));
    s.parseFormatStr(nullptr);
    s.prsExFmtStr();
    n = s.length;
    std::copy(s.text, s.text + n, units.begin());
  }
  for (int i = 0; i < n; ++i) {
    const uint16_t u = units[static_cast<size_t>(i)];
    // Starts as the unit itself, low byte first. That form is kept for Unicode output of plain
    // characters and for texts flagged kTrueTypeText; other units from 0x80 up are replaced by
    // CvtHzkCode, and a plain character in an 8-bit file takes one byte.
    uint8_t b[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
    size_t w = 2;
    if (u < 0x80)
      w = unicode ? 2 : 1;
    else if ((flags & EvtStoreItem::kTrueTypeText) == 0)
      CvtHzkCode(u, b, unicode ? 1 : 0);
    // Keeps two bytes back for the terminator and never splits a character.
    if (len + w > room - 2) break;
    std::memcpy(out + len, b, w);
    len += w;
    ++*chars;
  }
  out[len] = 0;
  out[len + 1] = 0;
  return len;
}

int VUsbEvt::store(const VEventRecord& record, int position, int mode, uint32_t flags) {
  if (csv_ != nullptr) {
    // Room for the mode byte, 2,048 units of two bytes and the terminator: 4,099 bytes, all zero
    // at the start.
    std::vector<uint8_t> line(1 + 2 * kTextUnits + 2);
    int chars = 0;
    const size_t len = csvLine(record, mode, flags, csv_->unicode(), line.data(), line.size(), &chars);
    // The mode names the change: 0 trigger, 1 acknowledgement, anything else recovery. The line
    // carries the time of that change.
    const Time32 t = mode == 0 ? record.trigger : mode == 1 ? record.ack : record.recover;
    const timeval when = t.tv();
    // An 8-bit text is given its bytes, so that a pair of GB2312 bytes counts whole.
    csv_->appendItem(&when, line.data(), csv_->unicode() ? chars : static_cast<int>(len) - 1);
  }
  // Stands after the CSV part on purpose of order: a line is handed over even when the project has
  // no hold file or its medium is absent. Returning 0 also makes processItem skip the check.
  if (head_.stamp == 0 || !present()) return 0;
  // A file made just now starts with control {0, 0} and takes this change: the record would
  // else wait for the next change to reach the disk.
  EventHoldImage::Ctrl c;
  if (!readCtrl(&c) && writeCtrl(0, 0) != 1) return 0;
  const int slot = ringMod(int64_t{c.next} - position, EventHoldImage::kRecords);
  uint8_t b[VEventRecord::kSize];
  record.encode(b);
  VUsbMem f;
  if (!folder(&f) || f.storeHold(head_, b, sizeof b, static_cast<int>(EventHoldImage::slotAt(slot))) != 1)
    return 0;
  // The record is already on the medium when the control is updated. The count stops at kRecords
  // while next keeps wrapping.
  if (isNewRecord(flags)) {
    const uint32_t count = c.count <= EventHoldImage::kRecords - 1 ? c.count + 1 : c.count;
    const uint32_t next = ringMod(int64_t{c.next} + 1, EventHoldImage::kRecords);
    writeCtrl(count, next);
  }
  return 1;
}

int VUsbEvt::check(const VEvtCtrlInfo& ctrl, const VEventRecord* ring) {
  if (head_.stamp == 0) return 0;
  EventHoldImage::Ctrl c;
  if (!readCtrl(&c)) return 0;
  const EventHoldImage::Ctrl want{std::min<uint32_t>(ctrl.count, EventHoldImage::kRecords),
                                  ctrl.next % EventHoldImage::kRecords};
  // Only count and next are compared, not the records, so an acknowledgement alone never causes a
  // full rewrite.
  if (c == want) return 1;
  std::vector<uint8_t> bytes(EventHoldImage::Ctrl::kSize + size_t{want.count} * VEventRecord::kSize);
  want.encode(bytes.data());
  // Records keep their memory slots, so the same next value fits both rings. This relies on memory
  // filling from slot 0: until the ring is full, slots 0 to count - 1 are exactly the valid ones.
  for (uint32_t s = 0; s < want.count; ++s)
    ring[s].encode(bytes.data() + EventHoldImage::Ctrl::kSize + size_t{s} * VEventRecord::kSize);
  VUsbMem f;
  return folder(&f) && f.storeHold(head_, bytes.data(), static_cast<int>(bytes.size()),
                                   EventHoldImage::kCountAt) == 1
             ? 1
             : 0;
}

int VUsbEvt::load(VEventRecord* ring) {
  if (head_.stamp == 0) return 0;
  VUsbMem f;
  if (!folder(&f)) return 0;
  std::vector<uint8_t> bytes(kFileLoadBytes);
  const int got = f.loadHold(head_, bytes.data(), kFileLoadBytes);
  // A file that cannot be read is left as it is; only contents that were read and fail the tests
  // below get their control reset.
  if (got < 0) return 0;
  const int64_t whole = std::min<int64_t>(wholeRecords(got), EventHoldImage::kRecords);
  bool ok = got >= static_cast<int>(EventHoldImage::Ctrl::kSize);
  const EventHoldImage::Ctrl c = ok ? EventHoldImage::Ctrl::decode(bytes.data()) : EventHoldImage::Ctrl{};
  // Both control values must lie within the whole records actually read, since they are used as
  // indexes into bytes. This catches a file cut short.
  ok = ok && c.count <= EventHoldImage::kRecords && c.count <= whole && c.next <= whole;
  if (ok && c.count == 0) return 0;
  if (ok) {
    const auto at = [&](int64_t s) {
      return VEventRecord::decode(bytes.data() + EventHoldImage::Ctrl::kSize + s * VEventRecord::kSize);
    };
    const int64_t n = c.count, nx = c.next;
    // Oldest first, as in memory. A next below the count means the ring has wrapped and the oldest
    // record is at next: count 5 and next 2 give slots 2, 3, 4, 0, 1. Count 5 and next 8 give
    // slots 3 to 7.
    for (int64_t i = 0; i < n; ++i) ring[i] = at(nx > n ? nx - n + i : (i < n - nx ? nx + i : i - (n - nx)));
    ok = indexesValid(ring, static_cast<int>(n));
  }
  if (!ok) {
    writeCtrl(0, 0);
    return 0;
  }
  return static_cast<int>(c.count);
}

int VUsbEvt::clear() {
  if (head_.stamp == 0 || !present()) return 0;
  // Zeroes the control only; the record bytes remain until they are overwritten, and CSV lines
  // already handed over are not touched.
  writeCtrl(0, 0);
  return 1;
}
