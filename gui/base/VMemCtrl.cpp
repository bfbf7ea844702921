/*
 * Serves memory by size: small blocks come from the slab caches under mutex_memalloc, larger ones
 * from malloc under mutex_sysheap. Each large block gets a record from a fixed pool and an entry
 * in a hash table keyed by its address, which is how a free finds the size to take off the used
 * figure. That figure covers only recorded blocks. CheckMem compares it with the two marks and
 * lets the registered reapers empty caches. Figures are atomics, while pools and table rely on
 * mutex_sysheap.
 */
#include "gui/base/VMemCtrl.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gui/base/VCommon.h"
#include "gui/base/VHash.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSlab.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "platform/board.h"

namespace {

// The figures are read by the tick and the reapers without a lock.
constinit std::atomic<uint64_t> g_used{0};
// Both marks are 0 until setMarks runs; up to then a single counted byte already reads as above
// the high mark.
constinit std::atomic<uint64_t> g_high{0};
constinit std::atomic<uint64_t> g_norm{0};
constinit std::atomic<uint64_t> g_skipped{0};
// Indexed by table number; a null entry makes ReapMemorys pass that table over.
constinit std::atomic<VMemReaper> g_reapers[VHashFrm::kTables]{};
// The figures go to the panel's local words; refused (0) until the shared segment is mapped.
constinit std::atomic<int (*)(int, uint32_t)> g_write2{VSysWord::write2};
constinit std::atomic<bool (*)()> g_semHeld{VSysWord::semHeldByThisThread};

// A fixed pool: a header {list links, count handed out, free chain} and kPoolSize elements of one
// link word and a payload. While an element is handed out its link word holds the pool header.
template <class T>
class RecordPool {
 public:
  struct Element {
    void* link;
    alignas(T) unsigned char payload[sizeof(T)];
  };

  // Chains all elements in index order, the last one ending the chain. Running it again would put
  // elements still in use back on the free chain, hence layPoolsOnce.
  void layOut() {
    links_.init();
    handedOut_ = 0;
    for (int i = 0; i < VSysHeapRecord::kPoolSize; ++i)
      elems_[i].link = i + 1 < VSysHeapRecord::kPoolSize ? &elems_[i + 1] : nullptr;
    free_ = &elems_[0];
  }
  // Raw storage for one T, or null when the pool is exhausted.
  void* take() {
    Element* e = free_;
    if (e == nullptr) return nullptr;
    free_ = static_cast<Element*>(e->link);
    e->link = this;
    ++handedOut_;
    return e->payload;
  }
  // Steps back from the payload to its element, so the pointer must come from take() of this same
  // pool. No destructor runs here, and the element given back last is the next one taken.
  void give(void* payload) {
    Element* e =
        reinterpret_cast<Element*>(static_cast<unsigned char*>(payload) - offsetof(Element, payload));
    e->link = free_;
    free_ = e;
    --handedOut_;
  }
  int handedOut() const { return handedOut_; }

 private:
  VListHead links_;
  int handedOut_ = 0;
  Element* free_ = nullptr;
  Element elems_[VSysHeapRecord::kPoolSize];
};

// Both pools live for the program; laid out on first use so that a block freed by a static
// destructor after main still finds them.
RecordPool<VSysHeapRecord>& heapRecPool() {
  static RecordPool<VSysHeapRecord> pool;
  return pool;
}
RecordPool<VStaticHashItem>& hashItemPool() {
  static RecordPool<VStaticHashItem> pool;
  return pool;
}
bool g_poolsLaid = false;  // under mutex_sysheap

void layPoolsOnce() {
  if (g_poolsLaid) return;
  heapRecPool().layOut();
  hashItemPool().layOut();
  g_poolsLaid = true;
}

// Two local words hold 32 bits: a figure of 5 GiB shows as 4294967295 instead of wrapping round to
// 1 GiB.
uint32_t saturate32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// Writes a figure into its local words. A thread that holds the shared-memory semaphore must not
// publish: the writer would wait for the semaphore it holds (and it may hold mutex_sysheap, which
// another thread waiting for that semaphore may want).
void publish(int lwAddr, uint64_t value) {
  auto write2 = g_write2.load(std::memory_order_acquire);
  // A null writer switches publishing off; a null semaphore test below counts as not held.
  if (write2 == nullptr) return;
  auto held = g_semHeld.load(std::memory_order_acquire);
  if (held != nullptr && held()) {
#ifndef NDEBUG
    std::fprintf(stderr, "heap: allocation while holding ShareMemSem (LW %d)\n", lwAddr);
    std::abort();
#else
    g_skipped.fetch_add(1, std::memory_order_relaxed);
    return;
#endif
  }
  write2(lwAddr, saturate32(value));
}

uint64_t scanFigure(const char* text, const char* name) {
  const char* at = std::strstr(text, name);
  if (at == nullptr) return 0;
  // /proc/meminfo counts in units of 1024 bytes. The value is widened before the multiplication,
  // so 8000000 gives 8192000000 and is not cut to 32 bits.
  return static_cast<uint64_t>(static_cast<uint32_t>(AtoiNext(at + std::strlen(name)))) * 1024u;
}

}  // namespace

