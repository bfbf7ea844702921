#include "datahub/tables.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "datahub/addr_norm.h"
#include "datahub/budget.h"
#include "datahub/port_wake.h"
#include "datahub/realtime.h"
#include "datahub/state.h"

namespace datahub {

FatEntry* FAT_link_head = nullptr;
FatEntry* FAT_link_tail = nullptr;
OrgBlock* ORT_link_head = nullptr;
OrgBlock* ORT_link_tail = nullptr;

dh_rwlock_t rwlock = DH_RWLOCK_INITIALIZER;

void links_init() {
  if (FAT_link_head != nullptr) return;
  FAT_link_head = new FatEntry;
  FAT_link_tail = new FatEntry;
  ORT_link_head = new OrgBlock;
  ORT_link_tail = new OrgBlock;
  FAT_link_head->next = FAT_link_tail;
  FAT_link_tail->prev = FAT_link_head;
  ORT_link_head->next = ORT_link_tail;
  ORT_link_tail->prev = ORT_link_head;
  // A new entry placed before the tail puts its blocks at the end of the ORG list.
  FAT_link_head->first = ORT_link_head;
  FAT_link_tail->first = ORT_link_tail;
  FAT_link_head->state = FAT_link_tail->state = kFatUpToDate;
  realtime_links_init();
}

namespace {

void free_block(OrgBlock* b) {
  memory_budget.give(b->charge);
  delete[] b->data;
  delete b;
}

void free_entry(FatEntry* e) {
  memory_budget.give(entry_charge());
  delete e;
}

}  // namespace

void links_clear() {
  links_init();
  for (OrgBlock* b = ORT_link_head->next; b != ORT_link_tail;) {
    OrgBlock* n = b->next;
    free_block(b);
    b = n;
  }
  ORT_link_head->next = ORT_link_tail;
  ORT_link_tail->prev = ORT_link_head;
  for (FatEntry* e = FAT_link_head->next; e != FAT_link_tail;) {
    FatEntry* n = e->next;
    free_entry(e);
    e = n;
  }
  FAT_link_head->next = FAT_link_tail;
  FAT_link_tail->prev = FAT_link_head;
  realtime_links_clear();
}

bool same_key(const FatEntry* e, const VRegAddr& a) {
  return e->port == a.devicePort && e->station == a.station && e->elem == a.elemBytes && e->type == a.regType;
}

bool same_key(const OrgBlock* b, const VRegAddr& a) {
  return b->addr.devicePort == a.devicePort && b->addr.station == a.station &&
         b->addr.elemBytes == a.elemBytes && b->addr.regType == a.regType;
}

namespace {

// Lexicographic key order: port, station, element size, type, each unsigned.
int compare_key(const FatEntry* e, const VRegAddr& a) {
  const uint8_t ek[4] = {e->port, e->station, e->elem, e->type};
  const uint8_t ak[4] = {a.devicePort, a.station, a.elemBytes, a.regType};
  for (int i = 0; i < 4; ++i)
    if (ek[i] != ak[i]) return ek[i] < ak[i] ? -1 : 1;
  return 0;
}

bool is_block(const OrgBlock* b) { return b != ORT_link_head && b != ORT_link_tail; }

bool pay(int64_t n, Prepaid* prepaid) {
  if (prepaid != nullptr && prepaid->left >= n) {
    prepaid->left -= n;
    return true;
  }
  return memory_budget.take(n);
}

OrgBlock* new_block(const VRegAddr& a, Prepaid* prepaid) {
  int32_t size = cal_commbuf_size(a);
  if (size < 0 || !within_address_range(a)) return nullptr;
  const int64_t charge = block_charge(a);
  if (!pay(charge, prepaid)) return nullptr;
  OrgBlock* b = new (std::nothrow) OrgBlock;
  // A block of no data still gets a buffer, so data is never null.
  uint8_t* data = b != nullptr ? new (std::nothrow) uint8_t[size > 0 ? size : 1]() : nullptr;
  if (data == nullptr) {
    delete b;
    memory_budget.give(charge);
    return nullptr;
  }
  b->data = data;
  b->addr = a;
  b->data_size = size;
  b->charge = charge;
  return b;
}

FatEntry* new_entry(const VRegAddr& a, Prepaid* prepaid) {
  if (!pay(entry_charge(), prepaid)) return nullptr;
  FatEntry* e = new (std::nothrow) FatEntry;
  if (e == nullptr) {
    memory_budget.give(entry_charge());
    return nullptr;
  }
  e->port = a.devicePort;
  e->station = a.station;
  e->elem = a.elemBytes;
  e->type = a.regType;
  e->state = kFatChanged;
  return e;
}

void link_after(OrgBlock* pos, OrgBlock* b) {
  b->prev = pos;
  b->next = pos->next;
  pos->next->prev = b;
  pos->next = b;
}

void link_fat_before(FatEntry* pos, FatEntry* e) {
  e->next = pos;
  e->prev = pos->prev;
  pos->prev->next = e;
  pos->prev = e;
}

// After a block joined e's run, the empty entries that follow e must be anchored on the block before
// the next run, which may now be the new block.
void reanchor_following(FatEntry* e) {
  for (FatEntry* f = e->next; f != FAT_link_tail && f->state == kFatEmpty; f = f->next)
    f->first = find_ORG_instert(f);
}

}  // namespace

FatEntry* check_FAT(const VRegAddr& a) {
  if (FAT_link_head->next == FAT_link_tail) return nullptr;
  for (FatEntry* e = FAT_link_head->next; e != FAT_link_tail; e = e->next)
    if (compare_key(e, a) >= 0) return e;
  return FAT_link_tail;
}

OrgBlock* check_ORG(OrgBlock* first, const VRegAddr& a) {
  int32_t A = addr_of(a);
  int32_t F = addr_of(first->addr);
  if (A < F || (A == F && a.count > first->addr.count)) return first->prev;
  OrgBlock* cur = first;
  for (;;) {
    if (cur->addr == a) return cur;
    OrgBlock* nxt = cur->next;
    if (nxt == ORT_link_tail) return cur;
    if (!same_key(nxt, a)) return cur;  // the run ends: a belongs at its end
    int32_t C = addr_of(cur->addr);
    int32_t N = addr_of(nxt->addr);
    if ((A > C && A < N) || (A == N && a.count > nxt->addr.count) || (A == C && A < N)) return cur;
    cur = nxt;
  }
}

OrgBlock* find_ORG_instert(FatEntry* e) {
  FatEntry* f = e->next;
  while (f != FAT_link_tail && f->state == kFatEmpty) f = f->next;
  return f->first->prev;  // the FAT tail's first block is the ORG tail
}

bool within_address_range(const VRegAddr& a) {
  // Positions in 64 bits: the last element's address must still be a signed 32-bit address.
  const int64_t last = int64_t{addr_of(a)} + std::max<int64_t>(a.count, 1) - 1;
  return last <= INT32_MAX;
}

namespace {

OrgBlock* find_or_add(const VRegAddr& a, bool* created, Prepaid* prepaid) {
  *created = false;
  FatEntry* p = check_FAT(a);
  if (p == nullptr) {
    OrgBlock* b = new_block(a, prepaid);
    if (b == nullptr) return nullptr;
    FatEntry* e = new_entry(a, prepaid);
    if (e == nullptr) {
      free_block(b);
      return nullptr;
    }
    link_after(ORT_link_head, b);
    e->first = b;
    link_fat_before(FAT_link_tail, e);
    *created = true;
    return b;
  }
  if (p != FAT_link_tail && same_key(p, a)) {
    if (p->state == kFatEmpty) {
      OrgBlock* b = new_block(a, prepaid);
      if (b == nullptr) return nullptr;
      link_after(find_ORG_instert(p), b);
      p->first = b;
      p->state = kFatChanged;
      reanchor_following(p);
      *created = true;
      return b;
    }
    OrgBlock* q = check_ORG(p->first, a);
    if (is_block(q) && q->addr == a) return q;
    OrgBlock* b = new_block(a, prepaid);
    if (b == nullptr) return nullptr;
    link_after(q, b);
    if (b->next == p->first) p->first = b;
    p->state = kFatChanged;
    reanchor_following(p);
    *created = true;
    return b;
  }
  // a's key has no entry: p is the entry (or the tail) before which it belongs.
  OrgBlock* b = new_block(a, prepaid);
  if (b == nullptr) return nullptr;
  FatEntry* e = new_entry(a, prepaid);
  if (e == nullptr) {
    free_block(b);
    return nullptr;
  }
  if (ORT_link_head->next == ORT_link_tail)
    link_after(ORT_link_head, b);
  else if (p->state == kFatEmpty)
    link_after(find_ORG_instert(p), b);
  else
    link_after(p->first->prev, b);
  e->first = b;
  link_fat_before(p, e);
  reanchor_following(e);
  *created = true;
  return b;
}

}  // namespace

// A new block changes its entry's areas: the port's worker, if it waits, looks at them.
OrgBlock* find_or_register(const VRegAddr& a, bool* created, Prepaid* prepaid) {
  OrgBlock* b = find_or_add(a, created, prepaid);
  if (*created) port_wake().post();
  return b;
}

OrgBlock* find_block(const VRegAddr& a, const OrgBlock* hint) {
  // Blocks of a run sort by address, equal addresses by count descending; blocks equal in both may
  // stand in any order, so only an address strictly after the hint may start the walk there.
  if (hint == nullptr || !same_key(hint, a)) return find_block(a);
  const int32_t A = addr_of(a), H = addr_of(hint->addr);
  if (!(A > H || (A == H && a.count < hint->addr.count))) return find_block(a);
  OrgBlock* q = check_ORG(const_cast<OrgBlock*>(hint), a);
  return is_block(q) && q->addr == a ? q : nullptr;
}

OrgBlock* find_block(const VRegAddr& a) {
  FatEntry* p = check_FAT(a);
  if (p == nullptr || p == FAT_link_tail || !same_key(p, a) || p->state == kFatEmpty) return nullptr;
  OrgBlock* q = check_ORG(p->first, a);
  return is_block(q) && q->addr == a ? q : nullptr;
}

void delete_ORT_FAT(FatEntry* e, OrgBlock* b) {
  if (b == e->first) {
    OrgBlock* after = b->next;
    if (after == ORT_link_tail || !same_key(after, e->first->addr)) {
      e->first = b->prev;
      e->state = kFatEmpty;
    } else {
      e->first = after;
      e->state = kFatChanged;
    }
  } else {
    e->state = kFatChanged;
  }
  // No entry may keep pointing at the block that goes: empty entries anchored on it move to the
  // block before it.
  for (FatEntry* f = FAT_link_head->next; f != FAT_link_tail; f = f->next)
    if (f->first == b) f->first = b->prev;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  free_block(b);
  port_wake().post();
}

FatEntry* find_FAT(const OrgBlock* b) {
  for (FatEntry* e = FAT_link_head->next; e != FAT_link_tail; e = e->next)
    if (same_key(e, b->addr)) return e;
  return FAT_link_tail;
}

FatEntry* find_FAT_new(FatEntry* start, int port) {
  for (FatEntry* e = start; e != nullptr && e != FAT_link_tail; e = e->next)
    if (e != FAT_link_head && e->port == port && e->state != kFatUpToDate) return e;
  return nullptr;
}

void delete_FAT(FatEntry* e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
  free_entry(e);
}

void service_cycle() {
  Pthread_rwlock_wrlock(&rwlock);
  for (OrgBlock* b = ORT_link_head->next; b != ORT_link_tail;) {
    OrgBlock* n = b->next;
    if (b->age.load(std::memory_order_relaxed) > 15) {
      printf("datahub service: delete ort");
      FatEntry* e = find_FAT(b);
      if (e != FAT_link_tail) delete_ORT_FAT(e, b);
    } else {
      b->age.fetch_add(1, std::memory_order_relaxed);
    }
    b = n;
  }
  // Empty entries of ports without a running worker have nobody to remove them (and no read areas).
  for (FatEntry* e = FAT_link_head->next; e != FAT_link_tail;) {
    FatEntry* n = e->next;
    if (e->state == kFatEmpty && (!port_has_worker(e->port) || port_worker_ended(e->port))) delete_FAT(e);
    e = n;
  }
  Pthread_rwlock_unlock(&rwlock);
  age_realtime_links();
}

void* service_thread(void*) {
  for (;;) {
    sleep(2);
    service_cycle();
  }
  return nullptr;
}

}  // namespace datahub
