/*
 * Keeps a ring of timed samples in one image: a front block, then one time per slot, then one
 * sample per slot. The sampler fills the next slot with storeData and closes it with readyToNext,
 * which stamps the time, advances the ring and may queue the slot for CSV. The image lies in the
 * heap, in battery SRAM, or in the heap with a copy saved to a hold file. Two writer threads,
 * shared by all stores, empty the CSV and hold queues. Queued items point into a store or its
 * image, so a store waits for the queues before it gives its memory back.
 */
#include "gui/history/VTrendStore.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "gui/base/RingList.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VClrLogInf.h"
#include "gui/services/VCsvSamp.h"
#include "gui/services/VGraphChannel.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"

namespace {

// The two writers' queues and the one wake of both: producers notify after a post, the writers
// after each item they finish (for whoever waits for the queues to empty).
struct Writers {
  RingList<SampCsvItem, VTrendStore::kCsvQueue> sampCsvList;
  RingList<SampHoldItem, VTrendStore::kHoldQueue> sampHoldList;
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> stopCsv{false};
  std::atomic<bool> stopHold{false};
  std::atomic<bool> startOnUse{true};
  std::atomic<uint64_t> csvQueued{0}, csvDropped{0}, csvWritten{0};
  std::atomic<uint64_t> holdQueued{0}, holdDropped{0}, holdWritten{0}, holdFailed{0};

  // Posts, stop flags and counters change outside the mutex. Taking it here keeps the notify from
  // falling between a waiter's test and its sleep, where it would be lost.
  void wake() {
    std::lock_guard<std::mutex> lock(m);
    cv.notify_all();
  }
};

// Never destroyed: a writer may still wait on it while the process exits.
Writers& writers() {
  static Writers* w = new Writers;
  return *w;
}

// Compares the encoded bytes, so padding inside the structs cannot make equal heads differ.
bool sameHead(const VFileStoreHead& a, const VFileStoreHead& b) {
  uint8_t x[VFileStoreHead::kSize], y[VFileStoreHead::kSize];
  a.encode(x);
  b.encode(y);
  return std::memcmp(x, y, sizeof x) == 0;
}

// Bytes of one row: the values of every channel.
uint64_t csvRowBytes(const VGraphChannel* ch, uint32_t n, uint32_t perChannel) {
  uint64_t row = 0;
  for (uint32_t k = 0; k < n; ++k) row += static_cast<uint64_t>(ch[k].valueBytes()) * perChannel;
  return row;
}

}  // namespace

// Reads as from a ring: with size 100, offset 90 and length 30 it takes 10 bytes at 90, then 20
// from the start. The length is cut to the segment's size, and an offset at or past the end gives
// 0 and leaves buf untouched.
unsigned int VMemSeg::load(void* buf, unsigned int offset, unsigned int len) const {
  if (offset >= size_) return 0;
  const unsigned int n = std::min(len, size_);
  const unsigned int first = std::min(n, size_ - offset);
  auto* const out = static_cast<uint8_t*>(buf);
  read(out, offset, first);
  if (n > first) read(out + first, 0, n - first);
  return n;
}

// Wraps and clips as load does, so what was stored at an offset is read back from the same offset.
unsigned int VMemSeg::store(const void* buf, unsigned int offset, unsigned int len) {
  if (offset >= size_) return 0;
  const unsigned int n = std::min(len, size_);
  const unsigned int first = std::min(n, size_ - offset);
  const auto* const in = static_cast<const uint8_t*>(buf);
  write(in, offset, first);
  if (n > first) write(in + first, 0, n - first);
  return n;
}

// Does no bounds check of its own; load and store have already cut the range to the segment.
void VSdMem::read(void* buf, unsigned int offset, unsigned int len) const {
  if (len != 0) std::memcpy(buf, base_ + offset, len);
}

void VSdMem::write(const void* buf, unsigned int offset, unsigned int len) {
  if (len != 0) std::memcpy(base_ + offset, buf, len);
}

void VRwMem::read(void* buf, unsigned int offset, unsigned int len) const {
  if (len == 0) return;
  // Added in 64 bits, as address_ + offset could wrap in 32 and land on another part of the SRAM.
  const uint64_t at = uint64_t{address_} + offset;
  // A range beyond int or a short read gives zeros, so the caller never works on an unfilled
  // buffer.
  if (at > INT_MAX || len > INT_MAX ||
      VInComObj::readSRAM(buf, static_cast<int>(at), static_cast<int>(len)) != static_cast<int>(len))
    std::memset(buf, 0, len);
}