// --- Allocation ---

void* VMallocSysHeap(unsigned size) {
  if (size == 0) return nullptr;
  if (size <= kSmallBlockMax) {
    VMutexLock lock(mutex_memalloc);
    return VCache::allocCacheObj(size);
  }
  return VMallocSysHeap2(size);
}

// The size alone picks the path back. A block allocated with 600 and freed with 500 would go to
// the slab caches although it came from malloc.
void VFreeSysHeap(void* p, unsigned size) {
  if (p == nullptr) return;
  if (size >= 1 && size <= kSmallBlockMax) {
    VMutexLock lock(mutex_memalloc);
    VCache::freeCacheObj(p, size);
    return;
  }
  VFreeSysHeap2(p);
}

void* VMallocSysHeap2(unsigned size) {
  if (size == 0) return nullptr;
  VMutexLock lock(mutex_sysheap);
  void* p = std::malloc(size);
  if (p == nullptr) {
    VSysMsg::trigErrorInfo(VSysHeapRecord::kMsgSystemError);
    return nullptr;
  }
  // The result is ignored: with the pools exhausted the caller still gets its block, which then is
  // missing from the used figure.
  VSysHeapRecord::insertHeapAddr(p, size);
  return p;
}

void VFreeSysHeap2(void* p) {
  if (p == nullptr) return;
  // One lock spans both steps, so the address cannot be handed out and recorded again while its
  // old record is still in the table.
  VMutexLock lock(mutex_sysheap);
  VSysHeapRecord::removeHeapAddr(p);
  std::free(p);
}

void* VKvGui::operator new(std::size_t size) noexcept {
  // Where size_t has 64 bits, the cast below would turn a request of 4 GiB + 8 into one of 8
  // bytes.
  if (size > UINT_MAX) return nullptr;
  return VMallocSysHeap(static_cast<unsigned>(size));
}
void* VKvGui::operator new[](std::size_t size) noexcept {
  if (size > UINT_MAX) return nullptr;
  return VMallocSysHeap(static_cast<unsigned>(size));
}
void VKvGui::operator delete(void* p, std::size_t size) noexcept {
  VFreeSysHeap(p, static_cast<unsigned>(size));
}
void VKvGui::operator delete[](void* p, std::size_t size) noexcept {
  VFreeSysHeap(p, static_cast<unsigned>(size));
}

// --- Figures and marks ---

MemInf GetMemInf() {
  MemInf inf;
  const std::string file = board::path("/proc/meminfo");
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 1) {
    // Descriptor 0 is treated as a failure too, but it was opened and must be closed.
    if (fd == 0) ::close(fd);
    return inf;
  }
  char text[1025];
  size_t got = 0;
  // A read may deliver less than asked, so it repeats until the buffer is full, the file ends or
  // an error other than EINTR comes; what was read by then is still used.
  while (got < sizeof(text) - 1) {
    ssize_t n = ::read(fd, text + got, sizeof(text) - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got == 0) return inf;
  text[got] = '\0';
  inf.free = scanFigure(text, "MemFree");
  inf.total = scanFigure(text, "MemTotal");
  return inf;
}

