// A component's print form on a page: the print groups, the monochrome reduction and the separate
// rendering of picture, vector drawing and text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/VVecmap.h"
#include "tests/gui_print/print_env.h"

namespace print_test {
namespace {

constexpr uint32_t kWhite = 0xFFFF;
constexpr uint32_t kDarkRed = 0x8000;
constexpr uint32_t kPale = 0xE71C;
constexpr uint32_t kInk = 0x0821;  // the threshold's dark level

class CmpPrint : public PrintBoard {
 protected:
  void SetUp() override {
    PrintBoard::SetUp();
    if (HasFatalFailure()) return;
    page.init(kW, kH, 16, 0);
    for (int y = 0; y < kH; ++y) page.setMemPixel(0, y, kWhite, kW);
    win = window(1, VRect(100, 50, 80, 60));
  }
  void TearDown() override {
    curPrintFunc = 0;
    PrintBoard::TearDown();
  }
  int countOf(uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += page.getMemPixel(x, y) == colour ? 1 : 0;
    return n;
  }

  VMemory page;
  VManageWindow* win = nullptr;
};

TEST_F(CmpPrint, APrintMaskSharingNoGroupPrintsNothing) {
  auto* c = new ColourCmp(win, VRect(5, 5, 10, 10), kDarkRed, 0);
  EXPECT_EQ(c->collectPrintData(page, 0xFF), 0);
  c->printMask = 0x4;
  EXPECT_EQ(c->collectPrintData(page, 0x3), 0);
  EXPECT_EQ(countOf(kWhite), kW * kH);
  EXPECT_EQ(c->collectPrintData(page, 0x6), 1);
  EXPECT_EQ(countOf(kDarkRed), 100);
  // At its screen position: the window's corner plus its own.
  EXPECT_EQ(page.getMemPixel(105, 55), kDarkRed);
  EXPECT_EQ(page.getMemPixel(114, 64), kDarkRed);
  EXPECT_EQ(page.getMemPixel(104, 55), kWhite);
}

TEST_F(CmpPrint, MonochromePrintingThresholdsUnlessBit17KeepsTheColours) {
  auto* c = new ColourCmp(win, VRect(0, 0, 20, 10), kPale, 1);
  for (int y = 0; y < 10; ++y) c->image.setMemPixel(0, y, kDarkRed, 10);  // the left half dark
  curPrintFunc = VCmpBase::kPrintMono;
  EXPECT_EQ(c->outputCmpPrintData(page, 0), 1);
  EXPECT_EQ(page.getMemPixel(100, 50), kInk);
  EXPECT_EQ(page.getMemPixel(119, 59), kWhite);
  EXPECT_EQ(c->image.getMemPixel(0, 0), kDarkRed);  // the component's own image is untouched
  EXPECT_EQ(c->outputCmpPrintData(page, VCmpBase::kPrintKeepColours), 1);
  EXPECT_EQ(page.getMemPixel(100, 50), kDarkRed);
  EXPECT_EQ(page.getMemPixel(119, 59), kPale);
  curPrintFunc = 0;
  EXPECT_EQ(c->outputCmpPrintData(page, 0), 1);
  EXPECT_EQ(page.getMemPixel(100, 50), kDarkRed);
}

TEST_F(CmpPrint, AComponentOutsideThePageContributesNothing) {
  auto* c = new ColourCmp(win, VRect(300, 300, 10, 10), kDarkRed, 1);
  EXPECT_EQ(c->outputCmpPrintData(page, 0), 0);
  EXPECT_EQ(countOf(kWhite), kW * kH);
}

// Each piece paints its own colour over a part of the component: the picture the whole, the
// vector drawing the left half, the text the top half.
constexpr uint32_t kPicColour = 0x001F, kVecColour = 0x07E0, kTextColour = kDarkRed;

struct TextPiece : VText {
  int output(const VRect& r, int, int, int) override {
    ++calls;
    for (int y = r.top; y <= r.top + r.height() / 2 - 1; ++y)
      drawObj.curMem->setMemPixel(r.left, y, kTextColour, r.width());
    return r.height();
  }
  int calls = 0;
};

VRect g_vecRect;
VCmpGraphic* const kShape = reinterpret_cast<VCmpGraphic*>(&g_vecRect);

class CmpPieces : public CmpPrint {
 protected:
  void SetUp() override {
    CmpPrint::SetUp();
    if (HasFatalFailure()) return;
    cmp = new ColourCmp(win, VRect(10, 10, 20, 10), 0, 1);
    // A picture of the component's size in one colour.
    pixels.assign(20 * 10 * 2, 0);
    for (size_t i = 0; i < pixels.size(); i += 2) {
      pixels[i] = static_cast<uint8_t>(kPicColour);
      pixels[i + 1] = static_cast<uint8_t>(kPicColour >> 8);
    }
    img.width = 20;
    img.height = 10;
    img.bpp = 16;
    img.rowBytes = 40;
    img.data = pixels.data();
    // A vector drawing of one shape that fills the left half of its target.
    VVecShapeOps ops;
    ops.rect = [](const VCmpGraphic*) { return g_vecRect; };
    ops.setRect = [](VCmpGraphic*, const VRect&) {};
    ops.destroy = [](VCmpGraphic*) {};
    ops.display = [](VCmpGraphic*) {
      VMemory* m = drawObj.curMem;
      for (int y = 0; y < m->height; ++y) m->setMemPixel(0, y, kVecColour, m->width / 2);
    };
    VVectmap::setShapeOps(ops);
    vect.shapes = static_cast<VCmpGraphic**>(VMallocSysHeap(sizeof(VCmpGraphic*)));
    vect.shapes[0] = kShape;
    vect.count = 1;
  }
  void TearDown() override {
    img.data = nullptr;
    vect.freeGraphics();
    VVectmap::setShapeOps(VVecShapeOps{});
    CmpPrint::TearDown();
  }
  uint32_t at(int x, int y) const { return page.getMemPixel(110 + x, 60 + y); }

