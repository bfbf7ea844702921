// The layouts the history stores write: the trend store's control block and image (the same in
// battery SRAM, in memory and in a hold file), the event hold file, the event ring in battery SRAM
// and the folder of the hold files. Every record is little-endian and encoded field by field.
//
// A trend image: head (16), control block (24), capacity x 8 bytes of sample times, then capacity x
// sample size bytes of samples. A hold file is the head and then the whole image (the head twice).
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/services/VUsbMem.h"

static_assert(VFileStoreHead::kSize == 16);

// The control block of a trend store.
struct VTrendCtrlInfo {
  static constexpr size_t kSize = 24;

  uint32_t capacity = 0;          // slots
  uint32_t held = 0;              // samples held, at most capacity
  uint32_t sampleSize = 0;        // bytes of one sample
  uint32_t nextSlot = 0;          // the slot the next sample goes to
  uint32_t channels = 0;          // channel count
  uint16_t valuesPerChannel = 0;  // values of each channel in one row; 16 bits of 0 follow

  void encode(uint8_t* out) const;
  static VTrendCtrlInfo decode(const uint8_t* in);
  bool operator==(const VTrendCtrlInfo&) const = default;
  // A stored block that may stand for `project`: the same shape (capacity, sample size, channels,
  // values per channel) and counters inside it. Anything else would send the ring past the image.
  bool fitsShapeOf(const VTrendCtrlInfo& project) const;
};

// The time of a sample as its slot holds it: seconds and microseconds, 32 bits each.
struct VSampTime {
  static constexpr size_t kSize = 8;
  static void encode(const timeval& t, uint8_t* out);
  static timeval decode(const uint8_t* in);
};

struct TrendHoldImage {
  static constexpr uint32_t kHeadAt = 0;
  static constexpr uint32_t kCtrlAt = 16;
  static constexpr uint32_t kTimesAt = 40;
  static_assert(kCtrlAt == VFileStoreHead::kSize && kTimesAt == kCtrlAt + VTrendCtrlInfo::kSize);

  // (sample size + 8) x capacity + 40.
  static uint64_t size(const VTrendCtrlInfo& c);
  static uint64_t timeAt(uint32_t slot) { return kTimesAt + uint64_t{VSampTime::kSize} * slot; }
  static uint64_t dataAt(const VTrendCtrlInfo& c, uint32_t slot) {
    return kTimesAt + uint64_t{VSampTime::kSize} * c.capacity + uint64_t{c.sampleSize} * slot;
  }
  // Head and control block as the image's first 40 bytes.
  static void encodeFront(const VFileStoreHead& h, const VTrendCtrlInfo& c, uint8_t* out);
  static void decodeFront(const uint8_t* in, VFileStoreHead* h, VTrendCtrlInfo* c);

  // In battery SRAM the image of word offset w lies at byte 1024 + 2w.
  static uint64_t sramAddr(uint32_t word) { return 1024 + 2 * uint64_t{word}; }
  // Whether the whole image lies inside an SRAM of sramSize bytes.
  static bool liesInSram(uint32_t word, const VTrendCtrlInfo& c, int64_t sramSize);
  // The recipe words it covers, from its word offset: size / 2.
  static uint64_t words(const VTrendCtrlInfo& c) { return size(c) / 2; }
  // The file offset of the image in a hold file (behind the file's own head).
  static constexpr int kFileImageAt = static_cast<int>(VFileStoreHead::kSize);
};

// The event hold file: head, count, next, then 1,024 records of 32 bytes.
struct EventHoldImage {
  static constexpr uint32_t kCountAt = 16;
  static constexpr uint32_t kNextAt = 20;
  static constexpr uint32_t kRecordsAt = 24;
  static constexpr uint32_t kRecords = 1024;
  static constexpr uint32_t kRecordSize = 32;
  static constexpr uint32_t kSize = kRecordsAt + kRecords * kRecordSize;
  static_assert(kSize == 24 + 32768);

  // The control {count, next} as it follows the head.
  struct Ctrl {
    static constexpr size_t kSize = 8;
    uint32_t count = 0;
    uint32_t next = 0;
    void encode(uint8_t* out) const;
    static Ctrl decode(const uint8_t* in);
    bool operator==(const Ctrl&) const = default;
  };
  static_assert(kCountAt + Ctrl::kSize == kRecordsAt);
  static uint32_t slotAt(uint32_t s) { return kRecordsAt + kRecordSize * s; }
};

// The event ring in battery SRAM, behind the r recipe words of settings word 31; its capacity is
// settings word 30 cut to what the SRAM holds. Counters: LW 10015 (held) and LW 10018 (next slot).
struct SramEventRing {
  static constexpr int kRecordSize = 32;
  static constexpr int kCountLw = 10015;
  static constexpr int kNextLw = 10018;

  // Byte 1024 + 2r.
  static int64_t start(int64_t r) { return 1024 + 2 * r; }
  // min((sramSize - 2r - 1024) / 32, configured), in signed arithmetic: 0 when the start lies at or
  // beyond the end of the SRAM or nothing is configured.
  static int32_t capacity(int64_t sramSize, int64_t r, int64_t configured);
  static int64_t slotAt(int64_t r, int64_t s) { return start(r) + kRecordSize * s; }
  // Its recipe words: from word r, 16 per record.
  static int64_t words(int32_t c) { return int64_t{16} * c; }

  // The ring's part of a project load, when the SRAM event store is made (between the clear
  // request's init and finish): its words enter the keep list; with the request's events bit they
  // are zeroed, and the counters too when the count was above 0. The capacity, for the model's SRAM.
  static int32_t enterLoad(int64_t r, int64_t configured);
};

// The hold-file folder of a medium (1-3): its mount point and "/historystore/"; "" for another.
std::string holdFolderOf(int medium);
