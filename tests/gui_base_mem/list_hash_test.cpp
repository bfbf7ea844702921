// Intrusive lists, list iterators and the LRU hash tables.
#include <gtest/gtest.h>

#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VList.h"

namespace {

// Checks the intrusive lists, their iterators and the LRU hash tables through the links they leave
// behind. Nodes carry their own links by deriving from VListHead, so a list owns no storage and a
// test can compare node addresses directly. The hash tests put items into a table, look them up by
// one or several words and remove them again, watching which item is hit and how the LRU order
// moves.
struct Node : VListHead {
  explicit Node(int v) : value(v) {}
  int value;
};

// The list is a ring, so the walk ends on coming back to the head. The head is a bare VListHead
// and must not be cast to Node; the loop stops before it would be.
std::vector<int> values(const VListHead& head) {
  std::vector<int> out;
  for (const VListHead* l = head.next; l != &head; l = l->next)
    out.push_back(static_cast<const Node*>(l)->value);
  return out;
}

TEST(VListHead, RemovingTheOnlyNodeLeavesHeadAndNodeSelfLinked) {
  VGList list;
  Node a(1);
  list.insertItem(&a);
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list.head()->next, &a);
  EXPECT_EQ(list.head()->prev, &a);
  list.removeItem(&a);
  EXPECT_TRUE(list.head()->isSelf());
  // The removed node is linked to itself and not left pointing into the list.
  EXPECT_TRUE(a.isSelf());
}

TEST(VListHead, InsertGoesToTheFrontAndBackLinksStayConsistent) {
  VGList list;
  Node a(1), b(2), c(3);
  list.insertItem(&a);
  list.insertItem(&b);
  EXPECT_EQ(values(*list.head()), (std::vector<int>{2, 1}));
  // addBack on the head puts the node at the tail, whereas insertItem puts it at the front, so 3
  // follows 1.
  list.head()->addBack(&c);
  EXPECT_EQ(values(*list.head()), (std::vector<int>{2, 1, 3}));
  list.removeItem(&a);  // from the middle
  EXPECT_EQ(values(*list.head()), (std::vector<int>{2, 3}));
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.prev, &b);
  EXPECT_EQ(list.head()->prev, &c);
}

TEST(VGListIterator, OnAnEmptyListStandsAtTheHead) {
  VGList list;
  VGListIterator it(&list);
  EXPECT_EQ(it.current(), list.head());
  EXPECT_TRUE(it.atEnd());
  // At the end, next gives the head again and does not wrap round to the first node.
  EXPECT_EQ(it.next(), list.head());  // stays at the end
  EXPECT_EQ(it.lastInserted(), nullptr);
}

TEST(VGListIterator, WalksFromTheFirstNodeToTheHead) {
  VGList list;
  Node a(1), b(2);
  list.insertItem(&a);
  list.insertItem(&b);
  VGListIterator it(&list);
  EXPECT_EQ(it.current(), &b);
  EXPECT_EQ(it.next(), &a);
  EXPECT_EQ(it.next(), list.head());
  EXPECT_TRUE(it.atEnd());
}

TEST(VAlmInfGList, LiveIteratorsSeeTheLastInsertADestroyedOneNothing) {
  VAlmInfGList list;
  Node a(1), b(2);
  VGListIterator first(&list);
  VGListIterator second(&list);
  Node* seenByGone = nullptr;
  {
    // Destroyed before the insert. The list must have dropped it by then, or insertItem would
    // notify an object that no longer exists.
    VGListIterator gone(&list);
    seenByGone = static_cast<Node*>(gone.lastInserted());
  }
  list.insertItem(&a);
  EXPECT_EQ(first.lastInserted(), &a);
  EXPECT_EQ(second.lastInserted(), &a);
  EXPECT_EQ(seenByGone, nullptr);
  {
    // Made after the insertion: it has seen none.
    VGListIterator late(&list);
    EXPECT_EQ(late.lastInserted(), nullptr);
    list.insertItem(&b);
    EXPECT_EQ(late.lastInserted(), &b);
  }
  EXPECT_EQ(first.lastInserted(), &b);
  // A plain list tells nobody.
  VGList plain;
  Node c(3);
  // Iterators are told of inserts by VAlmInfGList; on a plain VGList lastInserted stays null even
  // after an insert.
  VGListIterator quiet(&plain);
  plain.insertItem(&c);
  EXPECT_EQ(quiet.lastInserted(), nullptr);
  list.removeItem(&a);
  list.removeItem(&b);
  plain.removeItem(&c);
}

// --- Hash tables ---

