/*
 * Samples register blocks in the background and keeps the records for the charts. The sampling
 * thread runs samplingTurn, which passes every sampler through updateDatBuf: a due cycle or
 * trigger starts a read, the block arrives in packs, and once all packs are in, the stores close
 * the record. Outside that thread, refreshHolder copies the control register into status_ and
 * carries out clears. mutex_ guards the stores between the two sides, while status_ and the pack
 * states are atomics. The lookup methods take no lock, so their caller must hold it where records
 * may change.
 */
#include "gui/history/VDiagramObj.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/history/VGraphPrint.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

VDiagramObj** VDiagramObj::BkGraphObjList = nullptr;
// Counts the objects in the list: the first BkTrendItems are trends, the rest diagrams.
int VDiagramObj::BkGraphItems = 0;
int VDiagramObj::BkTrendItems = 0;
// Ticks between the last two turns that saw the tick change. It is only used on a turn with a new
// tick, so its old value does no harm in between.
std::atomic<int> VDiagramObj::DiffTicks{0};

namespace {

using R = DiagramObjRecord;

std::atomic<uint64_t> turns{0};
std::atomic<uint64_t> tickPassCount{0};
std::atomic<bool> stopRequested{false};
std::mutex endLock;
std::condition_variable endCond;

// A register value of at most 4 bytes, little-endian into a word.
uint32_t wordOf(const uint8_t* b, int n) {
  uint32_t v = 0;
  for (int i = std::min(n, 4); i-- > 0;) v = (v << 8) | b[i];
  return v;
}

}  // namespace

// State 1 counts as a finished write in checkClear, so the first clear request is carried out at
// once.
VDiagramObj::VDiagramObj() { state = 1; }

VDiagramObj::~VDiagramObj() {
  // The printer reads the channels and the stores.
  delete printer;
  printer = nullptr;
  stores_[0].reset();
  stores_[1].reset();
  delete[] channels;
  channels = nullptr;
  delete cycleReg;
  cycleReg = nullptr;
}

// Without the tick flag the value counts in tens: 50 gives 500 ticks. A zero becomes 1 so that the
// countdown has a length, and the 64-bit product is capped at INT32_MAX instead of wrapping.
int VDiagramObj::cycleFromValue(uint32_t v) const {
  uint64_t c = v;
  if ((flags & R::kCycleInTicks) == 0) c *= 10;
  if (c == 0) c = 1;
  return static_cast<int>(std::min<uint64_t>(c, INT32_MAX));
}

// A full record lists one offset per channel, and an offset of zero or less leaves that channel at
// its defaults. Otherwise the channels only take their data type from the block's element size. If
// the array cannot be allocated the count becomes 0, so loops over the channels stay valid.
void VDiagramObj::initChannels(int offset, bool full, uint32_t count, int channelsAt) {
  const PrjBytes f;
  channelCount = count;
  channels = channelCount != 0 ? new (std::nothrow) VGraphChannel[channelCount] : nullptr;
  if (channels == nullptr) {
    channelCount = 0;
    return;
  }
  for (uint32_t i = 0; i < channelCount; ++i) {
    if (full) {
      int32_t at = 0;
      if (f.i32(static_cast<int64_t>(offset) + channelsAt + 4 * static_cast<int64_t>(i), &at) && at > 0)
        channels[i].init(at, 1, block);
    } else {
      channels[i].dataType = block.elemBytes == 2 ? kSampInt16 : kSampInt32;
    }
  }
}

// Adds up the channels' bytes in order and cuts the count at the first one that passes the
// sample's end. With an 8-byte sample, one value per channel and 4-byte channels, the third would
// reach 12, so two stay. The array keeps its length; only the count shrinks.
void VDiagramObj::dropChannelsPastTheSample(int offset, uint32_t valuesPerChannel) {
  const uint64_t sample = static_cast<uint64_t>(std::max(getBytes(block), 0));
  uint64_t used = 0;
  for (uint32_t i = 0; i < channelCount; ++i) {
    used += static_cast<uint64_t>(channels[i].size()) * valuesPerChannel;
    if (used > sample) {
      std::fprintf(stderr, "trend sampler at %d: channels %u-%u lie past the %llu-byte sample, dropped\n",
                   offset, i + 1, channelCount, static_cast<unsigned long long>(sample));
      channelCount = i;
      return;
    }
  }
}

