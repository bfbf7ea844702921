#include <vector>

#include "tests/gui_graphics_draw/draw_fixture.h"

namespace drawtest {
namespace {

// The broad-pen discs of widths 2-8, from the run table (each row one centred run).
const std::vector<std::string> kDiscs[9] = {
    {},
    {},
    {"##", "##"},
    {"###", "###", "###"},
    {".##.", "####", "####", ".##."},
    {".###.", "#####", "#####", "#####", ".###."},
    {"..##..", ".####.", "######", "######", ".####.", "..##.."},
    {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."},
    {"...##...", ".######.", ".######.", "########", "########", ".######.", ".######.", "...##..."},
};

Pixels discAt(int w, int x, int y) {
  Pixels p;
  for (const auto& [px, py] : artPixels(kDiscs[w], x, y))
    if (px >= 0 && py >= 0) p.insert({px, py});
  return p;
}

Pixels unite(std::initializer_list<Pixels> sets) {
  Pixels all;
  for (const Pixels& s : sets) all.insert(s.begin(), s.end());
  return all;
}

Pixels block(int x0, int y0, int x1, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

using Raster = DrawTest;

TEST_F(Raster, StampsAreTheDiscsOfTheirWidth) {
  for (int w = 2; w <= 8; ++w) {
    usePen(1, w, 0x1234);
    d.updatePenPlateMem();
    ASSERT_EQ(d.penPlate, &VDraw::PenTemplate.stamps[w - 1]) << "width " << w;
    EXPECT_EQ(art(*d.penPlate), kDiscs[w]) << "width " << w;
    EXPECT_EQ(d.penPlate->getMemPixel((w - 1) / 2, w / 2), 0x1234u);
    EXPECT_EQ(d.curMem, &canvas);  // the target comes back after painting
    // A dot lays the stamp with its top-left corner on the point.
    canvas.clrMemory();
    d.drawDot(3, 2);
    EXPECT_EQ(drawn(), discAt(w, 3, 2)) << "width " << w;
  }
  // Thin widths leave the stamp alone.
  VMemory* const before = d.penPlate;
  usePen(1, 1);
  d.updatePenPlateMem();
  EXPECT_EQ(d.penPlate, before);
}

TEST_F(Raster, StampsFollowTheDisplayDepth) {
  system_info.colorBits = 8;
  VDraw::initPenTemplate();
  EXPECT_EQ(VDraw::PenTemplate.stamps[7].bitsPerPixel, 8);
  EXPECT_EQ(VDraw::PenTemplate.colours[7], 0u);
  VMemory grey(12, 12, 8);
  d.curMem = &grey;
  usePen(1, 4, 0x7F);
  d.drawDot(1, 1);
  EXPECT_EQ(setPixels(grey), discAt(4, 1, 1));
  EXPECT_EQ(grey.getMemPixel(2, 2), 0x7Fu);
  // A depth the buffers cannot hold leaves the stamps empty: broad pens draw nothing.
  system_info.colorBits = 64;
  VDraw::initPenTemplate();
  grey.clrMemory();
  d.drawDot(1, 1);
  d.drawBroadSolidLine(2, 2, 9, 7);
  EXPECT_TRUE(setPixels(grey).empty());
  system_info.colorBits = 16;
}

TEST_F(Raster, StampIsRepaintedOnlyForANewColour) {
  usePen(1, 5, 0x1234);
  d.updatePenPlateMem();
  VMemory& stamp = VDraw::PenTemplate.stamps[4];
  const std::vector<std::string> rows = {".###.", "#####", "#####", "#####", ".###."};
  EXPECT_EQ(art(stamp), rows);
  EXPECT_EQ(VDraw::PenTemplate.colours[4], 0x1234u);
  stamp.setMemPixel(2, 2, 0x0F0F);  // a mark that a repaint would cover
  d.updatePenPlateMem();
  EXPECT_EQ(stamp.getMemPixel(2, 2), 0x0F0Fu);
  usePen(1, 5, 0x4321);
  d.updatePenPlateMem();
  EXPECT_EQ(stamp.getMemPixel(2, 2), 0x4321u);
  EXPECT_EQ(stamp.getMemPixel(0, 0), 0u);  // outside the disc stays transparent
  EXPECT_EQ(art(stamp), rows);
}

TEST_F(Raster, DottedHorizontalLineWalksTheMask) {
  usePen(3, 1);
  d.dashPos = 1;
  d.drawHorizontalLine(0, 5, 4);
  EXPECT_EQ(drawn(), (Pixels{{1, 4}, {3, 4}, {5, 4}}));
  EXPECT_EQ(d.dashPos, 6);  // the last point does not advance
  EXPECT_EQ(canvas.getMemPixel(1, 4), kInk);
}

TEST_F(Raster, SegmentsShareTheirVertexDashPosition) {
  // Dots from position 1: the vertex (2, 0) is at position 3 (clear) for both segments; were the
  // last point advanced, the second segment would start on a set bit there.
  usePen(3, 1);
  d.dashPos = 1;
  d.drawHorizontalLine(0, 2, 0);
  EXPECT_EQ(d.dashPos, 3);
  d.drawVerticalLine(2, 0, 2);
  EXPECT_EQ(drawn(), (Pixels{{1, 0}, {2, 1}}));
  EXPECT_EQ(d.dashPos, 5);
}

TEST_F(Raster, SolidHorizontalLinesWithAndWithoutEndStamps) {
  struct Case {
    int width;
    Pixels want;
  } cases[] = {
      // Rows 19-21 for x 5..10, and 3 x 3 discs at (4, 19) and (9, 19).
      {3, block(4, 19, 11, 21)},
      // Rows 19-20 only, no end stamps.
      {2, block(5, 19, 10, 20)},
      {1, block(5, 20, 10, 20)},
      {0, block(5, 20, 10, 20)},  // a visible pen of width 0 draws thin
  };
  for (const Case& c : cases) {
    canvas.clrMemory();
    usePen(1, c.width);
    d.drawHorizontalLine(10, 5, 20);
    EXPECT_EQ(drawn(), c.want) << "width " << c.width;
  }
}

TEST_F(Raster, SolidVerticalLinesWithAndWithoutEndStamps) {
  struct Case {
    int width;
    Pixels want;
  } cases[] = {
      // Columns 9-11 for y 5..10, and 3 x 3 discs at (9, 4) and (9, 9).
      {3, block(9, 4, 11, 11)},
      // Columns 9-10 only, no end stamps.
      {2, block(9, 5, 10, 10)},
      {1, block(10, 5, 10, 10)},
      {0, block(10, 5, 10, 10)},  // a visible pen of width 0 draws thin
  };
  for (const Case& c : cases) {
    canvas.clrMemory();
    usePen(1, c.width);
    d.drawVerticalLine(10, 10, 5);
    EXPECT_EQ(drawn(), c.want) << "width " << c.width;
  }
}

TEST_F(Raster, SolidVerticalLinesAreCutAtTheLeftEdge) {
  usePen(1, 1);
  d.drawVerticalLine(-1, 2, 5);
  EXPECT_TRUE(drawn().empty());
  // Width 4 at x = 1: rows 2-5 get the run from -1 cut to columns 0-2, and the end stamps at
  // (-1, 0) and (-1, 3) are cut the same way.
  usePen(1, 4);
  d.drawVerticalLine(1, 5, 2);
  const std::vector<std::string> want = {"##..", "###.", "###.", "###.", "###.", "###.", "##..", "...."};
  EXPECT_EQ(drawn(), artPixels(want));
}

TEST_F(Raster, BroadDashWalkCoversWidthPointsPerMaskBit) {
  // Width 4, dots, from the even position 2: the set bits fall on points 1, 9, 17 (x = 0, 8, 16)
  // and each is followed by a clear bit, so each gives one stamp.
  usePen(3, 4);
  d.dashPos = 2;
  d.drawHorizontalLine(0, 20, 10);
  EXPECT_EQ(drawn(), unite({discAt(4, -2, 8), discAt(4, 6, 8), discAt(4, 14, 8)}));
  EXPECT_EQ(d.dashPos, 7);
  // Consecutive set bits join: dashes (3 on, 1 off) of width 2 from position 0. Bits 0 and 1 are
  // followed by set bits (points 0-3 stamped); bit 2 is followed by a clear one (point 4 alone);
  // bit 3 is clear (points 6-7); bits 4-6 give points 8-12 the same way.
  canvas.clrMemory();
  usePen(2, 2);
  d.dashPos = 0;
  d.drawVerticalLine(5, 1, 16);
  Pixels want;
  for (int y : {1, 2, 3, 4, 5, 9, 10, 11, 12, 13}) want.merge(discAt(2, 4, y - 1));
  EXPECT_EQ(drawn(), want);
}

TEST_F(Raster, BresenhamWalkInTheOrderGiven) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels want;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // e = 0 steps the minor axis
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {3, 3, 3, 3, {{3, 3}}},
      {-2, 0, 2, 4, {{0, 2}, {1, 3}, {2, 4}}},  // points left of 0 are skipped
  };
  for (const Case& c : cases) {
    canvas.clrMemory();
    d.drawMongSolidLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(drawn(), c.want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST_F(Raster, BroadLinesAreStampsCentredOnTheThinLine) {
  usePen(1, 3);
  d.drawBroadSolidLine(5, 5, 8, 6);
  // Thin points (5,5) (6,5) (7,6) (8,6), each stamp at (x - 1, y - 1).
  EXPECT_EQ(drawn(), unite({block(4, 4, 7, 6), block(6, 5, 9, 7)}));
  canvas.clrMemory();
  usePen(2, 2);
  d.dashPos = 1;
  d.drawBroadDashLine(1, 1, 8, 8);
  // Width 2: each bit covers two points. Position 1 (set, 2 set): points 0 and 1; position 2
  // (set, 3 clear): point 2 alone; position 3 (clear): none; position 4 (set, 5 set): 6 and 7.
  Pixels want;
  for (int k : {0, 1, 2, 6, 7}) want.merge(discAt(2, k, k));
  EXPECT_EQ(drawn(), want);
}

TEST_F(Raster, CirclePointsMirrorRunsAndStamps) {
  d.circlePoints(2, 1, 10, 10, 3);
  Pixels want = unite({block(12, 11, 14, 11), block(6, 11, 8, 11), block(6, 9, 8, 9), block(12, 9, 14, 9)});
  EXPECT_EQ(drawn(), want);
  canvas.clrMemory();
  d.circlePoints(2, 1, 2, 0, 3);  // row -1 skipped, the run from -2 shortened to one pixel
  EXPECT_EQ(drawn(), unite({block(4, 1, 6, 1), block(0, 1, 0, 1)}));
  canvas.clrMemory();
  usePen(1, 2);
  d.updatePenPlateMem();
  d.circlePointsBroadPen(3, 2, 10, 10);
  EXPECT_EQ(drawn(),
            unite({block(13, 12, 14, 13), block(7, 12, 8, 13), block(7, 8, 8, 9), block(13, 8, 14, 9)}));
}

TEST(ScanTables, EllipseRowTables) {
  struct Case {
    int a, b;
    std::vector<int> want;  // out[0..b + 1]
  } cases[] = {
      {10, 5, {10, 10, 9, 8, 5, 0, 2}},
      {3, 3, {3, 3, 2, 0, 2}},
      {1, 1, {0, 0, 1}},  // the truncated start of the second region keeps x at 0
  };
  for (const Case& c : cases) {
    std::vector<int> out(c.want.size() + 2, -7);
    VDraw::scanEllipse(out.data(), c.a, c.b);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + static_cast<long>(c.want.size())), c.want)
        << c.a << " x " << c.b;
    EXPECT_EQ(out[c.want.size()], -7);  // nothing beyond b + 1
  }
  int untouched[4] = {-7, -7, -7, -7};
  VDraw::scanEllipse(untouched, 0, 3);
  VDraw::scanEllipse(untouched, 3, 0);
  EXPECT_EQ(untouched[0], -7);
}

TEST(ScanTables, MidpointCircleTable) {
  // r = 3: steps y = 1 (x stays 3), y = 2 (x to 2, y into out[2]); x into out[0], out[1].
  // r = 5: y = 1, 2 keep x = 5; y = 3 and 4 step x to 4 and 3 (y into out[4], out[3]).
  struct Case {
    int r;
    std::vector<int> want;
  } cases[] = {{3, {3, 2, 2, 0}}, {5, {5, 5, 4, 3, 3, 0}}};
  for (const Case& c : cases) {
    std::vector<int> out(c.want.size() + 1, -7);
    VDraw::scanCircle(out.data(), c.r);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end() - 1), c.want) << "r " << c.r;
    EXPECT_EQ(out.back(), -7);
  }
  int none[2] = {-7, -7};
  VDraw::scanCircle(none, 0);
  EXPECT_EQ(none[0], -7);
}

}  // namespace
}  // namespace drawtest
