// Hash tables of intrusive bucket lists plus one list of every item in the order of its last use:
// the caches of gui. A lookup moves the hit to the most recent end; the reapers walk from the least
// recent end. Key words are uintptr_t because table 1 keys on block addresses and table 5 on file
// handles; 32-bit keys keep their values.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"

// The two links of an item; distinct types so that an item is found from either link.
struct VHashBucketLink : VListHead {};
struct VHashLruLink : VListHead {};

class VHashItem : public VKvGui, public VHashBucketLink, public VHashLruLink {
 public:
  VHashItem() = default;
  VHashItem(uintptr_t key, void* data) : key(key), data(data) {}
  ~VHashItem() override = default;

  static VHashItem* getHashItem(VListHead* bucketLink) {
    return static_cast<VHashItem*>(static_cast<VHashBucketLink*>(bucketLink));
  }
  static VHashItem* getLruItem(VListHead* lruLink) {
    return static_cast<VHashItem*>(static_cast<VHashLruLink*>(lruLink));
  }
  VListHead* bucketLink() { return static_cast<VHashBucketLink*>(this); }
  VListHead* lruLink() { return static_cast<VHashLruLink*>(this); }

  // data when the key is equal, else 0 (an item without data never matches).
  void* findMatchItem(uintptr_t k) const { return k == key ? data : nullptr; }
  // The extended form: `words` lookup words (1-5). The plain item compares word 0 alone.
  virtual void* findMatchItem(const uintptr_t* k, int words) const;

  // Unlinks the item from its bucket and the LRU list and returns its data; the item stays.
  void* remove();

  uintptr_t key = 0;
  void* data = nullptr;
};

// An item of up to five key words: word 0 in key, words 1-4 in ext (0 where not given).
class VExHashItem : public VHashItem {
 public:
  static constexpr int kMaxWords = 5;
  VExHashItem() = default;
  VExHashItem(const uintptr_t* k, int words, void* data);

  // Every stored word, zeros included, is compared with the lookup word at the same place (a
  // missing lookup word counts as 0): {7, 0, 9} is found by {7, 0, 9} alone, and {id, 0} is not
  // found by {id, flags}.
  void* findMatchItem(const uintptr_t* k, int words) const override;
  using VHashItem::findMatchItem;

  uintptr_t ext[kMaxWords - 1] = {0, 0, 0, 0};
};

// An item that lives in a fixed pool: its deleting destructor gives no memory back.
class VStaticHashItem : public VHashItem {
 public:
  using VHashItem::VHashItem;
  static void operator delete(void*, std::size_t) noexcept {}
  static void* operator new(std::size_t, void* where) noexcept { return where; }
};

class VHashFrm : public VKvGui {
 public:
  static constexpr int kTables = 7;
  // Numbers of the tables in hashFrmArr.
  enum : int {
    kPlcErrInfo = 0,
    kHeapRec = 1,
    kBgBuf = 2,
    kImgBuf = 3,
    kDataTranBuf = 4,
    kFrmBuf = 5,
    kGifBuf = 6,
  };
  static constexpr unsigned kBuckets[kTables] = {289, 169, 121, 121, 49, 121, 49};

  // Allocates its bucket array (accounted heap); a table whose array could not be had holds no
  // buckets and refuses every insertion.
  explicit VHashFrm(int buckets);
  // Uses the caller's array of `buckets` heads.
  VHashFrm(int buckets, VListHead* array);
  ~VHashFrm() override;
  VHashFrm(const VHashFrm&) = delete;
  VHashFrm& operator=(const VHashFrm&) = delete;

  // Makes the seven tables (once) and fills hashFrmArr.
  static void initHashArray();
  // Table 1 of the heap records, usable before initHashArray.
  static VHashFrm& heapRecHash();

  // The item or 0; a hit moves to the most recent end of the LRU list.
  VHashItem* lookUp(uintptr_t key);
  VHashItem* lookUp(const uintptr_t* key, int words);

  // New item from the accounted heap, inserted; the item or 0 when it could not be had.
  VHashItem* insItem(uintptr_t key, void* data);
  VHashItem* insItem(const uintptr_t* key, int words, void* data);
  // Inserts an item the caller made (its key is set from the key given). Front of its bucket, most
  // recent end of the LRU list; duplicates are not looked for. 0 when the table has no buckets.
  VHashItem* insItem(uintptr_t key, VHashItem* item);
  VHashItem* insItem(const uintptr_t* key, VHashItem* item);

  // Unlinks the item, destroys it through its deleting destructor and returns its data; null
  // gives 0.
  void* rmItem(VHashItem* item);
  void* rmItem(const uintptr_t* key, int words);

  unsigned bucketCount() const { return buckets_; }
  bool ownsBuckets() const { return owns_; }
  // Forward end = least recently used.
  VListHead* lruHead() { return &lru_; }
  VHashItem* leastRecent() { return lru_.empty() ? nullptr : VHashItem::getLruItem(lru_.next); }
  VHashItem* mostRecent() { return lru_.empty() ? nullptr : VHashItem::getLruItem(lru_.prev); }

 private:
  VListHead* bucketOf(uintptr_t key) { return &array_[key % buckets_]; }
  void touch(VHashItem* item);

  bool owns_ = false;
  unsigned buckets_ = 0;
  VListHead* array_ = nullptr;
  VListHead lru_;
};

// The seven tables of the program, by number (filled by VHashFrm::initHashArray).
extern VHashFrm* hashFrmArr[VHashFrm::kTables];