// The order matters: flags are settled before the stores are chosen, channels are cut to the
// sample before the stores receive their count, and the printer comes last because it reads both.
void VDiagramObj::init(int offset, int k, int isPrivate) {
  const PrjBytes f;
  const int format = static_cast<int>(glob_start_area.formatVersion());
  const bool full = format > 23 && isPrivate == 0;
  kind = k;
  uint8_t b[VRegAddr::kSize];
  if (f.at(offset + R::kBlock, b, VRegAddr::kSize)) block = VRegAddr::decode(b);
  uint32_t cycleValue = 0;
  int32_t csv = 0;
  if (f.at(offset + R::kCycle, b, 4)) cycleValue = byteio::get_u32le(b);
  f.u16(offset + R::kPages, &pages);
  f.u16(offset + R::kDots, &dots);
  f.u16(offset + R::kFlags, &flags);
  f.u16(offset + R::kSampsPerRecord, &sampsPerRecord);
  // A private sampler's SRAM word and CSV settings overlap its component's main register: it keeps
  // its samples in memory only, whatever its flags say.
  if (isPrivate != 0) flags &= static_cast<uint16_t>(~(R::kSramStore | R::kHoldFileStore | R::kCsvHistory));
  if (f.at(offset + R::kSramWord, b, 4)) sramWord = byteio::get_u32le(b);
  if (format > 15) f.i32(offset + R::kCsv, &csv);
  if ((flags & R::kControlReg) != 0) initBackCmpBase(offset + R::kControl);
  int32_t printSettings = 0;
  if (full) {
    if (triggerMode() != 0) secondReg = new VCommParts(offset + R::kTrigger, 1);
    uint32_t recorded = 0;
    if (f.at(offset + R::kChannelCount, b, 4)) recorded = byteio::get_u32le(b);
    uint32_t kept = recorded;
    if (kept > R::kMaxChannels) {
      std::fprintf(stderr, "trend sampler at %d: %u channels, the first %u kept\n", offset, recorded,
                   R::kMaxChannels);
      kept = R::kMaxChannels;
    }
    initChannels(offset, true, kept, R::kChannels);
    // The fields behind the channel offsets sit behind all of them, kept or not.
    const int64_t behind = static_cast<int64_t>(offset) + R::kChannels + 4 * static_cast<int64_t>(recorded);
    // The step uses the recorded count, not the kept one; otherwise a record with too many
    // channels would have its last offsets read as print settings.
    f.i32(behind, &printSettings);
    if (format > 25 && f.at(behind + 4, b, 4)) extraFlags = byteio::get_u32le(b);
    if ((extraFlags & R::kExCycleReg) != 0 && behind + 8 <= INT32_MAX)
      cycleReg = new VCommParts(static_cast<int>(behind + 8), 1);
  } else {
    initChannels(offset, false, static_cast<uint32_t>(std::clamp<int>(block.count, 0, R::kMaxChannels)), 0);
  }
  if (sampsPerRecord == 0) sampsPerRecord = 1;
  const bool fullPages = kind == 0 || (flags & R::kDiagramFullPages) != 0;
  // With 3 pages of 100 dots, full pages give 300 records of one value per channel; otherwise
  // there are 3 records holding 100 values per channel.
  const uint32_t capacity = fullPages ? static_cast<uint32_t>(pages) * dots : pages;
  const uint32_t valuesPerChannel = fullPages ? 1 : dots;
  dropChannelsPastTheSample(offset, valuesPerChannel);
  cycle = cycleFromValue(cycleValue);
  countdown = cycle;
  // A pack never holds more than one read's room. The pack limit is a link's: the registers of
  // this panel's own spaces are read in one piece.
  packMax_ = VComObj::isLink(VComObj::routeOf(block)) ? std::max(writePackMaxRegs(block), 1) : INT16_MAX;
  if (block.elemBytes != 0) packMax_ = std::min(packMax_, kPackBuf / block.elemBytes);
  // Rounds up so that the remainder gets its own pack: 100 registers at 32 per pack make 4 packs.
  packCount = block.count > 0 ? (block.count + packMax_ - 1) / packMax_ : 0;
  packStates_.reset(new (std::nothrow) std::atomic<int32_t>[static_cast<size_t>(std::max(packCount, 1))]);
  packBuf_.reset(new (std::nothrow) uint8_t[kPackBuf]);
  // Without its buffers the sampler has no packs, so realtimeCom asks for nothing and closes no
  // record.
  if (packStates_ == nullptr || packBuf_ == nullptr) packCount = 0;
  // Packs start as done, so that isComNAK reports no open read before the first sample.
  for (int i = 0; i < packCount; ++i) packStates_[i].store(kPackDone, std::memory_order_relaxed);
  if ((flags & R::kCsvHistory) == 0 || R::medium(flags) == 0) csv = 0;
  VFileStoreHead head;
  std::memcpy(head.tag, ".trd", 4);
  head.owner = static_cast<uint32_t>(offset);
  head.stamp = glob_start_area.projectStamp();
  head.medium = static_cast<uint32_t>(R::medium(flags));
  VTrendCtrlInfo ctrl;
  ctrl.capacity = capacity;
  ctrl.sampleSize = static_cast<uint32_t>(std::max(getBytes(block), 0));
  ctrl.channels = channelCount;
  ctrl.valuesPerChannel = static_cast<uint16_t>(valuesPerChannel);
  // The CSV history goes with the first store made.
  if ((flags & R::kSramStore) != 0) {
    if (TrendHoldImage::liesInSram(sramWord, ctrl, VInComObj::sramSize())) {
      stores_[0].reset(new VRwMemTrend(head, ctrl, static_cast<uint32_t>(TrendHoldImage::sramAddr(sramWord)),
                                       csv, channels));
      if (stores_[0] != nullptr) csv = 0;
    } else {
      std::fprintf(
          stderr,
          "trend sampler at %d: its %llu-byte image at SRAM word %u passes the %d-byte SRAM, kept in "
          "memory\n",
          offset, static_cast<unsigned long long>(TrendHoldImage::size(ctrl)), sramWord,
          VInComObj::sramSize());
    }
  }
  if ((flags & R::kHoldFileStore) != 0 && head.medium != 0) {
    stores_[1].reset(new VUsbTrend(head, ctrl, csv, channels));
    if (stores_[1] != nullptr) csv = 0;
  }
  // The memory store is the fallback when neither other store was made, so theObjStore has one to
  // return even if the SRAM image did not fit.
  if (stores_[0] == nullptr && stores_[1] == nullptr)
    stores_[0].reset(new VSdMemTrend(head, ctrl, csv, channels));
  for (const std::unique_ptr<VTrendStore>& s : stores_)
    if (s != nullptr) s->init();
  if (kind == 0 && printSettings > 0) makePrinter(offset, printSettings);
}

