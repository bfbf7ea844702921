#include "gui/regcomm/VDataTran.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"

WakeRing<VDataTranItem, 64> datatranList;
WakeRing<VDataTranParam, 64> datatranExList;

namespace {

std::atomic<bool> g_stopTimerWorker{false};
std::atomic<bool> g_stopCopyWorker{false};

int reaper(VHashFrm*) { return VDataTranReg::reapDataTranBuf(); }

VHashFrm* dataTranBufHash() {
  static const bool installed = [] {
    VHashFrm::initHashArray();
    VSysHeapRecord::setReaper(VHashFrm::kDataTranBuf, reaper);
    return true;
  }();
  (void)installed;
  return hashFrmArr[VHashFrm::kDataTranBuf];
}

// A block of the second system heap for one transfer's value, freed with the scope.
class TransferBuf {
 public:
  explicit TransferBuf(unsigned n) : p_(static_cast<uint8_t*>(VMallocSysHeap2(n))) {}
  ~TransferBuf() { VFreeSysHeap2(p_); }
  TransferBuf(const TransferBuf&) = delete;
  TransferBuf& operator=(const TransferBuf&) = delete;
  uint8_t* get() const { return p_; }

 private:
  uint8_t* p_;
};

}  // namespace

// ---- the shared buffer ----

VDataTranBuf* VDataTranBuf::create(unsigned valueBytes) {
  if (valueBytes == 0 || valueBytes > UINT32_MAX - sizeof(VDataTranBuf)) return nullptr;
  const auto total = static_cast<unsigned>(sizeof(VDataTranBuf) + valueBytes);
  void* p = VMallocSysHeap(total);
  if (p == nullptr) return nullptr;
  auto* b = new (p) VDataTranBuf;
  b->size = total;
  std::memset(b->value(), 0, valueBytes);
  return b;
}

void VDataTranBuf::destroy(VDataTranBuf* b) {
  if (b == nullptr) return;
  const unsigned total = b->size;
  b->~VDataTranBuf();
  VFreeSysHeap(b, total);
}

unsigned VDataTranBuf::copyOut(void* out, unsigned n) {
  std::lock_guard<std::mutex> lock(lock_);
  const unsigned k = n < valueBytes() ? n : valueBytes();
  std::memcpy(out, value(), k);
  return k;
}

// ---- the timers' part ----

int VDataTranReg::init(int key) {
  release();
  uint8_t raw[VRegAddr::kSize];
  if (pfile == nullptr || std::fread(raw, 1, sizeof raw, pfile) != sizeof raw) return 0;
  dest = VRegAddr::decode(raw);
  const auto k = static_cast<unsigned>(key);
  VDataTranBuf* b = lookupDataTranBufHashTab(k);
  if (b == nullptr) {
    const int bytes = getBytes(dest);
    if (bytes <= 0) return 0;
    b = VDataTranBuf::create(static_cast<unsigned>(bytes));
    if (b == nullptr) return 0;
    if (dataTranBufHash()->insItem(k, b) == nullptr) {
      VDataTranBuf::destroy(b);
      return 0;
    }
  }
  b->refCount.fetch_add(1, std::memory_order_acq_rel);
  buf = b;
  return 1;
}

void VDataTranReg::release() {
  if (buf == nullptr) return;
  buf->refCount.fetch_sub(1, std::memory_order_acq_rel);
  buf = nullptr;
}

VDataTranBuf* VDataTranReg::lookupDataTranBufHashTab(unsigned key) {
  VHashItem* item = dataTranBufHash()->lookUp(key);
  return item != nullptr ? static_cast<VDataTranBuf*>(item->data) : nullptr;
}

int VDataTranReg::reapDataTranBuf() {
  VHashFrm* table = dataTranBufHash();
  if (table == nullptr) return 0;
  VListHead* head = table->lruHead();
  for (VListHead* l = head->next; l != head;) {
    VListHead* next = l->next;
    VHashItem* item = VHashItem::getLruItem(l);
    auto* b = static_cast<VDataTranBuf*>(item->data);
    // Count 1: no register and no queued transfer holds it, and only this thread adds one.
    if (b != nullptr && b->refCount.load(std::memory_order_acquire) == 1) {
      table->rmItem(item);
      VDataTranBuf::destroy(b);
      if (VSysHeapRecord::isHeapMemNorm()) return 1;
    }
    l = next;
  }
  return 0;
}

