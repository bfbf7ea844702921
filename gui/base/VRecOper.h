// The operation-log queue: account actions and logged component operations become lines that the
// main loop queues on operCsvList and one writer thread (slot 24) hands to the log file and frees.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "gui/base/RingList.h"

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
extern RingList<OperCsvItem, kOperCsvSlots> operCsvList;

class VRecOper {
 public:
  // What receives each line: the log file's append, the same arguments as VCsvLog::appendItem.
  // Without one, lines are only freed, as for a project that has no operation log.
  using Writer = int (*)(const timeval* when, const unsigned short* text, int length);

  static VRecOper& Instance();

  // Opens the log file of a project's settings (record offset, medium) and gives its writer; set
  // by the CSV history files. Without it a project's log has no writer.
  static inline Writer (*openLog)(int recordOffset, int medium) = nullptr;
  // Project load: drops the writer; a project above format 25 whose two settings words (bytes
  // 312-319) are both above 0 gets the writer of openLog.
  static void init(int recordOffset, int medium);
  // Whether components log their actions: a writer exists.
  bool hasLog() const { return writer() != nullptr; }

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
  std::atomic<Writer> writer_{nullptr};
};