// With total 1000 and free 600, quarter is 250 and spare 350, so high is 350 and norm 250. With
// free 900, spare is 650 and half the total, 500, wins. With free 400, high is 150 and lies below
// norm, so a used size of 200 passes both isHeapMemNorm and isHeapMemShort.
HeapMarks computeHeapMarks(uint64_t total, uint64_t free) {
  HeapMarks m;
  const uint64_t quarter = total / 4;
  const uint64_t spare = free > quarter ? free - quarter : 0;  // below 0 would be no headroom at all
  m.high = total / 2 < spare ? total / 2 : spare;
  m.norm = quarter;
  return m;
}

void VSysHeapRecord::init() {
  const MemInf inf = GetMemInf();
  {
    // Only the pool layout needs the lock; it is released before setMarks publishes.
    VMutexLock lock(mutex_sysheap);
    layPoolsOnce();
  }
  setMarks(computeHeapMarks(inf.total, inf.free));
}

void VSysHeapRecord::setMarks(const HeapMarks& marks) {
  g_high.store(marks.high, std::memory_order_release);
  g_norm.store(marks.norm, std::memory_order_release);
  publish(kLwHigh, marks.high);
}

// --- Records ---

int VSysHeapRecord::insertHeapAddr(const void* p, unsigned size) {
  // A large block may be allocated before init() has run, so the pools are laid out here as well.
  layPoolsOnce();
  void* recMem = heapRecPool().take();
  if (recMem == nullptr) return 1;
  auto* rec = new (recMem) VSysHeapRecord;
  rec->addr = reinterpret_cast<uintptr_t>(p);
  rec->size = size;
  void* itemMem = hashItemPool().take();
  if (itemMem == nullptr) {
    // Without this the record would stay handed out with no hash entry leading to it.
    heapRecPool().give(recMem);
    return 1;
  }
  auto* item = new (itemMem) VStaticHashItem(rec->getKeyVal(), rec);
  VHashFrm::heapRecHash().insItem(rec->getKeyVal(), item);
  // fetch_add gives the value before the addition, so size is added again to get the new total.
  const uint64_t used = g_used.fetch_add(size, std::memory_order_acq_rel) + size;
  publish(kLwUsed, used);
  return used <= g_high.load(std::memory_order_acquire) ? 1 : 0;
}

int VSysHeapRecord::removeHeapAddr(const void* p) {
  if (!g_poolsLaid) return 1;
  VHashFrm& table = VHashFrm::heapRecHash();
  VHashItem* item = table.lookUp(reinterpret_cast<uintptr_t>(p));
  // A block that went uncounted on insertion ends here, so the used figure is not lowered for
  // bytes it never included.
  if (item == nullptr) return 1;
  void* slot = static_cast<VStaticHashItem*>(item);              // its pool storage
  auto* rec = static_cast<VSysHeapRecord*>(table.rmItem(item));  // destroys the item, frees nothing
  hashItemPool().give(slot);
  // The size is read before the record returns to its pool, where the next insertion may overwrite
  // it.
  const uint64_t used = g_used.fetch_sub(rec->size, std::memory_order_acq_rel) - rec->size;
  heapRecPool().give(rec);
  publish(kLwUsed, used);
  return 1;
}

int VSysHeapRecord::isHeapMemNorm() {
  return g_used.load(std::memory_order_acquire) < g_norm.load(std::memory_order_acquire) ? 1 : 0;
}

int VSysHeapRecord::isHeapMemShort() {
  return g_used.load(std::memory_order_acquire) > g_high.load(std::memory_order_acquire) ? 1 : 0;
}

int VSysHeapRecord::CanAllocNow(unsigned size) {
  const MemInf inf = GetMemInf();
  // This looks at the whole machine, not just gui: with 1024 MB in total, 128 MB free is still
  // refused.
  if (inf.free <= inf.total / 8) return 0;
  return g_used.load(std::memory_order_acquire) + size <= g_high.load(std::memory_order_acquire) ? 1 : 0;
}

uint64_t VSysHeapRecord::GetFreeMem() { return GetMemInf().free; }