// A refused print record costs only the printer; the sampler goes on without it. initObjMem runs
// only on an accepted record.
void VDiagramObj::makePrinter(int offset, int recordAt) {
  auto* p = new VGraphPrint(recordAt, this);
  if (p == nullptr) return;
  if (!p->ok()) {
    std::fprintf(stderr, "trend sampler at %d: its chart print record at %d %s: no chart printer\n", offset,
                 recordAt, p->refusal());
    delete p;
    return;
  }
  p->initObjMem();
  printer = p;
}

// Gathers the tags of the base, the cycle register and the printer in one list. The printer's tags
// stop at kMaxTags, so they cannot run past that limit.
int VDiagramObj::getCommServerID(unsigned int* ids) {
  int n = VBackCmpBase::getCommServerID(ids);
  if (cycleReg != nullptr) ids[n++] = markForSlot(*cycleReg);
  if (printer != nullptr) {
    unsigned more[VCmpMessage::kMaxParts];
    const int k = printer->getCommServerID(more);
    for (int i = 0; i < k && n < kMaxTags; ++i) ids[n++] = more[i];
  }
  return n;
}

void VDiagramObj::setWinComBufIndex(VWinCommBuf* bufs, int n) {
  VBackCmpBase::setWinComBufIndex(bufs, n);
  if (cycleReg != nullptr) cycleReg->setWinComBufIndex(bufs, n);
  if (printer != nullptr) printer->setWinComBufIndex(bufs, n);
}

