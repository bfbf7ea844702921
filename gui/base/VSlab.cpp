/*
 * Serves small objects from pages that each start with a header, followed by elements chained
 * while free. A request picks its cache by size, takes an element from the front partial page and
 * moves that page to the full list once its chain runs out. A free finds the page through the word
 * before the object, pushes the element back, and returns an emptied page to the heap unless it is
 * the only partial one.
 */
#include "gui/base/VSlab.h"

#include <initializer_list>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Free objects are poisoned, so that a use after free or an overrun into a neighbour inside a
// page is caught like one of a system block.
#define SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SLAB_POISON(p, n) ((void)(p), (void)(n))
#define SLAB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// A union does not destroy its members by itself, so the empty destructor leaves the caches
// standing at exit.
union CacheStore {
  constexpr CacheStore() : arr() {}
  ~CacheStore() {}
  VCache arr[VCache::kClasses];
};
constinit CacheStore g_caches;
bool g_cachesBuilt = false;  // under mutex_memalloc

}  // namespace

VCache (&VCache::objCacheArr)[VCache::kClasses] = g_caches.arr;

VSlab::VSlab(unsigned count, unsigned elemBytes) {
  uint8_t* e = slab_bufctl();
  freeHead_ = count > 0 ? e : nullptr;
  for (unsigned i = 0; i < count; ++i, e += elemBytes)
    *reinterpret_cast<uint8_t**>(e) = i + 1 < count ? e + elemBytes : nullptr;
}

uint8_t* VSlab::allotObj() {
  uint8_t* e = freeHead_;
  if (e == nullptr) return nullptr;
  // The next link must be read first, because the page address then overwrites the same word.
  freeHead_ = *reinterpret_cast<uint8_t**>(e);
  *reinterpret_cast<VSlab**>(e) = this;
  ++inUse_;
  return e;
}

void VSlab::freeObj(uint8_t* element) {
  *reinterpret_cast<uint8_t**>(element) = freeHead_;
  freeHead_ = element;
}

int VSlab::layBackObj() {
  if (inUse_ > 0) --inUse_;
  return inUse_ == 0 ? 1 : 0;
}

void VCache::setUp(unsigned objBytes, unsigned pageBytes) {
  objBytes_ = static_cast<unsigned>(alignHeapSize(objBytes));
  elemBytes_ = VSlab::kLinkBytes + objBytes_;
  pageBytes_ = pageBytes;
  // The test keeps the unsigned subtraction from wrapping; a result of 0 makes mallocSlab give
  // null.
  perSlab_ = pageBytes > VSlab::kHeaderBytes ? (pageBytes - VSlab::kHeaderBytes) / elemBytes_ : 0;
}

VCache::~VCache() {
  // Only caches made by their users end; their pages go back. Objects still in use die with them.
  for (VListHead* h : {&full_, &partial_}) {
    while (!h->empty()) {
      VSlab* s = VSlab::fromLink(h->next);
      s->unlink();
      releaseSlab(s);
    }
  }
}

int VCache::count(const VListHead& h) {
  int n = 0;
  for (const VListHead* l = h.next; l != &h; l = l->next) ++n;
  return n;
}

unsigned VCache::objectsInUse() const {
  unsigned n = 0;
  for (const VListHead* l = full_.next; l != &full_; l = l->next) n += static_cast<const VSlab*>(l)->inUse();
  for (const VListHead* l = partial_.next; l != &partial_; l = l->next)
    n += static_cast<const VSlab*>(l)->inUse();
  return n;
}

void VCache::initCacheArr() {
  if (g_cachesBuilt) return;
  for (int i = 0; i < kClasses; ++i) {
    const unsigned obj = kClassStep * static_cast<unsigned>(i + 1);
    objCacheArr[i].setUp(obj, pageBytesFor(obj));
  }
  g_cachesBuilt = true;
}

void* VCache::allocCacheObj(unsigned size) {
  // Size 0 must stop here, since classOf subtracts 1 from an unsigned value; 16 gives class 0, 17
  // gives class 1.
  if (size == 0 || size > kSmallBlockMax) return nullptr;
  initCacheArr();
  return objCacheArr[classOf(size)].cache_alloc_obj();
}

void VCache::freeCacheObj(void* p, unsigned size) {
  if (p == nullptr || size == 0 || size > kSmallBlockMax) return;
  objCacheArr[classOf(size)].cache_free_obj(p);
}

VSlab* VCache::mallocSlab() {
  if (perSlab_ == 0) return nullptr;
  void* page = VMallocSysHeap(pageBytes_);
  if (page == nullptr) return nullptr;
  VSlab* s = new (page) VSlab(perSlab_, elemBytes_);
  // The link words stay unpoisoned because the free chain runs through them.
  for (unsigned i = 0; i < perSlab_; ++i)
    SLAB_POISON(s->slab_bufctl() + i * elemBytes_ + VSlab::kLinkBytes, objBytes_);
  return s;
}

void* VCache::cache_alloc_obj() {
  if (mustCreateSlab()) {
    VSlab* fresh = mallocSlab();
    if (fresh == nullptr) return nullptr;
    partial_.addFront(fresh);
  }
  VSlab* s = VSlab::fromLink(partial_.next);
  uint8_t* e = s->allotObj();
  // Full pages leave the partial list at once, so its front page can always supply an element and
  // an empty list means a new page is needed.
  if (s->isFull()) {
    s->unlink();
    full_.addFront(s);
  }
  SLAB_UNPOISON(e + VSlab::kLinkBytes, objBytes_);
  return e + VSlab::kLinkBytes;
}

void VCache::releaseSlab(VSlab* s) {
  SLAB_UNPOISON(s, pageBytes_);
  VFreeSysHeap(s, pageBytes_);
}

void VCache::cache_free_obj(void* p) {
  if (p == nullptr) return;
  uint8_t* e = static_cast<uint8_t*>(p) - VSlab::kLinkBytes;
  VSlab* s = VSlab::slabOf(p);
  // Must be read before freeObj, whose push makes isFull false.
  const bool wasFull = s->isFull();
  SLAB_POISON(p, objBytes_);
  s->freeObj(e);
  if (wasFull) {
    s->unlink();
    partial_.addBack(s);
  }
  if (s->layBackObj()) {
    // The last partial page stays even when empty, so alternating one allocation and one free does
    // not fetch a page each time.
    const bool onlyPartial = partial_.next == s && s->next == &partial_;
    if (!onlyPartial) {
      s->unlink();
      releaseSlab(s);
    }
  }
}
