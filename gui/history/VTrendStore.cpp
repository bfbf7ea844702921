#include "gui/history/VTrendStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/wall_clock.h"
#include "shared/byteio.h"

unsigned int VMemSeg::load(void* buf, unsigned int offset, unsigned int len) const {
  if (offset >= size_) return 0;
  const unsigned int n = std::min(len, size_);
  const unsigned int first = std::min(n, size_ - offset);
  auto* const out = static_cast<uint8_t*>(buf);
  read(out, offset, first);
  if (n > first) read(out + first, 0, n - first);
  return n;
}

unsigned int VMemSeg::store(const void* buf, unsigned int offset, unsigned int len) {
  if (offset >= size_) return 0;
  const unsigned int n = std::min(len, size_);
  const unsigned int first = std::min(n, size_ - offset);
  const auto* const in = static_cast<const uint8_t*>(buf);
  write(in, offset, first);
  if (n > first) write(in + first, 0, n - first);
  return n;
}

void VSdMem::read(void* buf, unsigned int offset, unsigned int len) const {
  if (len != 0) std::memcpy(buf, base_ + offset, len);
}

void VSdMem::write(const void* buf, unsigned int offset, unsigned int len) {
  if (len != 0) std::memcpy(base_ + offset, buf, len);
}

void VTrendCtrlInfo::encode(uint8_t* out) const {
  const uint32_t w[] = {capacity, held, sampleSize, nextSlot, channels, valuesPerChannel};
  static_assert(sizeof w == kSize);
  for (size_t i = 0; i < 6; ++i) byteio::put_u32le(out + 4 * i, w[i]);
}

VTrendCtrlInfo VTrendCtrlInfo::decode(const uint8_t* in) {
  VTrendCtrlInfo c;
  c.capacity = byteio::get_u32le(in);
  c.held = byteio::get_u32le(in + 4);
  c.sampleSize = byteio::get_u32le(in + 8);
  c.nextSlot = byteio::get_u32le(in + 12);
  c.channels = byteio::get_u32le(in + 16);
  c.valuesPerChannel = byteio::get_u32le(in + 20);
  return c;
}

void VSampTime::encode(const timeval& t, uint8_t* out) {
  byteio::put_u32le(out, static_cast<uint32_t>(t.tv_sec));
  byteio::put_u32le(out + 4, static_cast<uint32_t>(t.tv_usec));
}

timeval VSampTime::decode(const uint8_t* in) {
  timeval t{};
  t.tv_sec = static_cast<time_t>(byteio::get_u32le(in));
  t.tv_usec = static_cast<suseconds_t>(byteio::get_u32le(in + 4));
  return t;
}

VTrendStore::VTrendStore(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, int csvSettings,
                         const VGraphChannel* channels)
    : head_(head), ctrl_(ctrl), csvSettings_(csvSettings > 0 ? csvSettings : 0), channels_(channels) {}

VTrendStore::~VTrendStore() = default;

uint64_t VTrendStore::size() const {
  return (static_cast<uint64_t>(ctrl_.sampleSize) + VSampTime::kSize) * ctrl_.capacity + kImageHead;
}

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
  // 1.
  storeTime();
  // 2.
  if (ctrl_.held < ctrl_.capacity) ++ctrl_.held;
  ctrl_.nextSlot = ctrl_.nextSlot + 1 >= ctrl_.capacity ? 0 : ctrl_.nextSlot + 1;
}

unsigned int VTrendStore::calMemIndex(int i) const {
  if (ctrl_.capacity == 0) return 0;
  const int64_t cap = ctrl_.capacity;
  const int64_t slot = (static_cast<int64_t>(ctrl_.nextSlot) - i + cap - 1) % cap;
  return static_cast<unsigned int>(slot < 0 ? slot + cap : slot);
}

int VTrendStore::loadTime(void* buf, unsigned int i) const {
  if (!hasImage() || ctrl_.held == 0) return -1;
  if (i >= ctrl_.held) i = ctrl_.held - 1;
  const unsigned int slot = calMemIndex(static_cast<int>(i));
  timeSeg_->load(buf, slot * static_cast<unsigned int>(VSampTime::kSize), VSampTime::kSize);
  return static_cast<int>(VSampTime::kSize);
}

int VTrendStore::loadTime(timeval* t, unsigned int i) const {
  uint8_t b[VSampTime::kSize];
  const int n = loadTime(b, i);
  if (n > 0) *t = VSampTime::decode(b);
  return n;
}

int VTrendStore::loadData(void* buf, unsigned int i) const {
  if (!hasImage() || i >= ctrl_.held) return -1;
  const uint64_t at = static_cast<uint64_t>(calMemIndex(static_cast<int>(i))) * ctrl_.sampleSize;
  dataSeg_->load(buf, static_cast<unsigned int>(at), ctrl_.sampleSize);
  return static_cast<int>(ctrl_.sampleSize);
}

int VTrendStore::loadCsv(short*, void*, unsigned int, int, int) const { return -1; }

VSdMemTrend::~VSdMemTrend() {
  // The segments point into the image: they go first.
  timeSeg_.reset();
  dataSeg_.reset();
  if (image_ != nullptr) VFreeSysHeap2(image_);
  image_ = nullptr;
}

void VSdMemTrend::init() {
  const uint64_t bytes = size();
  uint8_t* img = nullptr;
  if (ctrl_.capacity != 0 && bytes <= UINT32_MAX)
    img = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(bytes)));
  if (img == nullptr) {
    std::fprintf(stderr, "trend store %u: no memory for an image of %llu bytes, it holds nothing\n",
                 head_.owner, static_cast<unsigned long long>(bytes));
    return;
  }
  image_ = img;
  imageSize_ = static_cast<uint32_t>(bytes);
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