int VDiagramObj::readSlotValue(const VCommParts* part, uint32_t* v) const {
  uint8_t b[4] = {};
  const int st = readComBufLocked(part, b, sizeof b);
  *v = wordOf(b, 4);
  return st;
}

// A hold or clear request blocks at once. A full store blocks only with the stop flag set;
// otherwise sampling carries on at capacity.
bool VDiagramObj::samplingBlocked() const {
  if ((status_.load(std::memory_order_acquire) & (kHold | kClear)) != 0) return true;
  if ((flags & R::kStopWhenFull) == 0) return false;
  // The main loop's clear changes the held count under the mutex.
  VMutexLock hold(mutex_);
  return isBufFull() != 0;
}

int VDiagramObj::isComNAK() const {
  for (int i = 0; i < packCount; ++i) {
    const int s = packStates_[i].load(std::memory_order_acquire);
    if (s == kPackReading || s == kPackPending) return 1;
  }
  return 0;
}

// Answers 1 when a sample is due, and uses up the event in doing so: the countdown restarts or the
// trigger value is remembered. It must therefore run once per new tick, with the ticks passed
// since the last.
int VDiagramObj::isTriging(int ticks) {
  const int mode = triggerMode();
  if (mode == 0) {
    countdown -= ticks;
    if (countdown > 0) return 0;
    // The overshoot of a late pass is not carried into the next cycle.
    uint32_t v = 0;
    // The cycle register is read only when the countdown ends, so a new value takes effect from
    // the next cycle. If the read fails, the old cycle stays.
    if (cycleReg != nullptr && readSlotValue(cycleReg, &v) != 0) cycle = cycleFromValue(v);
    countdown = cycle;
    return 1;
  }
  if (secondReg == nullptr) return 0;
  uint32_t v = 0;
  // A failed read or an unchanged word is no event. The whole word is compared, so in mode 1 a
  // change from 1 to 3 is due too, as bit 0 is set in the new value.
  if (readSlotValue(secondReg, &v) == 0 || v == spare) return 0;
  spare = v;
  // Mode 3 takes every change, mode 1 a new value with bit 0 set, and the remaining mode one with
  // bit 0 clear.
  const bool due = mode == 3 || (mode == 1) == ((v & 1) != 0);
  if (due && (flags & R::kTriggerWriteBack) != 0) {
    const VRegAddr& a = secondReg->addr;
    // At least 4 bytes, because put_u32le writes a full word even when the trigger register is
    // shorter.
    std::vector<uint8_t> data(static_cast<size_t>(std::max(getBytes(a), 4)));
    byteio::put_u32le(data.data(), v ^ 1u);
    VComObj::TheComObj(a)->sendCommDat(a, data.data(), regpack::REALTIME_WRITE, channel_);
  }
  return due ? 1 : 0;
}

VRegAddr VDiagramObj::packAddr(int pack) const {
  VRegAddr a = block;
  // The count is set to a full pack before stepping, so that each step moves one whole pack. It is
  // then cut to what is left: of 100 registers at 32 per pack, pack 3 keeps 4.
  a.count = static_cast<int16_t>(packMax_);
  for (int i = 0; i < pack; ++i) ++a;
  const int left = block.count - pack * packMax_;
  a.count = static_cast<int16_t>(std::min(left, packMax_));
  return a;
}

