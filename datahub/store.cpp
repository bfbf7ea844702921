#include "datahub/store.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "datahub/addr_norm.h"
#include "datahub/tables.h"
#include "platform/wall_clock.h"

namespace datahub {

void copy_bits(uint8_t* dst, int64_t dst_bit, const uint8_t* src, int64_t src_bit, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const int64_t s = src_bit + i, d = dst_bit + i;
    const uint8_t mask = static_cast<uint8_t>(1u << (d % 8));
    if ((src[s / 8] >> (s % 8)) & 1)
      dst[d / 8] = static_cast<uint8_t>(dst[d / 8] | mask);
    else
      dst[d / 8] = static_cast<uint8_t>(dst[d / 8] & ~mask);
  }
}

namespace {

bool is_block(const OrgBlock* b) { return b != nullptr && b != ORT_link_head && b != ORT_link_tail; }

// The first block of the entry with a's key, or null when the key has no blocks.
OrgBlock* first_block_of(const VRegAddr& a) {
  FatEntry* e = check_FAT(a);
  if (e == nullptr || e == FAT_link_tail || !same_key(e, a) || e->state == kFatEmpty) return nullptr;
  return is_block(e->first) && same_key(e->first, a) ? e->first : nullptr;
}

// Copies n elements from element `from` of src (src_len bytes) to element `to` of the block. Sizes
// without a data size copy nothing; a range outside either buffer is not copied at all.
void copy_elements(OrgBlock* b, int64_t to, const uint8_t* src, int32_t src_len, int64_t from, int64_t n,
                   int elem) {
  if (n <= 0 || to < 0 || from < 0) return;
  if (elem == 0) {
    if ((to + n + 7) / 8 > b->data_size || (from + n + 7) / 8 > src_len) return;
    copy_bits(b->data, to, src, from, n);
    return;
  }
  if (elem != 1 && elem != 2 && elem != 4) return;
  if ((to + n) * elem > b->data_size || (from + n) * elem > src_len) return;
  memcpy(b->data + to * elem, src + from * elem, static_cast<size_t>(n * elem));
}

VRegAddr key_of(const OptArea& area) {
  VRegAddr k;
  k.devicePort = area.port;
  k.station = area.station;
  k.elemBytes = area.elem;
  k.regType = area.type;
  return k;
}

}  // namespace

namespace {

// Calls fn(block, lo, hi) under the table lock for writing for every block of the area's key that
// overlaps it, in list order: [lo, hi) is the overlap in element addresses. The blocks are found
// from the key's FAT entry, never through a block kept since the areas were built.
template <typename Fn>
void for_each_overlap(const OptArea& area, Fn fn) {
  const VRegAddr key = key_of(area);
  const int64_t as = area.start, ae = as + area.count;
  Pthread_rwlock_wrlock(&rwlock);
  for (OrgBlock* b = first_block_of(key); is_block(b) && same_key(b, key); b = b->next) {
    const int64_t bs = addr_of(b->addr), be = bs + b->addr.count;
    if (bs >= ae) break;
    if (be <= as) continue;
    fn(b, std::max(as, bs), std::min(ae, be));
  }
  Pthread_rwlock_unlock(&rwlock);
}

}  // namespace

void refresh_ORG_buff(const OptArea& area, const uint8_t* data, int32_t data_len, int status) {
  const int16_t st = static_cast<int16_t>(status);
  const uint32_t now = static_cast<uint32_t>(board::wall_seconds());
  for_each_overlap(area, [&](OrgBlock* b, int64_t lo, int64_t hi) {
    const int64_t bs = addr_of(b->addr), be = bs + b->addr.count;
    if (status == 1) copy_elements(b, lo - bs, data, data_len, lo - area.start, hi - lo, area.elem);
    if (hi == be) {
      // The area reaches the block's end: the block's status is final.
      if (lo == bs)
        b->status = st;
      else
        b->status = b->pending_status != 1 ? b->pending_status : st;
      if (b->status == 1) b->stamp = now;
    } else if (lo == bs || !(b->pending_status > 1 && st == 1)) {
      // An earlier part's failure is kept until the part that reaches the end.
      b->pending_status = st;
    }
  });
}

void refresh_ORG_buff_omron(const OptArea& area, const uint8_t* data, int32_t data_len, int status) {
  const int16_t st = static_cast<int16_t>(status);
  const uint32_t now = static_cast<uint32_t>(board::wall_seconds());
  for_each_overlap(area, [&](OrgBlock* b, int64_t lo, int64_t hi) {
    const int64_t bs = addr_of(b->addr), be = bs + b->addr.count;
    // Elements land at element x element size of the block, whatever the size.
    if (status == 1) copy_elements(b, lo - bs, data, data_len, lo - area.start, hi - lo, area.elem);
    if (lo == bs || !(b->status > 1 && st == 1)) b->status = st;
    if (hi == be && b->status == 1) b->stamp = now;
  });
}

void refresh_writeOK_ORG(const VRegAddr& w, const uint8_t* data, int32_t data_len) {
  const int64_t a = addr_of(w), c = w.count;
  if (c <= 0) return;
  Pthread_rwlock_wrlock(&rwlock);
  OrgBlock* b = first_block_of(w);
  // The first block that holds a and has w's data kind; the element size is part of the key, so
  // elements are copied at the size they were written with.
  for (; is_block(b) && same_key(b, w); b = b->next) {
    const int64_t bs = addr_of(b->addr);
    if (bs > a) {
      b = nullptr;
      break;
    }
    if (b->addr.dataKind == w.dataKind && a < bs + b->addr.count) break;
  }
  for (; is_block(b) && same_key(b, w); b = b->next) {
    const int64_t bs = addr_of(b->addr), be = bs + b->addr.count;
    if (bs > a) break;  // no later block can hold a
    if (a >= be) continue;
    const int64_t n = std::min(a + c, be) - a;
    if (w.elemBytes == 0 || w.elemBytes == 2 || w.elemBytes == 4)
      copy_elements(b, a - bs, data, data_len, 0, n, w.elemBytes);
  }
  Pthread_rwlock_unlock(&rwlock);
}

}  // namespace datahub