void VRwMem::write(const void* buf, unsigned int offset, unsigned int len) {
  if (len == 0) return;
  const uint64_t at = uint64_t{address_} + offset;
  // A range that cannot be passed as int is dropped without a report.
  if (at > INT_MAX || len > INT_MAX) return;
  VInComObj::writeSRAM(buf, static_cast<int>(at), static_cast<int>(len));
}

VTrendStore::VTrendStore(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, int csvSettings,
                         const VGraphChannel* channels)
    : head_(head), ctrl_(ctrl), csvSettings_(csvSettings > 0 ? csvSettings : 0), channels_(channels) {
  // csv_ stays null without settings, and readyToNext, loadCsv, csvItems and the CSV writer all
  // test for that.
  if (csvSettings_ > 0) csv_.reset(new VCsvSamp(csvSettings_, static_cast<int>(head_.medium)));
}

VTrendStore::~VTrendStore() { forgetQueued(); }

// Must run while the image still exists, so a derived class that owns the image calls it first in
// its own destructor. The base destructor's call then returns at once, because queued_ is already
// false.
void VTrendStore::forgetQueued() {
  if (!queued_) return;
  queued_ = false;
  Writers& w = writers();
  // A queue whose writer never started has no one to empty it: its items are given back here (no
  // writer can start now, the store's sampler has stopped).
  if (!isSlotBusy(kSlotSampCsv)) w.sampCsvList.drain();
  if (!isSlotBusy(kSlotSampHold)) w.sampHoldList.drain();
  // Waits until both queues are empty, other stores' items included, for at most 60 seconds; past
  // that it only prints a message.
  std::unique_lock<std::mutex> lock(w.m);
  if (!w.cv.wait_for(lock, std::chrono::seconds(60),
                     [&] { return w.sampCsvList.empty() && w.sampHoldList.empty(); }))
    std::fprintf(stderr, "trend store %u: the writers still hold its samples\n", head_.owner);
}

uint64_t VTrendStore::size() const {
  // Computed in 64 bits, so that init can compare the true size with the 32-bit limit instead of a
  // wrapped one.
  return (static_cast<uint64_t>(ctrl_.sampleSize) + VSampTime::kSize) * ctrl_.capacity + kImageHead;
}

// Writes into the slot that is being filled, offset counting from the start of that sample.
// Readers do not count it as the newest until readyToNext; once the ring is full it is the slot of
// the oldest sample.
unsigned int VTrendStore::storeData(const void* data, unsigned int offset, unsigned int len) {
  if (!hasImage() || ctrl_.capacity == 0) return 0;
  const uint64_t at = static_cast<uint64_t>(ctrl_.nextSlot) * ctrl_.sampleSize + offset;
  if (at >= dataSeg_->size()) return 0;
  return dataSeg_->store(data, static_cast<unsigned int>(at), len);
}

void VTrendStore::storeTime() {
  if (!hasImage() || ctrl_.capacity == 0) return;
  const timeval now = board::wall_now();
  uint8_t t[VSampTime::kSize];
  VSampTime::encode(now, t);
  timeSeg_->store(t, ctrl_.nextSlot * static_cast<unsigned int>(VSampTime::kSize), VSampTime::kSize);
}