void VDiagramObj::storePack(int pack, const uint8_t* data, unsigned int len) {
  VMutexLock hold(mutex_);
  const VTrendStore* const s0 = theObjStore();
  if (s0 == nullptr) return;
  // Each pack before this one was full, so the byte offset is the pack number times the size of
  // pack 0. Bytes beyond the sample are cut off, and a pack that starts beyond it is dropped.
  const uint64_t at = static_cast<uint64_t>(pack) * static_cast<uint64_t>(getBytes(packAddr(0)));
  if (at >= s0->sampleSize()) return;
  len = std::min<unsigned int>(len, static_cast<unsigned int>(s0->sampleSize() - at));
  // Every store takes the pack, so a second store holds the data of the samples it closes.
  for (const std::unique_ptr<VTrendStore>& s : stores_)
    if (s != nullptr) s->storeData(data, static_cast<unsigned int>(at), len);
}

// With start 1 every pack is requested anew; otherwise only the open ones are asked for their
// result. Call it with 0 only while isComNAK is 1, since a call with all packs already done would
// close the record a second time. It returns 0 while a pack is open and 1 once none is, even if
// some failed.
int VDiagramObj::realtimeCom(int start, int ch) {
  for (int i = 0; i < packCount; ++i) {
    const int st = packStates_[i].load(std::memory_order_acquire);
    // A pack in state 3 is asked again as one in state 2: left alone, the sampler would stop.
    if (start != 1 && st != kPackReading && st != kPackPending) continue;
    const VRegAddr a = packAddr(i);
    const int r = VComObj::TheComObj(a)->recvCommDat(
        a, packBuf_.get(), start == 1 ? regpack::REALTIME_READ : regpack::REALTIME_READ_CHECK, ch);
    packStates_[i].store(r, std::memory_order_release);
    if (r == kPackDone)
      storePack(i, packBuf_.get(), static_cast<unsigned int>(std::min(getBytes(a), kPackBuf)));
  }
  bool all = packCount > 0;
  bool running = false;
  {
    VMutexLock hold(mutex_);
    for (int i = 0; i < packCount; ++i) {
      const int s = packStates_[i].load(std::memory_order_acquire);
      all = all && s == kPackDone;
      running = running || s == kPackReading || s == kPackPending;
    }
    // One failed pack keeps the record from being closed, so readers never get it as a new sample.
    if (all) {
      for (const std::unique_ptr<VTrendStore>& s : stores_)
        if (s != nullptr) s->readyToNext();
      status_.fetch_or(kNewSample, std::memory_order_acq_rel);
    }
  }
  if (all) {
    // Outside the mutex: the printer takes the drawing lock, which comes before it.
    if (printer != nullptr) printer->exe();
    return 1;
  }
  return running ? 0 : 1;
}

// Advances an open read first, then looks for a new event. isTriging stands before samplingBlocked
// in the condition, so countdown and trigger move on during a hold and the events that fall in it
// are lost, not saved up.
int VDiagramObj::updateDatBuf(int tick, int ch, int ticks) {
  channel_ = ch;
  int ok = 1;
  if (isComNAK() != 0) ok = realtimeCom(0, ch);
  if (tick == 1 && isTriging(ticks) == 1 && !samplingBlocked()) {
    if (ok == 0) {
      uint32_t none = 0;
      // An event during an open read is remembered once; further events before that read ends add
      // nothing.
      deferred_.compare_exchange_strong(none, 1, std::memory_order_acq_rel);
      return 0;
    }
    ok = realtimeCom(1, ch);
  }
  if (ok == 0) return 0;
  if (deferred()) {
    // A remembered sample is dropped if sampling is blocked by now; its mark is cleared either
    // way.
    if (!samplingBlocked()) ok = realtimeCom(1, ch);
    deferred_.fetch_and(~0xFu, std::memory_order_acq_rel);
  }
  return ok;
}

