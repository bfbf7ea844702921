// The accounted heap: small and large paths, records, marks, figures, the memory check and its
// reapers, threads, and the shared-memory semaphore rule.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSlab.h"
#include "gui/base/VSysInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "platform/board.h"
#include "shared/sharemem.h"
#include "tests/support/board_dir.h"

namespace {

// Drives the accounted heap with a made-up meminfo file and a replaced figure writer, so that used
// size, records and published figures can be compared after each call. The fixture writes the
// file, installs the writer and sets up the records and hash tables before a test allocates.
// Records and kept slab pages outlive a test, so most tests take the used size first and check
// differences. CheckMemTest adds a block that makes memory short and reapers that log their calls.
// The last tests run the heap from four threads and while the semaphore is held.
constexpr uint64_t kMB = 1024 * 1024;

// PANEL_ROOT is read once per process: the board folder is set before any test runs.
test_support::BoardDir g_folder("gui_base_mem");
std::string g_board;
// Initialisers in one source file run from top to bottom, so g_folder and g_board must stay above
// this line. The fixture checks the result, because a failure here cannot stop the program by
// itself.
const bool g_boardSet = [] {
  if (!g_folder.ok()) return false;
  g_board = g_folder.root();
  std::filesystem::create_directories(g_board + "/proc");
  return true;
}();

// Replaces the whole file, and the stream closes on return, so the next read sees complete text.
// Figures are in kB: 64 * 1024 stands for 64 MB. The Buffers line is there as one the reader has
// to pass over.
void writeMeminfo(uint64_t totalKb, uint64_t freeKb) {
  std::ofstream f(g_board + "/proc/meminfo", std::ios::trunc);
  f << "MemTotal:       " << totalKb << " kB\n"
    << "MemFree:        " << freeKb << " kB\n"
    << "MemAvailable:   " << freeKb << " kB\n"
    << "Buffers:            1234 kB\n";
}

// The figures as the local-word writer received them.
std::array<std::atomic<uint32_t>, 3> g_fig{};  // LW 9134, 9136, 9138
std::atomic<int> g_writes{0};
// Each figure is a 32-bit value over two local words, so the addresses step by 2 and (addr - 9134)
// / 2 gives the slot: 9134 is 0, 9136 is 1, 9138 is 2. The slots are atomic because heap calls
// from several threads end here.
int fakeWrite2(int addr, uint32_t value) {
  if (addr == 9134 || addr == 9136 || addr == 9138) g_fig[(addr - 9134) / 2].store(value);
  g_writes.fetch_add(1);
  return 1;
}
uint32_t lwFree() { return g_fig[0].load(); }
uint32_t lwUsed() { return g_fig[1].load(); }
uint32_t lwHigh() { return g_fig[2].load(); }

class Heap : public ::testing::Test {
 protected:
  // The order matters: init reads the meminfo file for the marks and publishes the high mark, so
  // the file and the sink must be in place first. With 64 MB total and 40 MB free the marks come
  // out as 24 MB and 16 MB.
  void SetUp() override {
    ASSERT_TRUE(g_boardSet);
    ASSERT_EQ(board::root(), g_board);
    writeMeminfo(64 * 1024, 40 * 1024);
    old_ = VSysHeapRecord::setFigureSink({fakeWrite2, nullptr});
    VSysHeapRecord::init();
    VHashFrm::initHashArray();
  }
  // Reapers, sink and error messages belong to the process and not to the fixture, so whatever is
  // left here would act on the next test. Reapers exist from table 2 upwards.
  void TearDown() override {
    for (int t = 2; t < VHashFrm::kTables; ++t) VSysHeapRecord::setReaper(t, nullptr);
    VSysHeapRecord::setFigureSink(old_);
    VPLCErrInfo::clearErrorInfo(9);
    VPLCErrInfo::clearErrorInfo(0);
  }
  VHeapFigureSink old_;
};

TEST_F(Heap, FiveHundredTwelveBytesAreSmallFiveHundredThirteenLarge) {
  void* small = VMallocSysHeap(512);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(VSysHeapRecord::recordedSize(small), 0u);
  EXPECT_EQ(VSysHeapRecord::recordedSize(VSlab::slabOf(small)), 2032u);  // its page is the record

  // Taken after the small block, so the slab page is already part of the figure and the difference
  // below is the 513 bytes of the large block alone.
  const uint64_t before = VSysHeapRecord::usedSize();
  const int records = VSysHeapRecord::recordsInUse();
  void* large = VMallocSysHeap(513);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 513);
  EXPECT_EQ(lwUsed(), before + 513);
  EXPECT_EQ(VSysHeapRecord::recordedSize(large), 513u);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), records + 1);
  EXPECT_EQ(VSysHeapRecord::hashItemsInUse(), records + 1);
  VFreeSysHeap(large, 513);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  EXPECT_EQ(lwUsed(), before);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
  VFreeSysHeap(small, 512);

  EXPECT_EQ(VMallocSysHeap(0), nullptr);
  EXPECT_EQ(VMallocSysHeap2(0), nullptr);
  VFreeSysHeap(nullptr, 513);  // ignored
  VFreeSysHeap(nullptr, 16);
  VFreeSysHeap2(nullptr);
  // The small block is gone too, yet the figure is unchanged: what is counted is the slab page,
  // and freeing this one object does not take the page out of the used size.
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

