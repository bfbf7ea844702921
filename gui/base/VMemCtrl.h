// The accounted heap of gui. Blocks of 1-512 bytes come from the slab caches (VSlab.h); larger
// blocks come from the system allocator and each gets a heap record, so that the program always
// knows how many bytes it holds. Two marks taken from the machine's memory at start-up tell when
// memory is short: above the high mark the tick reaps the caches and, failing that, raises
// "Memory Shortage". The figures are published in LW 9134-9139.
#pragma once

#include <cstddef>
#include <cstdint>

// The alignment of every block handed out here, as operator new must give it.
constexpr std::size_t kHeapAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t alignHeapSize(std::size_t n) { return (n + kHeapAlign - 1) & ~(kHeapAlign - 1); }

// Largest block served by the slab caches.
constexpr unsigned kSmallBlockMax = 512;

// The block, or 0 for size 0 or when memory could not be had (system message 0 is raised for a
// failed system allocation).
void* VMallocSysHeap(unsigned size);
// size must be the size given at allocation; null is ignored.
void VFreeSysHeap(void* p, unsigned size);
// Always the large-block path, for callers that do not keep the size.
void* VMallocSysHeap2(unsigned size);
void VFreeSysHeap2(void* p);

// Root base class of nearly every class of gui: its objects live in the accounted heap. The
// destructor is virtual, so that a sized delete through a base pointer gets the real size and the
// block goes back to its own size class. A failed allocation gives a null pointer (the forms are
// noexcept), and no constructor runs.
class VKvGui {
 public:
  VKvGui() = default;
  virtual ~VKvGui() = default;

  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;
  static void operator delete[](void* p, std::size_t size) noexcept;
  // Placement forms, for objects laid into memory the caller owns.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

class VHashFrm;

// Memory figures of the machine in bytes.
struct MemInf {
  uint64_t total = 0;
  uint64_t free = 0;
};

// {total, free} from /proc/meminfo (of the board); {0, 0} when it cannot be read, a missing line
// leaves its figure 0.
MemInf GetMemInf();

// The marks as a pure function of the machine's figures.
struct HeapMarks {
  uint64_t high = 0;  // min(total / 2, free - total / 4), never below 0
  uint64_t norm = 0;  // total / 4
};
HeapMarks computeHeapMarks(uint64_t total, uint64_t free);

// A cache reaper: walks its table from the least recently used end, deletes what only the cache
// holds, and gives 1 as soon as VSysHeapRecord::isHeapMemNorm() holds, 0 at the end of the list.
using VMemReaper = int (*)(VHashFrm* table);

// Reapers are called for tables 3, 5, 6, 2, 4 in this order; the pass stops at the first that
// reports success. 1 when one did.
int ReapMemorys();

// Where the heap publishes its figures: a writer of one 32-bit value into two local words (low
// word first), and the test whether the calling thread holds the shared-memory semaphore (nothing
// may be published then: the writer would wait for the semaphore the thread holds). By default
// the local words of VLwObj and its semaphore.
struct VHeapFigureSink {
  int (*write2)(int lwAddr, uint32_t value) = nullptr;
  bool (*semHeldByThisThread)() = nullptr;
};

// One heap record: a large block and its size. The static part is the heap's state.
class VSysHeapRecord {
 public:
  static constexpr int kPoolSize = 1024;
  static constexpr int kLwFree = 9134;  // LW 9134-9135 MemFree
  static constexpr int kLwUsed = 9136;  // LW 9136-9137 used size
  static constexpr int kLwHigh = 9138;  // LW 9138-9139 high mark
  static constexpr int kMsgSystemError = 0;
  static constexpr int kMsgMemoryShortage = 9;

  uintptr_t addr = 0;
  uint32_t size = 0;
  uintptr_t getKeyVal() const { return addr; }

  // Takes the marks from /proc/meminfo and publishes the high mark. Lays the record pools out on
  // its first call; a later call (tests) only takes the marks anew, the live records stay.
  static void init();
  // Sets the marks directly (tests); publishes the high mark.
  static void setMarks(const HeapMarks& marks);

  // Record / unrecord a large block; the caller holds mutex_sysheap. insertHeapAddr gives 0 when
  // the used size is now above the high mark (nobody acts on it), 1 otherwise, also when the pools
  // are exhausted and the block goes uncounted. removeHeapAddr of an unrecorded block changes
  // nothing; result 1.
  static int insertHeapAddr(const void* p, unsigned size);
  static int removeHeapAddr(const void* p);

  static int isHeapMemNorm();   // used < normal mark
  static int isHeapMemShort();  // used > high mark
  // 0 when free memory <= total / 8; else 1 when used + size <= high mark.
  static int CanAllocNow(unsigned size);
  static uint64_t GetFreeMem();
  // Once per tick: reaps when above the high mark, raises message 9 while short, else publishes
  // MemFree and clears message 9. 0 when a shortage was raised, else 1.
  static int CheckMem();

  // Figures (bytes).
  static uint64_t usedSize();
  static uint64_t highMark();
  static uint64_t normMark();
  // Records in use in each pool.
  static int recordsInUse();
  static int hashItemsInUse();
  // Size of a recorded block; 0 when p is not recorded.
  static uint32_t recordedSize(const void* p);

  // Registers the reaper of hashFrmArr[table] (2-6); null removes it. Returns the previous one.
  static VMemReaper setReaper(int table, VMemReaper reaper);
  // Sets where the figures go; returns the previous sink.
  static VHeapFigureSink setFigureSink(const VHeapFigureSink& sink);
  // Publications skipped because the calling thread held the shared-memory semaphore (release
  // builds; debug builds stop the program instead).
  static uint64_t skippedPublications();
};