// 0 means work is waiting now, a positive number the ticks until the cycle ends, and -1 that
// nothing will come due. A trigger register gives 1, as its value must be looked at on every tick.
int64_t VDiagramObj::ticksToWork() const {
  if (isComNAK() != 0 || deferred()) return 0;
  if (triggerMode() == 0) return std::max(countdown, 1);
  return secondReg != nullptr ? 1 : -1;
}

// Only the low 16 bits come from the register. The exchange loop retries if another thread changed
// status_ in between, so a bit set there in the upper half is not overwritten.
void VDiagramObj::setControlBits(uint32_t v) {
  uint32_t old = status_.load(std::memory_order_acquire);
  while (
      !status_.compare_exchange_weak(old, (old & 0xFFFF0000u) | (v & 0xFFFFu), std::memory_order_acq_rel)) {
  }
}

// Empties the stores, then writes zero to the register's element 1 to take the request back.
// kClear stays in status_ until the register is read without it, so sampling is blocked meanwhile.
// While the write is open, later calls only ask for its result and do not clear again.
int VDiagramObj::checkClear() {
  if ((status_.load(std::memory_order_acquire) & kClear) == 0 || mainReg == nullptr) return 0;
  const VRegAddr clearBit = regElement(mainReg->addr, 1);
  VComObj* const server = VComObj::TheComObj(clearBit);
  if (state == 0 || state == 1 || state == VComObj::kNoAnswer) {
    {
      VMutexLock hold(mutex_);
      for (const std::unique_ptr<VTrendStore>& s : stores_)
        if (s != nullptr) s->clear();
    }
    std::vector<uint8_t> zero(static_cast<size_t>(std::max(getBytes(clearBit), 4)));
    state = static_cast<uint32_t>(
        server->sendCommDat(clearBit, zero.data(), regpack::REALTIME_WRITE, VComObj::kChanMain));
    status_.fetch_or(kNewSample, std::memory_order_acq_rel);
    return 1;
  }
  // The last write is still open: ask for its result.
  state = static_cast<uint32_t>(
      server->sendCommDat(clearBit, nullptr, regpack::REALTIME_WRITE_CHECK, VComObj::kChanMain));
  return 0;
}

// ---- for the components ----

VTrendStore* VDiagramObj::theObjStore() const {
  return stores_[0] != nullptr ? stores_[0].get() : stores_[1].get();
}

int VDiagramObj::curDots() const {
  const VTrendStore* s = theObjStore();
  return s != nullptr ? static_cast<int>(s->held()) : 0;
}

int VDiagramObj::dotLen() const {
  const VTrendStore* s = theObjStore();
  return s != nullptr ? static_cast<int>(s->sampleSize()) : 0;
}

int VDiagramObj::isBufFull() const {
  const VTrendStore* s = theObjStore();
  return s != nullptr && s->held() >= s->capacity() ? 1 : 0;
}

int VDiagramObj::isBufOverLeaf() const { return curDots() > static_cast<int>(dots) ? 1 : 0; }

// The limit is the capacity, not the number of records held: for 300 records the range is 0 to
// 299, even when only 10 exist. Without a store the answer is 0.
int VDiagramObj::adjustBrowseVal(int v) const {
  const VTrendStore* s = theObjStore();
  const int64_t last = (s != nullptr ? static_cast<int64_t>(s->capacity()) : 0) - 1;
  if (v < 0) return 0;
  if (v > last) return static_cast<int>(std::max<int64_t>(last, 0));
  return v;
}

int VDiagramObj::loadTime(void* buf, unsigned int i) const {
  const VTrendStore* s = theObjStore();
  return s != nullptr ? s->loadTime(buf, i) : -1;
}

int VDiagramObj::loadData(void* buf, unsigned int i) const {
  const VTrendStore* s = theObjStore();
  return s != nullptr ? s->loadData(buf, i) : -1;
}

