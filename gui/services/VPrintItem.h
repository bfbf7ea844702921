// The print queue: producers (the screen print, later the event and chart prints) fill a
// VPrintItem and queue a copy of it; the print thread takes the jobs one at a time. Two rings, the
// main print queue (0, the main loop's jobs) and the chart print queue (1), each of 16 records and
// so at most 15 waiting jobs. One producer and one consumer per ring, no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/base/RingList.h"
#include "gui/base/VMutex.h"
#include "gui/base/VRect.h"

// One print job as the queue holds it: a plain record whose buffer belongs to whoever holds the
// record (the queue while it waits, the print thread once taken).
struct VPrintJob {
  VRect rect;                   // width = right - left + 1; empty (0, 0, -1, -1) for character data
  uint8_t* printDat = nullptr;  // image (rows top down at the panel depth) or text, VMallocSysHeap2
  uint8_t dataKind = 0;         // 0 monochrome image, 1 colour image, 2 character data
  uint8_t feedFlags = 0;        // bit 0 feed before, bit 2 feed after, bit 1 turned (the producer's)
  uint8_t scale = 0;            // in tenths; 10 = the plug-in's own magnification
};

// A producer's job: owns its buffer until a queue takes it over.
class VPrintItem : public VPrintJob {
 public:
  static constexpr int kQueues = 2;
  static constexpr int kMainQueue = 0;
  static constexpr int kChartQueue = 1;
  static constexpr int kRecords = 16;

  VPrintItem() = default;
  // Takes over a job's buffer (a job taken from a queue).
  explicit VPrintItem(const VPrintJob& job) : VPrintJob(job) {}
  ~VPrintItem() { freePrintDat(); }
  VPrintItem(const VPrintItem&) = delete;
  VPrintItem& operator=(const VPrintItem&) = delete;

  // Frees the buffer (when there is one) and nulls it.
  void freePrintDat();
  // Nulls the buffer without freeing it: after a successful sendPrintRequest the queued copy owns it.
  void detachPrintDat() { printDat = nullptr; }

  // Queues a copy of item on queue 0 or 1: 0 refused (LB 9017 set, no printer configured in word 27
  // of the settings block, the queue full or no such queue), else 1. The first accepted job into an
  // empty queue starts the print thread in slot 9 when it does not run yet. Callable from the
  // queue's producer thread.
  static int sendPrintRequest(const VPrintItem& item, int queue);
  // The consumer's side: the oldest waiting job of the queue into *out (which then owns its
  // buffer); 0 when none waits.
  static int takePrintRequest(int queue, VPrintItem* out);

  // The print thread's body, started into slot 9 by the first accepted request; null until the
  // print pipeline installs it (the jobs then wait in the queue).
  static ThreadFunc printThread;

  // The consumer's wait: blocks until a job waits on either queue or `stop` is raised; the one who
  // raises it then calls wakePrintThread. Every accepted request wakes the waiter.
  static void waitForJob(const std::atomic<bool>& stop);
  static void wakePrintThread();
};

extern RingList<VPrintJob, VPrintItem::kRecords> printList[VPrintItem::kQueues];

// Word 27 of the settings block: the configured printer model, -1 none.
inline constexpr int kPrinterModelWord = 27;
