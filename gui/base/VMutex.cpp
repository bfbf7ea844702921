#include "gui/base/VMutex.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "shared/sharemem.h"

VMutex::~VMutex() { pthread_mutex_destroy(&m_); }
int VMutex::lock() { return pthread_mutex_lock(&m_); }
int VMutex::unlock() { return pthread_mutex_unlock(&m_); }
int VMutex::trylock() { return pthread_mutex_trylock(&m_); }

namespace {

// Storage whose member is constructed at constant initialisation and never destroyed.
template <class T>
union NeverDestroyed {
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  T value;
};

constinit NeverDestroyed<VMutex> g_sysheap;
constinit NeverDestroyed<VMutex> g_memalloc;
constinit NeverDestroyed<VMutex> g_plcinfo;
constinit NeverDestroyed<VMutex> g_serial;

// Which semaphores the calling thread holds, with a count for nested waits. A thread holds at
// most a few; a full table only loses the mark, never the semaphore.
struct HeldMark {
  int semid;
  int depth;
};
constexpr int kHeldMarks = 4;
thread_local HeldMark t_held[kHeldMarks] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};

void markHeld(int semid, int delta) {
  for (auto& m : t_held) {
    if (m.semid == semid && m.depth > 0) {
      m.depth += delta;
      if (m.depth <= 0) m = {-1, 0};
      return;
    }
  }
  if (delta <= 0) return;
  for (auto& m : t_held) {
    if (m.depth == 0) {
      m = {semid, delta};
      return;
    }
  }
}

// ThreadSanitizer does not see a SysV semaphore as a lock: it is told of each wait and release, one
// sync object per semaphore set.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
char g_semSync[64];
void* semSync(int semid) { return &g_semSync[static_cast<unsigned>(semid) % sizeof g_semSync]; }
void announceAcquired(int semid) { __tsan_acquire(semSync(semid)); }
void announceReleasing(int semid) { __tsan_release(semSync(semid)); }
#else
void announceAcquired(int) {}
void announceReleasing(int) {}
#endif

}  // namespace

constinit VMutex& mutex_sysheap = g_sysheap.value;
constinit VMutex& mutex_memalloc = g_memalloc.value;
constinit VMutex& mutex_plcinfo = g_plcinfo.value;
constinit VMutex& mutex_serial = g_serial.value;

namespace {
std::atomic<uint64_t> g_takes{0};
}  // namespace

uint64_t VSignal::takes() { return g_takes.load(std::memory_order_relaxed); }

int VSignal::wait() {
  // ShareMemSem::P carries SEM_UNDO and goes on waiting after EINTR.
  if (ShareMemSem(id_).P() != 0) return -1;
  g_takes.fetch_add(1, std::memory_order_relaxed);
  announceAcquired(id_);
  markHeld(id_, 1);
  return 0;
}

int VSignal::release() {
  announceReleasing(id_);
  if (ShareMemSem(id_).V() != 0) return -1;
  markHeld(id_, -1);
  return 0;
}

bool VSignal::heldByThisThread() const {
  for (const auto& m : t_held) {
    if (m.semid == id_ && m.depth > 0) return true;
  }
  return false;
}

constinit ThreadSlot threadGroup[kThreadSlots]{};

namespace {

// Marks a slot claimed by a starter whose thread id is not known yet; no thread id is all ones.
constexpr unsigned long kClaimed = ~0UL;

struct StartRecord {
  ThreadSlot* slot;
  ThreadFunc start;
  void* arg;
};

void* threadTrampoline(void* p) {
  StartRecord rec = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  const unsigned long self = static_cast<unsigned long>(pthread_self());
  if (rec.slot) {
    // Record ourselves at once: the starter may not have stored our id yet when we end.
    unsigned long expected = kClaimed;
    rec.slot->compare_exchange_strong(expected, self, std::memory_order_acq_rel);
  }
  void* result = rec.start(rec.arg);
  if (rec.slot) {
    unsigned long expected = self;
    rec.slot->compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  }
  return result;
}

// Starts the thread of a claimed slot (or no slot). 1 started, 0 refused.
int startClaimed(ThreadSlot* id, ThreadFunc start, void* arg) {
  auto* rec = new (std::nothrow) StartRecord{id, start, arg};
  if (!rec) return 0;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete rec;
    return 0;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  const int rc = pthread_create(&tid, &attr, threadTrampoline, rec);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete rec;
    return 0;
  }
  if (id) {
    // The thread may already have stored itself, or even ended and cleared the slot: only a slot
    // still marked as claimed takes the id.
    unsigned long expected = kClaimed;
    id->compare_exchange_strong(expected, static_cast<unsigned long>(tid), std::memory_order_acq_rel);
  }
  return 1;
}

ThreadSlot* slotAt(int slot) {
  if (slot <= 0 || slot >= kThreadSlots) return nullptr;
  return &threadGroup[slot];
}

}  // namespace

int createThread(ThreadSlot* id, ThreadFunc start, void* arg, int /*detached*/) {
  if (!start) return 0;
  const unsigned long prev = id ? id->exchange(kClaimed, std::memory_order_acq_rel) : 0;
  if (startClaimed(id, start, arg)) return 1;
  if (id) {
    // A refused start leaves the slot as it was.
    unsigned long expected = kClaimed;
    id->compare_exchange_strong(expected, prev, std::memory_order_acq_rel);
  }
  return 0;
}

int createThreadOnce(ThreadSlot* id, ThreadFunc start, void* arg, int /*detached*/) {
  if (!start) return 0;
  if (!id) return startClaimed(nullptr, start, arg);
  unsigned long expected = 0;
  if (!id->compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) return 2;
  if (startClaimed(id, start, arg)) return 1;
  expected = kClaimed;
  id->compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  return 0;
}

namespace {

std::atomic<uint32_t> slotStarts{0};
std::atomic<uint32_t> slotStartNo[kThreadSlots];

// A thread started into the slot takes the next start number.
int noteSlotStart(int slot, int started) {
  if (started == 1)
    slotStartNo[slot].store(slotStarts.fetch_add(1, std::memory_order_acq_rel) + 1,
                            std::memory_order_release);
  return started;
}

}  // namespace

int createSlotThread(int slot, ThreadFunc start, void* arg, int detached) {
  ThreadSlot* id = slotAt(slot);
  return id ? noteSlotStart(slot, createThread(id, start, arg, detached)) : 0;
}

int createSlotThreadOnce(int slot, ThreadFunc start, void* arg, int detached) {
  ThreadSlot* id = slotAt(slot);
  return id ? noteSlotStart(slot, createThreadOnce(id, start, arg, detached)) : 0;
}

uint32_t slotStartNumber(int slot) {
  return slotAt(slot) ? slotStartNo[slot].load(std::memory_order_acquire) : 0;
}

int isSlotBusy(int slot) {
  ThreadSlot* id = slotAt(slot);
  return id && id->load(std::memory_order_acquire) != 0 ? 1 : 0;
}

int leaveSlot(int slot) {
  ThreadSlot* id = slotAt(slot);
  if (!id) return 0;
  // The thread stored itself before its function began (threadTrampoline).
  unsigned long self = static_cast<unsigned long>(pthread_self());
  return id->compare_exchange_strong(self, 0, std::memory_order_acq_rel) ? 1 : 0;
}

int stopSlotThread(int slot, std::atomic<bool>& stop, int timeoutMs) {
  stop.store(true, std::memory_order_release);
  for (int waited = 0; isSlotBusy(slot); waited += 5) {
    if (waited >= timeoutMs) return 0;
    ::usleep(5000);
  }
  stop.store(false, std::memory_order_release);
  return 1;
}
