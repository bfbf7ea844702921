#include "gui/base/VList.h"

VGList::~VGList() {
  // Iterators outlive nothing they walk by rule, but an iterator left registered would point into
  // freed memory when it unregisters: cut the chain so its unlink stays harmless.
  while (!iterators_.empty()) iterators_.next->unlink();
}

void VGList::insertItem(VListHead* node) { items_.addFront(node); }

void VGList::removeItem(VListHead* node) { node->unlink(); }

void VAlmInfGList::insertItem(VListHead* node) {
  items_.addFront(node);
  for (VListHead* l = iterators_.next; l != &iterators_; l = l->next)
    VGListIterator::fromLink(l)->last_ = node;
}

void VAlmInfGList::removeItem(VListHead* node) { node->unlink(); }

VGListIterator::VGListIterator(VGList* list) : head_(&list->items_), cur_(list->items_.next) {
  list->iterators_.addFront(this);
}

VGListIterator::~VGListIterator() { unlink(); }
