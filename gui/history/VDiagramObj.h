// The trend and diagram samplers: each reads its channel block (PLC or panel registers) at a cycle
// or on a trigger edge and appends every complete reading, with its time, to its store. One
// background thread drives all samplers from the tick; reads are asynchronous (a real-time read is
// started, then asked for in later turns), so a slow PLC holds up only its own samplers. A control
// register lets the PLC hold sampling (bit 0) and clear the store (bit 1).
//
// Threads: the sampling thread runs updateDatBuf; the main loop runs refreshHolder (the control
// register and the clear handshake); the chart components read the store under lockMutex. The
// status word, the deferred mark and the pack states are atomics shared by them.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "gui/base/VMutex.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VTrendStore.h"
#include "gui/registers/VComObj.h"
#include "gui/services/VGraphChannel.h"

class VGraphPrint;

// The sampler record of the project file, read field by field. Offsets of the fixed head.
struct DiagramObjRecord {
  static constexpr int kBlock = 0;
  static constexpr int kControl = 16;
  static constexpr int kCycle = 32;
  static constexpr int kPages = 36;
  static constexpr int kDots = 38;
  static constexpr int kFlags = 40;
  static constexpr int kSampsPerRecord = 42;
  static constexpr int kSramWord = 44;
  static constexpr int kCsv = 48;      // format above 15
  static constexpr int kTrigger = 52;  // the full form from here on
  static constexpr int kChannelCount = 68;
  static constexpr int kChannels = 72;
  static constexpr uint32_t kMaxChannels = 256;

  // Flags.
  static constexpr uint16_t kDiagramFullPages = 1u << 0;
  static constexpr uint16_t kBrowseByMainReg = 1u << 1;
  static constexpr uint16_t kControlReg = 1u << 2;
  static constexpr uint16_t kTriggerWriteBack = 1u << 3;
  static constexpr uint16_t kSampTimes = 1u << 5;
  static constexpr uint16_t kSramStore = 1u << 6;
  static constexpr uint16_t kStopWhenFull = 1u << 7;
  static constexpr int kMediumShift = 8;  // bits 8-10
  static constexpr uint16_t kHoldFileStore = 1u << 11;
  static constexpr uint16_t kCsvHistory = 1u << 12;
  static constexpr uint16_t kCycleInTicks = 1u << 13;
  static constexpr int kTriggerShift = 14;  // bits 14-15
  // Extra flags.
  static constexpr uint32_t kExCycleReg = 1u << 0;

  static int medium(uint16_t flags) { return (flags >> kMediumShift) & 7; }
  static int triggerMode(uint16_t flags) { return (flags >> kTriggerShift) & 3; }
};

class VDiagramObj : public VBackCmpBase {
 public:
  // Status bits.
  static constexpr uint32_t kHold = 1u << 0;
  static constexpr uint32_t kClear = 1u << 1;
  static constexpr uint32_t kNewSample = 1u << 16;
  // Pack states (results of the last read of a pack).
  static constexpr int kPackDone = 1;
  static constexpr int kPackReading = 2;
  static constexpr int kPackPending = 3;
  // Room of one real-time read.
  static constexpr int kPackBuf = 8192;

  VDiagramObj();
  ~VDiagramObj() override;

  // Reads the record at a file offset: kind 0 trend, 1 diagram; a private sampler (the
  // oscillograph's) reads the short form.
  void init(int offset, int kind, int isPrivate);

  // The control, trigger and cycle registers (those present) are batched.
  int getCommServerID(unsigned int* ids) override;
  void setWinComBufIndex(VWinCommBuf* bufs, int n) override;

  // ---- sampling (the sampling thread, or the main loop for a private sampler) ----
  // One step: continue a running read, start a due sample, take a deferred one. 0 while a read is
  // in progress, else 1. `channel` is the request client's connection channel.
  int updateDatBuf(int tick, int channel, int ticks);
  // Starts (start 1) or continues the read of the channel block; see updateDatBuf.
  int realtimeCom(int start, int channel);
  // 1 when a sample is due after `ticks` more ticks.
  int isTriging(int ticks);
  // 1 while a pack is being read.
  int isComNAK() const;
  // Ticks until this sampler next needs a tick pass: 0 while a read runs or a sample waits, -1
  // when no tick can make it sample (a trigger mode without trigger register).
  int64_t ticksToWork() const;

  // ---- the control register (main loop) ----
  // The clear handshake: 1 when it cleared the stores.
  int checkClear();

