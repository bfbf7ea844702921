// Slab caches: every block of 1-512 bytes, in 32 size classes of 16 bytes. A class takes whole
// pages from the accounted heap and cuts them into elements; freeing needs no search because each
// object in use carries the address of its page in the word before it.
//
// Layout for this machine: every object is aligned to kHeapAlign as operator new must give it, so
// an element is one alignment unit holding the link, then the object, and the page header is
// rounded up to the unit. Objects per page = (page - header) / element.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"

// The header at the start of each page; its list link places it in the full or partial list of
// its cache.
class VSlab : public VListHead {
 public:
  // Bytes of the header, rounded to the unit: the first element follows.
  static constexpr unsigned kHeaderBytes =
      static_cast<unsigned>(alignHeapSize(sizeof(VListHead) + 2 * sizeof(void*)));
  static constexpr unsigned kLinkBytes = static_cast<unsigned>(kHeapAlign);

  // Lays the free chain through `count` elements of `elemBytes` in address order.
  VSlab(unsigned count, unsigned elemBytes);
  static void* operator new(std::size_t, void* where) noexcept { return where; }

  uint8_t* slab_bufctl() { return reinterpret_cast<uint8_t*>(this) + kHeaderBytes; }
  // Pops the first free element, marks it as ours, counts up; the element or 0 when full.
  uint8_t* allotObj();
  // Pushes an element back on the free chain (the count is taken down by layBackObj).
  void freeObj(uint8_t* element);
  // Counts down; 1 when no object is in use any more.
  int layBackObj();
  bool isFull() const { return freeHead_ == nullptr; }
  bool isEmpty() const { return inUse_ == 0; }
  unsigned inUse() const { return inUse_; }

  static VSlab* fromLink(VListHead* l) { return static_cast<VSlab*>(l); }
  // The page of an object handed out by a cache.
  static VSlab* slabOf(const void* obj) {
    return *reinterpret_cast<VSlab* const*>(static_cast<const uint8_t*>(obj) - kLinkBytes);
  }

 private:
  unsigned inUse_ = 0;
  uint8_t* freeHead_ = nullptr;
};

class VCache {
 public:
  static constexpr int kClasses = 32;
  static constexpr unsigned kClassStep = 16;
  // Page bytes by (object size / 64) mod 8: the 512-byte class wraps to index 0.
  static constexpr unsigned slabSizeArr[8] = {2032, 4080, 8176, 12272, 16368, 20464, 24560, 28656};

  constexpr VCache() = default;
  // A cache of objects of objBytes (a multiple of 16, 16-512) in pages of pageBytes.
  VCache(unsigned objBytes, unsigned pageBytes) { setUp(objBytes, pageBytes); }
  ~VCache();
  VCache(const VCache&) = delete;
  VCache& operator=(const VCache&) = delete;

  // The 32 caches of the program; never destroyed (blocks are still freed during exit).
  static VCache (&objCacheArr)[kClasses];
  // Builds the 32 caches (once; later calls change nothing). allocCacheObj does it when needed.
  static void initCacheArr();
  static int classOf(unsigned size) { return static_cast<int>((size - 1) / kClassStep); }
  static unsigned pageBytesFor(unsigned objBytes) { return slabSizeArr[(objBytes / 64) % 8]; }

  // The object or 0; the caller holds mutex_memalloc.
  static void* allocCacheObj(unsigned size);
  // size must give the class of the allocation; null is ignored; the caller holds mutex_memalloc.
  static void freeCacheObj(void* p, unsigned size);

  void* cache_alloc_obj();
  void cache_free_obj(void* p);
  int mustCreateSlab() const { return partial_.empty() ? 1 : 0; }
  // A new page laid out as a slab, or 0 when the page could not be had.
  VSlab* mallocSlab();

  unsigned objBytes() const { return objBytes_; }
  unsigned elemBytes() const { return elemBytes_; }
  unsigned pageBytes() const { return pageBytes_; }
  unsigned objsPerSlab() const { return perSlab_; }
  // Objects handed out and not given back.
  unsigned objectsInUse() const;
  int fullSlabs() const { return count(full_); }
  int partialSlabs() const { return count(partial_); }
  // The slab at the front of the partial list (0 when none).
  VSlab* frontPartial() { return partial_.empty() ? nullptr : VSlab::fromLink(partial_.next); }
  const VSlab* frontPartial() const {
    return partial_.empty() ? nullptr : static_cast<const VSlab*>(partial_.next);
  }

 private:
  void setUp(unsigned objBytes, unsigned pageBytes);
  void releaseSlab(VSlab* s);
  static int count(const VListHead& h);

  VListHead full_;
  VListHead partial_;
  unsigned objBytes_ = 0;
  unsigned elemBytes_ = 0;
  unsigned pageBytes_ = 0;
  unsigned perSlab_ = 0;
};
