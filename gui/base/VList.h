// Intrusive doubly linked lists: objects are chained through links embedded in themselves, so
// that a list never allocates. A list is circular through its head; an empty head and an unlinked
// node point to themselves in both words.
#pragma once

#include "gui/base/VMemCtrl.h"

struct VListHead {
  VListHead* next;  // forward: the first node when this is a head
  VListHead* prev;  // back: the last node when this is a head

  // constexpr so that static heads and bucket arrays are constant-initialised (usable before any
  // static constructor runs).
  constexpr VListHead() noexcept : next(this), prev(this) {}
  // A link belongs to the object it is embedded in: copying one would copy foreign pointers.
  VListHead(const VListHead&) = delete;
  VListHead& operator=(const VListHead&) = delete;

  void init() { next = prev = this; }
  bool empty() const { return next == this; }
  // Whether this node points to itself (not in any list).
  bool isSelf() const { return next == this && prev == this; }

  // Link node right behind this one (at the front when this is a head).
  void addFront(VListHead* node) { link(node, this, next); }
  // Link node right before this one (at the back when this is a head).
  void addBack(VListHead* node) { link(node, prev, this); }
  // Take this node out of its list and make it point to itself.
  void unlink() {
    next->prev = prev;
    prev->next = next;
    init();
  }

 private:
  static void link(VListHead* node, VListHead* before, VListHead* after) {
    after->prev = node;
    node->next = after;
    node->prev = before;
    before->next = node;
  }
};

// A link that knows the object it is embedded in. A list head of this type has no owner, so a walk
// tells the head from the members by the owner alone, whichever list a node is in.
template <class T>
struct VOwnedLink : VListHead {
  constexpr explicit VOwnedLink(T* o = nullptr) noexcept : owner(o) {}
  T* const owner;

  // The owner of a link of this type, null for a head.
  static T* ownerOf(const VListHead* n) { return static_cast<const VOwnedLink*>(n)->owner; }
};

class VGListIterator;

// The link of an iterator in its list's iterator chain.
struct VGListIterLink : VListHead {};

// A list object that also knows the iterators walking it.
class VGList : public VKvGui {
 public:
  VGList() = default;
  // The nodes belong to their objects: they are left alone.
  ~VGList() override;

  // Link node at the front of the item list.
  virtual void insertItem(VListHead* node);
  // Unlink node and make it point to itself.
  virtual void removeItem(VListHead* node);

  VListHead* head() { return &items_; }
  const VListHead* head() const { return &items_; }
  bool empty() const { return items_.empty(); }

 protected:
  friend class VGListIterator;
  VListHead items_;
  VListHead iterators_;  // VGListIterLink of every live iterator
};

// The list kind whose insertion tells every live iterator which node came in.
class VAlmInfGList : public VGList {
 public:
  void insertItem(VListHead* node) override;
  void removeItem(VListHead* node) override;
};

// Walks a VGList; registered on the list while it lives (it lives on its walker's stack).
class VGListIterator : private VGListIterLink {
 public:
  explicit VGListIterator(VGList* list);
  ~VGListIterator();
  VGListIterator(const VGListIterator&) = delete;
  VGListIterator& operator=(const VGListIterator&) = delete;

  // The current node; the list head itself at the end.
  VListHead* current() const { return cur_; }
  bool atEnd() const { return cur_ == head_; }
  // Steps to the next node and returns it (the head at the end).
  VListHead* next() {
    if (cur_ != head_) cur_ = cur_->next;
    return cur_;
  }
  // Stands on n, a node of the list or its head (walkers that keep their place between turns).
  void setCurrent(VListHead* n) { cur_ = n; }
  VListHead* listHead() const { return head_; }
  // The node inserted last into the list while this iterator lived (0 when none).
  VListHead* lastInserted() const { return last_; }
  void clearLastInserted() { last_ = nullptr; }

 private:
  friend class VAlmInfGList;
  static VGListIterator* fromLink(VListHead* link) {
    return static_cast<VGListIterator*>(static_cast<VGListIterLink*>(link));
  }

  VListHead* head_;
  VListHead* cur_;
  VListHead* last_ = nullptr;
};
