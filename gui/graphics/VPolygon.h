// The polygon filler: a closed point list turned into the horizontal spans of its interior, row by
// row, with an edge table and an active edge list in 16.16 fixed point (even-odd rule). A polygon
// lives on the stack of the drawing operation that fills it; VDraw::fillPolygon runs the fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VAutoSweep.h"
#include "gui/base/VRect.h"

struct EdgeBucket;

class VPolygon {
 public:
  // One edge. x and dxdy are 16.16 values kept in 64 bits: an edge across the signed 16-bit range
  // (|dx| of 32,768 and more) would overflow 32 bits when shifted.
  struct VLine {
    int yMax;      // the edge takes part in rows from its bucket's y up to yMax - 1
    VLine* next;   // next line of the same list
    int64_t x;     // x on the current row
    int64_t dxdy;  // change of x per row

    // The pixel column: (x + 32768) / 65536, truncating toward zero.
    int getXVal() const { return static_cast<int>((x + 32768) / 65536); }

    // From the accounted heap; a refused line is null.
    static void* operator new(std::size_t n) noexcept;
    static void operator delete(void* p, std::size_t n) noexcept;
  };

  // Fields in their fixed order.
  int curY = 0;                      // the row being filled
  EdgeBucket* edgeTable = nullptr;   // buckets in ascending y
  VLine* activeList = nullptr;       // the active lines (copies), sorted by x
  EdgeBucket* nextBucket = nullptr;  // next bucket to activate
  VAutoSweep arena;                  // the current sweep arena while the polygon exists

  // Makes the polygon's arena the current one.
  VPolygon();
  // Frees the edge table and the arena, and makes the arena current again that was current before
  // this polygon was made: polygons nest on the stack, and an inner one must not take the arena
  // away from an outer one that is still filling.
  ~VPolygon();
  VPolygon(const VPolygon&) = delete;
  VPolygon& operator=(const VPolygon&) = delete;

  // Frees the old table, then builds the edge table of the closed polygon pts[0..n-1]; horizontal
  // edges are left out.
  void setPointArr(const VPoint* pts, int n);
  // Puts line at the front of the bucket for y, making the bucket in ascending order.
  void insertET(VLine* line, int y);
  // Copies the first bucket's lines into the active list and starts at its row.
  void initPolygon();
  // Retires the lines that end on row y, activates copies of the bucket of row y and restores the
  // x order when crossing edges have broken it.
  void updateAET(int y);
  void updateXCoord();
  int isDisorder() const;
  // Before the first line whose x is at least l's.
  void insertLineToAET(VLine* l);
  // Frees every bucket and line (and any active copies) and empties the fill state.
  void freePET();

  // The bounding box of the edges (rows of the table, columns of the edge ends); empty when there
  // are no edges. The gradient reference of a fill given no frame.
  VRect boundingRect() const;

 private:
  VAutoSweep* prevSweep_ = nullptr;
};

struct EdgeBucket {
  int y;                   // the smaller y shared by its lines
  VPolygon::VLine* lines;  // first line of the bucket
  EdgeBucket* next;        // next bucket

  static void* operator new(std::size_t n) noexcept;
  static void operator delete(void* p, std::size_t n) noexcept;
};
