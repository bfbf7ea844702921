#include "gui/graphics/rectlist.h"

#include <cstdint>

namespace {

// The non-empty bands of outer around inner, in the order above, left, right, below.
int bandsAround(const VRect& outer, const VRect& inner, VRect* out) {
  int n = 0;
  for (const VRect& b : outer.getDifferenceRects(inner)) {
    if (!b.isEmpty()) out[n++] = b;
  }
  return n;
}

int64_t area64(const VRect& r) { return static_cast<int64_t>(r.width()) * r.height(); }

}  // namespace

int AddUnLapRects(VRect* list, int count, int capacity, const VRect& r) {
  if (count >= capacity) return capacity;
  int e = 0;
  while (e < count && !list[e].intersects(r)) ++e;
  if (e == count) {
    list[count] = r;
    return count + 1;
  }
  if (list[e].contains(r, false)) return count;
  // The pieces avoid entry e and every entry before it, so each level of this recursion starts
  // its search further down the list: the depth is bounded by the capacity.
  VRect pieces[4];
  const int n = bandsAround(r, r & list[e], pieces);
  for (int i = 0; i < n; ++i) count = AddUnLapRects(list, count, capacity, pieces[i]);
  return count;
}

int UnitRects(VRect* list, int count) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (int i = 0; i < count && !joined; ++i) {
      if (list[i].isEmpty()) continue;
      for (int j = i + 1; j < count; ++j) {
        if (list[j].isEmpty()) continue;
        const VRect u = list[i] | list[j];
        if (area64(u) == area64(list[i]) + area64(list[j])) {
          list[i] = u;
          list[j] = VRect::Zero();
          joined = true;
          break;
        }
      }
    }
  }
  for (int i = count - 1; i >= 1; --i) {
    if (!list[i].isEmpty()) continue;
    for (int k = i; k + 1 < count; ++k) list[k] = list[k + 1];
    --count;
  }
  return count;
}

int CoverRects(VRect* list, int count, int capacity, const VRect& c) {
  for (int i = count - 1; i >= 0 && count < capacity; --i) {
    if (!list[i].intersects(c)) continue;
    if (c.contains(list[i], false)) {
      list[i] = VRect::Zero();
      continue;
    }
    VRect bands[4];
    const int n = bandsAround(list[i], c & list[i], bands);
    list[i] = bands[0];
    for (int k = 1; k < n && count < capacity; ++k) list[count++] = bands[k];
  }
  return count;
}

int SlipRects(const VRect& a, const VRect& b, VRect* out) {
  if (a.contains(b, false)) return -1;
  if (!a.intersects(b)) {
    out[0] = b;
    return 1;
  }
  return bandsAround(b, a & b, out);
}