  // ---- for the components: hold lockMutex around everything that reads the store ----
  void lockMutex() const { mutex_.lock(); }
  void unlockMutex() const { mutex_.unlock(); }
  VTrendStore* theObjStore() const;
  int curDots() const;
  int dotLen() const;
  int isBufFull() const;
  int isBufOverLeaf() const;
  int adjustBrowseVal(int v) const;
  int loadTime(void* buf, unsigned int i) const;
  int loadData(void* buf, unsigned int i) const;
  // The times of sample i + dots per page - 1 and of sample i: 1 when both are held (flags bit 5).
  int takeSampTimer(int i, timeval* two) const;
  // At most k samples spread over those held, oldest first: data appended into data (dotLen()
  // each), times into times. The count copied.
  int loadCurSamps(void* data, timeval* times, int k) const;
  // The CSV history of the first store that keeps one.
  int loadCsv(short* columns, void* buf, unsigned int n, int days, int flags) const;
  int csvItems() const;
  const VTrendStore* csvStore() const;
  // Status bit 16: a new sample (or a clear) since the components last took it.
  bool hasNewSample() const { return (status_.load(std::memory_order_acquire) & kNewSample) != 0; }
  void takeNewSample() { status_.fetch_and(~kNewSample, std::memory_order_acq_rel); }
  uint32_t status() const { return status_.load(std::memory_order_acquire); }
  // The main loop's form of the control register's value: the low 16 bits replaced.
  void setControlBits(uint32_t v);

  // ---- fields in their order ----
  VRegAddr block{};
  int32_t cycle = 1;  // ticks
  uint16_t pages = 0;
  uint16_t dots = 0;
  uint16_t flags = 0;
  uint16_t sampsPerRecord = 1;
  uint32_t sramWord = 0;
  int32_t countdown = 1;
  int32_t packCount = 0;
  uint32_t channelCount = 0;
  VGraphChannel* channels = nullptr;  // owned
  uint32_t extraFlags = 0;
  VCommParts* cycleReg = nullptr;  // owned
  int kind = 0;
  // The chart printer of a trend sampler whose record names one, owned; null without.
  VGraphPrint* printer = nullptr;

  int triggerMode() const { return DiagramObjRecord::triggerMode(flags); }
  int packElements() const { return packMax_; }
  int packState(int i) const { return packStates_[i].load(std::memory_order_acquire); }
  VTrendStore* store(int i) const { return stores_[i].get(); }
  bool deferred() const { return (deferred_.load(std::memory_order_acquire) & 0xF) != 0; }

  // ---- the list of all background samplers ----
  static VDiagramObj** BkGraphObjList;  // trend samplers first
  static int BkGraphItems;
  static int BkTrendItems;
  static std::atomic<int> DiffTicks;

  // Builds the list from the trend and diagram sections (either offset may be 0).
  static void initBkGraphList(int trendOffset, int diagramOffset);
  static void freeBkGraphList();
  // updateDatBuf of every sampler with DiffTicks; 1 when all gave 1.
  static int updateBkGraphList(int tick);
  // Once per main-loop pass: the control registers into the status words, then the clear
  // handshakes.
  static void refreshHolder();

  // ---- the sampling thread ----
  static void* backcmpThreadFunc(void*);
  // The start of a turn with the tick read as `now`: a tick pass when it moved since *last. What the
  // thread then waits for: a tick number (with *busy false), or a short turn (*busy true: a read
  // runs). Gives the tick to wait for, or *forever true when nothing can become due.
  struct Wait {
    bool busy = false;
    bool forever = false;
    uint32_t tick = 0;
  };
  static Wait samplingTurn(uint32_t now, uint32_t* last);
  // Turns the thread has made, and of them the tick passes; for tests and the benchmark.
  static uint64_t samplingTurns();
  static uint64_t tickPasses();
  // Ends the sampling thread and waits for it (tests; on the panel it runs for ever).
  static void stopSampling();
  // Milliseconds of one turn while a read runs.
  static constexpr int kTurnMs = 10;

 protected:
  // For a request client that answers an open read with 3: the client of this panel gives 2.
  void setPackState(int i, int st) {
    if (i >= 0 && i < packCount) packStates_[i].store(st, std::memory_order_release);
  }

 private:
  int readSlotValue(const VCommParts* part, uint32_t* v) const;
  bool samplingBlocked() const;
  void storePack(int pack, const uint8_t* data, unsigned int len);
  void initChannels(int offset, bool full, uint32_t count, int channelsAt);
  void dropChannelsPastTheSample(int offset, uint32_t valuesPerChannel);
  VRegAddr packAddr(int pack) const;
  int cycleFromValue(uint32_t v) const;
  // The chart printer of the record at recordAt; none (a console line) when the record cannot make one.
  void makePrinter(int offset, int recordAt);

  std::atomic<uint32_t> status_{0};
  std::unique_ptr<std::atomic<int32_t>[]> packStates_;
  std::unique_ptr<VTrendStore> stores_[2];
  std::atomic<uint32_t> deferred_{0};
  mutable VMutex mutex_;
  int packMax_ = 1;
  std::unique_ptr<uint8_t[]> packBuf_;
  // The connection channel of the running step, for the trigger's write-back.
  int channel_ = VComObj::kChanSampling;
};