void VTrendStore::readyToNext() {
  if (!hasImage() || ctrl_.capacity == 0) return;
  const uint32_t finished = ctrl_.nextSlot;
  // The time is stamped before the advance, because storeTime writes to nextSlot.
  storeTime();
  // held stops at the capacity while nextSlot goes on round the ring: with 100 slots, 99 is
  // followed by 0.
  if (ctrl_.held < ctrl_.capacity) ++ctrl_.held;
  ctrl_.nextSlot = ctrl_.nextSlot + 1 >= ctrl_.capacity ? 0 : ctrl_.nextSlot + 1;
  if (csv_ == nullptr || channels_ == nullptr || ctrl_.channels == 0) return;
  const uint64_t row = csvRowBytes(channels_, ctrl_.channels, ctrl_.valuesPerChannel);
  // A sample must hold at least one whole row. Two channels of 2 and 4 bytes with one value each
  // make a row of 6, so a 60-byte sample gives 10 rows.
  if (row == 0 || ctrl_.sampleSize / row == 0) return;
  Writers& w = writers();
  if (w.startOnUse.load(std::memory_order_acquire))
    createSlotThreadOnce(kSlotSampCsv, StoreSamps2Csv, nullptr, 1);
  // The item carries this store's address and a slot number, not the sample's bytes, which is why
  // the store has to outlive it.
  const SampCsvItem item{this,
                         finished,
                         static_cast<int32_t>(std::min<uint64_t>(ctrl_.sampleSize / row, INT32_MAX)),
                         ctrl_.valuesPerChannel,
                         static_cast<int32_t>(ctrl_.channels),
                         ctrl_.sampleSize};
  noteQueued();
  // A refused post loses only the CSV entry; the sample itself is already in the ring.
  if (w.sampCsvList.post(item) != 1) {
    w.csvDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  w.csvQueued.fetch_add(1, std::memory_order_relaxed);
  w.wake();
}

// Slot of the sample i steps back, 0 being the newest. With capacity 5 and nextSlot 2, i = 0 gives
// (2 + 4) % 5 = 1 and i = 3 gives 3. The remainder can be negative for a large i: 8 gives -2,
// which becomes 3.
unsigned int VTrendStore::calMemIndex(int i) const {
  if (ctrl_.capacity == 0) return 0;
  const int64_t cap = ctrl_.capacity;
  const int64_t slot = (static_cast<int64_t>(ctrl_.nextSlot) - i + cap - 1) % cap;
  return static_cast<unsigned int>(slot < 0 ? slot + cap : slot);
}

int VTrendStore::loadTime(void* buf, unsigned int i) const {
  if (!hasImage() || ctrl_.held == 0) return -1;
  // An index past the oldest sample is given the oldest one's time, whereas loadData answers -1
  // for it.
  if (i >= ctrl_.held) i = ctrl_.held - 1;
  const unsigned int slot = calMemIndex(static_cast<int>(i));
  timeSeg_->load(buf, slot * static_cast<unsigned int>(VSampTime::kSize), VSampTime::kSize);
  return static_cast<int>(VSampTime::kSize);
}

int VTrendStore::loadTime(timeval* t, unsigned int i) const {
  uint8_t b[VSampTime::kSize];
  const int n = loadTime(b, i);
  // Decoded only on success, so *t keeps its value when the store is empty.
  if (n > 0) *t = VSampTime::decode(b);
  return n;
}

int VTrendStore::loadData(void* buf, unsigned int i) const {
  if (!hasImage() || i >= ctrl_.held) return -1;
  const uint64_t at = static_cast<uint64_t>(calMemIndex(static_cast<int>(i))) * ctrl_.sampleSize;
  dataSeg_->load(buf, static_cast<unsigned int>(at), ctrl_.sampleSize);
  return static_cast<int>(ctrl_.sampleSize);
}

int VTrendStore::loadCsv(short* stamp, void* text, unsigned int row, int file, int mode) const {
  if (csv_ == nullptr) return -1;
  const timeval now = board::wall_now();
  // Each file number goes back 864000 seconds, ten days: file 3 looks 30 days back. A negative
  // number counts as 0, and the result is kept from falling below time 0.
  const int64_t back = int64_t{864000} * std::max(file, 0);
  timeval ref{};
  ref.tv_sec = static_cast<time_t>(std::max<int64_t>(now.tv_sec - back, 0));
  return csv_->loadItem(&ref, stamp, text, row, file, mode);
}

int VTrendStore::csvItems() const { return csv_ != nullptr ? csv_->nItems() : 0; }

// ---- the writers ----

int VTrendStore::csvChannelsWithin(const VGraphChannel* channels, int count, int perChannel, int rows,
                                   uint32_t room) {
  if (channels == nullptr || count <= 0 || perChannel <= 0 || rows <= 0) return 0;
  // A sample holds its channels one after another, each with perChannel x rows values, so the
  // answer is how many leading channels end within room. With room 100, 20 rows of one value and
  // channels of 2 and 4 bytes, the ends are 40 and 120, and 1 is returned.
  uint64_t end = 0;
  for (int k = 0; k < count; ++k) {
    end += static_cast<uint64_t>(channels[k].valueBytes()) * static_cast<uint64_t>(perChannel) *
           static_cast<uint64_t>(rows);
    if (end > room) return k;
  }
  return count;
}

void VTrendStore::setWritersStartOnUse(bool on) { writers().startOnUse.store(on, std::memory_order_release); }

// The counters are read one by one, so they need not agree with each other while the writers run.
VTrendStore::WriterCounts VTrendStore::writerCounts() {
  const Writers& w = writers();
  WriterCounts c;
  c.csvQueued = w.csvQueued.load();
  c.csvDropped = w.csvDropped.load();
  c.csvWritten = w.csvWritten.load();
  c.holdQueued = w.holdQueued.load();
  c.holdDropped = w.holdDropped.load();
  c.holdWritten = w.holdWritten.load();
  c.holdFailed = w.holdFailed.load();
  return c;
}

// The targets are totals since the process started, not counts from this call. Failed holds count
// towards theirs, but a CSV item that could not be written does not, so waiting for it lasts until
// the timeout.
bool VTrendStore::waitWritten(uint64_t csv, uint64_t hold, int timeoutMs) {
  Writers& w = writers();
  std::unique_lock<std::mutex> lock(w.m);
  return w.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return w.csvWritten.load() >= csv && w.holdWritten.load() + w.holdFailed.load() >= hold;
  });
}

