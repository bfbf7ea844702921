#include <csignal>
#include <vector>

#include "gui/graphics/bitblt.h"
#include "tests/gui_graphics_draw/draw_fixture.h"

namespace drawtest {
namespace {

constexpr uint32_t F = 0x001F, B = 0xF800;

class Span : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    d.brush = VBrush(1, F, B);
  }
  void brushStyle(BrushStyle s) { d.brush = VBrush(s, F, B); }
  uint32_t at(int x, int y) const { return canvas.getMemPixel(x, y); }
  static VColor S(VColor a, VColor b, int t, int n) { return CalScaleColor(a, b, t, n, 16); }
  static void components(uint32_t p, int c[3]) {
    c[0] = rgb565Lo(p);
    c[1] = rgb565Mid(p);
    c[2] = rgb565Hi(p);
  }
};

TEST_F(Span, SolidSpansAreCutOnTheLeftAndSkipNegativeRows) {
  d.fillinLine(-3, 2, 5, VRect::Zero(), 1);
  EXPECT_EQ(drawn(), (Pixels{{0, 2}, {1, 2}}));
  EXPECT_EQ(at(0, 2), F);
  d.fillinLine(0, -1, 10, VRect::Zero(), 1);
  d.fillinLine(-5, 3, 5, VRect::Zero(), 1);     // nothing left after the cut
  d.fillinLine(20, 4, 1000, VRect::Zero(), 1);  // cut at the right edge
  EXPECT_EQ(drawn(), (Pixels{{0, 2}, {1, 2}, {20, 4}, {21, 4}, {22, 4}, {23, 4}}));
}

TEST_F(Span, HorizontalPatternPaintsRowsThreeAndSevenInBack) {
  VMemory wide(80, 16, 16);
  d.curMem = &wide;
  brushStyle(21);
  for (int y = 0; y < 16; ++y) d.fillinLine(3, y, 70, VRect::Zero(), 1);  // 32 + 32 + 6 pixels
  for (int y = 0; y < 16; ++y) {
    const uint32_t want = (y % 8 == 3 || y % 8 == 7) ? B : F;
    for (int x = 3; x < 73; ++x) ASSERT_EQ(wide.getMemPixel(x, y), want) << x << "," << y;
    EXPECT_EQ(wide.getMemPixel(2, y), 0u);
    EXPECT_EQ(wide.getMemPixel(73, y), 0u);
  }
}

TEST_F(Span, PatternsLineUpAcrossNeighbouringSpans) {
  // Pixel (x, y) shows bit x mod 32 of row y mod 8, however the row is cut into spans.
  VMemory wide(100, 8, 16);
  d.curMem = &wide;
  for (BrushStyle style : {18u, 26u, 2u + 32u}) {
    brushStyle(style);
    wide.clrMemory();
    for (int y = 0; y < 8; ++y) {
      d.fillinLine(0, y, 7, VRect::Zero(), 1);
      d.fillinLine(7, y, 40, VRect::Zero(), 1);
      d.fillinLine(47, y, 53, VRect::Zero(), 1);
    }
    const uint32_t* cell = pat_tbl[style & 31];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ(wide.getMemPixel(x, y), ((cell[y] >> (x % 32)) & 1) ? B : F)
            << "style " << style << " at " << x << "," << y;
  }
}

TEST_F(Span, PatternTableOrder) {
  // Spot checks of the table's order: 10-13 start with dense8, the diagonals alternate.
  EXPECT_EQ(pat_tbl[10], dense8_pat);
  EXPECT_EQ(pat_tbl[13], dense5_pat);
  EXPECT_EQ(pat_tbl[14], rightdiag1_pat);
  EXPECT_EQ(pat_tbl[15], leftdiag1_pat);
  EXPECT_EQ(pat_tbl[27], vertblock1_pat);
  EXPECT_EQ(cross2_pat[4], 0x51515151u);
  EXPECT_EQ(rightdiag3_pat[3], 0xC1C1C1C1u);
  for (int i : {0, 1, 28, 29, 30, 31}) EXPECT_EQ(pat_tbl[i], nullptr) << i;
}

