#include "datahub/opt.h"

#include <algorithm>
#include <new>

#include "datahub/addr_norm.h"

namespace datahub {

bool is_fixed_limit_driver(int driver) { return driver >= 1001 && driver <= 1006; }

PortLimits port_limits(const ComPortRecord& rec) {
  PortLimits l;
  if (is_fixed_limit_driver(rec.driverNo)) {
    l.words = 1;
    l.bits = 16;
    l.word_gap = 0;
    l.bit_gap = 16;
    return l;
  }
  l.words = rec.maxWords != 0 ? rec.maxWords : 1;
  l.bits = rec.maxBits != 0 ? rec.maxBits : 1;
  l.word_gap = rec.wordGap;
  l.bit_gap = rec.bitGap;
  return l;
}

AreaLimits area_limits(int elem, const PortLimits& lim) {
  uint32_t m;
  uint8_t g;
  switch (elem) {
    case 0:
      m = lim.bits;
      g = lim.bit_gap;
      break;
    case 1:
      // Both taken in the widths of their fields: M 16 bits, G 8 bits.
      m = static_cast<uint16_t>(2u * lim.words);
      g = static_cast<uint8_t>(2u * lim.word_gap);
      break;
    case 4:
      m = (lim.words + 1u) / 2;
      g = static_cast<uint8_t>((lim.word_gap + 1u) / 2);
      break;
    default:  // words and sizes without a data size
      m = lim.words;
      g = lim.word_gap;
      break;
  }
  // An area of no elements would never end the merge; one beyond the signed count field cannot be
  // described to the plug-in.
  AreaLimits a;
  a.max_len = static_cast<uint16_t>(std::clamp<uint32_t>(m, 1, kMaxAreaCount));
  a.max_gap = g;
  return a;
}

OptList::OptList() : head_(new OptArea), tail_(new OptArea) {
  head_->next = tail_;
  tail_->prev = head_;
  cursor = head_;
}

OptList::~OptList() {
  clear();
  delete head_;
  delete tail_;
}

int OptList::size() const {
  int n = 0;
  for (const OptArea* a = head_->next; a != tail_; a = a->next) ++n;
  return n;
}

void OptList::clear() {
  for (OptArea* a = head_->next; a != tail_;) {
    OptArea* n = a->next;
    delete a;
    a = n;
  }
  head_->next = tail_;
  tail_->prev = head_;
  cursor = head_;
}

bool same_key(const OptArea* o, const FatEntry* e) {
  return o->port == e->port && o->station == e->station && o->elem == e->elem && o->type == e->type;
}

namespace {

void unlink_area(OptArea* a) {
  a->prev->next = a->next;
  a->next->prev = a->prev;
  delete a;
}

bool is_block(const OrgBlock* b) { return b != nullptr && b != ORT_link_head && b != ORT_link_tail; }

bool block_of(const OrgBlock* b, const FatEntry* e) { return is_block(b) && same_key(e, b->addr); }

}  // namespace

OptArea* build_one_opt(int32_t start, int32_t count, const FatEntry* e, OrgBlock* first, OptArea* pos) {
  OptArea* o = new (std::nothrow) OptArea;
  if (o == nullptr) return nullptr;
  o->port = e->port;
  o->station = e->station;
  o->elem = e->elem;
  o->type = e->type;
  o->byte_offset = first != nullptr ? first->addr.byteOffset : 0;
  o->start = start;
  o->count = count;
  o->first_block = first;
  o->prev = pos;
  o->next = pos->next;
  pos->next->prev = o;
  pos->next = o;
  return o;
}

bool build_OPT_area(FatEntry* e, OptArea* pos, const AreaLimits& lim) {
  OrgBlock* b = e->first;
  e->first_area = nullptr;
  if (!block_of(b, e)) return true;
  const int64_t M = lim.max_len;
  const int64_t G = lim.max_gap;
  // The current area is [s, end); it starts empty at the first block, which is then taken like
  // every other block.
  int64_t s = addr_of(b->addr);
  int64_t end = s;
  OrgBlock* start_block = b;
  OptArea* last = pos;
  OptArea* first = nullptr;
  bool ok = true;
  auto close = [&](int64_t count) {
    OptArea* o = build_one_opt(static_cast<int32_t>(s), static_cast<int32_t>(count), e, start_block, last);
    if (o == nullptr) {
      ok = false;
      return;
    }
    if (first == nullptr) first = o;
    last = o;
  };
  auto start_at = [&](OrgBlock* blk) {
    s = addr_of(blk->addr);
    end = s;
    start_block = blk;
  };
  while (ok && block_of(b, e)) {
    const int64_t a = addr_of(b->addr);
    const int64_t b_end = a + b->addr.count;
    const int64_t limit = s + M;
    if (b_end <= limit) {
      if (a >= end && a - end > G) {
        close(end - s);
        start_at(b);
        continue;  // b again, now as the first block of the new area
      }
      end = std::max(end, b_end);
      b = b->next;
      continue;
    }
    if (a >= limit || (a >= end && a - end > G)) {
      close(end - s);
      start_at(b);
      continue;
    }
    // b reaches past the limit: an area of exactly M elements, and the next one starts inside b.
    close(M);
    s += M;
    end = b_end;
    start_block = b;
  }
  if (ok) close(end - s);
  if (!ok) {
    while (pos->next != last->next) unlink_area(pos->next);
    return false;
  }
  e->first_area = first;
  return true;
}

void delete_OPT_area(OptArea* pos, const FatEntry* e, OptArea* tail) {
  while (pos->next != tail && same_key(pos->next, e)) unlink_area(pos->next);
}

OptArea* find_OPT_delete_start(const FatEntry* e, OptArea* head, OptArea* tail, int port) {
  for (const FatEntry* f = e->next; f != nullptr && f != FAT_link_tail; f = f->next)
    if (f->port == port && f->first_area != nullptr) return f->first_area->prev;
  (void)head;  // an empty list: the tail's previous is the head
  return tail->prev;
}

void advance_cursor(OptList& list) {
  if (list.empty()) {
    list.cursor = list.head();
    return;
  }
  OptArea* c = list.cursor;
  c = list.is_area(c) ? c->next : list.head()->next;
  if (c == list.tail()) c = list.head()->next;
  list.cursor = c;
}

bool rebuild_OPT_areas(OptList& list, int port, const PortLimits& lim) {
  bool changed = false;
  Pthread_rwlock_wrlock(&rwlock);
  for (FatEntry* e = find_FAT_new(FAT_link_head, port); e != nullptr;) {
    FatEntry* next = e->next;
    OptArea* pos = e->first_area != nullptr ? e->first_area->prev
                                            : find_OPT_delete_start(e, list.head(), list.tail(), port);
    const bool moved = list.is_area(list.cursor) && same_key(list.cursor, e);
    if (moved) list.cursor = pos;
    delete_OPT_area(pos, e, list.tail());
    e->first_area = nullptr;
    if (e->state == kFatEmpty) {
      delete_FAT(e);
    } else if (build_OPT_area(e, pos, area_limits(e->elem, lim))) {
      e->state = kFatUpToDate;
    }  // else out of memory: the entry stays changed and is built again next cycle
    if (moved) {
      list.cursor = pos->next;
      if (list.cursor == list.tail()) list.cursor = list.head();
    }
    changed = true;
    e = find_FAT_new(next, port);
  }
  Pthread_rwlock_unlock(&rwlock);
  return changed;
}

}  // namespace datahub
