// Slab caches, the temporary heap and sweep arenas.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "gui/base/VAutoSweep.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSlab.h"
#include "gui/base/VTempHeap.h"

namespace {

// kHeapAlign is the alignment the tests below require of slab, temporary heap and arena blocks.
bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kHeapAlign == 0; }

// Objects per page by the layout rule of this machine.
unsigned perPage(unsigned obj, unsigned page) {
  // Each object costs one link unit of kHeapAlign bytes on top of its own size, and the page
  // header comes off first.
  return (page - VSlab::kHeaderBytes) / (static_cast<unsigned>(kHeapAlign) + obj);
}

TEST(VCache, ClassesAndPageSizes) {
  VCache::initCacheArr();
  for (int i = 0; i < VCache::kClasses; ++i) {
    const VCache& c = VCache::objCacheArr[i];
    // Class i serves objects of 16 * (i + 1) bytes, from 16 in class 0 to 512 in class 31.
    const unsigned obj = 16u * (i + 1);
    EXPECT_EQ(c.objBytes(), obj);
    // The page size goes up with every 64 bytes of object size and wraps after eight steps: 496 /
    // 64 = 7 picks the last entry, 512 / 64 = 8 wraps to the first.
    EXPECT_EQ(c.pageBytes(), VCache::slabSizeArr[(obj / 64) % 8]) << obj;
    EXPECT_EQ(c.objsPerSlab(), perPage(obj, c.pageBytes())) << obj;
    EXPECT_GT(c.objsPerSlab(), 0u);
  }
  // The 512-byte class wraps to the smallest page: three objects.
  EXPECT_EQ(VCache::objCacheArr[31].pageBytes(), 2032u);
  EXPECT_EQ(VCache::objCacheArr[31].objsPerSlab(), 3u);
  EXPECT_EQ(VCache::objCacheArr[30].pageBytes(), 28656u);
  EXPECT_EQ(VSlab::kHeaderBytes % kHeapAlign, 0u);
  // Sizes round up to the next multiple of 16: 48 still fits class 2, while 49 needs class 3.
  const int classOf[][2] = {{1, 0}, {16, 0}, {17, 1}, {48, 2}, {49, 3}, {511, 31}, {512, 31}};
  for (auto [size, cls] : classOf) EXPECT_EQ(VCache::classOf(size), cls) << size;
}

TEST(VCache, EveryObjectIsAlignedAndUsable) {
  std::vector<std::pair<void*, unsigned>> blocks;
  // Runs past 512, the largest slab object, so both sides of that limit are covered.
  for (unsigned n = 1; n <= 520; ++n) {
    void* p = VMallocSysHeap(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_TRUE(aligned(p)) << n;
    std::memset(p, 0x5A, n);
    blocks.emplace_back(p, n);
  }
  // The free needs the size of the request again, so it is kept beside each pointer.
  for (auto [p, n] : blocks) VFreeSysHeap(p, n);
}

TEST(VCache, FirstPageHoldsTheRuleCountThenASecondPageOpensInFront) {
  VCache cache(16, VCache::pageBytesFor(16));
  const unsigned per = cache.objsPerSlab();
  EXPECT_EQ(cache.pageBytes(), 2032u);
  EXPECT_EQ(per, perPage(16, 2032));
  // Earlier tests may have left pages in the global caches, so only differences from this value
  // are checked.
  const uint64_t before = VSysHeapRecord::usedSize();

  std::vector<void*> objs;
  std::set<VSlab*> pages;
  // Takes exactly as many objects as the rule allows; the set of pages must then hold a single
  // entry.
  for (unsigned i = 0; i < per; ++i) {
    objs.push_back(cache.cache_alloc_obj());
    ASSERT_NE(objs.back(), nullptr);
    pages.insert(VSlab::slabOf(objs.back()));
  }
  EXPECT_EQ(pages.size(), 1u);
  VSlab* first = *pages.begin();
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 2032);  // the page is an accounted block
  EXPECT_EQ(cache.fullSlabs(), 1);
  EXPECT_EQ(cache.partialSlabs(), 0);
  EXPECT_TRUE(first->isFull());
  // Objects follow each other in address order, one link unit apart.
  EXPECT_EQ(static_cast<uint8_t*>(objs[0]), first->slab_bufctl() + VSlab::kLinkBytes);
  EXPECT_EQ(static_cast<uint8_t*>(objs[1]) - static_cast<uint8_t*>(objs[0]),
            static_cast<ptrdiff_t>(cache.elemBytes()));
  // The last object ends inside the page.
  EXPECT_LE(static_cast<uint8_t*>(objs.back()) + 16, reinterpret_cast<uint8_t*>(first) + 2032);

  // The first page is full, so this object forces a second one, which becomes the front of the
  // partial list.
  void* next = cache.cache_alloc_obj();
  ASSERT_NE(next, nullptr);
  VSlab* second = VSlab::slabOf(next);
  EXPECT_NE(second, first);
  EXPECT_EQ(cache.frontPartial(), second);
  EXPECT_EQ(cache.partialSlabs(), 1);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 2 * 2032);

  // A freed object of the full page moves it to the back of the partial list.
  cache.cache_free_obj(objs[5]);
  EXPECT_EQ(cache.fullSlabs(), 0);
  EXPECT_EQ(cache.partialSlabs(), 2);
  EXPECT_EQ(cache.frontPartial(), second);
  void* reuse = cache.cache_alloc_obj();  // from the front: the second page
  EXPECT_EQ(VSlab::slabOf(reuse), second);
  cache.cache_free_obj(reuse);
  // Puts a live object back in place of the freed one, so that the loop below frees each pointer
  // exactly once.
  objs[5] = cache.cache_alloc_obj();

  // Everything freed: one empty page stays.
  cache.cache_free_obj(next);
  for (void* p : objs) cache.cache_free_obj(p);
  EXPECT_EQ(cache.fullSlabs(), 0);
  EXPECT_EQ(cache.partialSlabs(), 1);
  EXPECT_TRUE(cache.frontPartial()->isEmpty());
  // Of the two pages one was given back to the heap; the other stays as a reserve for the next
  // request.
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 2032);
  cache.cache_free_obj(nullptr);  // ignored
}

