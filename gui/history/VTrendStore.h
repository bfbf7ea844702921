// The stores of trend samples: a ring of fixed-size slots, each with the time of its sample, laid
// out as a trend image (head, control block, the times, then the samples). The sampler writes the
// sample being built into the slot after the newest and closes it with readyToNext; the chart
// components read samples by their distance from the newest. Every access goes under the owning
// sampler's mutex.
//
// The kinds differ in where the image lives: in memory (VSdMemTrend), in battery SRAM (VRwMemTrend)
// or in memory saved to a hold file (VUsbTrend). Any store can also write each sample as rows of
// the day's trend CSV file. Two writer threads do the disk work, fed through two ring queues, so
// that sampling never waits for a disk; each sleeps on its queue until given work.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gui/base/VMemCtrl.h"
#include "gui/history/VHoldImage.h"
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

// A segment in battery SRAM at a byte address of its own, each access through the SRAM device.
class VRwMem : public VMemSeg {
 public:
  VRwMem(uint32_t address, uint32_t size) : VMemSeg(size), address_(address) {}
  // A read the device refuses gives zeroes.
  void read(void* buf, unsigned int offset, unsigned int len) const override;
  void write(const void* buf, unsigned int offset, unsigned int len) override;
  uint32_t address() const { return address_; }

 private:
  uint32_t address_;
};

class VCsvSamp;
class VTrendStore;

// A finished sample for the CSV writer: the store, the slot, and the shape of its rows.
struct SampCsvItem {
  const VTrendStore* store = nullptr;
  uint32_t slot = 0;
  int32_t rows = 0;
  int32_t perChannel = 0;
  int32_t channels = 0;
  uint32_t sampleSize = 0;
};

// A save of a whole image to its hold file: the folder, the image (its first 16 bytes are the head)
// and where in the file it goes.
struct SampHoldItem {
  VUsbMem folder;
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  int32_t offset = 0;
};

class VTrendStore : public VKvGui {
 public:
  // Bytes of head and control block in front of the times.
  static constexpr uint32_t kImageHead = TrendHoldImage::kTimesAt;
  static_assert(kImageHead == 40);
  // The row buffer of the CSV writer: the channels that lie wholly in the first 4,096 bytes of a
  // sample make its rows.
  static constexpr uint32_t kCsvSampleMax = 4096;
  // Ticks between two hold-file saves at least.
  static constexpr uint32_t kHoldSaveTicks = 50;
  // Items of the two writers' queues (each holds one less).
  static constexpr int32_t kCsvQueue = 256;
  static constexpr int32_t kHoldQueue = 16;

  // Head and control are copied; the segments come with init(). csvSettings is the project-file
  // offset of the CSV history's settings (0 none): above 0 the store keeps a CSV companion on the
  // head's medium.
  VTrendStore(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, int csvSettings,
              const VGraphChannel* channels);
  // Waits until the writers hold nothing of this store any more.
  ~VTrendStore() override;

  // Places the image and its segments.
  virtual void init() = 0;
  // Closes the sample just written: its time into its slot, the held count and the next slot moved,
  // and with a CSV companion the sample's rows queued for the CSV writer.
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
  // Row `row` of the CSV history: the day file `file` back (its reference time now minus that many
  // days of ticks), the companion's loadItem. -1 without a companion.
  int loadCsv(short* stamp, void* text, unsigned int row, int file, int mode) const;
  // Rows of the companion's current file; 0 without one.
  int csvItems() const;
  bool hasCsv() const { return csv_ != nullptr; }
  VCsvSamp* csv() const { return csv_.get(); }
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

  // ---- the two writer threads ----
  static void* StoreSamps2Hold(void*);
  static void* StoreSamps2Csv(void*);
  // The channels of a CSV row that lie wholly within `room` bytes of the sample: channel k's part
  // holds rows x perChannel values behind those of the channels before it.
  static int csvChannelsWithin(const VGraphChannel* channels, int count, int perChannel, int rows,
                               uint32_t room);
  // Whether the writers are started on first use (tests turn it off to fill the queues).
  static void setWritersStartOnUse(bool on);
  // Ends both writer threads once their queues are empty and waits for them (tests).
  static int stopWriters(int timeoutMs);
  // What the writers did, since the program began.
  struct WriterCounts {
    uint64_t csvQueued = 0, csvDropped = 0, csvWritten = 0;
    uint64_t holdQueued = 0, holdDropped = 0, holdWritten = 0, holdFailed = 0;
  };
  static WriterCounts writerCounts();
  // Blocks until the writers have written `csv` rows and `hold` saves in all (as counted above)
  // or timeoutMs passed; whether they had.
  static bool waitWritten(uint64_t csv, uint64_t hold, int timeoutMs);

 protected:
  // Queues the save of an image for the hold writer: 1 queued, 0 dropped (full queue).
  static int queueHold(const SampHoldItem& item);
  // Marks that this store put items on the writers' queues.
  void noteQueued() { queued_ = true; }
  // Waits until the writers' queues hold nothing of this store (the first destructor to run, as the
  // segments and the image go after it).
  void forgetQueued();

  VFileStoreHead head_;
  VTrendCtrlInfo ctrl_;
  std::unique_ptr<VMemSeg> timeSeg_;
  std::unique_ptr<VMemSeg> dataSeg_;
  std::unique_ptr<VCsvSamp> csv_;
  int csvSettings_ = 0;
  const VGraphChannel* channels_ = nullptr;

 private:
  bool queued_ = false;
};

// A store whose image lives in memory only: it starts empty at every start.
class VSdMemTrend : public VTrendStore {
 public:
  using VTrendStore::VTrendStore;
  ~VSdMemTrend() override;
  // The image from the accounted heap; a size the heap refuses (or beyond 32 bits) leaves the store
  // without one, with a console line.
  void init() override;
  const uint8_t* image() const { return image_; }

 protected:
  uint8_t* image_ = nullptr;
  uint32_t imageSize_ = 0;
};

// A store whose image lies in battery SRAM at a byte address: it goes on across restarts while the
// project stamp and the sampler record stay the same.
class VRwMemTrend : public VTrendStore {
 public:
  VRwMemTrend(const VFileStoreHead& head, const VTrendCtrlInfo& ctrl, uint32_t address, int csvSettings,
              const VGraphChannel* channels);
  // Applies the clear request, reads the stored head and control block, takes them when they
  // match the project's and fit its shape, and writes the control block back.
  void init() override;
  // The control block at address + 16 after the sample.
  void readyToNext() override;
  // With the clear request's samples bit the image's words are zeroed; in every case they enter
  // the keep list of the recipe-word clearing.
  void clrLogInf();
  uint32_t address() const { return address_; }

 private:
  void writeCtrl();
  uint32_t address_;
};

// A store in memory whose image is saved to a hold file on its medium at most every 50 ticks
// while the medium is present, and read back at start.
class VUsbTrend : public VSdMemTrend {
 public:
  using VSdMemTrend::VSdMemTrend;
  // The memory image, then load().
  void init() override;
  void readyToNext() override;
  // The hold file into the image: the store goes on from it when its head matches and its control
  // block fits; else it starts empty. 1 when it went on.
  int load();
  // Queues the save of the whole image; 1 when queued.
  int store();
  uint32_t lastSave() const { return lastSave_; }

 private:
  uint32_t lastSave_ = 0;
};
