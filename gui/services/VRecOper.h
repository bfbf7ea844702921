// The operation-log queue: account actions and logged component operations become lines that the
// main loop queues on operCsvList and one writer thread (slot 24) hands to the log file and frees.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "gui/base/RingList.h"
#include "gui/base/VMutex.h"

class VCsvLog;

// One queued line: the time of day, the text's length in UTF-16 characters and the text, an
// accounted block of 2 x length bytes (VMallocSysHeap) that the writer thread frees.
struct OperCsvItem {
  uint32_t sec = 0;
  uint32_t usec = 0;
  int32_t length = 0;
  unsigned short* text = nullptr;
};
static_assert(sizeof(void*) != 4 || sizeof(OperCsvItem) == 16, "16 bytes on the panel");

inline constexpr int32_t kOperCsvSlots = 64;
// Producer: the main loop (VAuthUserInf::recOper). Consumer: the writer thread.
extern WakeRing<OperCsvItem, kOperCsvSlots> operCsvList;

class VRecOper {
 public:
  // What receives each line: the log file's append, the same arguments as VCsvLog::appendItem.
  // Without one, lines are only freed, as for a project that has no operation log.
  using Writer = int (*)(const timeval* when, const unsigned short* text, int length);

  // Projects of a format version above this have an operation log.
  static constexpr uint32_t kLogFormatAbove = 25;

  static VRecOper& Instance();

  // Another writer in place of the project's log file (tests); null makes the project's VCsvLog.
  static inline Writer (*openLog)(int recordOffset, int medium) = nullptr;
  // Once per project load, with the settings block's record offset (byte 312) and medium (byte
  // 316): drops the log writer; when the project's format is above 25 and both are above 0, makes
  // the VCsvLog of that record and medium and writes the lines into it.
  static void init(int recordOffset, int medium);
  // Whether components log their actions: a writer exists.
  bool hasLog() const { return writer() != nullptr; }
  // The project's log writer, null when the project has none.
  VCsvLog* csvLog() const { return log_; }

  // Another receiver in place of the log writer (tests); null frees the lines only.
  void setWriter(Writer w) { writer_.store(w, std::memory_order_release); }
  Writer writer() const { return writer_.load(std::memory_order_acquire); }

  // Takes every queued line, hands it to the writer and frees its text; the number taken. Only
  // the writer thread calls it while that thread runs.
  int storeQueued();
  // Body of the writer thread (slot 24, started with the first queued line): storeQueued, a 1 ms
  // sleep whenever the queue is empty, for ever.
  static void* StoreRec2Csv(void*);

 private:
  VRecOper() = default;
  // The writer of init: appends to log_.
  static int appendToLog(const timeval* when, const unsigned short* text, int length);

  std::atomic<Writer> writer_{nullptr};
  VCsvLog* log_ = nullptr;
  // Held while a line is handed over and while init replaces the log writer.
  VMutex mutex_;
};
