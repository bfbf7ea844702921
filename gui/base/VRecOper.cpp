/*
 * Drains queued log lines on a polling thread and passes each to a writer held in an atomic
 * pointer, which project load can replace meanwhile.
 */
#include "gui/base/VRecOper.h"

#include <time.h>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"

RingList<OperCsvItem, kOperCsvSlots> operCsvList;

VRecOper& VRecOper::Instance() {
  static VRecOper obj;
  return obj;
}

void VRecOper::init(int recordOffset, int medium) {
  // Cleared first, so an early return below cannot leave the previous project's writer in place.
  Instance().setWriter(nullptr);
  constexpr uint32_t kLogAboveVersion = 25;
  if (glob_start_area.formatVersion() <= kLogAboveVersion || recordOffset <= 0 || medium <= 0) return;
  if (openLog != nullptr) Instance().setWriter(openLog(recordOffset, medium));
}

int VRecOper::storeQueued() {
  int n = 0;
  OperCsvItem item;
  while (operCsvList.take(&item)) {
    ++n;
    // Loaded afresh for each line; the local copy keeps the null test and the call on one pointer.
    if (Writer w = writer(); w != nullptr && item.text != nullptr) {
      const timeval when{static_cast<time_t>(item.sec), static_cast<suseconds_t>(item.usec)};
      w(&when, item.text, item.length);
    }
    VFreeSysHeap(item.text, static_cast<unsigned>(item.length) * 2u);
  }
  return n;
}

void* VRecOper::StoreRec2Csv(void*) {
  for (;;) {
    if (Instance().storeQueued() == 0) {
      timespec ms{0, 1000000L};
      nanosleep(&ms, nullptr);
    }
  }
  return nullptr;
}
