/*
 * Drains the queued operation lines on a writer thread and passes each one that has a text to the
 * current writer, normally the log built by init. The mutex is taken per line, so init can replace
 * the log between two lines but never while one is being written.
 */
#include "gui/services/VRecOper.h"

#include <time.h>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/services/VCsvLog.h"

WakeRing<OperCsvItem, kOperCsvSlots> operCsvList;

VRecOper& VRecOper::Instance() {
  static VRecOper obj;
  return obj;
}

void VRecOper::init(int recordOffset, int medium) {
  VRecOper& self = Instance();
  VMutexLock lock(self.mutex_);
  self.writer_.store(nullptr, std::memory_order_release);
  delete self.log_;
  self.log_ = nullptr;
  if (glob_start_area.formatVersion() <= kLogFormatAbove || recordOffset <= 0 || medium <= 0) return;
  if (openLog != nullptr) {
    self.writer_.store(openLog(recordOffset, medium), std::memory_order_release);
    return;
  }
  self.log_ = new VCsvLog(recordOffset, medium);
  self.writer_.store(&appendToLog, std::memory_order_release);
}

int VRecOper::appendToLog(const timeval* when, const unsigned short* text, int length) {
  // Called with mutex_ held by storeQueued.
  VCsvLog* log = Instance().log_;
  return log != nullptr ? log->appendItem(when, text, length) : 0;
}

int VRecOper::storeQueued() {
  int n = 0;
  OperCsvItem item;
  while (operCsvList.take(&item)) {
    ++n;
    if (item.text != nullptr) {
      VMutexLock lock(mutex_);
      // The writer is read anew under the lock for each line; when it is null the line is dropped
      // and just freed below.
      if (Writer w = writer(); w != nullptr) {
        const timeval when{static_cast<time_t>(item.sec), static_cast<suseconds_t>(item.usec)};
        w(&when, item.text, item.length);
      }
    }
    // Freed whatever the writer returned; the size has to match the allocation, so 10 characters
    // give 20 bytes.
    VFreeSysHeap(item.text, static_cast<unsigned>(item.length) * 2u);
  }
  return n;
}

void* VRecOper::StoreRec2Csv(void*) {
  for (;;) {
    if (Instance().storeQueued() == 0) operCsvList.waitForRecord();
  }
  return nullptr;
}