  ColourCmp* cmp = nullptr;
  std::vector<uint8_t> pixels;
  VImage img;
  VVectmap vect;
  TextPiece text;
};

TEST_F(CmpPieces, PictureVectorAndTextArePrintedInThisOrder) {
  VMemory* const keep = drawObj.curMem;
  const uint32_t heapBefore = tempHeapObj.used();
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x19, &img, &vect, &text), 1);
  EXPECT_EQ(drawObj.curMem, keep);
  EXPECT_EQ(tempHeapObj.used(), heapBefore);
  EXPECT_EQ(at(0, 0), kTextColour);   // text over the vector drawing over the picture
  EXPECT_EQ(at(15, 2), kTextColour);  // text over the picture
  EXPECT_EQ(at(0, 9), kVecColour);    // vector drawing over the picture
  EXPECT_EQ(at(19, 9), kPicColour);
  EXPECT_EQ(at(20, 9), kWhite);  // nothing beyond the component
}

TEST_F(CmpPieces, TheModeSelectsTheParts) {
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0, &img, &vect, &text), 0);
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x100, &img, &vect, &text), 0);
  EXPECT_EQ(countOf(kWhite), kW * kH);
  EXPECT_EQ(text.calls, 0);
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x10, &img, &vect, &text), 1);
  EXPECT_EQ(at(0, 9), kVecColour);
  EXPECT_EQ(at(19, 9), kWhite);  // the cleared part of the piece is transparent
  // Missing parts are skipped.
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x9, nullptr, nullptr, nullptr), 0);
}

TEST_F(CmpPieces, MonochromeReducesEachPiece) {
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x10000 | 0x1, &img, &vect, &text), 1);
  EXPECT_EQ(at(0, 0), kInk);
  EXPECT_EQ(at(0, 9), kWhite);
}

TEST_F(CmpPieces, AFullTemporaryHeapPrintsNothing) {
  void* rest = tempHeapObj.allocate(static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used()));
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(cmp->outputBmpVectTextPrintData(page, 0x19, &img, &vect, &text), 0);
  EXPECT_EQ(countOf(kWhite), kW * kH);
  tempHeapObj.freeCell(rest);
}

TEST_F(CmpPieces, APreparedMemoryIsPrintedAtItsScreenPosition) {
  VMemory prepared(20, 10, 16);
  for (int y = 0; y < 10; ++y) prepared.setMemPixel(0, y, kDarkRed, 5);
  EXPECT_EQ(cmp->mem2PrintData(page, 0, prepared, VRect(30, 20, 20, 10), 0), 1);
  EXPECT_EQ(page.getMemPixel(130, 70), kDarkRed);
  EXPECT_EQ(page.getMemPixel(134, 79), kDarkRed);
  EXPECT_EQ(page.getMemPixel(135, 70), kWhite);  // colour 0 is not copied
}

}  // namespace
}  // namespace print_test