int VTrendStore::stopWriters(int timeoutMs) {
  Writers& w = writers();
  // Each flag before its wake: a writer tests it under the wake mutex.
  w.stopCsv.store(true, std::memory_order_release);
  w.stopHold.store(true, std::memory_order_release);
  w.wake();
  const int a = stopSlotThread(kSlotSampCsv, w.stopCsv, timeoutMs);
  const int b = stopSlotThread(kSlotSampHold, w.stopHold, timeoutMs);
  // Each of the two stops was given the full timeoutMs, so the call may take about twice that.
  return a == 1 && b == 1 ? 1 : 0;
}

// Queues the item with its image pointer, not a copy of the image. Gives 0 when the queue refuses
// it.
int VTrendStore::queueHold(const SampHoldItem& item) {
  Writers& w = writers();
  if (w.startOnUse.load(std::memory_order_acquire))
    createSlotThreadOnce(kSlotSampHold, StoreSamps2Hold, nullptr, 1);
  if (w.sampHoldList.post(item) != 1) {
    w.holdDropped.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  w.holdQueued.fetch_add(1, std::memory_order_relaxed);
  w.wake();
  return 1;
}

void* VTrendStore::StoreSamps2Hold(void*) {
  Writers& w = writers();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(w.m);
      w.cv.wait(lock, [&] { return !w.sampHoldList.empty() || w.stopHold.load(std::memory_order_acquire); });
      // Empty after the wait means that a stop was asked for; anything still queued is written
      // before the thread ends.
      if (w.sampHoldList.empty()) break;
    }
    // The item stays queued while it is written, so that a store waiting for the queue to empty
    // outlives the write.
    SampHoldItem item;
    w.sampHoldList.peek(&item);
    // The head is read back from the image, so the front must have been encoded there before the
    // item was queued.
    const VFileStoreHead head = VFileStoreHead::decode(item.image);
    const bool ok = item.length <= INT_MAX &&
                    item.folder.storeHold(head, item.image, static_cast<int>(item.length), item.offset) == 1;
    // Takes off the item that was peeked above. This thread is the only one to remove items while
    // it runs, as forgetQueued drains just the queues whose slot is idle.
    w.sampHoldList.take(nullptr);
    (ok ? w.holdWritten : w.holdFailed).fetch_add(1, std::memory_order_relaxed);
    w.wake();
  }
  return nullptr;
}

void* VTrendStore::StoreSamps2Csv(void*) {
  Writers& w = writers();
  // One buffer serves the thread for its whole life.
  uint8_t* sample = new uint8_t[kCsvSampleMax];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(w.m);
      w.cv.wait(lock, [&] { return !w.sampCsvList.empty() || w.stopCsv.load(std::memory_order_acquire); });
      if (w.sampCsvList.empty()) break;
    }
    SampCsvItem item;
    w.sampCsvList.peek(&item);
    const VTrendStore* s = item.store;
    bool ok = false;
    if (s != nullptr && s->hasImage() && s->csv_ != nullptr && item.slot < s->ctrl_.capacity) {
      uint8_t t[VSampTime::kSize];
      s->timeSeg_->load(t, item.slot * static_cast<uint32_t>(VSampTime::kSize), VSampTime::kSize);
      const timeval when = VSampTime::decode(t);
      // Cleared each time, so that a sample shorter than the buffer is followed by zeros and not
      // by the previous one's bytes.
      std::memset(sample, 0, kCsvSampleMax);
      // A longer sample is cut to the buffer, and csvChannelsWithin then leaves out the channels
      // that do not lie wholly inside it.
      const uint32_t n = std::min(item.sampleSize, kCsvSampleMax);
      s->dataSeg_->load(sample, static_cast<unsigned int>(uint64_t{item.slot} * item.sampleSize), n);
      const int channels =
          csvChannelsWithin(s->channels_, item.channels, item.perChannel, item.rows, kCsvSampleMax);
      ok = channels > 0 &&
           s->csv_->appendItem(&when, sample, item.perChannel, item.rows, channels, s->channels_) == 1;
    }
    w.sampCsvList.take(nullptr);
    if (ok) w.csvWritten.fetch_add(1, std::memory_order_relaxed);
    // Sent for failed items too, since forgetQueued waits for the queue to empty and not for
    // success.
    w.wake();
  }
  delete[] sample;
  return nullptr;
}