int VDiagramObj::takeSampTimer(int i, timeval* two) const {
  const VTrendStore* s = theObjStore();
  if ((flags & R::kSampTimes) == 0 || i < 0 || s == nullptr) return 0;
  // The page's oldest item lies dots - 1 behind item i: for i = 0 and 100 dots the times are those
  // of items 99 and 0, older first. A page not yet filled that far gives 0.
  const uint64_t first = static_cast<uint64_t>(i) + dots - (dots > 0 ? 1 : 0);
  if (first >= s->held()) return 0;
  return s->loadTime(&two[0], static_cast<unsigned int>(first)) > 0 &&
                 s->loadTime(&two[1], static_cast<unsigned int>(i)) > 0
             ? 1
             : 0;
}

// Thins the held records to at most k, oldest first, taking the oldest of each of k equal buckets.
// With 10 held and k = 4, items 9, 7, 4 and 2 are copied; with 10 or fewer wanted of as many held,
// none is skipped. The caller provides room for k samples and k times.
int VDiagramObj::loadCurSamps(void* data, timeval* times, int k) const {
  const VTrendStore* s = theObjStore();
  if (s == nullptr || k <= 0) return 0;
  const int64_t n = s->held();
  auto* out = static_cast<uint8_t*>(data);
  int copied = 0;
  int64_t lastBucket = -1;
  for (int64_t i = n - 1; i >= 0; --i) {
    const int64_t bucket = static_cast<int64_t>(k) * i / n;
    if (copied != 0 && bucket == lastBucket) continue;
    lastBucket = bucket;
    if (s->loadData(out + static_cast<size_t>(copied) * s->sampleSize(), static_cast<unsigned>(i)) < 0) break;
    s->loadTime(&times[copied], static_cast<unsigned>(i));
    if (++copied == k) break;
  }
  return copied;
}

// init hands the CSV history to a single store, which need not be the one theObjStore returns, so
// it is searched for here.
const VTrendStore* VDiagramObj::csvStore() const {
  for (const std::unique_ptr<VTrendStore>& s : stores_)
    if (s != nullptr && s->hasCsv()) return s.get();
  return nullptr;
}

int VDiagramObj::loadCsv(short* columns, void* buf, unsigned int n, int days, int f) const {
  const VTrendStore* s = csvStore();
  return s != nullptr ? s->loadCsv(columns, buf, n, days, f) : -1;
}

int VDiagramObj::csvItems() const {
  const VTrendStore* s = csvStore();
  return s != nullptr ? s->csvItems() : 0;
}

// ---- the list ----

void VDiagramObj::initBkGraphList(int trendOffset, int diagramOffset) {
  freeBkGraphList();
  const PrjBytes f;
  const std::vector<int32_t> trends = trendOffset > 0 ? f.offsets(trendOffset) : std::vector<int32_t>{};
  const std::vector<int32_t> diagrams = diagramOffset > 0 ? f.offsets(diagramOffset) : std::vector<int32_t>{};
  const size_t n = trends.size() + diagrams.size();
  if (n == 0) return;
  BkGraphObjList = new (std::nothrow) VDiagramObj*[n];
  if (BkGraphObjList == nullptr) return;
  BkTrendItems = static_cast<int>(trends.size());
  for (size_t i = 0; i < n; ++i) {
    const bool trend = i < trends.size();
    VDiagramObj* o = new VDiagramObj();
    if (o == nullptr) break;
    o->init(trend ? trends[i] : diagrams[i - trends.size()], trend ? 0 : 1, 0);
    // The count grows only with a finished object, so freeBkGraphList never deletes an unset entry
    // if the loop stops early.
    BkGraphObjList[BkGraphItems++] = o;
    VBkCmpLists::add(VBkCmpLists::kSamplers, o);
  }
  BkTrendItems = std::min(BkTrendItems, BkGraphItems);
}

// The objects leave the shared component list before they are deleted, so no pointer to them stays
// there. The sampling thread walks the array without a lock and must not be running here.
void VDiagramObj::freeBkGraphList() {
  VBkCmpLists::forget(VBkCmpLists::kSamplers);
  for (int i = 0; i < BkGraphItems; ++i) delete BkGraphObjList[i];
  delete[] BkGraphObjList;
  BkGraphObjList = nullptr;
  BkGraphItems = 0;
  BkTrendItems = 0;
}