int VDataTranReg::sendTranDataRequest() const {
  if (buf == nullptr) return 1;
  const int bytes = getBytes(dest);
  if (bytes <= 0 || static_cast<unsigned>(bytes) > buf->valueBytes()) return 0;
  // One waiting transfer per buffer: a timer that fires again before it was written, or a second
  // timer of the same record, has its value carried by the waiting one.
  if (buf->pending.exchange(true, std::memory_order_acq_rel)) return 1;
  buf->refCount.fetch_add(1, std::memory_order_acq_rel);
  if (datatranList.post(VDataTranItem{dest, buf}) != 1) {
    buf->refCount.fetch_sub(1, std::memory_order_acq_rel);
    buf->pending.store(false, std::memory_order_release);
    return 0;
  }
  createSlotThreadOnce(kSlotDataTran, datatranThreadFunc, nullptr, 1);
  return 1;
}

void* VDataTranReg::datatranThreadFunc(void*) {
  for (;;) {
    VDataTranItem item;
    if (datatranList.peek(&item) == 0) {
      if (g_stopTimerWorker.load(std::memory_order_acquire)) return nullptr;
      VIpMapTable::DetectConnect(VComObj::kChanDataTranTimer);
      datatranList.waitForRecord([] { return g_stopTimerWorker.load(std::memory_order_acquire); },
                                 VIpMapTable::KeepAliveWait(VComObj::kChanDataTranTimer));
      continue;
    }
    const auto bytes = static_cast<unsigned>(getBytes(item.dest));
    {
      // The value is copied out under the buffer's lock before the slow send.
      TransferBuf value(bytes);
      if (value.get() != nullptr && item.buf->copyOut(value.get(), bytes) == bytes)
        VComObj::sendDataDividePacks(item.dest, value.get(), VComObj::kChanDataTranTimer);
    }
    // The flag before the count: once the count is back, the main loop may free the buffer.
    item.buf->pending.store(false, std::memory_order_release);
    item.buf->refCount.fetch_sub(1, std::memory_order_acq_rel);
    datatranList.take(nullptr);
  }
  return nullptr;
}

int VDataTranReg::stopWorkers(int timeoutMs) {
  // Each flag before its wake: a worker tests it under its ring's wake mutex.
  g_stopTimerWorker.store(true, std::memory_order_release);
  datatranList.wakeAll();
  g_stopCopyWorker.store(true, std::memory_order_release);
  datatranExList.wakeAll();
  const int timers = stopSlotThread(kSlotDataTran, g_stopTimerWorker, timeoutMs);
  const int copies = stopSlotThread(kSlotDataTranEx, g_stopCopyWorker, timeoutMs);
  return timers == 1 && copies == 1 ? 1 : 0;
}

// ---- the buttons' copies ----

int VDataTranParam::useSocked() const { return ::useSocked(src) || ::useSocked(dst) ? 1 : 0; }

int VDataTranParam::exe() const {
  const int srcBytes = getBytes(src);
  const int dstBytes = getBytes(dst);
  // The destination is written from the source's data: a longer one would be written from bytes
  // that were never read.
  if (srcBytes <= 0 || dstBytes <= 0 || dstBytes > srcBytes) return 0;
  TransferBuf data(static_cast<unsigned>(srcBytes));
  if (data.get() == nullptr) return 0;
  if (VComObj::recvDataDividePacks(src, data.get(), VComObj::kChanDataTranCopy) != 1) return 0;
  return VComObj::sendDataDividePacks(dst, data.get(), VComObj::kChanDataTranCopy) == 1 ? 1 : 0;
}

int VDataTranParam::sendTranDataRequest() const {
  if (!useSocked()) return exe();
  const int srcBytes = getBytes(src);
  const int dstBytes = getBytes(dst);
  if (srcBytes <= 0 || dstBytes <= 0 || dstBytes > srcBytes) return 0;
  // The request being copied is still in the ring (it leaves when done), so it counts as waiting.
  for (int32_t i = datatranExList.tail(), head = datatranExList.head(); i != head;
       i = (i + 1) % datatranExList.kSlots) {
    const VDataTranParam& q = datatranExList.slot(i);
    if (q.src == src && q.dst == dst) return 0;
  }
  createSlotThreadOnce(kSlotDataTranEx, datatranThreadExFunc, nullptr, 1);
  return datatranExList.post(*this) == 1 ? 1 : 0;
}

void* VDataTranParam::datatranThreadExFunc(void*) {
  for (;;) {
    VDataTranParam request;
    if (datatranExList.peek(&request) == 0) {
      if (g_stopCopyWorker.load(std::memory_order_acquire)) return nullptr;
      VIpMapTable::DetectConnect(VComObj::kChanDataTranCopy);
      datatranExList.waitForRecord([] { return g_stopCopyWorker.load(std::memory_order_acquire); },
                                   VIpMapTable::KeepAliveWait(VComObj::kChanDataTranCopy));
      continue;
    }
    request.exe();
    datatranExList.take(nullptr);
  }
  return nullptr;
}