TEST_F(Heap, UnrecordedBlockOnlyGoesBackToTheSystem) {
  const uint64_t before = VSysHeapRecord::usedSize();
  void* foreign = std::malloc(600);
  ASSERT_NE(foreign, nullptr);
  {
    // The record table is searched with mutex_sysheap held by the caller. The scope ends before
    // VFreeSysHeap2, so the free runs without this lock.
    VMutexLock lock(mutex_sysheap);
    EXPECT_EQ(VSysHeapRecord::removeHeapAddr(foreign), 1);
  }
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  VFreeSysHeap2(foreign);  // unrecorded: freed, nothing counted
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

struct MarkCase {
  uint64_t totalMb, freeMb, highMb, normMb;
};

// High is min(total / 2, free - total / 4) and norm is total / 4. For 64 MB with 40 free that is
// min(32, 24) = 24, with 50 free min(32, 34) = 32. With 10 free the difference would be -6, which
// in unsigned arithmetic would wrap to a huge mark, so it has to end at 0. Norm stays 16 whatever
// is free.
TEST(HeapMarks, AreTheSmallerOfHalfAndFreeLessAQuarterNeverBelowZero) {
  const MarkCase cases[] = {
      {64, 40, 24, 16},
      {64, 50, 32, 16},
      {64, 10, 0, 16},
      {64, 16, 0, 16},
      {64, 17, 1, 16},
      {0, 0, 0, 0},
      // A PC: the figures need 64 bits (kB x 1,024 and total x 3 / 5 leave 32 bits).
      {32768, 30000, 16384, 8192},
  };
  for (const MarkCase& c : cases) {
    const HeapMarks m = computeHeapMarks(c.totalMb * kMB, c.freeMb * kMB);
    EXPECT_EQ(m.high, c.highMb * kMB) << c.totalMb << "/" << c.freeMb;
    EXPECT_EQ(m.norm, c.normMb * kMB) << c.totalMb << "/" << c.freeMb;
  }
}

TEST_F(Heap, InitReadsMeminfoAndPublishesTheHighMarkSaturated) {
  writeMeminfo(64 * 1024, 40 * 1024);
  const MemInf inf = GetMemInf();
  EXPECT_EQ(inf.total, 64 * kMB);
  EXPECT_EQ(inf.free, 40 * kMB);
  VSysHeapRecord::init();
  EXPECT_EQ(VSysHeapRecord::highMark(), 24 * kMB);
  EXPECT_EQ(VSysHeapRecord::normMark(), 16 * kMB);
  EXPECT_EQ(lwHigh(), 24 * kMB);

  writeMeminfo(64ull * 1024 * 1024, 60ull * 1024 * 1024);  // 64 GB, 60 GB free
  VSysHeapRecord::init();
  // Half of the total is 32 GB, and free less a quarter is 60 - 16 = 44 GB, so the half wins. The
  // mark keeps its 64 bits, while the published word can hold no more than UINT32_MAX.
  EXPECT_EQ(VSysHeapRecord::highMark(), 32ull * 1024 * kMB);
  EXPECT_EQ(lwHigh(), UINT32_MAX);

  // Unreadable: marks 0.
  std::filesystem::remove(g_board + "/proc/meminfo");
  EXPECT_EQ(GetMemInf().total, 0u);
  VSysHeapRecord::init();
  EXPECT_EQ(VSysHeapRecord::highMark(), 0u);
  EXPECT_EQ(VSysHeapRecord::normMark(), 0u);
  // A file without the lines leaves the figures 0.
  std::ofstream(g_board + "/proc/meminfo") << "Buffers: 12 kB\n";
  EXPECT_EQ(GetMemInf().free, 0u);
  // A figure that ends the text is no figure.
  std::ofstream(g_board + "/proc/meminfo", std::ios::trunc) << "MemTotal: 65536 kB\nMemFree: 4000";
  // The total in the same text still counts, as its line is complete: 65536 kB are 64 MB. One bad
  // line does not spoil the other.
  EXPECT_EQ(GetMemInf().total, 64 * kMB);
  EXPECT_EQ(GetMemInf().free, 0u);
}

TEST_F(Heap, CanAllocNowRefusesAtAnEighthFree) {
  // Marks of 1 TB and 512 GB put the high mark out of reach, so the answers below depend on free
  // memory alone. 8 MB of 64 MB is exactly an eighth and refuses, even for 0 bytes; one kB more
  // allows.
  VSysHeapRecord::setMarks({1ull << 40, 1ull << 39});
  writeMeminfo(64 * 1024, 8 * 1024);
  EXPECT_EQ(VSysHeapRecord::CanAllocNow(0), 0);
  EXPECT_EQ(VSysHeapRecord::CanAllocNow(1), 0);
  // No init follows the new file: CanAllocNow reads the free figure afresh, unlike the marks,
  // which stay as set.
  writeMeminfo(64 * 1024, 8 * 1024 + 1);
  EXPECT_EQ(VSysHeapRecord::CanAllocNow(1), 1);
  EXPECT_EQ(VSysHeapRecord::GetFreeMem(), (8 * 1024 + 1) * 1024ull);
  // Above the high mark.
  const uint64_t used = VSysHeapRecord::usedSize();
  // The high mark itself may be reached: used + 100 passes and used + 101 does not.
  VSysHeapRecord::setMarks({used + 100, 0});
  EXPECT_EQ(VSysHeapRecord::CanAllocNow(100), 1);
  EXPECT_EQ(VSysHeapRecord::CanAllocNow(101), 0);
}

TEST_F(Heap, BlocksBeyondTheRecordPoolAreServedUncounted) {
  const int inUse = VSysHeapRecord::recordsInUse();
  const uint64_t before = VSysHeapRecord::usedSize();
  std::vector<void*> blocks;
  // Starts at the records already in use, since slab pages kept from earlier tests hold some. 600
  // bytes is above the small limit of 512, so each block takes exactly one record and the loop
  // ends with the pool full.
  for (int i = inUse; i < VSysHeapRecord::kPoolSize; ++i) blocks.push_back(VMallocSysHeap2(600));
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), VSysHeapRecord::kPoolSize);
  const uint64_t full = VSysHeapRecord::usedSize();
  EXPECT_EQ(full, before + 600ull * blocks.size());

  void* extra = VMallocSysHeap(700);  // the 1,025th
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(VSysHeapRecord::usedSize(), full);
  EXPECT_EQ(VSysHeapRecord::recordedSize(extra), 0u);
  // Writes all 700 bytes, as a block without a record must still have its full size.
  std::memset(extra, 0xA5, 700);
  // No record is found, so nothing may be subtracted. Taking off 700 bytes that were never added
  // would leave the used size too low from here on.
  VFreeSysHeap(extra, 700);
  EXPECT_EQ(VSysHeapRecord::usedSize(), full);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), VSysHeapRecord::kPoolSize);

  for (void* b : blocks) VFreeSysHeap2(b);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), inUse);
  EXPECT_EQ(VSysHeapRecord::hashItemsInUse(), inUse);
  // The pools are whole again.
  void* again = VMallocSysHeap2(600);
  EXPECT_EQ(VSysHeapRecord::recordedSize(again), 600u);
  VFreeSysHeap2(again);
}