VSdMemTrend::~VSdMemTrend() {
  // First of all, because the writers may still be reading the segments and the image.
  forgetQueued();
  // The segments point into the image: they go first.
  timeSeg_.reset();
  dataSeg_.reset();
  if (image_ != nullptr) VFreeSysHeap2(image_);
  image_ = nullptr;
}

void VSdMemTrend::init() {
  const uint64_t bytes = size();
  // An image larger than the whole of the panel's memory can never be had: it is refused before the
  // heap is asked, which on a machine with more memory than the panel would give it.
  const uint64_t memory = GetMemInf().total;
  uint8_t* img = nullptr;
  if (ctrl_.capacity != 0 && bytes <= UINT32_MAX && (memory == 0 || bytes <= memory))
    img = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(bytes)));
  if (img == nullptr) {
    std::fprintf(stderr, "trend store %u: no memory for an image of %llu bytes, it holds nothing\n",
                 head_.owner, static_cast<unsigned long long>(bytes));
    return;
  }
  image_ = img;
  imageSize_ = static_cast<uint32_t>(bytes);
  // This product and the one for the samples fit 32 bits, since the whole image was found to.
  const uint32_t times = ctrl_.capacity * static_cast<uint32_t>(VSampTime::kSize);
  auto* t = new VSdMem(image_ + kImageHead, times);
  auto* d = new VSdMem(image_ + kImageHead + times, ctrl_.capacity * ctrl_.sampleSize);
  if (t == nullptr || d == nullptr) {
    delete t;
    delete d;
    VFreeSysHeap2(image_);
    image_ = nullptr;
    imageSize_ = 0;
    return;
  }
  timeSeg_.reset(t);
  dataSeg_.reset(d);
  ctrl_.held = 0;
  ctrl_.nextSlot = 0;
}

// ---- battery SRAM ----

VRwMemTrend::VRwMemTrend(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, uint32_t address,
                         int csvSettings, const VGraphChannel* channels)
    : VTrendStore(head, ctrl, csvSettings, channels), address_(address) {}

// Registers the image's word range with the clear log, and clears it at once if sample clearing is
// set. Addresses below the first RW byte have no word number and are left out.
void VRwMemTrend::clrLogInf() {
  if (address_ < VRwObj::kRwFirstByte) return;
  VClrLogInf* c = VClrLogInf::Instance();
  if (c == nullptr) return;
  const uint64_t word = (address_ - VRwObj::kRwFirstByte) / 2;
  // Every byte of the image: an odd size ends in half a word.
  const uint64_t words = (size() + 1) / 2;
  // An image of 101 bytes gives 51 words.
  if (word > INT_MAX || words > INT_MAX) return;
  if (c->isClrSamp()) VRwObj::clrRw(static_cast<int>(word), static_cast<int>(words));
  c->add2(static_cast<int>(word), static_cast<int>(words));
}

void VRwMemTrend::writeCtrl() {
  uint8_t b[VTrendCtrlInfo::kSize];
  ctrl_.encode(b);
  VInComObj::writeSRAM(b, static_cast<int>(address_ + TrendHoldImage::kCtrlAt), sizeof b);
}