TEST_F(Span, StylesWithoutCellOrBeyondTheGradientsDrawNothing) {
  for (BrushStyle style : {0u, 28u, 31u, 33u, 60u, 278u, 300u, 0xFFFFFFFFu}) {
    brushStyle(style);
    d.fillinLine(0, 5, 10, VRect(0, 0, 10, 10), 0);
  }
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Span, VerticalGradientsOneColourPerRow) {
  // 256 over height 4 from row 10: S(F, B, i, 4); row 10 exactly F, no row exactly B.
  brushStyle(256);
  const VRect frame(0, 10, 8, 4);
  for (int y = 10; y < 14; ++y) d.fillinLine(0, y, 8, frame, 1);
  for (int y = 10; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(at(x, y), S(F, B, y - 10, 4)) << x << "," << y;
    EXPECT_NE(at(0, y), B);
  }
  EXPECT_EQ(at(0, 10), F);
  // 258 over height 5: distances 0, 1, 2, 1, 0 over 2, so the middle row is exactly B.
  canvas.clrMemory();
  brushStyle(258);
  const VRect five(0, 0, 8, 5);
  for (int y = 0; y < 5; ++y) d.fillinLine(0, y, 8, five, 1);
  const int dist[5] = {0, 1, 2, 1, 0};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(at(3, y), S(F, B, dist[y], 2)) << y;
  EXPECT_EQ(at(3, 2), B);
  EXPECT_EQ(at(3, 0), F);
  // 257 runs the other way.
  brushStyle(257);
  d.fillinLine(0, 10, 8, frame, 1);
  EXPECT_EQ(at(0, 10), B);
}

TEST_F(Span, HorizontalGradientStepsWithinTheEndColours) {
  const uint32_t f = 0x07E0, b = 0xF81F;  // green falls while red and blue rise
  int cf[3], cb[3];
  components(f, cf);
  components(b, cb);
  for (BrushStyle style : {260u, 262u}) {
    canvas.clrMemory();
    d.brush = VBrush(style, f, b);
    const VRect frame(0, 0, 10, 1);
    d.fillinLine(0, 0, 10, frame, 1);
    EXPECT_EQ(at(0, 0), f) << style;
    for (int x = 0; x < 10; ++x) {
      int c[3];
      components(at(x, 0), c);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(c[k], std::min(cf[k], cb[k])) << style << " x " << x;
        EXPECT_LE(c[k], std::max(cf[k], cb[k])) << style << " x " << x;
      }
    }
    EXPECT_EQ(at(10, 0), 0u);
  }
  // 260 rises across the frame; 262 rises to the centre column and falls back.
  d.brush = VBrush(260, f, b);
  d.fillinLine(0, 1, 10, VRect(0, 1, 10, 1), 1);
  for (int x = 1; x < 10; ++x) EXPECT_GE(rgb565Hi(at(x, 1)), rgb565Hi(at(x - 1, 1))) << x;
  EXPECT_GT(rgb565Hi(at(9, 1)), rgb565Hi(f) + 160);
  d.brush = VBrush(262, f, b);
  d.fillinLine(0, 2, 10, VRect(0, 2, 10, 1), 1);
  for (int x = 1; x <= 4; ++x) EXPECT_GE(rgb565Hi(at(x, 2)), rgb565Hi(at(x - 1, 2))) << x;
  for (int x = 5; x < 10; ++x) EXPECT_LE(rgb565Hi(at(x, 2)), rgb565Hi(at(x - 1, 2))) << x;
  // A span starting inside the frame starts from the colour at its first pixel.
  d.brush = VBrush(260, f, b);
  d.fillinLine(4, 3, 3, VRect(0, 3, 10, 1), 1);
  EXPECT_EQ(at(4, 3), S(f, b, 4, 10));
}