// Test reapers: each notes its call; the ones told to free the block do so and succeed.
std::vector<int> g_calls;
void* g_victim = nullptr;
int g_freer = -1;  // table whose reaper frees g_victim
// Freeing is not enough for success: the result is whether the used size is back to the normal
// mark. g_victim is set to null after the free, so that TearDown does not free the block a second
// time.
int reapFor(int table) {
  g_calls.push_back(table);
  if (table != g_freer || g_victim == nullptr) return 0;
  VFreeSysHeap2(g_victim);
  g_victim = nullptr;
  return VSysHeapRecord::isHeapMemNorm();
}
// A reaper is handed the table and not its number, so each table gets an instance of its own,
// which checks that it was called with the matching entry of hashFrmArr.
template <int T>
int reaper(VHashFrm* table) {
  EXPECT_EQ(table, hashFrmArr[T]);
  return reapFor(T);
}

class CheckMemTest : public Heap {
 protected:
  // Heap::SetUp has to come first, because its init works out the marks anew and would overwrite
  // those set at the end. 800 x 480 at 16 bits makes a screen of 768,000 bytes, the size free
  // memory is measured against.
  void SetUp() override {
    Heap::SetUp();
    VSysHeapRecord::setReaper(2, reaper<2>);
    VSysHeapRecord::setReaper(3, reaper<3>);
    VSysHeapRecord::setReaper(4, reaper<4>);
    VSysHeapRecord::setReaper(5, reaper<5>);
    VSysHeapRecord::setReaper(6, reaper<6>);
    g_calls.clear();
    system_info.lcdWidth = 800;
    system_info.lcdHeight = 480;
    system_info.colorBits = 16;
    base_ = VSysHeapRecord::usedSize();
    // Used becomes base_ + 100000, which is 50,000 over the high mark set below. Without the block
    // it is base_, just under the normal mark of base_ + 1, so freeing this block alone ends the
    // shortage.
    g_victim = VMallocSysHeap2(100000);
    ASSERT_NE(g_victim, nullptr);
    // Short by the victim; the normal mark is met once it has gone.
    VSysHeapRecord::setMarks({base_ + 50000, base_ + 1});
  }
  // Works whether or not a reaper took the block, since freeing null is ignored. It runs before
  // Heap::TearDown, while the test's sink is still installed.
  void TearDown() override {
    VFreeSysHeap2(g_victim);
    g_victim = nullptr;
    g_freer = -1;
    Heap::TearDown();
  }
  uint64_t base_ = 0;
};