void VRwMemTrend::init() {
  // The image must start on a whole word at or after the first RW byte and end inside the SRAM.
  // Otherwise no segments are made and the store stays empty.
  if (ctrl_.capacity == 0 || address_ < VRwObj::kRwFirstByte || address_ % 2 != 0 ||
      (address_ - VRwObj::kRwFirstByte) / 2 > UINT32_MAX ||
      !TrendHoldImage::liesInSram((address_ - VRwObj::kRwFirstByte) / 2, ctrl_, VInComObj::sramSize())) {
    std::fprintf(stderr,
                 "trend store %u: an image of %llu bytes at SRAM byte %u does not fit, it holds nothing\n",
                 head_.owner, static_cast<unsigned long long>(size()), address_);
    return;
  }
  // Before the front is read, so that an image cleared here is judged by its cleared contents.
  clrLogInf();
  uint8_t front[TrendHoldImage::kTimesAt];
  const bool read =
      VInComObj::readSRAM(front, static_cast<int>(address_), sizeof front) == static_cast<int>(sizeof front);
  const uint32_t times = ctrl_.capacity * static_cast<uint32_t>(VSampTime::kSize);
  timeSeg_.reset(new VRwMem(address_ + kImageHead, times));
  dataSeg_.reset(new VRwMem(address_ + kImageHead + times, ctrl_.capacity * ctrl_.sampleSize));
  // The stored block is taken only when it has the project's shape: its counters index the
  // image.
  VFileStoreHead h;
  VTrendCtrlInfo c;
  if (read) TrendHoldImage::decodeFront(front, &h, &c);
  // A match carries on with the samples kept in the SRAM. Otherwise the head is written anew and
  // the counters start at 0, which puts the old samples out of the readers' reach without erasing
  // them.
  if (read && sameHead(h, head_) && c.fitsShapeOf(ctrl_)) {
    ctrl_ = c;
  } else {
    uint8_t b[VFileStoreHead::kSize];
    head_.encode(b);
    VInComObj::writeSRAM(b, static_cast<int>(address_), sizeof b);
    ctrl_.held = 0;
    ctrl_.nextSlot = 0;
  }
  writeCtrl();
}

void VRwMemTrend::readyToNext() {
  if (!hasImage()) return;
  // The counters are written last, so the block in the SRAM counts the new sample only once its
  // time is stored.
  VTrendStore::readyToNext();
  writeCtrl();
}

// ---- memory saved to a hold file ----

void VUsbTrend::init() {
  // The heap image has to exist before load can fill it. If nothing usable is loaded, the store
  // simply starts empty.
  VSdMemTrend::init();
  load();
}

int VUsbTrend::load() {
  if (head_.stamp == 0 || image_ == nullptr || imageSize_ > INT_MAX) return 0;
  VUsbMem folder;
  const std::string at = holdFolderOf(static_cast<int>(head_.medium));
  if (at.empty() || folder.go(at.c_str()) != 1) return 0;
  const int got = folder.loadHold(head_, image_, static_cast<int>(imageSize_));
  // A file shorter than the image leaves a tail, which is zeroed; one shorter than the front block
  // is refused below.
  if (got > 0 && static_cast<uint32_t>(got) < imageSize_) std::memset(image_ + got, 0, imageSize_ - got);
  if (got < static_cast<int>(kImageHead)) return 0;
  VFileStoreHead h;
  VTrendCtrlInfo c;
  TrendHoldImage::decodeFront(image_, &h, &c);
  // A file on a removable disk is outside input: its block must index this image.
  if (!sameHead(h, head_) || !c.fitsShapeOf(ctrl_)) return 0;
  ctrl_ = c;
  return 1;
}

int VUsbTrend::store() {
  if (head_.stamp == 0 || image_ == nullptr || head_.medium < 1 || head_.medium > 3) return 0;
  // Media 1 to 3 have consecutive presence bits starting at kLbSdPresent, so medium 2 tests the
  // one after it. Without the disk nothing is queued.
  if ((VLwObj::Instance().readLBDat(sysreg::kLbSdPresent + static_cast<int>(head_.medium) - 1, 1) & 1) == 0)
    return 0;
  // In this class the counters live in ctrl_ while sampling, so they are put into the image just
  // before it is queued.
  TrendHoldImage::encodeFront(head_, ctrl_, image_);
  // 3., 4.
  SampHoldItem item;
  if (item.folder.go(holdFolderOf(static_cast<int>(head_.medium)).c_str()) != 1) return 0;
  item.image = image_;
  item.length = imageSize_;
  item.offset = TrendHoldImage::kFileImageAt;
  noteQueued();
  return queueHold(item);
}

void VUsbTrend::readyToNext() {
  if (!hasImage()) return;
  VSdMemTrend::readyToNext();
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks.
  if (now - lastSave_ > kHoldSaveTicks) {
    store();
    // Set even when store refused, so a missing disk is tried again after another interval and not
    // at each sample.
    lastSave_ = now;
  }
}
