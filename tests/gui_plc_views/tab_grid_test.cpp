// The tab grid: the index a touch writes (the grid lines' spacing, the last pixel kept inside the
// grid, a grid of one pixel), both indexes in two words or packed into one word and read back by
// the writer's element size, a touch without a selection, and the highlight and grid lines as the
// rules place them.
#include <string>
#include <vector>

#include "gui/display/VCmpTabCtl.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/widget/VHoldMsg.h"
#include "tests/gui_plc_views/views_env.h"

namespace views_test {
namespace {

constexpr uint32_t kBg = 0xC618, kSel = 0x07E0, kGrid = 0x001F;
constexpr int kSentinelWord = 0x5555;

class TabGrid : public ViewEnv {
 protected:
  VCmpTabCtl* open(int w, int h, uint32_t options, int rows, int columns, const VRegAddr& reg,
                   const pb::ControlRecords& control = {}) {
    pb::TabGridDesc d;
    d.face = viewFace(0, 0, w, h, reg);
    d.write = reg;
    d.options = options;
    d.rows = rows;
    d.columns = columns;
    d.background = kBg;
    d.selection = kSel;
    d.grid = kGrid;
    d.control = control;
    return openOne<VCmpTabCtl>(0x311, d, [](uint32_t at, const pb::TabGridDesc& x, int32_t v, uint32_t* end) {
      return pb::tabGridRecords(at, x, v, end);
    });
  }
  // A touch at p of the grid: its answer, the writer's passes after.
  int touch(VCmpTabCtl* c, VPoint p) {
    const VRect r = c->screenRect();
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(r.left + p.x);
    curMsg.y = static_cast<int16_t>(r.top + p.y);
    const int answer = c->dealButtonDown();
    passes(c);
    return answer;
  }
};

// The grid as the rules draw it, with the highlight over the inclusive rectangle (none when empty).
VMemory gridReference(int w, int h, int rows, int columns, const VRect& highlight) {
  VMemory m = blank(w, h);
  drawObj.curMem = &m;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kBg, kBg);
  drawRect(drawObj, 0, 0, w, h);
  if (!highlight.isEmpty()) {
    drawObj.brush = VBrush(1, kSel, kSel);
    drawRect(drawObj, highlight.left, highlight.top, highlight.width(), highlight.height());
  }
  drawObj.pen = VPen(1, 1, kGrid);
  // Lines at (extent - 1) x i / n and at the far edge.
  for (int i = 0; i <= rows; ++i) {
    const int y = i == rows ? h - 1 : (h - 1) * i / rows;
    drawObj.drawLine(0, y, w - 1, y);
  }
  for (int j = 0; j <= columns; ++j) {
    const int x = j == columns ? w - 1 : (w - 1) * j / columns;
    drawObj.drawLine(x, 0, x, h - 1);
  }
  drawObj.curMem = nullptr;
  return m;
}

TEST_F(TabGrid, ATouchWritesTheIndexOfTheGridLinesSpacing) {
  struct Case {
    const char* name;
    int w, h;
    uint32_t options;
    int rows, columns;
    VPoint p;
    int written;
  };
  const Case cases[] = {
      {"4 rows on 100 px: y = 50", 60, 100, 0x1, 4, 1, {10, 50}, 2},
      {"y = 99 stays in the last row", 60, 100, 0x1, 4, 1, {10, 99}, 3},
      {"y = 0", 60, 100, 0x1, 4, 1, {10, 0}, 0},
      {"y = 25: 100 / 99 is 1", 60, 100, 0x1, 4, 1, {10, 25}, 1},
      {"columns: x = 149 of 150 in 3", 150, 20, 0x2, 1, 3, {149, 5}, 2},
      {"columns: x = 50 of 150 in 3", 150, 20, 0x2, 1, 3, {50, 5}, 1},
      {"a grid one pixel high", 60, 1, 0x1, 4, 1, {10, 0}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLw(300, kSentinelWord);
    VCmpTabCtl* c = open(k.w, k.h, k.options, k.rows, k.columns, lwWords(300, 1));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(touch(c, k.p), 1);
    EXPECT_EQ(lw().readLwDat(300), k.written);
  }
}

TEST_F(TabGrid, TwoIndexesInTwoWordsOrPackedIntoOneAreReadBackAsWritten) {
  struct Case {
    const char* name;
    int16_t words;
    VPoint p;             // on a 4 x 5 grid of 100 x 80
    std::vector<int> lw;  // the words after the touch
  };
  const Case cases[] = {
      {"two 16-bit words: the row first", 2, {70, 30}, {1, 3}},
      {"one 16-bit word: row in the low byte, column in the high", 1, {70, 30}, {1 | (3 << 8)}},
      {"six words: their first 8 bytes, 4 an index", 6, {70, 30}, {1, 0, 3, 0, kSentinelWord, kSentinelWord}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int a = 300; a < 304; ++a) setLw(a, 0);
    setLw(304, kSentinelWord);
    setLw(305, kSentinelWord);
    VCmpTabCtl* c = open(100, 80, 0x3, 4, 5, lwWords(300, k.words));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(touch(c, k.p), 1);
    for (size_t i = 0; i < k.lw.size(); ++i) EXPECT_EQ(lw().readLwDat(300 + static_cast<int>(i)), k.lw[i]);
    tick();
    EXPECT_EQ(c->selRow, 1);
    EXPECT_EQ(c->selColumn, 3);
    // Column 3 of 5 on 100 px: 60 .. 80; row 1 of 4 on 80 px: 20 .. 40.
    EXPECT_EQ(compareKept(c->image, gridReference(100, 80, 4, 5, VRect::fromEdges(60, 20, 80, 40)), 100, 80,
                          std::string("grid cell ") + k.name),
              "");
  }
}

TEST_F(TabGrid, TheHighlightCoversTheInclusiveRowAndAnInvalidIndexNone) {
  struct Case {
    const char* name;
    uint32_t options;
    int value;
    VRect highlight;
  };
  const Case cases[] = {
      {"row 1 of 4 on 100 px: y 25 .. 50", 0x1, 1, VRect::fromEdges(0, 25, 59, 50)},
      {"row 3: to the bottom edge and one past", 0x1, 3, VRect::fromEdges(0, 75, 59, 100)},
      {"row 4 of 4 selects nothing", 0x1, 4, VRect()},
      {"a negative row selects nothing", 0x1, -1, VRect()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLw(300, k.value);
    VCmpTabCtl* c = open(60, 100, k.options, 4, 1, lwWords(300, 1));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    tick();
    c->update();
    EXPECT_EQ(compareKept(c->image, gridReference(60, 100, 4, 1, k.highlight), 60, 100,
                          std::string("grid ") + k.name),
              "");
  }
}

TEST_F(TabGrid, AFailedReadKeepsTheSelectionAndAnswersZero) {
  setLw(300, 2);
  VCmpTabCtl* c = open(60, 100, 0x1, 4, 1, lwWords(300, 1));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_EQ(c->selRow, 2);
  setBuffer(c->theReg(), 0, 1);
  EXPECT_EQ(c->isRefreshCmp(), 0);
  EXPECT_EQ(c->selRow, 2);
}

TEST_F(TabGrid, WithoutASelectionATouchOnlyLogsAndWritesNothing) {
  pb::ControlRecords control;
  pb::ExCtrlDesc ex;
  ex.flags = 0x2000;  // log
  control.extended = ex;
  control.logText = u"grid";
  setLw(300, kSentinelWord);
  VCmpTabCtl* c = open(60, 100, 0, 4, 1, lwWords(300, 1), control);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  drainLog();
  EXPECT_EQ(touch(c, VPoint(10, 50)), 2);
  EXPECT_EQ(lw().readLwDat(300), kSentinelWord);
  const std::vector<std::u16string> lines = drainLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"grid"), std::u16string::npos);
}

}  // namespace
}  // namespace views_test