int VSysHeapRecord::CheckMem() {
  if (isHeapMemShort()) {
    // The reapers' result is not needed: being back at or below the high mark is enough, even if
    // none of them reached the normal mark.
    ReapMemorys();
    if (isHeapMemShort()) {
      const MemInf inf = GetMemInf();
      const uint64_t w = system_info.lcdWidth > 0 ? static_cast<uint64_t>(system_info.lcdWidth) : 0;
      const uint64_t h = system_info.lcdHeight > 0 ? static_cast<uint64_t>(system_info.lcdHeight) : 0;
      const uint64_t bits = system_info.colorBits > 0 ? static_cast<uint64_t>(system_info.colorBits) : 0;
      // Bytes of one full screen: 1024 x 768 at 16 bits gives 1572864. A figure that is not
      // positive makes this 0, and then only the used size can raise the message.
      const uint64_t screen = w * h * bits / 8;
      // Being above the high mark is not enough for the message: less than one screen must be
      // free, or more than three fifths of the total in use. Otherwise the tick goes on as normal
      // and clears the message.
      if (inf.free < screen || inf.total * 3 / 5 < g_used.load(std::memory_order_acquire)) {
        VSysMsg::trigErrorInfo(kMsgMemoryShortage);
        return 0;
      }
    }
  }
  // Read afresh, since reaping may have changed the free figure.
  publish(kLwFree, GetMemInf().free);
  VSysMsg::clearErrorInfo(kMsgMemoryShortage);
  return 1;
}

uint64_t VSysHeapRecord::usedSize() { return g_used.load(std::memory_order_acquire); }
uint64_t VSysHeapRecord::highMark() { return g_high.load(std::memory_order_acquire); }
uint64_t VSysHeapRecord::normMark() { return g_norm.load(std::memory_order_acquire); }

int VSysHeapRecord::recordsInUse() {
  // The pool counters are plain integers, so they are read under the lock that guards their
  // changes.
  VMutexLock lock(mutex_sysheap);
  return g_poolsLaid ? heapRecPool().handedOut() : 0;
}

int VSysHeapRecord::hashItemsInUse() {
  VMutexLock lock(mutex_sysheap);
  return g_poolsLaid ? hashItemPool().handedOut() : 0;
}

uint32_t VSysHeapRecord::recordedSize(const void* p) {
  VMutexLock lock(mutex_sysheap);
  if (!g_poolsLaid) return 0;
  VHashItem* item = VHashFrm::heapRecHash().lookUp(reinterpret_cast<uintptr_t>(p));
  return item == nullptr ? 0 : static_cast<VSysHeapRecord*>(item->data)->size;
}

VMemReaper VSysHeapRecord::setReaper(int table, VMemReaper reaper) {
  // Null is returned for a table out of range and also for one that had no reaper.
  if (table < 0 || table >= VHashFrm::kTables) return nullptr;
  return g_reapers[table].exchange(reaper, std::memory_order_acq_rel);
}

// Passing the returned sink back in restores the earlier state.
VHeapFigureSink VSysHeapRecord::setFigureSink(const VHeapFigureSink& sink) {
  VHeapFigureSink old;
  old.semHeldByThisThread = g_semHeld.exchange(sink.semHeldByThisThread, std::memory_order_acq_rel);
  old.write2 = g_write2.exchange(sink.write2, std::memory_order_acq_rel);
  return old;
}

uint64_t VSysHeapRecord::skippedPublications() { return g_skipped.load(std::memory_order_relaxed); }

// --- Reaping ---

int ReapMemorys() {
  static constexpr int kOrder[] = {VHashFrm::kImgBuf, VHashFrm::kFrmBuf, VHashFrm::kGifBuf, VHashFrm::kBgBuf,
                                   VHashFrm::kDataTranBuf};
  VHashFrm::initHashArray();
  for (int t : kOrder) {
    VMemReaper reaper = g_reapers[t].load(std::memory_order_acquire);
    if (reaper != nullptr && reaper(hashFrmArr[t]) != 0) return 1;
  }
  // Also the result when no reaper is registered.
  return 0;
}
