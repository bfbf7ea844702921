// The list box base on a record of a font, its rows a tree of the test's own: the browse protocol
// (extents, whole rows, limits, a pitch below 1, the wheel), the row hit, the drawing of two levels
// against a reference composed from the rules (icon squares of the font height, the text behind
// them, the selected row inverted from its text start with the open-folder icon), the end of the
// walk, and the print passes.
#include <cstring>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawImg.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VIconImgs.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_lists/list_env.h"

namespace list_test {
namespace {

class ListBox : public ListEnv {
 protected:
  // The list box of a record at window point (10, 10), w x h, in font f.
  TestList* open(int w, int h, const VFont& f) {
    openWithFonts({{0x1234, fontRecord(10, 10, w, h, f)}});
    if (HasFatalFailure()) return nullptr;
    list_.reset(new TestList(&win_, static_cast<int>(offsets_[0])));
    list_->initObjMem();
    return list_.get();
  }
  void TearDown() override {
    list_.reset();
    ListEnv::TearDown();
  }
  std::unique_ptr<TestList> list_;
};

TEST_F(ListBox, BrowsesByWholeRowsInsideTheContent) {
  struct Case {
    const char* name;
    int rows, contentWidth;
    int x, y;
    int wantTop, wantX, wantMoved;
  };
  // 3 rows of pitch 20 in 100 x 50: the vertical extent is 80, y stops at 30.
  const Case cases[] = {
      {"far down stops at the last whole row", 3, 100, 0, 100, 2, 0, 1},
      {"9 keeps the top row", 3, 100, 0, 9, 0, 0, 0},
      {"10 is the nearest row 1", 3, 100, 0, 10, 1, 0, 1},
      {"above the start is row 0", 3, 100, 0, -40, 0, 0, 0},
      {"content narrower than the list: x 0", 3, 50, 30, 0, 0, 0, 0},
      {"content wider: x limited", 3, 150, 80, 0, 0, 50, 1},
      {"x below 0", 3, 150, -5, 0, 0, 0, 0},
      {"no rows: nothing moves", 0, 100, 0, 100, 0, 0, 0},
  };
  TestList* l = open(100, 50, VFont(kInk, 0, 20));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->rowHeight, 20);
  EXPECT_EQ(l->getCommServerID(nullptr), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    l->delStrList();
    for (int i = 0; i < k.rows; ++i) l->add(nullptr, "row", {});
    l->rowCount = k.rows;
    l->contentWidth = k.contentWidth;
    l->topRow = 0;
    l->hOffset = 0;
    l->setRefreshState(0);
    EXPECT_EQ(l->browseTo(k.x, k.y), k.wantMoved);
    EXPECT_EQ(l->topRow, k.wantTop);
    EXPECT_EQ(l->hOffset, k.wantX);
    EXPECT_EQ(l->refreshState(), k.wantMoved ? VCmpBase::kRefreshChanged : 0u);
    const VKvWidget::BrowseInfo i = l->getBrowseInfo();
    EXPECT_EQ(i.vExtent, (k.rows + 1) * 20);
    EXPECT_EQ(i.hExtent, k.contentWidth);
    EXPECT_EQ(i.vPos, k.wantTop * 20);
    EXPECT_EQ(i.hPos, k.wantX);
  }
}

TEST_F(ListBox, StepsWheelAndRowHits) {
  TestList* l = open(100, 50, VFont(kInk, 0, 20));
  ASSERT_NE(l, nullptr);
  for (int i = 0; i < 6; ++i) l->add(nullptr, "row", {});
  EXPECT_EQ(l->stepBrowsV(0), 20);
  EXPECT_EQ(l->stepBrowsH(0), VFont::globFontInfTab[20 / 8][0].width);
  // Two notches down: 40 pixels, two rows; one up again.
  EXPECT_EQ(l->wheel(2), 1);
  EXPECT_EQ(l->topRow, 2);
  EXPECT_EQ(l->wheel(-1), 1);
  EXPECT_EQ(l->topRow, 1);
  // Row hits from the top row 1: pixel 0-19 row 1, 40 row 3, below the sixth row none.
  const std::pair<int, int> hits[] = {{0, 1}, {19, 1}, {20, 2}, {40, 3}, {99, 5}, {100, -1}};
  for (const auto& [y, row] : hits) EXPECT_EQ(l->rowAt(VPoint(5, y)), row) << y;
  l->selected = -1;
  EXPECT_EQ(l->chgSelNo(VPoint(5, 20)), 1);
  EXPECT_EQ(l->selected, 2);
  EXPECT_EQ(l->chgSelNo(VPoint(5, 25)), 0);
  EXPECT_EQ(l->chgSelNo(VPoint(5, 100)), -1);
  EXPECT_EQ(l->selected, 2);
  ASSERT_NE(l->getSelStr(), nullptr);
  EXPECT_STREQ(l->getSelStr()->text(), "row");
  EXPECT_EQ(l->strLenMax(), 3);
}

TEST_F(ListBox, APitchBelowOneCountsAsOne) {
  struct Case {
    const char* name;
    int16_t height;
    int gap;
  };
  const Case cases[] = {
      {"font height 0", 0, 0}, {"row gap -30 under 20", 20, -30}, {"gap -20 under 20", 20, -20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestList* l = open(100, 50, VFont(kInk, 0, k.height));
    ASSERT_NE(l, nullptr);
    l->rowGap = k.gap;
    for (int i = 0; i < 80; ++i) l->add(nullptr, "x", {VStrList::kFolder});
    EXPECT_EQ(l->pitch(), 1);
    EXPECT_EQ(l->browseTo(0, 10), 1);
    EXPECT_EQ(l->topRow, 10);
    EXPECT_EQ(l->rowAt(VPoint(0, 3)), 13);
    EXPECT_EQ(l->getBrowseInfo().vExtent, 81);
    EXPECT_EQ(l->wheel(1), 1);
    EXPECT_EQ(l->topRow, 11);
    // Drawing walks rows of one pixel: 50 of them fill the area.
    l->dispState(0);
    int rowNumber = -1;
    EXPECT_EQ(l->redraw(l->image, &l->rows, rowNumber, 0), 1);
    EXPECT_EQ(rowNumber, 11 + 49);
  }
}

// What one entry draws at (0, 0) by the rules: an icon square of the font height per code (code 1
// blank), the name in the font behind them.
VMemory entryPicture(const VStrList& e, const VFont& f, int w, int h) {
  VMemory m(w, h, 16);
  VMemory* const kept = drawObj.curMem;
  drawObj.curMem = &m;
  int x = 0;
  for (int i = 0; e.icons[i] != 0; ++i, x += f.height) {
    const int code = e.icons[i];
    if (code == VStrList::kBlank) continue;
    const VImage* img = VImage::lookupImgBufHashTab(static_cast<unsigned>(code),
                                                    VRect(0, 0, f.height, f.height), IconImgs[code], 0);
    if (img != nullptr) drawImage(drawObj, x, 0, *img, nullptr, nullptr);
  }
  const int len = static_cast<int>(std::strlen(e.text()));
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(e.text()), f,
                    VRect(x, 0, len * VFont::fontPair(f.height)[0].width, f.height), len, 0);
  drawObj.curMem = kept;
  return m;
}

TEST_F(ListBox, TwoLevelsWithTheSelectedRowInvertedFromItsText) {
  const VFont f(kInk, 0, 16);
  TestList* l = open(160, 60, f);
  ASSERT_NE(l, nullptr);
  VStrList* a = l->add(nullptr, "ab", {VStrList::kFolded, VStrList::kClosedFolder});
  VStrList* b = l->add(a, "cd", {VStrList::kBlank, VStrList::kClosedFolder});
  VStrList* c = l->add(nullptr, "ef", {VStrList::kRcpFile});
  VStrList* d = l->add(nullptr, "gh", {VStrList::kPkgFile});  // cut by the bottom edge
  ASSERT_EQ(l->rowCount, 4);
  l->selected = 1;
  l->dispState(0);
  keepPng(l->image, "list_box_two_levels");
  // The icon codes of the selected row are as before.
  EXPECT_EQ(b->icons[0], VStrList::kBlank);
  EXPECT_EQ(b->icons[1], VStrList::kClosedFolder);

  // The reference: row k at y = 16 k, its entry at x = 16 x depth; the selected row from its text
  // start (16 x (depth + icons)) to the right edge in the font colour where the entry has no ink,
  // the complement of the ink where it has, and its closed folder shown open.
  VMemory want(160, 60, 16);
  const struct {
    VStrList* e;
    int depth;
  } shown[] = {{a, 0}, {b, 1}, {c, 0}, {d, 0}};
  for (int k = 0; k < 4; ++k) {
    VStrList& e = *shown[k].e;
    const bool sel = k == 1;
    if (sel) e.openfolder();
    const VMemory pic = entryPicture(e, f, 160, 16);
    if (sel) e.closefolder();
    const int x0 = 16 * shown[k].depth, textX = 16 * (shown[k].depth + e.iconCount());
    for (int y = 0; y < 16 && 16 * k + y < 60; ++y)
      for (int x = 0; x < 160; ++x) {
        const uint32_t ink = x >= x0 ? static_cast<uint32_t>(pic.getMemPixel(x - x0, y)) : 0u;
        uint32_t v = ink;
        if (sel && x >= textX) v = ink != 0 ? (~ink & 0xFFFFu) : (kInk & 0xFFFFu);
        want.setMemPixel(x, 16 * k + y, VColor(v));
      }
  }
  keepPng(want, "list_box_two_levels_reference");
  const VMemory got = l->image;
  VMemory area(160, 60, 16);
  bitBlt(got, area, VPoint(0, 0), VPoint(0, 0), 160, 60, RopCopy, nullptr);
  EXPECT_EQ(firstDiff(area, want), "");
  // The open folder shows only on the selected row: it is not the closed folder's picture.
  const VMemory open = entryPicture(*b, f, 160, 16);
  b->openfolder();
  const VMemory opened = entryPicture(*b, f, 160, 16);
  b->closefolder();
  EXPECT_NE(firstDiff(open, opened), "");
}

TEST_F(ListBox, TheRowThatFillsTheAreaEndsTheWalk) {
  struct Case {
    const char* name;
    int height, top;
    int wantResult, wantLastRow;
  };
  // Rows of pitch 16 in five entries (the second with two children): pre-order rows 0-6.
  const Case cases[] = {
      {"48 high: row 2 ends it", 48, 0, 1, 2},
      {"40 high: row 2 ends it, partly shown", 40, 0, 1, 2},
      {"from top row 3, 32 high: row 4", 32, 3, 1, 4},
      {"tall enough: every row, then 0", 200, 0, 0, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestList* l = open(100, k.height, VFont(kInk, 0, 16));
    ASSERT_NE(l, nullptr);
    l->add(nullptr, "a", {});
    VStrList* b = l->add(nullptr, "b", {});
    l->add(b, "b1", {});
    l->add(b, "b2", {});
    l->add(nullptr, "c", {});
    l->add(nullptr, "d", {});
    l->add(nullptr, "e", {});
    l->topRow = k.top;
    l->dispState(0);
    int rowNumber = -1;
    EXPECT_EQ(l->redraw(l->image, &l->rows, rowNumber, 0), k.wantResult);
    EXPECT_EQ(rowNumber, k.wantLastRow);
  }
}

TEST_F(ListBox, PrintsItsRowsOnlyWithPassBitZero) {
  TestList* l = open(100, 40, VFont(kInk, 0, 16));
  ASSERT_NE(l, nullptr);
  l->add(nullptr, "ab", {});
  l->selected = 0;  // a row in the font colour with the text in its complement
  struct Case {
    int pass;
    int wantResult;
    int wantInk;    // pixels of the font colour
    int wantDark;   // pixels of the monochrome dark
    int wantOther;  // pixels neither white nor one of those
  };
  const Case cases[] = {{0, 0, 0, 0, 0}, {1, 1, 1, -1, -1}, {0x10001, 1, 0, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pass);
    VMemory page(screen_test::kScreenW, screen_test::kScreenH, 16);
    for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, 0xFFFF, page.width);
    EXPECT_EQ(l->collectPrintData(page, k.pass), k.wantResult);
    const VRect at = l->screenRect();
    EXPECT_EQ(at.left, win_.frame.left + 10);
    int ink = 0, dark = 0, other = 0;
    for (int y = at.top; y < at.top + 16; ++y)
      for (int x = at.left; x < at.left + 100; ++x) {
        const uint32_t v = page.getMemPixel(x, y);
        if (v == kInk)
          ++ink;
        else if (v == 0x0821)
          ++dark;
        else if (v != 0xFFFF)
          ++other;
      }
    // -1: some, 1: some, 0: none.
    EXPECT_EQ(ink > 0, k.wantInk != 0);
    if (k.wantDark >= 0) {
      EXPECT_EQ(dark > 0, k.wantDark != 0);
    }
    if (k.wantOther >= 0) {
      EXPECT_EQ(other > 0, k.wantOther != 0);
    }
  }
}

}  // namespace
}  // namespace list_test
