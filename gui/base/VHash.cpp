/*
 * Hash tables whose items hang on two lists at once: the chain of their bucket and the table's
 * usage list. Inserting appends to the usage list and each successful lookup moves the item to its
 * back, so the front holds the item unused for longest. The bucket follows from the first key word
 * alone; further words are compared only by extended items. Removing an item frees it but hands
 * its data back to the caller.
 */
#include "gui/base/VHash.h"

#include <new>

constinit VHashFrm* hashFrmArr[VHashFrm::kTables] = {};

// A plain item knows one key word and ignores the rest: an item with key 5 also matches the key
// {5, 7}.
void* VHashItem::findMatchItem(const uintptr_t* k, int words) const {
  if (k == nullptr || words < 1) return nullptr;
  return findMatchItem(k[0]);
}

void* VHashItem::remove() {
  bucketLink()->unlink();
  lruLink()->unlink();
  return data;
}

VExHashItem::VExHashItem(const uintptr_t* k, int words, void* d) {
  data = d;
  if (k == nullptr || words < 1) return;
  if (words > kMaxWords) words = kMaxWords;
  key = k[0];
  for (int i = 1; i < words; ++i) ext[i - 1] = k[i];
}

void* VExHashItem::findMatchItem(const uintptr_t* k, int words) const {
  if (k == nullptr || words < 1 || k[0] != key || data == nullptr) return nullptr;
  if (words > kMaxWords) words = kMaxWords;
  // Words the caller leaves out are compared as 0, so {5, 7} matches an item holding 5, 7 and
  // zeros, but not one holding 5, 7, 1. Without this a short key would match any longer one that
  // begins alike.
  for (int i = 1; i < kMaxWords; ++i) {
    const uintptr_t want = i < words ? k[i] : 0;
    if (ext[i - 1] != want) return nullptr;
  }
  return data;
}

VHashFrm::VHashFrm(int buckets) {
  if (buckets < 1) return;
  void* mem = VMallocSysHeap2(static_cast<unsigned>(buckets) * sizeof(VListHead));
  if (mem == nullptr) return;
  array_ = static_cast<VListHead*>(mem);
  for (int i = 0; i < buckets; ++i) new (&array_[i]) VListHead();
  // The count is set only once each head is built; lookups and inserts take a count of 0 as a
  // table without buckets and return null.
  buckets_ = static_cast<unsigned>(buckets);
  owns_ = true;
}

VHashFrm::VHashFrm(int buckets, VListHead* array) {
  if (buckets < 1 || array == nullptr) return;
  array_ = array;
  buckets_ = static_cast<unsigned>(buckets);
  for (unsigned i = 0; i < buckets_; ++i) array_[i].init();
}

VHashFrm::~VHashFrm() {
  // The items belong to the table's user; only the bucket array is ours.
  if (owns_) VFreeSysHeap2(array_);
}

namespace {

// A table that is never destroyed: the heap records are still used by blocks freed during exit.
template <int N>
VHashFrm& staticTable() {
  // Each N has its own buckets and table, built at the first call. Placement new into static
  // storage means that no destructor of the table is run at exit.
  static VListHead buckets[VHashFrm::kBuckets[N]];
  alignas(VHashFrm) static unsigned char storage[sizeof(VHashFrm)];
  static VHashFrm* table = new (storage) VHashFrm(static_cast<int>(VHashFrm::kBuckets[N]), buckets);
  return *table;
}

}  // namespace

// Gives the same table as hashFrmArr[kHeapRec], but works before initHashArray has filled the
// array.
VHashFrm& VHashFrm::heapRecHash() { return staticTable<kHeapRec>(); }

void VHashFrm::initHashArray() {
  hashFrmArr[kPlcErrInfo] = &staticTable<kPlcErrInfo>();
  hashFrmArr[kHeapRec] = &staticTable<kHeapRec>();
  hashFrmArr[kBgBuf] = &staticTable<kBgBuf>();
  hashFrmArr[kImgBuf] = &staticTable<kImgBuf>();
  hashFrmArr[kDataTranBuf] = &staticTable<kDataTranBuf>();
  hashFrmArr[kFrmBuf] = &staticTable<kFrmBuf>();
  hashFrmArr[kGifBuf] = &staticTable<kGifBuf>();
}

void VHashFrm::touch(VHashItem* item) {
  item->lruLink()->unlink();
  lru_.addBack(item->lruLink());
}

VHashItem* VHashFrm::lookUp(uintptr_t key) {
  if (buckets_ == 0) return nullptr;
  VListHead* b = bucketOf(key);
  for (VListHead* l = b->next; l != b; l = l->next) {
    VHashItem* item = VHashItem::getHashItem(l);
    // An item with null data is passed over, here and in the extended match, since null there
    // means no match. Such an item can be removed only through its own pointer.
    if (item->key == key && item->data != nullptr) {
      touch(item);
      return item;
    }
  }
  return nullptr;
}

VHashItem* VHashFrm::lookUp(const uintptr_t* key, int words) {
  if (buckets_ == 0 || key == nullptr || words < 1) return nullptr;
  VListHead* b = bucketOf(key[0]);
  for (VListHead* l = b->next; l != b; l = l->next) {
    VHashItem* item = VHashItem::getHashItem(l);
    if (item->findMatchItem(key, words) != nullptr) {
      touch(item);
      return item;
    }
  }
  return nullptr;
}

VHashItem* VHashFrm::insItem(uintptr_t key, void* data) {
  if (buckets_ == 0) return nullptr;
  VHashItem* item = new VHashItem(key, data);
  if (item == nullptr) return nullptr;
  return insItem(key, item);
}

VHashItem* VHashFrm::insItem(const uintptr_t* key, int words, void* data) {
  if (buckets_ == 0 || key == nullptr || words < 1 || words > VExHashItem::kMaxWords) return nullptr;
  VHashItem* item = new VExHashItem(key, words, data);
  if (item == nullptr) return nullptr;
  return insItem(key, item);
}

VHashItem* VHashFrm::insItem(uintptr_t key, VHashItem* item) {
  if (buckets_ == 0 || item == nullptr) return nullptr;
  // The key is stored in the item so that it agrees with the bucket chosen from it. Duplicates are
  // not checked: the newer item goes to the front of its chain and hides the older one until it is
  // removed.
  item->key = key;
  bucketOf(key)->addFront(item->bucketLink());
  lru_.addBack(item->lruLink());
  return item;
}

VHashItem* VHashFrm::insItem(const uintptr_t* key, VHashItem* item) {
  if (key == nullptr) return nullptr;
  return insItem(key[0], item);
}

void* VHashFrm::rmItem(VHashItem* item) {
  if (item == nullptr) return nullptr;
  // Both links must be undone before the delete, or the lists would keep pointing at freed memory.
  // As the item is deleted here, one built by the caller and passed to insItem must come from new.
  void* data = item->remove();
  delete item;
  return data;
}

// A key that is not found gives a null item, for which the other rmItem returns null.
void* VHashFrm::rmItem(const uintptr_t* key, int words) { return rmItem(lookUp(key, words)); }