TEST_F(CheckMemTest, ShortWithAllReapersFailingRaisesMemoryShortage) {
  writeMeminfo(64 * 1024, 700);  // free below one screen (768,000 bytes)
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 0);
  // The tables are not reaped in numerical order. All five appear because each reaper returned 0.
  EXPECT_EQ(g_calls, (std::vector<int>{3, 5, 6, 2, 4}));
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 1);
  // Still short on the next tick: raised again, free not published.
  fakeWrite2(9134, 12345);
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 0);
  EXPECT_EQ(lwFree(), 12345u);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 1);

  // The victim goes: the next check clears the message and publishes MemFree.
  VFreeSysHeap2(g_victim);
  g_victim = nullptr;
  g_calls.clear();
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 1);
  // Free memory is still 700 kB, less than a screen, but the used size is below the high mark, so
  // no reaper runs and no message stays.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 0);
  EXPECT_EQ(lwFree(), 700u * 1024);
}

TEST_F(CheckMemTest, ReapingStopsAtTheFirstSuccess) {
  writeMeminfo(64 * 1024, 700);
  // Raised beforehand, so that the check has a message to clear once reaping succeeds.
  VPLCErrInfo::trigErrorInfo(9);
  g_freer = 5;
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 1);
  EXPECT_EQ(g_calls, (std::vector<int>{3, 5}));
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 0);
  EXPECT_EQ(VSysHeapRecord::usedSize(), base_);
  EXPECT_EQ(lwFree(), 700u * 1024);
}

