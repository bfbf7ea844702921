// The stores of trend samples: a ring of fixed-size slots, each with the time of its sample, laid
// out as a trend image (head, control block, the times, then the samples). The sampler writes the
// sample being built into the slot after the newest and closes it with readyToNext; the chart
// components read samples by their distance from the newest. Every access goes under the owning
// sampler's mutex.
//
// The kinds differ in where the image lives; this file has the image in memory (VSdMemTrend).
// Other kinds derive from VTrendStore and place their segments in init().
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gui/base/VMemCtrl.h"
#include "gui/services/VUsbMem.h"

struct VGraphChannel;

// A byte range read and written as a ring.
class VMemSeg : public VKvGui {
 public:
  explicit VMemSeg(uint32_t size) : size_(size) {}
  uint32_t size() const { return size_; }

  // Plain access at an offset, for lengths that the caller keeps inside the range.
  virtual void read(void* buf, unsigned int offset, unsigned int len) const = 0;
  virtual void write(const void* buf, unsigned int offset, unsigned int len) = 0;

  // Ring access: 0 when the offset is not below the size; else min(len, size) bytes, the part
  // beyond the end continuing at offset 0. The bytes moved.
  unsigned int load(void* buf, unsigned int offset, unsigned int len) const;
  unsigned int store(const void* buf, unsigned int offset, unsigned int len);

 private:
  uint32_t size_;
};

// A segment in memory that the owner of the memory keeps alive.
class VSdMem : public VMemSeg {
 public:
  VSdMem(uint8_t* base, uint32_t size) : VMemSeg(size), base_(base) {}
  void read(void* buf, unsigned int offset, unsigned int len) const override;
  void write(const void* buf, unsigned int offset, unsigned int len) override;

 private:
  uint8_t* base_;
};

// The control block of a trend image (24 bytes behind its 16-byte head).
struct VTrendCtrlInfo {
  static constexpr size_t kSize = 24;

  uint32_t capacity = 0;          // slots
  uint32_t held = 0;              // samples held, at most capacity
  uint32_t sampleSize = 0;        // bytes of one sample
  uint32_t nextSlot = 0;          // the slot the next sample goes to
  uint32_t channels = 0;          // channel count
  uint32_t valuesPerChannel = 0;  // values of each channel in one sample

  void encode(uint8_t* out) const;
  static VTrendCtrlInfo decode(const uint8_t* in);
  bool operator==(const VTrendCtrlInfo&) const = default;
};

// The time of a sample as its slot holds it: seconds and microseconds, 32 bits each.
struct VSampTime {
  static constexpr size_t kSize = 8;
  static void encode(const timeval& t, uint8_t* out);
  static timeval decode(const uint8_t* in);
};

class VTrendStore : public VKvGui {
 public:
  // Bytes of head and control block in front of the times.
  static constexpr uint32_t kImageHead = VFileStoreHead::kSize + VTrendCtrlInfo::kSize;
  static_assert(kImageHead == 40);

  // Head and control are copied; the segments come with init(). csvSettings is the project-file
  // offset of the CSV history's settings (0 none), kept for the CSV companion.
  VTrendStore(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, int csvSettings,
              const VGraphChannel* channels);
  ~VTrendStore() override;

  // Places the image and its segments.
  virtual void init() = 0;
  // Closes the sample just written: its time into its slot, the held count and the next slot moved.
  virtual void readyToNext();

  // Writes into the slot of the next sample at an offset inside it; the bytes written, 0 when the
  // position lies beyond the data (or the store has no image).
  unsigned int storeData(const void* data, unsigned int offset, unsigned int len);
  // The time of day into the time slot of the next sample.
  void storeTime();
  // The slot of the sample i places back from the newest.
  unsigned int calMemIndex(int i) const;
  // The 8-byte time of sample i (from the newest; an index at or beyond the held samples gives the
  // oldest): 8, or -1 when nothing is held.
  int loadTime(void* buf, unsigned int i) const;
  // The same as a timeval.
  int loadTime(timeval* t, unsigned int i) const;
  // Sample i: its size, or -1 when i is not below the held samples.
  int loadData(void* buf, unsigned int i) const;
  // The CSV history (none yet): -1 and 0 rows.
  int loadCsv(short* columns, void* buf, unsigned int n, int days, int flags) const;
  int csvItems() const { return 0; }
  // Image bytes: (sample size + 8) x capacity + 40.
  uint64_t size() const;
  // Forgets the held samples; the slots and the next slot stay.
  void clear() { ctrl_.held = 0; }

  const VFileStoreHead& head() const { return head_; }
  const VTrendCtrlInfo& ctrl() const { return ctrl_; }
  uint32_t held() const { return ctrl_.held; }
  uint32_t capacity() const { return ctrl_.capacity; }
  uint32_t sampleSize() const { return ctrl_.sampleSize; }
  int csvSettings() const { return csvSettings_; }
  const VGraphChannel* channels() const { return channels_; }
  // Whether init() placed the segments (an image the heap refused leaves none).
  bool hasImage() const { return timeSeg_ != nullptr && dataSeg_ != nullptr; }

 protected:
  VFileStoreHead head_;
  VTrendCtrlInfo ctrl_;
  std::unique_ptr<VMemSeg> timeSeg_;
  std::unique_ptr<VMemSeg> dataSeg_;
  int csvSettings_ = 0;
  const VGraphChannel* channels_ = nullptr;
};

// A store whose image lives in memory only: it starts empty at every start.
class VSdMemTrend : public VTrendStore {
 public:
  using VTrendStore::VTrendStore;
  ~VSdMemTrend() override;
  // The image from the accounted heap; a size the heap refuses (or beyond 32 bits) leaves the store
  // without one, with a console line.
  void init() override;

 protected:
  uint8_t* image_ = nullptr;
  uint32_t imageSize_ = 0;
};
