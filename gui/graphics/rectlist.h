// Dirty-region lists: caller-owned arrays of VRect with a count and a capacity, processed in place
// without allocation. After every AddUnLapRects the non-empty entries do not overlap; emptied
// entries are VRect::Zero() until UnitRects removes them.
#pragma once

#include "gui/base/VRect.h"

// Adds the parts of r that no entry covers yet; returns the new count (at most capacity). A full
// list is returned unchanged (count = capacity); pieces that no longer fit are dropped.
int AddUnLapRects(VRect* list, int count, int capacity, const VRect& r);

// Joins pairs whose union is exactly their two areas, then removes the emptied entries (entry 0
// stays); returns the new count.
int UnitRects(VRect* list, int count);

// Cuts c out of every entry, splitting partly covered ones (the first band in place, the others
// appended while there is room); wholly covered entries become empty. Returns the new count.
int CoverRects(VRect* list, int count, int capacity, const VRect& c);

// -1 when a contains b; otherwise the parts of b outside a in out[0..3] and their number. When a
// and b do not overlap, b itself is the one part.
int SlipRects(const VRect& a, const VRect& b, VRect* out);
