#include <map>
#include <utility>
#include <vector>

#include "gui/base/VMutex.h"
#include "gui/base/VSlab.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_graphics_draw/draw_fixture.h"

namespace drawtest {
namespace {

// Row -> the filled columns of that row, as closed spans.
using Rows = std::map<int, std::vector<std::pair<int, int>>>;

Pixels rowsToPixels(const Rows& rows) {
  Pixels p;
  for (const auto& [y, spans] : rows)
    for (const auto& [x0, x1] : spans)
      for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

class Polygon : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    d.brush = VBrush(1, kInk, 0);
  }
  void fill(std::initializer_list<VPoint> pts) {
    VPolygon poly;
    const std::vector<VPoint> v(pts);
    poly.setPointArr(v.data(), static_cast<int>(v.size()));
    d.fillPolygon(poly, VRect::Zero(), 1);
  }
};

// Lines and buckets in use in their size classes of the accounted heap.
unsigned heapObjects() {
  VMutexLock lock(mutex_memalloc);
  unsigned n = VCache::objCacheArr[VCache::classOf(sizeof(VPolygon::VLine))].objectsInUse();
  if (VCache::classOf(sizeof(EdgeBucket)) != VCache::classOf(sizeof(VPolygon::VLine)))
    n += VCache::objCacheArr[VCache::classOf(sizeof(EdgeBucket))].objectsInUse();
  return n;
}

TEST_F(Polygon, TriangleRowsAreHalfOpen) {
  // Left edge x = y / 2, right edge x = 10 - y / 2, columns rounded by (x + 0.5) toward zero.
  fill({{0, 0}, {10, 0}, {5, 10}});
  Rows want;
  const int left[10] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
  const int right[10] = {10, 10, 9, 9, 8, 8, 7, 7, 6, 6};
  for (int y = 0; y < 10; ++y) want[y] = {{left[y], right[y]}};
  EXPECT_EQ(drawn(), rowsToPixels(want));
}

TEST_F(Polygon, RectangleAndBowTie) {
  fill({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
  EXPECT_EQ(drawn(), rowsToPixels({{0, {{0, 4}}}, {1, {{0, 4}}}, {2, {{0, 4}}}}));
  // The crossing edges swap places at the centre; the re-sorted list keeps pairing the spans.
  canvas.clrMemory();
  fill({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  Rows want;
  for (int y = 0; y < 10; ++y) want[y] = {{0, std::min(y, 10 - y)}, {std::max(y, 10 - y), 10}};
  EXPECT_EQ(drawn(), rowsToPixels(want));
}

TEST_F(Polygon, DegeneratePointLists) {
  fill({{2, 5}, {9, 5}, {14, 5}});  // one row: no edges
  fill({{3, 3}});
  EXPECT_TRUE(drawn().empty());
  {
    VPolygon poly;
    const VPoint flat[] = {{2, 5}, {9, 5}};
    poly.setPointArr(flat, 2);
    EXPECT_EQ(poly.edgeTable, nullptr);
    poly.setPointArr(nullptr, 4);
    EXPECT_EQ(poly.edgeTable, nullptr);
  }
  // Two points: both edges coincide, a line one pixel wide without its last row.
  fill({{0, 0}, {4, 8}});
  Rows want;
  for (int y = 0; y < 8; ++y) want[y] = {{(y + 1) / 2, (y + 1) / 2}};
  EXPECT_EQ(drawn(), rowsToPixels(want));
}

TEST(PolygonLine, ColumnOfAFixedPointX) {
  struct Case {
    int64_t x;
    int want;
  } cases[] = {{98304, 2}, {81920, 1}, {-98304, -1}, {-81920, 0}, {0, 0}, {32768, 1}, {-32768, 0}};
  for (const Case& c : cases) {
    VPolygon::VLine l{0, nullptr, c.x, 0};
    EXPECT_EQ(l.getXVal(), c.want) << c.x;
  }
}

TEST_F(Polygon, RefillingAndRebuildingGiveTheHeapBack) {
  const unsigned before = heapObjects();
  {
    VPolygon poly;
    const VPoint tri[] = {{0, 0}, {10, 0}, {5, 10}};
    poly.setPointArr(tri, 3);
    const unsigned built = heapObjects();
    EXPECT_EQ(built, before + 3);  // two lines in one bucket
    d.fillPolygon(poly, VRect::Zero(), 1);
    EXPECT_EQ(heapObjects(), built);  // the active copies are gone again
    const Pixels first = drawn();
    canvas.clrMemory();
    d.fillPolygon(poly, VRect::Zero(), 1);  // the edge table is intact
    EXPECT_EQ(drawn(), first);
    poly.setPointArr(tri, 3);  // the old table is freed first
    EXPECT_EQ(heapObjects(), built);
    const VPoint quad[] = {{0, 2}, {4, 0}, {8, 2}, {4, 9}};
    poly.setPointArr(quad, 4);
    EXPECT_EQ(heapObjects(), before + 6);  // four lines, buckets for rows 0 and 2
  }
  EXPECT_EQ(heapObjects(), before);
}

TEST_F(Polygon, EdgesAcrossTheWholeCoordinateRange) {
  // dx = 40,000 over 10 rows: x runs from -20,000 by 4,000 a row, past the range of 32-bit
  // 16.16 arithmetic.
  fill({{-20000, 0}, {20000, 10}, {-20000, 10}});
  Rows want;
  want[5] = {{0, 0}};
  for (int y = 6; y < 10; ++y) want[y] = {{0, 23}};
  EXPECT_EQ(drawn(), rowsToPixels(want));
}

TEST_F(Polygon, EmptyFrameGradesOverThePolygonsBox) {
  d.brush = VBrush(256, 0x001F, 0xF800);
  fill({{2, 4}, {12, 4}, {12, 14}, {2, 14}});  // rows 4-13, box 2..12 x 4..14
  for (int y = 4; y < 14; ++y)
    EXPECT_EQ(canvas.getMemPixel(5, y), CalScaleColor(0x001F, 0xF800, y - 4, 11, 16)) << y;
  canvas.clrMemory();
  VPolygon poly;
  const VPoint sq[] = {{2, 4}, {12, 4}, {12, 14}, {2, 14}};
  poly.setPointArr(sq, 4);
  d.fillPolygon(poly, VRect(0, 0, 24, 24), 1);  // a frame given is used as it is
  EXPECT_EQ(canvas.getMemPixel(5, 4), CalScaleColor(0x001F, 0xF800, 4, 24, 16));
  d.brush.style = 0;
  canvas.clrMemory();
  d.fillPolygon(poly, VRect::Zero(), 1);
  EXPECT_TRUE(drawn().empty());
}

TEST(PolygonArena, NestedPolygonsKeepTheOuterArenaCurrent) {
  VAutoSweep* const start = VAutoSweep::pCurAutoSweep;
  {
    VPolygon outer;
    EXPECT_EQ(VAutoSweep::pCurAutoSweep, &outer.arena);
    {
      VPolygon inner;
      EXPECT_EQ(VAutoSweep::pCurAutoSweep, &inner.arena);
      EXPECT_NE(VAutoSweep::autoAlloc(64), nullptr);
      EXPECT_EQ(inner.arena.blockCount(), 1);
    }
    EXPECT_EQ(VAutoSweep::pCurAutoSweep, &outer.arena);
  }
  EXPECT_EQ(VAutoSweep::pCurAutoSweep, start);
}

}  // namespace
}  // namespace drawtest
