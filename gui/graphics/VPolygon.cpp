/*
 * Turns a closed point list into edges bucketed by their top row and tracks those crossing the
 * current row. setPointArr builds the table and initPolygon starts the active list; a fill then
 * calls updateAET for each row in turn, reads the x values, and calls updateXCoord before the next
 * row. The active list holds copies, so the table survives a fill and can be run again.
 */
#include "gui/graphics/VPolygon.h"

#include <algorithm>

#include "gui/base/VMemCtrl.h"

// Being noexcept, a null result makes the new expression skip initialisation and yield null, which
// the callers test.
void* VPolygon::VLine::operator new(std::size_t n) noexcept {
  return VMallocSysHeap(static_cast<unsigned>(n));
}
void VPolygon::VLine::operator delete(void* p, std::size_t n) noexcept {
  VFreeSysHeap(p, static_cast<unsigned>(n));
}
void* EdgeBucket::operator new(std::size_t n) noexcept { return VMallocSysHeap(static_cast<unsigned>(n)); }
void EdgeBucket::operator delete(void* p, std::size_t n) noexcept {
  VFreeSysHeap(p, static_cast<unsigned>(n));
}

namespace {

void freeLines(VPolygon::VLine* l) {
  while (l != nullptr) {
    VPolygon::VLine* next = l->next;
    delete l;
    l = next;
  }
}

}  // namespace

VPolygon::VPolygon() : prevSweep_(VAutoSweep::pCurAutoSweep) { VAutoSweep::pCurAutoSweep = &arena; }

VPolygon::~VPolygon() {
  freePET();
  // Restored only while this arena is still current, so a polygon destroyed out of nesting order
  // does not displace another's arena.
  if (VAutoSweep::pCurAutoSweep == &arena) VAutoSweep::pCurAutoSweep = prevSweep_;
  arena.clear();
}

void VPolygon::freePET() {
  for (EdgeBucket* b = edgeTable; b != nullptr;) {
    EdgeBucket* next = b->next;
    freeLines(b->lines);
    delete b;
    b = next;
  }
  edgeTable = nullptr;
  // A fill always runs its active list empty; lines left by anything else are freed too.
  freeLines(activeList);
  activeList = nullptr;
  nextBucket = nullptr;
  curY = 0;
}

void VPolygon::setPointArr(const VPoint* pts, int n) {
  freePET();
  if (pts == nullptr || n < 2) return;
  for (int k = 0; k < n; ++k) {
    const VPoint& p = pts[k];
    const VPoint& q = pts[(k + 1) % n];
    if (p.y == q.y) continue;
    const VPoint& upper = p.y < q.y ? p : q;
    // Both differences change sign together, so point order does not affect the slope: (0,0) to
    // (10,4) gives 655360 / 4 = 163840, or 2.5 columns per row, with yMax 4.
    VLine* line = new VLine{p.y > q.y ? p.y : q.y, nullptr, static_cast<int64_t>(upper.x) * 65536,
                            (static_cast<int64_t>(p.x - q.x) * 65536) / (p.y - q.y)};
    // A refused line leaves its edge out; the heap has raised its message.
    if (line == nullptr) continue;
    insertET(line, upper.y);
  }
}

// Takes over the line: it ends up in a bucket, or is deleted when no bucket can be allocated.
void VPolygon::insertET(VLine* line, int y) {
  if (line == nullptr) return;
  EdgeBucket** link = &edgeTable;
  while (*link != nullptr && (*link)->y < y) link = &(*link)->next;
  if (*link == nullptr || (*link)->y != y) {
    EdgeBucket* b = new EdgeBucket{y, nullptr, *link};
    if (b == nullptr) {
      delete line;
      return;
    }
    *link = b;
  }
  line->next = (*link)->lines;
  (*link)->lines = line;
}

namespace {

// Copies of a bucket's lines, each put in front of the list.
void activate(const VPolygon::VLine* lines, VPolygon::VLine*& list) {
  for (const VPolygon::VLine* l = lines; l != nullptr; l = l->next) {
    VPolygon::VLine* copy = new VPolygon::VLine{l->yMax, list, l->x, l->dxdy};
    if (copy != nullptr) list = copy;
  }
}

}  // namespace

void VPolygon::initPolygon() {
  freeLines(activeList);
  activeList = nullptr;
  nextBucket = nullptr;
  if (edgeTable == nullptr) return;
  activate(edgeTable->lines, activeList);
  curY = edgeTable->y;
  nextBucket = edgeTable->next;
}

void VPolygon::updateAET(int y) {
  // Lines and the next bucket are matched by equality, so rows must be passed one by one; a
  // skipped row would leave its ending edges active.
  for (VLine** link = &activeList; *link != nullptr;) {
    if ((*link)->yMax == y) {
      VLine* gone = *link;
      *link = gone->next;
      delete gone;
    } else {
      link = &(*link)->next;
    }
  }
  if (nextBucket != nullptr && nextBucket->y == y) {
    activate(nextBucket->lines, activeList);
    nextBucket = nextBucket->next;
  }
  // Activation puts lines in front unsorted, so order is checked here and restored by an insertion
  // sort that starts from the first line alone.
  if (activeList != nullptr && activeList->next != nullptr && isDisorder()) {
    VLine* rest = activeList->next;
    activeList->next = nullptr;
    while (rest != nullptr) {
      VLine* l = rest;
      rest = rest->next;
      insertLineToAET(l);
    }
  }
}

// Must run before updateAET for the next row: newly activated lines already hold the x of their
// first row.
void VPolygon::updateXCoord() {
  for (VLine* l = activeList; l != nullptr; l = l->next) l->x += l->dxdy;
}

int VPolygon::isDisorder() const {
  for (const VLine* l = activeList; l != nullptr && l->next != nullptr; l = l->next) {
    if (l->x > l->next->x) return 1;
  }
  return 0;
}

void VPolygon::insertLineToAET(VLine* l) {
  if (l == nullptr) return;
  VLine** link = &activeList;
  while (*link != nullptr && (*link)->x < l->x) link = &(*link)->next;
  l->next = *link;
  *link = l;
}

VRect VPolygon::boundingRect() const {
  if (edgeTable == nullptr) return VRect::Zero();
  int64_t l = INT64_MAX, r = INT64_MIN, t = edgeTable->y, b = INT64_MIN;
  for (const EdgeBucket* e = edgeTable; e != nullptr; e = e->next) {
    for (const VLine* line = e->lines; line != nullptr; line = line->next) {
      // The half pixel added for x1 absorbs slope truncation: (0,0) to (10,3) has slope 218453,
      // three steps reach 655359, and the result is still column 10, not 9.
      const int64_t x0 = line->x / 65536;
      // The lower end from the slope; within a pixel of the point it came from.
      const int64_t x1 = (line->x + line->dxdy * (line->yMax - e->y) + 32768) / 65536;
      l = std::min({l, x0, x1});
      r = std::max({r, x0, x1});
      b = std::max<int64_t>(b, line->yMax);
    }
  }
  return VRect::fromEdges(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b));
}