TEST_F(CheckMemTest, ShortButRoomyMachineRaisesNothing) {
  // Above the high mark, reaping fails, but free memory holds a screen and the used size is far
  // below three fifths of the machine.
  writeMeminfo(64 * 1024, 40 * 1024);
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 1);
  EXPECT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 0);
  EXPECT_EQ(lwFree(), 40u * kMB);
  // Used above three fifths of the machine: short although free memory is plenty.
  const uint64_t used = VSysHeapRecord::usedSize();
  // Chooses a total of which the used size is about three fifths. The divisions round down: used
  // 300,000 gives 500,000 bytes, then 488 kB or 499,712 bytes, and three fifths of that is
  // 299,827, below the used size.
  writeMeminfo(used * 5 / 3 / 1024, 40 * 1024);
  g_calls.clear();
  EXPECT_EQ(VSysHeapRecord::CheckMem(), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(9), 1);
}

TEST_F(CheckMemTest, ReapMemorysWithoutReapersFails) {
  for (int t = 2; t < VHashFrm::kTables; ++t) VSysHeapRecord::setReaper(t, nullptr);
  EXPECT_EQ(ReapMemorys(), 0);
  EXPECT_EQ(VSysHeapRecord::setReaper(1, reaper<2>), nullptr);  // table 1 has no reaper
  EXPECT_EQ(VSysHeapRecord::setReaper(7, reaper<2>), nullptr);
  EXPECT_EQ(ReapMemorys(), 0);
}

// --- VKvGui ---

struct Small : VKvGui {
  char pad[40];
};
struct Base : VKvGui {
  int x = 0;
};
struct Big : Base {
  char pad[300];
};
struct Huge : VKvGui {
  char pad[5000];
};

TEST_F(Heap, VKvGuiObjectsReturnToTheirOwnClass) {
  // Through a base pointer the virtual destructor passes the real size.
  Base* b = new Big;
  ASSERT_NE(b, nullptr);
  VSlab* slab = VSlab::slabOf(b);
  const int cls = VCache::classOf(sizeof(Big));
  EXPECT_NE(cls, VCache::classOf(sizeof(Base)));
  const unsigned inUse = slab->inUse();
  Base* b2 = new Big;
  ASSERT_EQ(VSlab::slabOf(b2), slab);
  EXPECT_EQ(slab->inUse(), inUse + 1);
  // Deleted through a Base pointer. If the size of Base were passed, the object would go to
  // another class and the count of this slab would not drop.
  delete b2;
  EXPECT_EQ(slab->inUse(), inUse);
  delete b;

  const uint64_t before = VSysHeapRecord::usedSize();
  Huge* h = new Huge;
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + sizeof(Huge));
  delete h;
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);

  // Arrays: the sized delete[] gets the size new[] was given (cookie included).
  Small* arr = new Small[20];  // over 512 bytes: a large block
  ASSERT_NE(arr, nullptr);
  // At least, not equal: the array cookie comes on top of the 20 objects.
  EXPECT_GE(VSysHeapRecord::usedSize(), before + 20 * sizeof(Small));
  delete[] arr;
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  // Sums over all classes, so the check below need not know which class serves three objects and
  // their cookie.
  auto smallInUse = [] {
    unsigned n = 0;
    for (const VCache& c : VCache::objCacheArr) n += c.objectsInUse();
    return n;
  };
  const unsigned inUseBefore = smallInUse();
  Small* few = new Small[3];  // small: one object of a slab class, given back by delete[]
  ASSERT_NE(few, nullptr);
  EXPECT_EQ(smallInUse(), inUseBefore + 1);
  delete[] few;
  EXPECT_EQ(smallInUse(), inUseBefore);
}

// --- Threads ---

