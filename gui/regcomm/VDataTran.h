// Data transfers: a data-transfer timer writes a value it holds to a destination register, a
// data-transfer button copies a source block to a destination block. Transfers that go through a
// communication server would stall the main loop, so they are queued in two rings and carried out
// by two workers on channels of their own (2 for the timers, 6 for the buttons); a copy between
// this panel's own spaces is done at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "gui/base/RingList.h"
#include "shared/vregaddr_codec.h"

// The value buffer that every data-transfer timer built from one record shares, kept in the
// buffer table (hashFrmArr[4]) under the record's key. It lives in the accounted heap, header and
// value bytes in one block.
class VDataTranBuf {
 public:
  // A buffer of `valueBytes` value bytes, zeroed, reference count 1 (the table's); null when the
  // heap refuses or the size is 0.
  static VDataTranBuf* create(unsigned valueBytes);
  static void destroy(VDataTranBuf* b);

  // 1 for the table's own reference, one per VDataTranReg using the buffer, one per queued
  // transfer. Changed by the main loop and the worker; the reaper frees a buffer only at 1.
  std::atomic<int32_t> refCount{1};
  // Allocation size in bytes (header and value).
  uint32_t size = 0;
  // A transfer of the buffer is waiting or being carried out: at most one at a time.
  std::atomic<bool> pending{false};

  unsigned valueBytes() const { return size - static_cast<uint32_t>(sizeof(VDataTranBuf)); }

  // Fills the value bytes under the buffer's lock: f(uint8_t* value, unsigned bytes) gives its
  // result back. The worker copies the value out under the same lock, so a value refilled while a
  // transfer is under way never reaches the destination half old, half new.
  template <class F>
  auto fill(F&& f) {
    std::lock_guard<std::mutex> lock(lock_);
    return f(value(), valueBytes());
  }
  // Copies min(n, valueBytes()) value bytes to out under the lock; the bytes copied.
  unsigned copyOut(void* out, unsigned n);

 private:
  VDataTranBuf() = default;
  ~VDataTranBuf() = default;
  uint8_t* value() { return reinterpret_cast<uint8_t*>(this + 1); }

  std::mutex lock_;
};

// One queued transfer of a timer: the destination (as it was when queued) and its buffer.
struct VDataTranItem {
  VRegAddr dest;
  VDataTranBuf* buf = nullptr;
};

// The destination part of a data-transfer timer.
class VDataTranReg {
 public:
  VDataTranReg() = default;
  VDataTranReg(const VDataTranReg&) = delete;
  VDataTranReg& operator=(const VDataTranReg&) = delete;
  // Gives the reference on the buffer back.
  ~VDataTranReg() { release(); }

  // Reads the 16-byte destination address at pfile's current position, takes the buffer of the key
  // from the buffer table or makes one (getBytes() of the destination) and enters it, and adds a
  // reference for itself. 1 on success; 0 when the address cannot be read (no buffer then) or the
  // buffer cannot be had.
  int init(int key);
  // Gives this register's reference on its buffer back (once).
  void release();

  // Queues the write of the buffer's value to the destination for the worker (threadGroup slot 2,
  // started on the first request). Without a buffer, and while a transfer of the buffer waits,
  // nothing is queued: 1. 0 when the ring is full or the destination needs more bytes than the
  // buffer holds. Main loop's thread.
  int sendTranDataRequest() const;

  // The buffer of a key, or null. Main loop's thread.
  static VDataTranBuf* lookupDataTranBufHashTab(unsigned key);
  // The memory reaper's step for the buffer table: in LRU order frees every buffer that nobody
  // uses (count 1) with its entry, until the heap is back below its normal mark. 1 when it got
  // there, else 0.
  static int reapDataTranBuf();

  // The timers' worker: writes each queued value with the divided transfer on channel 2; an item
  // leaves the ring when its write is done.
  static void* datatranThreadFunc(void*);
  // Ends both data-transfer workers once their rings are empty (the next request starts them
  // again); 1 when both ended within the time-out.
  static int stopWorkers(int timeoutMs = 5000);

  VRegAddr dest;
  VDataTranBuf* buf = nullptr;
};

// A copy request of a data-transfer button.
struct VDataTranParam {
  VRegAddr src;
  VRegAddr dst;

  // The copy: the source block read into a buffer of its size, then written to the destination,
  // both on channel 6. 1 when both succeeded; 0 when the read or the write failed or the
  // destination is longer than the source (nothing is written then).
  int exe() const;
  // 1 when the source or the destination goes through a link to a communication server.
  int useSocked() const;
  // Without a link the copy is done at once: exe()'s result. Else the request is queued for the
  // worker (threadGroup slot 6, started on the first request): 1; 0 when the same request still
  // waits or is being copied, when the ring is full, or when the destination is longer than the
  // source. Main loop's thread.
  int sendTranDataRequest() const;

  // The buttons' worker: one exe() per request; a request leaves the ring when its copy is done.
  static void* datatranThreadExFunc(void*);
};
static_assert(std::is_trivially_copyable_v<VDataTranParam> && std::is_trivially_copyable_v<VDataTranItem>);

// The rings of the two workers; one producer (the main loop) and one consumer (the worker) each.
extern WakeRing<VDataTranItem, 64> datatranList;
extern WakeRing<VDataTranParam, 64> datatranExList;