std::vector<VHashItem*> lruOrder(VHashFrm& t) {
  // Collects from the least recent item to the most recent, the direction in which the LRU ring is
  // linked from its head.
  std::vector<VHashItem*> out;
  for (VListHead* l = t.lruHead()->next; l != t.lruHead(); l = l->next)
    out.push_back(VHashItem::getLruItem(l));
  return out;
}

TEST(VHashFrm, LookUpMovesTheHitToTheMostRecentEnd) {
  VHashFrm t(13);
  int da = 1, db = 2;
  VHashItem* a = t.insItem(5, &da);
  VHashItem* b = t.insItem(6, &db);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(lruOrder(t), (std::vector<VHashItem*>{a, b}));
  EXPECT_EQ(t.lookUp(5), a);
  // The hit on key 5 moved a behind b. An item that is looked up often thus stays away from the
  // end given by leastRecent.
  EXPECT_EQ(lruOrder(t), (std::vector<VHashItem*>{b, a}));
  EXPECT_EQ(t.leastRecent(), b);
  EXPECT_EQ(t.mostRecent(), a);
  EXPECT_EQ(t.rmItem(a), &da);
  EXPECT_EQ(t.rmItem(b), &db);
  EXPECT_EQ(t.leastRecent(), nullptr);
}

TEST(VHashFrm, LaterDuplicateIsFoundFirstAndDataZeroNever) {
  VHashFrm t(7);
  int d1 = 1, d2 = 2;
  t.insItem(3, &d1);
  // 3 + 7 = 10 leaves 3 when divided by the 7 buckets, so both keys share a bucket and the key
  // itself has to tell them apart.
  t.insItem(3 + 7, &d2);  // same bucket, other key
  VHashItem* later = t.insItem(3, &d2);
  EXPECT_EQ(t.lookUp(3), later);
  EXPECT_EQ(t.lookUp(10)->data, &d2);
  EXPECT_EQ(t.rmItem(later), &d2);
  EXPECT_EQ(t.lookUp(3)->data, &d1);

  // An item may be stored without data, but neither form of lookUp returns it. It can still be
  // removed through its pointer, and the null that comes back is its data, not a failure.
  VHashItem* empty = t.insItem(4, static_cast<void*>(nullptr));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(t.lookUp(4), nullptr);
  const uintptr_t key4[] = {4};
  EXPECT_EQ(t.lookUp(key4, 1), nullptr);
  EXPECT_EQ(t.rmItem(empty), nullptr);
  EXPECT_EQ(t.lookUp(99), nullptr);
  t.rmItem(t.lookUp(3));
  t.rmItem(t.lookUp(10));
}

TEST(VHashFrm, RmItemOfNullChangesNothing) {
  VHashFrm t(7);
  int d = 1;
  VHashItem* a = t.insItem(1, &d);
  // The cast picks the overload that takes an item, as a bare nullptr could also mean another one.
  EXPECT_EQ(t.rmItem(static_cast<VHashItem*>(nullptr)), nullptr);
  const uintptr_t missing[] = {2};
  EXPECT_EQ(t.rmItem(missing, 1), nullptr);
  EXPECT_EQ(lruOrder(t), (std::vector<VHashItem*>{a}));
  EXPECT_EQ(t.lookUp(1), a);
  t.rmItem(a);
}

TEST(VHashFrm, KeysAreFullWidthWords) {
  // Table 1 keys on block addresses: keys equal in their low 32 bits stay apart.
  VHashFrm t(169);
  int d1 = 1, d2 = 2;
  const uintptr_t k1 = reinterpret_cast<uintptr_t>(&d1);
  // With 64-bit words this flips bit 62, so the low 32 bits stay equal and a key cut to 32 bits
  // would confuse the two. With 32-bit words 169 * 4 is added, which normally keeps the remainder
  // and so the bucket.
  const uintptr_t k2 =
      sizeof(uintptr_t) > 4 ? k1 ^ (uintptr_t{1} << (sizeof(uintptr_t) * 8 - 2)) : k1 + 169 * 4;
  t.insItem(k1, &d1);
  t.insItem(k2, &d2);
  EXPECT_EQ(t.lookUp(k1)->data, &d1);
  EXPECT_EQ(t.lookUp(k2)->data, &d2);
  t.rmItem(t.lookUp(k1));
  t.rmItem(t.lookUp(k2));
}

struct ExCase {
  std::vector<uintptr_t> stored;
  std::vector<uintptr_t> lookup;
  bool found;
};