TEST_F(Heap, FourThreadsLeaveTheFiguresEqualAndOnlyKeptPagesCounted) {
  const uint64_t before = VSysHeapRecord::usedSize();
  // Bytes of all slab pages, full or partial. The used size also holds large blocks, and once
  // those are freed any growth must equal the growth of this sum.
  auto pageBytes = [] {
    uint64_t n = 0;
    for (const VCache& c : VCache::objCacheArr)
      n += static_cast<uint64_t>(c.fullSlabs() + c.partialSlabs()) * c.pageBytes();
    return n;
  };
  const uint64_t pagesBefore = pageBytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(1234 + t);
      std::uniform_int_distribution<unsigned> size(1, 2000);
      std::vector<std::pair<uint8_t*, unsigned>> live;
      for (int i = 0; i < 4000; ++i) {
        // Allocates about two times in three, always when nothing is live and never at 200 live
        // blocks. The else branch therefore has at least one block, and rng() % live.size() cannot
        // divide by zero. Four threads hold at most 800 blocks, under the 1,024 records of the
        // pool.
        if (live.size() < 200 && (rng() % 3 != 0 || live.empty())) {
          const unsigned n = size(rng);
          auto* p = static_cast<uint8_t*>(VMallocSysHeap(n));
          ASSERT_NE(p, nullptr);
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % kHeapAlign, 0u);
          // Stamps both ends with the low byte of the size. A block handed out twice or
          // overlapping another is likely to have a stamp overwritten, which shows when it is
          // freed.
          p[0] = static_cast<uint8_t>(n);
          p[n - 1] = static_cast<uint8_t>(n);
          live.emplace_back(p, n);
        } else {
          const size_t k = rng() % live.size();
          auto [p, n] = live[k];
          ASSERT_EQ(p[0], static_cast<uint8_t>(n));
          ASSERT_EQ(p[n - 1], static_cast<uint8_t>(n));
          VFreeSysHeap(p, n);
          live[k] = live.back();
          live.pop_back();
        }
      }
      for (auto [p, n] : live) VFreeSysHeap(p, n);
    });
  }
  for (auto& th : threads) th.join();
  const uint64_t used = VSysHeapRecord::usedSize();
  EXPECT_EQ(lwUsed(), used);
  EXPECT_EQ(used - before, pageBytes() - pagesBefore);
  for (const VCache& c : VCache::objCacheArr) {
    EXPECT_EQ(c.fullSlabs(), 0) << c.objBytes();
    // A class may keep one slab after its last object is gone, and it must be empty. These kept
    // pages are the whole difference checked above.
    EXPECT_LE(c.partialSlabs(), 1) << c.objBytes();
    if (c.partialSlabs() == 1) {
      EXPECT_TRUE(c.frontPartial()->isEmpty()) << c.objBytes();
    }
  }
}

// --- The shared-memory semaphore ---

TEST_F(Heap, AllocationWhileHoldingShareMemSemIsCaught) {
  const int semid = ShareMemSem::create(0600);
  ASSERT_GE(semid, 0);
  // Static, because the lambda below captures nothing and could not use a local object.
  static VSignal sig;
  sig.setId(semid);
  VSysHeapRecord::setFigureSink({fakeWrite2, [] { return sig.heldByThisThread(); }});
  const uint64_t skipped = VSysHeapRecord::skippedPublications();
#ifdef NDEBUG
  {
    VSignalLock held(sig);
    ASSERT_TRUE(held.held());
    void* p = VMallocSysHeap2(1000);  // would wait for itself if it published
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VSysHeapRecord::skippedPublications(), skipped + 1);
    // The block is counted, but the published figure is stale, since writing it would need the
    // semaphore this thread already holds.
    EXPECT_NE(lwUsed(), VSysHeapRecord::usedSize());
    VFreeSysHeap2(p);
  }
  // The next change publishes.
  void* q = VMallocSysHeap2(1000);
  EXPECT_EQ(lwUsed(), VSysHeapRecord::usedSize());
  VFreeSysHeap2(q);
  EXPECT_EQ(lwUsed(), VSysHeapRecord::usedSize());
#else
  (void)skipped;
  // The statement runs in a child process, so the abort and the unfreed block do not touch the
  // used size of this one.
  EXPECT_DEATH(
      {
        VSignalLock held(sig);
        VMallocSysHeap2(1000);
      },
      "holding ShareMemSem");
#endif
  // A System V semaphore outlives the process unless it is removed.
  ShareMemSem::remove(semid);
}

}  // namespace