TEST_F(Span, GradientsTakeTheirStartColourWhereTheTableSays) {
  // A 10 x 10 frame at (2, 3); every kind's start colour a (F or B) at the place its look names.
  const VRect frame(2, 3, 10, 10);
  const int l = 2, t = 3, r = 11, b = 12;
  struct Case {
    BrushStyle style;
    int x, y;
    uint32_t want;
  } cases[] = {
      {256, l, t, F}, {257, l, t, B}, {258, l, b, F}, {259, l, t, B},
      {260, l, t, F}, {261, l, t, B}, {262, l, t, F}, {263, l, t, B},
      {264, l, t, F}, {265, l, t, B}, {266, l, t, F}, {267, l, t, B},  // far corner: b
      {266, l, b, 0}, {270, l, t, B}, {271, l, t, F}, {272, l, t, F},
      {273, r, t, F}, {274, r, b, F}, {275, l, b, F}, {276, 6, 7, F},
      {277, 6, 7, B}, {268, l, t, 1}, {269, l, t, 2},
  };
  for (const Case& c : cases) {
    canvas.clrMemory();
    brushStyle(c.style);
    d.fillinLine(l, c.y, 10, frame, 0);
    uint32_t want = c.want;
    if (c.style == 266 && c.want == 0) want = S(B, F, 10, 100);  // |v| = W at the bottom-left
    if (c.want == 1) want = S(B, F, 1, 2);                       // the middle of 2 HW
    if (c.want == 2) want = S(F, B, 1, 2);
    EXPECT_EQ(at(c.x, c.y), want) << "style " << c.style;
  }
}

TEST_F(Span, CornerGradientSplitsAtTheDiagonal) {
  // 272 on a square frame: j <= s = (W i + H / 2) / H = i on row i, so the diagonal takes the row
  // colour S(i, H) and the pixels right of it S(j, W).
  brushStyle(272);
  const VRect frame(0, 0, 10, 10);
  for (int y = 0; y < 10; ++y) d.fillinLine(0, y, 10, frame, 1);
  EXPECT_EQ(at(0, 0), F);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(at(i, i), S(F, B, i, 10)) << i;
    EXPECT_EQ(at(0, i), S(F, B, i, 10)) << i;
    if (i + 1 < 10) {
      EXPECT_EQ(at(i + 1, i), S(F, B, i + 1, 10)) << i;
    }
  }
  EXPECT_EQ(at(9, 0), S(F, B, 9, 10));
}

TEST_F(Span, RadialGradients) {
  // Shape 0 over 20 x 10: q = (100 + 12) / 25 = 4, R = 10, centre (9, 4).
  VMemory m(20, 10, 16);
  d.curMem = &m;
  brushStyle(276);
  const VRect frame(0, 0, 20, 10);
  for (int y = 0; y < 10; ++y) d.fillinLine(0, y, 20, frame, 0);
  EXPECT_EQ(m.getMemPixel(9, 4), F);
  int rim = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const int dx = x - 9, dy = y - 4;
      if (dx * dx + 4 * dy * dy >= 100) {
        ++rim;
        EXPECT_EQ(m.getMemPixel(x, y), B) << x << "," << y;
      } else {
        EXPECT_NE(m.getMemPixel(x, y), B) << x << "," << y;
      }
    }
  }
  EXPECT_GT(rim, 20);
  EXPECT_EQ(m.getMemPixel(9 + 5, 4), S(F, B, 5, 10));  // VSqrt(25)
  EXPECT_EQ(m.getMemPixel(9, 4 + 2), S(F, B, 4, 10));  // VSqrt(4 x 4)
  // Shape 1: a pyramid, S(2 |dx|, W) where W dy <= H |dx|, else S(2 dy, H).
  m.clrMemory();
  for (int y = 0; y < 10; ++y) d.fillinLine(0, y, 20, frame, 1);
  EXPECT_EQ(m.getMemPixel(9, 4), F);
  EXPECT_EQ(m.getMemPixel(19, 4), S(F, B, 20, 20));
  EXPECT_EQ(m.getMemPixel(9, 9), S(F, B, 10, 10));
  EXPECT_EQ(m.getMemPixel(13, 5), S(F, B, 8, 20));  // 20 x 1 <= 10 x 4
  EXPECT_EQ(m.getMemPixel(10, 7), S(F, B, 6, 10));  // 20 x 3 > 10 x 1
  // Any other shape draws nothing.
  m.clrMemory();
  for (int y = 0; y < 10; ++y) d.fillinLine(0, y, 20, frame, 2);
  EXPECT_TRUE(setPixels(m).empty());
}