// A key is compared word by word at fixed places, with words not given counted as 0. So {7}
// matches {7, 0, 0}, but {7, 0, 9} does not match {7, 9}: there word 1 is 0 against 9. Skipping
// zero words would wrongly make these equal.
TEST(VExHashItem, EveryStoredWordIsComparedAtItsPlace) {
  const uintptr_t id = 4711, flags = 0x21;
  const ExCase cases[] = {
      {{7, 3, 9}, {7, 3, 9}, true},
      {{7, 0, 9}, {7, 0, 9}, true},
      {{7, 0, 9}, {7, 9}, false},
      {{7, 3, 9}, {7, 3}, false},
      {{7, 3, 9}, {7, 3, 9, 1}, false},
      {{7, 3, 9}, {8, 3, 9}, false},
      {{7}, {7}, true},
      {{7}, {7, 0, 0}, true},  // missing words are 0 on both sides
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, true},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, false},
      // A file list caches {id, 0}; a component looking up {id, flags} must not get that image.
      {{id, 0}, {id, flags}, false},
      {{id, flags}, {id, 0}, false},
      {{id, flags}, {id, flags}, true},
  };
  for (const ExCase& c : cases) {
    // A new table for each case, so that an item of an earlier case cannot give a hit.
    VHashFrm t(121);
    int d = 1;
    VHashItem* item = t.insItem(c.stored.data(), static_cast<int>(c.stored.size()), &d);
    ASSERT_NE(item, nullptr);
    VHashItem* hit = t.lookUp(c.lookup.data(), static_cast<int>(c.lookup.size()));
    EXPECT_EQ(hit != nullptr, c.found) << "stored " << c.stored.size() << " words, lookup " << c.lookup.size()
                                       << " words, stored[1]=" << (c.stored.size() > 1 ? c.stored[1] : 0);
    EXPECT_EQ(t.rmItem(item), &d);
  }
}

TEST(VExHashItem, ExtendedAndPlainItemsShareATable) {
  VHashFrm t(121);
  int plain = 1, ext = 2;
  // A plain item holds one word and matches any key that begins with it. It is the fallback for
  // {7, 6} and, once the extended item is gone, for {7, 5}.
  t.insItem(7, &plain);
  const uintptr_t k[] = {7, 5};
  t.insItem(k, 2, &ext);
  const uintptr_t withoutData[] = {7, 6};
  t.insItem(withoutData, 2, static_cast<void*>(nullptr));
  EXPECT_EQ(t.lookUp(k, 2)->data, &ext);
  EXPECT_EQ(t.lookUp(withoutData, 2)->data, &plain);  // the item without data is passed over
  const uintptr_t k7[] = {7};
  EXPECT_EQ(t.lookUp(k7, 1)->data, &plain);  // a plain item compares word 0 alone
  EXPECT_EQ(t.rmItem(k, 2), &ext);
  EXPECT_EQ(t.lookUp(k, 2)->data, &plain);  // now only the plain item is left to match word 0
  while (VHashItem* i = t.leastRecent()) t.rmItem(i);
}

TEST(VHashFrm, TheSevenTablesHaveTheirBucketCounts) {
  VHashFrm::initHashArray();
  const unsigned want[] = {289, 169, 121, 121, 49, 121, 49};
  for (int i = 0; i < VHashFrm::kTables; ++i) {
    ASSERT_NE(hashFrmArr[i], nullptr);
    EXPECT_EQ(hashFrmArr[i]->bucketCount(), want[i]) << "table " << i;
    // The shared tables run on bucket arrays they do not own, while a table built from a count
    // alone makes its own.
    EXPECT_FALSE(hashFrmArr[i]->ownsBuckets());
  }
  EXPECT_EQ(hashFrmArr[VHashFrm::kHeapRec], &VHashFrm::heapRecHash());
  VHashFrm own(49);
  EXPECT_TRUE(own.ownsBuckets());
  // Declared before the table that uses it, so the buckets outlive the table.
  VListHead given[5];
  VHashFrm borrowed(5, given);
  EXPECT_FALSE(borrowed.ownsBuckets());
}

TEST(VStaticHashItem, DeletingGivesNoMemoryBack) {
  // Lives in storage the caller owns: rmItem destroys it without freeing.
  alignas(VStaticHashItem) unsigned char storage[sizeof(VStaticHashItem)];
  int d = 1;
  auto* item = new (storage) VStaticHashItem(9, &d);
  VHashFrm t(7);
  t.insItem(9, item);
  EXPECT_EQ(t.lookUp(9), item);
  // rmItem runs the destructor and hands back the data, but leaves the storage alone. The test
  // must not destroy the item again.
  EXPECT_EQ(t.rmItem(item), &d);
  EXPECT_EQ(t.lookUp(9), nullptr);
}

}  // namespace