// Visits every sampler even after one reports an open read, so a slow link does not hold up the
// others' countdowns.
int VDiagramObj::updateBkGraphList(int tick) {
  int all = 1;
  for (int i = 0; i < BkGraphItems; ++i)
    if (BkGraphObjList[i]->updateDatBuf(tick, VComObj::kChanSampling, DiffTicks.load()) == 0) all = 0;
  return all;
}

void VDiagramObj::refreshHolder() {
  for (int i = 0; i < BkGraphItems; ++i) {
    VDiagramObj& o = *BkGraphObjList[i];
    if ((o.flags & R::kControlReg) == 0 || o.mainReg == nullptr) continue;
    uint8_t b[4] = {};
    readSlot(*o.mainReg, b, sizeof b);
    o.setControlBits(wordOf(b, 4));
    o.checkClear();
  }
}

// ---- the sampling thread ----

VDiagramObj::Wait VDiagramObj::samplingTurn(uint32_t now, uint32_t* last) {
  turns.fetch_add(1, std::memory_order_relaxed);
  // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFFE to 3 it gives 5.
  const int tick = now != *last ? 1 : 0;
  if (tick == 1) {
    DiffTicks.store(static_cast<int>(now - *last), std::memory_order_relaxed);
    *last = now;
    tickPassCount.fetch_add(1, std::memory_order_relaxed);
  }
  updateBkGraphList(tick);
  // What the turn leaves for the next: a read to ask for, or the nearest due tick.
  Wait w;
  int64_t nearest = -1;
  for (int i = 0; i < BkGraphItems; ++i) {
    const int64_t t = BkGraphObjList[i]->ticksToWork();
    if (t == 0) w.busy = true;
    if (t > 0 && (nearest < 0 || t < nearest)) nearest = t;
  }
  // An open read outweighs any due tick. With no sampler waiting for a tick either, the thread may
  // sleep until it is woken.
  if (w.busy) {
    w.tick = now + 1;
  } else if (nearest < 0) {
    w.forever = true;
  } else {
    w.tick = now + static_cast<uint32_t>(std::min<int64_t>(nearest, INT32_MAX));
  }
  return w;
}

uint64_t VDiagramObj::samplingTurns() { return turns.load(std::memory_order_relaxed); }
uint64_t VDiagramObj::tickPasses() { return tickPassCount.load(std::memory_order_relaxed); }

void* VDiagramObj::backcmpThreadFunc(void*) {
  // Starting from 0 makes the first difference the whole tick count so far, so every cycle no
  // longer than that is due in the first turn.
  uint32_t last = 0;
  while (!stopRequested.load(std::memory_order_acquire)) {
    const Wait w = samplingTurn(timer_info.load(std::memory_order_acquire), &last);
    if (stopRequested.load(std::memory_order_acquire)) break;
    // Nothing to ask for: sleep until the nearest due tick; a read in progress is asked for in
    // short turns.
    if (w.busy)
      waitForTick(w.tick, kTurnMs);
    else
      waitForTick(w.forever ? last + static_cast<uint32_t>(INT32_MAX) : w.tick, -1);
  }
  // The slot is given up before the notification, so that stopSampling finds it free when it
  // wakes.
  leaveSlot(kSlotBackCmp);
  std::lock_guard<std::mutex> hold(endLock);
  endCond.notify_all();
  return nullptr;
}

// Waits until the thread has left its slot. The wake is repeated each round because the thread may
// enter an unlimited sleep just after one. The request is withdrawn only afterwards, so that a
// thread started later does not end at once.
void VDiagramObj::stopSampling() {
  stopRequested.store(true, std::memory_order_release);
  std::unique_lock<std::mutex> hold(endLock);
  while (isSlotBusy(kSlotBackCmp) != 0) {
    wakeTickWaiters();
    endCond.wait_for(hold, std::chrono::milliseconds(kTurnMs));
  }
  stopRequested.store(false, std::memory_order_release);
}