TEST_F(Span, OnePixelFramesDrawWithoutAFault) {
  // Frames one pixel high or wide (and empty ones) make divisors of 0; they count as 1.
  struct Case {
    BrushStyle style;
    VRect frame;
    int shape;
    int x, y, len;
  } cases[] = {
      {258, VRect(0, 5, 10, 1), 1, 0, 5, 10}, {259, VRect(0, 5, 10, 1), 1, 0, 5, 10},
      {262, VRect(3, 0, 1, 10), 1, 3, 4, 1},  {263, VRect(3, 0, 1, 10), 1, 0, 4, 8},
      {276, VRect(0, 5, 10, 1), 0, 0, 5, 10}, {276, VRect(3, 0, 1, 10), 0, 0, 4, 8},
      {277, VRect(3, 3, 1, 1), 0, 3, 3, 1},   {276, VRect(3, 3, 1, 1), 1, 0, 3, 8},
      {272, VRect::Zero(), 1, 0, 0, 4},       {275, VRect::Zero(), 1, 0, 0, 4},
      {264, VRect::Zero(), 1, 0, 0, 4},       {256, VRect::Zero(), 1, 0, 0, 4},
      {260, VRect::Zero(), 1, 0, 0, 4},       {276, VRect::Zero(), 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    canvas.clrMemory();
    brushStyle(c.style);
    d.fillinLine(c.x, c.y, c.len, c.frame, c.shape);
    EXPECT_EQ(drawn().size(), static_cast<size_t>(c.len)) << "style " << c.style;
  }
  // The first pixel of each one-pixel frame is the start colour.
  canvas.clrMemory();
  brushStyle(258);
  d.fillinLine(0, 5, 10, VRect(0, 5, 10, 1), 1);
  EXPECT_EQ(at(0, 5), F);
  brushStyle(262);
  d.fillinLine(3, 7, 1, VRect(3, 0, 1, 10), 1);
  EXPECT_EQ(at(3, 7), F);
  brushStyle(276);
  d.fillinLine(0, 9, 10, VRect(0, 9, 10, 1), 0);
  EXPECT_EQ(at(4, 9), F);  // the centre column
}

TEST_F(Span, EightBitMemoriesGradeTheIndex) {
  VMemory m(10, 4, 8);
  d.curMem = &m;
  d.brush = VBrush(260, 10, 100);
  d.fillinLine(0, 0, 10, VRect(0, 0, 10, 4), 1);
  EXPECT_EQ(m.getMemPixel(0, 0), 10u);
  for (int x = 1; x < 10; ++x) {
    EXPECT_GE(m.getMemPixel(x, 0), m.getMemPixel(x - 1, 0));
    EXPECT_LE(m.getMemPixel(x, 0), 100u);
  }
  int steps[3] = {7, 7, 7};
  CalColorStep(10, 100, 10, steps, 8);
  EXPECT_EQ(steps[0], (90 << 16) / 10);
  EXPECT_EQ(steps[1], 7);  // only the first step at other depths
  CalColorStep(0xF800, 0x001F, 4, steps, 16);
  EXPECT_EQ(steps[0], (248 << 16) / 4);
  EXPECT_EQ(steps[1], 0);
  EXPECT_EQ(steps[2], -(248 << 16) / 4);
  d.brush = VBrush(5, 1, 2);  // patterns write the low byte
  d.fillinLine(0, 1, 10, VRect::Zero(), 1);
  EXPECT_EQ(m.getMemPixel(3, 1), (dense4_pat[1] >> 3) & 1 ? 2u : 1u);
}

}  // namespace
}  // namespace drawtest