TEST(VCache, FiveHundredTwelveByteObjectsShareAPageInThrees) {
  VCache cache(512, VCache::pageBytesFor(512));
  ASSERT_EQ(cache.pageBytes(), 2032u);
  void* a = cache.cache_alloc_obj();
  void* b = cache.cache_alloc_obj();
  void* c = cache.cache_alloc_obj();
  // Three objects of 512 bytes with their links fill the page: a fourth would already need more
  // than 2048 bytes against the 2032 there are.
  void* d = cache.cache_alloc_obj();
  EXPECT_EQ(VSlab::slabOf(a), VSlab::slabOf(b));
  EXPECT_EQ(VSlab::slabOf(a), VSlab::slabOf(c));
  EXPECT_NE(VSlab::slabOf(a), VSlab::slabOf(d));
  for (void* p : {a, b, c, d}) {
    EXPECT_TRUE(aligned(p));
    // Objects freed in earlier rounds are not touched again, while this one must still be writable
    // over its full length.
    std::memset(p, 1, 512);
    cache.cache_free_obj(p);
  }
  EXPECT_EQ(cache.partialSlabs(), 1);
}

TEST(VCache, AFailedPageGivesZeroAndLeavesTheCacheAsItWas) {
  VCache cache(64, 16);  // no element fits a page this small
  EXPECT_EQ(cache.objsPerSlab(), 0u);
  const uint64_t before = VSysHeapRecord::usedSize();
  EXPECT_EQ(cache.cache_alloc_obj(), nullptr);
  EXPECT_EQ(cache.partialSlabs(), 0);
  EXPECT_EQ(cache.fullSlabs(), 0);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  // Slab objects range from 1 to 512 bytes; the sizes just outside on both ends give null.
  EXPECT_EQ(VCache::allocCacheObj(0), nullptr);
  EXPECT_EQ(VCache::allocCacheObj(513), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// Built only with AddressSanitizer. The expected report is use-after-poison and not
// use-after-free, because the page itself stays allocated and only the freed object in it is
// marked unusable.
TEST(VCacheDeathTest, UseOfAFreedSlabObjectIsCaughtUnderAsan) {
  EXPECT_DEATH(
      {
        VCache cache(32, VCache::pageBytesFor(32));
        auto* keep = static_cast<volatile uint8_t*>(cache.cache_alloc_obj());
        auto* p = static_cast<volatile uint8_t*>(cache.cache_alloc_obj());
        keep[31] = 1;
        cache.cache_free_obj(const_cast<uint8_t*>(p));
        p[0] = 1;
      },
      "use-after-poison");
}
#endif

// --- Temporary heap ---

TEST(VTempHeap, CellsFreeBackToAMark) {
  // The first size is 768000 + 4096 = 772096 bytes; a small request is raised to the minimum of
  // 131072.
  EXPECT_EQ(VTempHeap::sizeFor(800 * 480 * 2), 800u * 480 * 2 + 4096);
  EXPECT_EQ(VTempHeap::sizeFor(1000), 131072u);

  VTempHeap heap;
  EXPECT_EQ(heap.allocate(8), nullptr);  // no block yet
  ASSERT_EQ(heap.create(4096), 1);
  EXPECT_EQ(VSysHeapRecord::recordedSize(heap.base()), 4096u);

  void* one = heap.allocate(1);
  EXPECT_EQ(one, heap.base());
  EXPECT_EQ(heap.used(), kHeapAlign);  // one byte takes one unit
  void* two = heap.allocate(20);
  EXPECT_TRUE(aligned(two));
  EXPECT_EQ(heap.used(), kHeapAlign + alignHeapSize(20));
  // A request for zero bytes returns the current top and takes nothing, so it can serve as a mark
  // to free back to.
  void* mark = heap.allocate(0);
  EXPECT_EQ(mark, static_cast<uint8_t*>(heap.base()) + heap.used());
  EXPECT_EQ(heap.used(), kHeapAlign + alignHeapSize(20));

  // Freeing a cell moves the top back to its start, so everything allocated after it goes as well.
  heap.freeCell(two);
  EXPECT_EQ(heap.used(), kHeapAlign);
  heap.freeCell(one);
  EXPECT_EQ(heap.used(), 0u);

  // Too large, negative, and frees outside the used part are refused without a change.
  void* a = heap.allocate(100);
  const uint32_t used = heap.used();
  // The whole capacity is asked for while part of it is in use, so it cannot fit.
  EXPECT_EQ(heap.allocate(4096), nullptr);
  EXPECT_EQ(heap.allocate(-16), nullptr);
  EXPECT_EQ(heap.allocate(INT_MIN), nullptr);
  EXPECT_EQ(heap.used(), used);
  heap.freeCell(heap.base() + used + kHeapAlign);  // above the used part
  heap.freeCell(heap.base() - 16);                 // below the base
  EXPECT_EQ(heap.used(), used);
  void* rest = heap.allocate(static_cast<int>(4096 - used));  // exactly fills
  EXPECT_NE(rest, nullptr);
  EXPECT_EQ(heap.used(), 4096u);
  // Releases rest too, since it lies above a; used drops from 4096 to 0 in one call.
  heap.freeCell(a);
  EXPECT_EQ(heap.used(), 0u);
  heap.destroy();
  EXPECT_EQ(heap.capacity(), 0u);
}

// --- Sweep arenas ---

constexpr uint64_t kBlock = kHeapAlign + VAutoSweep::kBlockData;

TEST(VAutoSweep, SevenThousandNineHundredNinetyNineTwiceTakesTwoBlocks) {
  const uint64_t before = VSysHeapRecord::usedSize();
  VAutoSweep arena;
  EXPECT_TRUE(arena.isEmpty());
  void* a = arena.alloc(7999);
  // 7999 is rounded up to 8000, which uses up the first block, so the second request needs a block
  // of its own.
  void* b = arena.alloc(7999);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(arena.blockCount(), 2);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 2 * kBlock);
  std::memset(a, 1, 7999);
  std::memset(b, 2, 7999);
  arena.clear();
  EXPECT_TRUE(arena.isEmpty());
  EXPECT_EQ(arena.blockCount(), 0);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

TEST(VAutoSweep, EightThousandFirstFillsOneBlockThenASmallRequestOpensAnother) {
  const uint64_t before = VSysHeapRecord::usedSize();
  VAutoSweep arena;
  // Exactly the data size of a block, so it still goes into an ordinary one and leaves no byte
  // free.
  void* big = arena.alloc(8000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(arena.blockCount(), 1);
  EXPECT_EQ(arena.freeBytes(), 0u);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + kBlock);
  void* small = arena.alloc(10);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(arena.blockCount(), 2);
  EXPECT_EQ(arena.freeBytes(), VAutoSweep::kBlockData - alignHeapSize(10));
  // Small ones come from the top down, each aligned.
  void* s2 = arena.alloc(3);
  // The second address is lower by one unit, as 3 bytes are rounded up to kHeapAlign.
  EXPECT_EQ(static_cast<uint8_t*>(small) - static_cast<uint8_t*>(s2), static_cast<ptrdiff_t>(kHeapAlign));
  EXPECT_TRUE(aligned(s2));
  // A large request goes behind the current block, which stays the one being filled.
  const size_t freeNow = arena.freeBytes();
  void* large = arena.alloc(20000);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(arena.blockCount(), 3);
  EXPECT_EQ(arena.freeBytes(), freeNow);
  std::memset(large, 3, 20000);
  // Lands directly below s2, which shows that the large request did not change the block being
  // filled.
  void* s3 = arena.alloc(16);
  EXPECT_EQ(static_cast<uint8_t*>(s2) - static_cast<uint8_t*>(s3), 16);
  // The large block is sized to its request, one unit plus 20000 bytes, and is not a multiple of
  // kBlock.
  EXPECT_EQ(VSysHeapRecord::usedSize(), before + 2 * kBlock + kHeapAlign + 20000);
  arena.clear();
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  // Cleared arenas start again from nothing; the destructor sweeps too.
  {
    VAutoSweep scoped;
    scoped.alloc(100);
    scoped.alloc(9000);
    // 100 bytes open an ordinary block, and 9000, being more than a block holds, get one of their
    // own.
    EXPECT_EQ(VSysHeapRecord::usedSize(), before + kBlock + kHeapAlign + alignHeapSize(9000));
  }
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

TEST(VAutoSweep, ZeroBytesAndImpossibleSizesGiveNullAndChangeNothing) {
  const uint64_t before = VSysHeapRecord::usedSize();
  VAutoSweep arena;
  EXPECT_EQ(arena.alloc(0), nullptr);
  EXPECT_TRUE(arena.isEmpty());
  EXPECT_EQ(arena.alloc(UINT_MAX), nullptr);
  EXPECT_TRUE(arena.isEmpty());
  arena.alloc(40);
  const size_t freeNow = arena.freeBytes();
  EXPECT_EQ(arena.alloc(0), nullptr);
  // Rounded up to the alignment in 32 bits, this size would wrap to 0 and look like a request that
  // fits.
  EXPECT_EQ(arena.alloc(UINT_MAX - 4), nullptr);
  EXPECT_EQ(arena.freeBytes(), freeNow);
  EXPECT_EQ(arena.blockCount(), 1);
  arena.clear();
  arena.clear();  // twice is harmless
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

// Its base class supplies new and delete, so objects come from the current arena and are given
// back with it.
struct Swept : VKvGuiAutoSweep {
  int v[10];
};

TEST(VAutoSweep, CurrentArenaServesAutoAllocAndSweptObjects) {
  const uint64_t before = VSysHeapRecord::usedSize();
  VAutoSweep mine;
  // From here on autoAlloc() and the swept objects draw from this arena instead of the global one.
  VAutoSweep::pCurAutoSweep = &mine;
  Swept* s = new Swept;
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(aligned(s));
  Swept* arr = new Swept[4];
  ASSERT_NE(arr, nullptr);
  delete s;  // nothing: it goes with the arena
  delete[] arr;
  void* raw = VAutoSweep::autoAlloc(64);
  EXPECT_NE(raw, nullptr);
  // Both new expressions and the raw request share a single block, so all three went through the
  // same arena.
  EXPECT_EQ(mine.blockCount(), 1);
  EXPECT_TRUE(VAutoSweep::globAutoSweep.isEmpty());
  // Clears the whole current arena; s, arr and raw must not be used after this.
  VAutoSweep::autoFree();
  EXPECT_TRUE(mine.isEmpty());
  // The pointer does not own the arena, and mine is a local, so it must be reset before mine goes
  // out of scope.
  VAutoSweep::pCurAutoSweep = nullptr;
  VAutoSweep::autoFree();  // no current arena: nothing

  // With no current arena the request falls back to globAutoSweep.
  void* g = VAutoSweep::autoAlloc(32);
  EXPECT_NE(g, nullptr);
  EXPECT_FALSE(VAutoSweep::globAutoSweep.isEmpty());
  // autoFree() does nothing without a current arena, so the global one is cleared directly;
  // otherwise its block would still count in usedSize().
  VAutoSweep::globAutoSweep.clear();
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
}

}  // namespace
