// Vector maps: reading the record, laying the shapes out and again, drawing them shifted, the
// failure paths and the memory they hold.
#include "gui/base/VMemCtrl.h"
#include "shared/byteio.h"
#include "tests/gui_display/shape_fixture.h"

namespace shapes_test {
namespace {

using VecmapTest = ShapeFileTest;

// One shape of each kind in a 100 x 50 drawing, filled where the kind has a brush.
std::vector<pb::ShapeDesc> sixKinds() {
  // The six rectangles form a grid of three columns (x 1-32, 34-65, 67-98) and two rows (y 1-23,
  // 26-48), so no shape's rectangle overlaps another's inside the 100 x 50 drawing.
  pb::ShapeDesc line = withPoints(shape(pb::kShapePolyLine, 1, 1, 32, 23), {{2, 20}, {15, 3}, {29, 20}});
  // The low byte is the head at the last point and the high byte the one at the first; 2 is a
  // filled head, so both ends get one.
  line.arrows = 0x0202;
  pb::ShapeDesc arc = shape(pb::kShapeArc, 34, 1, 65, 23);
  arc.end = 180;
  pb::ShapeDesc rect = withBrush(shape(pb::kShapeRect, 1, 26, 32, 48), 1, 0x001F);
  rect.radius = 6;
  const pb::ShapeDesc polyg =
      withPoints(withBrush(shape(pb::kShapePolyg, 34, 26, 65, 48), 1), {{2, 20}, {16, 2}, {29, 20}});
  pb::ShapeDesc pie = withPen(withBrush(shape(pb::kShapePie, 67, 26, 98, 48), 1, 0x07FF), 1, 3);
  pie.end = 270;
  return {line, arc, withBrush(shape(pb::kShapeElips, 67, 1, 98, 23), 1, 0xFFE0), rect, polyg, pie};
}

std::vector<VRect> rects(const VVectmap& m) {
  std::vector<VRect> r;
  // An empty slot gives a zero rectangle instead of being skipped, so index i here is still slot i
  // of the map.
  for (int i = 0; i < m.count; ++i) r.push_back(m.shapes[i] != nullptr ? m.shapes[i]->frame : VRect::Zero());
  return r;
}

TEST_F(VecmapTest, ARectangleLaidIntoTwiceTheDesignSizeIsTwiceAsLargeAndComesBack) {
  // An invisible pen: the brush alone shows the rectangle's pixels.
  const int off = openMap(100, 50, {withBrush(withPen(shape(pb::kShapeRect, 10, 5, 39, 24), 0, 1), 1)});
  VVectmap map;
  EXPECT_EQ(map.size, VSize(0, 0));
  // With q(a, b) = (a + b / 2) / b, left is q(10 x 200, 100) = 20, top q(5 x 100, 50) = 10, width
  // q(30 x 200, 100) = 60 and height q(20 x 100, 50) = 40.
  map.init(off, VRect(0, 0, 200, 100));
  ASSERT_EQ(map.count, 1);
  ASSERT_NE(map.shapes[0], nullptr);
  EXPECT_EQ(map.shapes[0]->frame, VRect(20, 10, 60, 40));
  // size now holds the laid-out size, no longer the design's 100 x 50; the next modify divides by
  // it.
  EXPECT_EQ(map.size, VSize(200, 100));
  useCanvas(200, 100);
  EXPECT_EQ(map.show(), 1);
  Pixels block;
  // The frame is 60 x 40 at (20, 10), so its last column is 79 and its last row 49.
  for (int y = 10; y < 50; ++y)
    for (int x = 20; x < 80; ++x) block.insert({x, y});
  EXPECT_EQ(drawn(), block);
  EXPECT_EQ(canvas.getMemPixel(50, 30), kPaint);

  // From the 200 x 100 of the last layout back to 100 x 50; an area's position plays no part.
  map.modify(VRect(7, 9, 100, 50));
  // The divisors are now 200 and 100: left q(20 x 100, 200) = 10, width q(60 x 100, 200) = 30,
  // height q(40 x 50, 100) = 20.
  EXPECT_EQ(map.shapes[0]->frame, VRect(10, 5, 30, 20));
  EXPECT_EQ(map.shapes[0]->localRect, VRect(0, 0, 30, 20));
  EXPECT_EQ(map.size, VSize(100, 50));
}

TEST_F(VecmapTest, ShowDrawsEveryShapeShiftedAndLeavesTheirRectangles) {
  const int off = openMap(100, 50, sixKinds());
  VVectmap map;
  map.init(off, VRect(0, 0, 100, 50));
  ASSERT_EQ(map.count, 6);
  const std::vector<VRect> laid = rects(map);
  // The shift by (10, 20) needs 110 x 70 pixels for the whole drawing, so this canvas cuts nothing
  // off at the right or bottom.
  useCanvas(130, 90);
  EXPECT_EQ(map.show(), 6);
  const VMemory plain = canvas;
  // Guards the comparison below, which two blank canvases would also pass.
  EXPECT_GT(drawn().size(), 1000u);

  useCanvas(130, 90);
  EXPECT_EQ(map.show(VPoint(10, 20)), 6);
  int wrong = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 130; ++x) {
      // Pixel (44, 46) must equal (34, 26) of the unshifted picture. Columns below 10 and rows
      // below 20 have no source pixel and must stay 0; the test also keeps negative coordinates
      // out of getMemPixel.
      const uint32_t want =
          x >= 10 && y >= 20 ? static_cast<uint32_t>(plain.getMemPixel(x - 10, y - 20)) : 0u;
      // Each mismatch is counted, but just the first five are reported one by one.
      if (canvas.getMemPixel(x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  // The shift must not remain in the frames, or a second show or a later modify would start from
  // moved shapes.
  EXPECT_EQ(rects(map), laid);
  for (int i = 0; i < map.count; ++i)
    EXPECT_EQ(map.shapes[i]->localRect, VRect(0, 0, laid[i].width(), laid[i].height())) << i;
}

TEST_F(VecmapTest, AnEntryMayNameARecordBeforeTheMap) {
  const pb::ShapeDesc rect = withBrush(shape(pb::kShapeRect, 3, 4, 22, 13), 1);
  // An entry's offset is signed and counts from the map's head: 64 - 64 = 0 leads back to the
  // rectangle at base().
  open({{0, pb::shapeRecord(rect)}, {64, pb::vectmapHead(100, 50, {{pb::kShapeRect, -64}})}});
  VVectmap map;
  map.init(base() + 64, VRect(0, 0, 100, 50));
  ASSERT_EQ(map.count, 1);
  ASSERT_NE(map.shapes[0], nullptr);
  EXPECT_EQ(map.shapes[0]->frame, VRect::fromEdges(3, 4, 22, 13));
}

TEST_F(VecmapTest, UnknownKindsAndRecordsOutsideTheFileLeaveTheirSlotsEmpty) {
  const pb::ShapeDesc rect = withBrush(withPen(shape(pb::kShapeRect, 3, 4, 22, 13), 0, 1), 1);
  const std::vector<uint8_t> shapeBytes = pb::shapeRecord(rect);
  const int16_t at = 64;                                              // the rectangle's record
  const int16_t past = static_cast<int16_t>(at + shapeBytes.size());  // the file ends there
  // The head lies at base(), so an entry's offset is also its distance from there; -base() - 16
  // therefore comes to file offset -16. A record is read as the kind its entry names, which is why
  // the last entry makes an ellipse from the rectangle's bytes.
  const std::vector<pb::VectmapEntry> entries = {
      {pb::kShapeRect, at},
      {300, at},
      {256, at},
      {263, at},
      {pb::kShapeElips, past},                               // no record at all
      {pb::kShapeRect, static_cast<int16_t>(past - 8)},      // the record is cut
      {pb::kShapeRect, static_cast<int16_t>(-base() - 16)},  // before the file
      {pb::kShapeElips, at},                                 // an ellipse over its bytes
  };
  open({{0, pb::vectmapHead(100, 50, entries)}, {static_cast<uint32_t>(at), shapeBytes}});
  VVectmap map;
  map.init(base(), VRect(0, 0, 100, 50));
  // Entries that make no shape still count, so slot numbers match entry numbers.
  ASSERT_EQ(map.count, 8);
  const bool made[] = {true, false, false, false, false, false, false, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(map.shapes[i] != nullptr, made[i]) << i;
  useCanvas(40, 30);
  // show returns the number of slots, not of shapes drawn: 8 here, although two slots hold a
  // shape.
  EXPECT_EQ(map.show(), 8);
  EXPECT_EQ(canvas.getMemPixel(12, 8), kPaint);
  map.modify(VRect(0, 0, 200, 100));
  // modify has to pass over the empty slots; the shape at (3, 4), 20 x 10, doubles.
  EXPECT_EQ(map.shapes[0]->frame, VRect(6, 8, 40, 20));
}

TEST_F(VecmapTest, CountsBelowOneAndEntriesPastTheFileGiveAnEmptyMap) {
  const pb::ShapeDesc rect = withBrush(shape(pb::kShapeRect, 3, 4, 22, 13), 1);
  const std::vector<uint8_t> shapeBytes = pb::shapeRecord(rect);
  struct Case {
    const char* name;
    // Written into the head in place of the real number of entries, which is two; a count of 3
    // already claims one more than the file holds.
    int32_t count;
    int at;           // the map's offset from base(); 0 passes offset 0
    bool designSize;  // the size read from the record stays
  } cases[] = {
      {"no entries", 0, 128, true},
      {"a negative count", -1, 128, true},
      {"entries past the file's end", 3, 128, false},
      {"a count no file holds", 1000000, 128, false},
      {"a count whose bytes pass 2 GiB", 0x20000000, 128, false},
      {"a head past the file's end", 1, 128 + 4096, false},
      {"offset 0", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good map at 64 first; the map of the case at 128 ends the file, its two entries naming the
    // rectangle at 0.
    open({{0, shapeBytes},
          {64, pb::vectmapHead(100, 50, {{pb::kShapeRect, -64}, {pb::kShapeRect, -64}})},
          {128, pb::vectmapHead(100, 50, {{pb::kShapeRect, -128}, {pb::kShapeRect, -128}}, c.count)}});
    VVectmap map;
    // Starting from a built map shows that a failing init also drops the shapes and count of the
    // map before it.
    map.init(base() + 64, VRect(0, 0, 100, 50));
    ASSERT_EQ(map.count, 2);
    // Offset 0 is passed as it is, because base() + 0 would be the rectangle's record.
    map.init(c.at == 0 ? 0 : base() + c.at, VRect(0, 0, 200, 100));
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.shapes, nullptr);
    if (c.designSize) {
      EXPECT_EQ(map.size, VSize(100, 50));
    }
    useCanvas(40, 30);
    EXPECT_EQ(map.show(), 0);
    map.modify(VRect(0, 0, 10, 10));
    EXPECT_TRUE(drawn().empty());
  }
}

TEST_F(VecmapTest, FreedMapsShowModifyAndInitCleanly) {
  const int off = openMap(100, 50, sixKinds());
  VVectmap map;
  map.init(off, VRect(0, 0, 100, 50));
  ASSERT_EQ(map.count, 6);
  useCanvas(100, 50);
  map.show();
  const VMemory first = canvas;
  map.freeGraphics();
  EXPECT_EQ(map.count, 0);
  EXPECT_EQ(map.shapes, nullptr);
  useCanvas(100, 50);
  EXPECT_EQ(map.show(), 0);
  map.modify(VRect(0, 0, 200, 100));
  // Freeing an already freed map must be harmless, as must the modify before it.
  map.freeGraphics();
  EXPECT_TRUE(drawn().empty());
  // The layout starts again from the record, so the 200 x 100 given to modify in between must
  // leave no trace in the picture.
  map.init(off, VRect(0, 0, 100, 50));
  ASSERT_EQ(map.count, 6);
  map.show();
  EXPECT_TRUE(samePixels(canvas, first));
  // init over a built map deletes its shapes first (ASan and the heap figures would see a leak).
  map.init(off, VRect(0, 0, 100, 50));
  EXPECT_EQ(map.count, 6);
}

TEST_F(VecmapTest, HeapFiguresComeBackAfterTheMapIsDestroyed) {
  // 200 points make the polyline's array a recorded heap block (over 512 bytes).
  std::vector<pb::ShapePoint> many;
  // x runs over 1-90 and y over 1-40, inside the limits for a pen of width 1, so clamping moves no
  // point.
  for (int i = 0; i < 200; ++i)
    many.push_back({static_cast<int16_t>(1 + i % 90), static_cast<int16_t>(1 + i % 40)});
  std::vector<pb::ShapeDesc> shapes = sixKinds();
  shapes.push_back(withPoints(shape(pb::kShapePolyg, 0, 0, 99, 49), many));
  const int off = openMap(100, 50, shapes);
  useCanvas(200, 100);
  // The map is local, so each call ends with its destruction and the figures read afterwards
  // should hold nothing of it.
  const auto cycle = [&] {
    VVectmap map;
    map.init(off, VRect(0, 0, 100, 50));
    EXPECT_EQ(map.count, 7);
    map.modify(VRect(0, 0, 200, 100));
    map.show(3, 4);
  };
  cycle();  // the slab caches take their pages
  const uint64_t used = VSysHeapRecord::usedSize();
  const int records = VSysHeapRecord::recordsInUse();
  const uint32_t temp = tempHeapObj.used();
  {
    VVectmap map;
    map.init(off, VRect(0, 0, 100, 50));
    EXPECT_EQ(tempHeapObj.used(), temp) << "the scratch block of the entries is given back";
    // A living map must raise the figures; otherwise their return to the old values below would
    // prove nothing.
    EXPECT_GT(VSysHeapRecord::usedSize(), used);
    EXPECT_GT(VSysHeapRecord::recordsInUse(), records);
  }
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
  // The second full cycle adds modify and show to the comparison, measured against the same
  // starting figures.
  cycle();
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
}

TEST_F(VecmapTest, WithoutRegisteredMakersEverySlotIsEmpty) {
  const int off = openMap(100, 50, sixKinds());
  // The table of makers belongs to the class, not to one map, so this affects each map built until
  // the makers are registered again at the end.
  VVectmap::setShapeOps(VVecShapeOps{});
  VVectmap map;
  map.init(off, VRect(0, 0, 100, 50));
  EXPECT_EQ(map.count, 6);
  for (int i = 0; i < map.count; ++i) EXPECT_EQ(map.shapes[i], nullptr);
  // The slots are allocated and counted from the record even when no maker can fill them.
  EXPECT_EQ(map.show(), 6);
  map.freeGraphics();
  registerShapeMakers();
}

}  // namespace
}  // namespace shapes_test
