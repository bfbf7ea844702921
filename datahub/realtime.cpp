#include "datahub/realtime.h"

#include <cstring>
#include <new>

#include "datahub/budget.h"
#include "datahub/port_wake.h"

namespace datahub {

RealLink* RORT_link_head = nullptr;
RealLink* RORT_link_tail = nullptr;
int real_link_len = 0;
std::mutex mutex;

void realtime_links_init() {
  if (RORT_link_head != nullptr) return;
  RORT_link_head = new RealLink;
  RORT_link_tail = new RealLink;
  RORT_link_head->next = RORT_link_tail;
  RORT_link_tail->prev = RORT_link_head;
  real_link_len = 0;
}

namespace {

void free_link(RealLink* l) {
  memory_budget.give(l->charge);
  delete[] l->data;
  delete l;
}

}  // namespace

void free_realtime_link(RealLink* link) { free_link(link); }

// Tested before an append: with 1000 links queued one more still goes in, so the list can reach
// 1001.
bool realtime_links_full() { return real_link_len > kMaxRealLinks; }

void realtime_links_clear() {
  std::lock_guard<std::mutex> lock(mutex);
  for (RealLink* l = RORT_link_head->next; l != RORT_link_tail;) {
    RealLink* n = l->next;
    free_link(l);
    l = n;
  }
  RORT_link_head->next = RORT_link_tail;
  RORT_link_tail->prev = RORT_link_head;
  real_link_len = 0;
}

RealLink* new_realtime_link(int32_t size) {
  if (size < 0) return nullptr;
  const int64_t charge = link_charge(size);
  // The budget is charged before allocating, and the failure path below gives the same amount
  // back.
  if (!memory_budget.take(charge)) return nullptr;
  RealLink* l = new (std::nothrow) RealLink;
  uint8_t* data = l != nullptr ? new (std::nothrow) uint8_t[size > 0 ? size : 1]() : nullptr;
  if (data == nullptr) {
    delete l;
    memory_budget.give(charge);
    return nullptr;
  }
  l->data = data;
  l->data_len = size;
  l->charge = charge;
  return l;
}

int insert_realtime_link(RealLink* link, const VRegAddr& a, int kind) {
  bool refuse = realtime_links_full();
  if (!refuse && kind == kLinkRead) {
    for (RealLink* l = RORT_link_head->next; l != RORT_link_tail; l = l->next)
      if (l->kind == kLinkRead && l->status == 0 && l->addr == a) {
        refuse = true;
        ++l->askers;
        break;
      }
  }
  if (refuse) {
    free_link(link);
    return 0;
  }
  link->kind = static_cast<int16_t>(kind);
  link->status = 0;
  link->age = 0;
  link->askers = 1;
  link->addr = a;
  link->next = RORT_link_tail;
  link->prev = RORT_link_tail->prev;
  RORT_link_tail->prev->next = link;
  RORT_link_tail->prev = link;
  ++real_link_len;
  port_wake().post();
  return 1;
}

RealLink* find_realtime_link(const VRegAddr& a, const uint8_t* op, int kind) {
  for (RealLink* l = RORT_link_head->next; l != RORT_link_tail; l = l->next) {
    if (l->kind != kind || !(l->addr == a)) continue;
    // Compares the first 16 of the 20 record bytes; the state in the last four changes as
    // operations run.
    if (kind == kLinkReadChangeWrite && (op == nullptr || memcmp(l->op, op, 16) != 0)) continue;
    return l;
  }
  return nullptr;
}

RealLink* check_realtime_link(int port) {
  std::lock_guard<std::mutex> lock(mutex);
  for (RealLink* l = RORT_link_head->next; l != RORT_link_tail; l = l->next)
    if (l->status == 0 && l->addr.devicePort == port) return l;
  return nullptr;
}

void delete_realtime_link(RealLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  free_link(link);
  --real_link_len;
}

void answered_realtime_link(RealLink* link) {
  if (--link->askers <= 0) delete_realtime_link(link);
}

void age_realtime_links() {
  std::lock_guard<std::mutex> lock(mutex);
  for (RealLink* l = RORT_link_head->next; l != RORT_link_tail;) {
    // Saved first, since l may be freed below.
    RealLink* n = l->next;
    // A link finished at age 0 goes to 1, 2 and 3 in three passes and is deleted in the fourth; a
    // pending one does not age.
    if (l->age > 2)
      delete_realtime_link(l);
    else if (l->status != 0)
      ++l->age;
    l = n;
  }
}

}  // namespace datahub
