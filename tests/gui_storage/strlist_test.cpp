// Tree entries: pre-order walks, icon changes, widths, joined paths, and drawing rows (icons and
// names at their computed places) into 16-bit memories, alone and as the trees card lays them.
#include <cstring>
#include <functional>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VIconImgs.h"
#include "gui/graphics/VMemory.h"
#include "gui/services/VStrList.h"
#include "tests/gui_storage/storage_board.h"
#include "tools/testcard/testcard.h"

namespace storage_test {
namespace {

std::string codes(const VStrList* e) {
  std::string s;
  for (int i = 0; e->icons[i] != 0; ++i) s += std::to_string(e->icons[i]) + ",";
  return s;
}

class Tree : public ::testing::Test {
 protected:
  void TearDown() override { VStrList::Free(&tree_); }
  VListHead tree_;
};

TEST_F(Tree, PreOrderPositions) {
  auto* first = new VStrList(&tree_, "a/", "\x02");
  for (const char* n : {"a1/", "a2/", "a3/"}) new VStrList(&first->children, n, "\x02");
  auto* second = new VStrList(&tree_, "b/", "\x02");
  EXPECT_EQ(VStrList::Items(&tree_), 5);
  EXPECT_EQ(VStrList::GetStrObj(&tree_, 0), first);
  EXPECT_EQ(VStrList::GetStrObj(&tree_, 4), second);
  EXPECT_STREQ(VStrList::GetStrObj(&tree_, 2)->text(), "a2/");
  EXPECT_EQ(VStrList::GetStrObj(&tree_, 5), nullptr);
  EXPECT_EQ(VStrList::GetStrObj(&tree_, -1), nullptr);
  // Deep: a child of a child comes before the next sibling of its parent.
  new VStrList(&VStrList::GetStrObj(&tree_, 2)->children, "deep/", "");
  EXPECT_STREQ(VStrList::GetStrObj(&tree_, 3)->text(), "deep/");
  EXPECT_STREQ(VStrList::GetStrObj(&tree_, 4)->text(), "a3/");
  EXPECT_EQ(VStrList::GetStrObj(&tree_, 5), second);
  VListHead empty;
  EXPECT_EQ(VStrList::Items(&empty), 0);
  EXPECT_EQ(VStrList::GetStrObj(&empty, 0), nullptr);

  // An entry deleted alone leaves its siblings linked.
  delete VStrList::GetStrObj(&tree_, 1);
  EXPECT_STREQ(VStrList::GetStrObj(&tree_, 1)->text(), "a2/");
  EXPECT_EQ(VStrList::Items(&tree_), 5);
}

TEST_F(Tree, IconChanges) {
  auto* e = new VStrList(&tree_, "x/", "\x04\x07");
  EXPECT_EQ(e->fold(), 0);
  EXPECT_EQ(codes(e), "4,7,");
  EXPECT_EQ(e->unfold(), 1);
  EXPECT_EQ(codes(e), "5,7,");
  EXPECT_EQ(e->openfolder(), 1);
  EXPECT_EQ(codes(e), "5,6,");
  EXPECT_EQ(e->openfolder(), 0);
  EXPECT_EQ(e->closefolder(), 1);
  EXPECT_EQ(e->fold(), 1);
  EXPECT_EQ(codes(e), "4,7,");
  EXPECT_EQ(e->disfold(), 1);
  EXPECT_EQ(codes(e), "1,7,");
  EXPECT_EQ(e->disfold(), 0);
  // Only the first of a kind changes.
  auto* two = new VStrList(&tree_, "y/", "\x05\x05");
  EXPECT_EQ(two->fold(), 1);
  EXPECT_EQ(codes(two), "4,5,");
  // Eight codes given: seven kept.
  auto* many = new VStrList(&tree_, "z", "\x01\x02\x03\x04\x05\x06\x07\x08");
  EXPECT_EQ(many->iconCount(), 7);
  EXPECT_EQ(codes(many), "1,2,3,4,5,6,7,");
  EXPECT_EQ(many->icons[7], 0);
  auto* none = new VStrList(&tree_, nullptr, nullptr);
  EXPECT_STREQ(none->text(), "");
  EXPECT_EQ(none->iconCount(), 0);
}

TEST_F(Tree, WidestRow) {
  EXPECT_EQ(VStrList::MaxStrLen(&tree_, 0), 0);
  auto* e = new VStrList(&tree_, "abc", "\x02");
  EXPECT_EQ(VStrList::MaxStrLen(&tree_, 0), 5);
  VListHead parent;
  auto* p = new VStrList(&parent, "p", "");
  e->unlink();
  p->children.addBack(e);
  EXPECT_EQ(VStrList::MaxStrLen(&parent, 0), 7);
  new VStrList(&parent, "a-long-name", "");
  EXPECT_EQ(VStrList::MaxStrLen(&parent, 0), 11);
  VStrList::Free(&parent);
}

TEST_F(Tree, JoinedPath) {
  auto* usb1 = new VStrList(&tree_, "usb1/", "");
  auto* trend = new VStrList(&usb1->children, "trend/", "");
  new VStrList(&trend->children, "name/", "");
  new VStrList(&tree_, "sd/", "");
  char buf[64];
  EXPECT_EQ(VStrList::LoadLayerStr(&tree_, 2, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "usb1/trend/name/");
  EXPECT_EQ(VStrList::LoadLayerStr(&tree_, 3, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "sd/");
  EXPECT_EQ(VStrList::LoadLayerStr(&tree_, 4, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // A buffer just large enough, and one byte short.
  char exact[17], shortBuf[16];
  EXPECT_EQ(VStrList::LoadLayerStr(&tree_, 2, exact, sizeof exact), 1);
  EXPECT_STREQ(exact, "usb1/trend/name/");
  std::memset(shortBuf, 'x', sizeof shortBuf);
  EXPECT_EQ(VStrList::LoadLayerStr(&tree_, 2, shortBuf, sizeof shortBuf), 0);
  EXPECT_STREQ(shortBuf, "");
}

// ---- drawing ----

constexpr uint32_t kWhite = 0xFFFF;

// Pixel (x, y) of a built-in icon: the raw record's 16-bit pixels behind its 12-byte head.
uint32_t iconPixel(int code, int x, int y) {
  const uint8_t* p = IconImgs[code]->data + 12 + (y * 32 + x) * 2;
  return p[0] | (p[1] << 8);
}

// Whether the square of size at (x0, y0) of m shows the icon pixel for pixel (size 32).
bool showsIcon(const VMemory& m, int x0, int y0, int code) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (m.getMemPixel(x0 + x, y0 + y) != iconPixel(code, x, y)) return false;
  return true;
}

int ink(const VMemory& m, const VRect& r) {
  int n = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) n += m.getMemPixel(x, y) != 0;
  return n;
}

bool sameBlock(const VMemory& a, const VMemory& b, const VRect& r) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x)
      if (a.getMemPixel(x, y) != b.getMemPixel(x, y)) return false;
  return true;
}

class TreeDrawing : public StorageBoard {
 protected:
  // Runs body with the demo fonts loaded and the drawing object's target restored afterwards.
  void withFonts(const std::function<void()>& body) {
    VMemory* saved = drawObj.curMem;
    std::string error;
    EXPECT_TRUE(testcard::withDemoFonts(body, &error)) << error;
    drawObj.curMem = saved;
  }
};

TEST_F(TreeDrawing, DisplayPlacesIconSquaresThenTheName) {
  withFonts([] {
    const VFont font(kWhite, 0, 32);
    const int cw = VFont::fontPair(32)[0].width;
    ASSERT_GT(cw, 0);
    VListHead tree;
    auto* e = new VStrList(&tree, "ab/", "\x05\x01\x08");
    VMemory m(300, 40, 16);
    drawObj.curMem = &m;
    e->display(font);
    EXPECT_TRUE(showsIcon(m, 0, 0, 5));
    EXPECT_EQ(ink(m, VRect(32, 0, 32, 32)), 0);  // code 1: an empty square
    EXPECT_TRUE(showsIcon(m, 64, 0, 8));
    // The name from x = 96, three cells wide, as the line routine draws it there.
    const VRect text(96, 0, 3 * cw, 32);
    VMemory ref(300, 40, 16);
    drawObj.curMem = &ref;
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>("ab/"), font, text, 3, 0);
    EXPECT_GT(ink(ref, text), 0);
    EXPECT_TRUE(sameBlock(m, ref, text));
    EXPECT_EQ(ink(m, VRect(96 + 3 * cw, 0, 300 - 96 - 3 * cw, 40)), 0);
    EXPECT_EQ(ink(m, VRect(0, 32, 300, 8)), 0);

    // At 16 pixels the icons are scaled into 16-pixel squares.
    VMemory small(200, 20, 16);
    drawObj.curMem = &small;
    e->display(VFont(kWhite, 0, 16));
    EXPECT_GT(ink(small, VRect(0, 0, 16, 16)), 0);
    EXPECT_EQ(ink(small, VRect(16, 0, 16, 16)), 0);
    EXPECT_GT(ink(small, VRect(32, 0, 16, 16)), 0);
    EXPECT_EQ(ink(small, VRect(0, 16, 200, 4)), 0);
    VStrList::Free(&tree);
  });
}

TEST_F(TreeDrawing, TreesCardLaysEveryRowByItsDepth) {
  VMemory card(800, 480, 16);
  std::string error;
  ASSERT_TRUE(testcard::drawTreesCard(card, &error)) << error;
  // The markers.
  EXPECT_EQ(card.getMemPixel(0, 0), 0xF800u);
  EXPECT_EQ(card.getMemPixel(15, 15), 0xF800u);
  EXPECT_EQ(card.getMemPixel(799, 0), 0x07E0u);
  EXPECT_EQ(card.getMemPixel(784, 15), 0x07E0u);
  EXPECT_EQ(card.getMemPixel(400, 470), 0x2104u);
  // Each row's last icon square at x + (depth + icons - 1) x 32, with the icon's own pixels where it
  // has them (transparent pixels show the card).
  struct Row {
    int depth;
    int lastIcon;
    int icons;
  } rows[] = {{0, 6, 2}, {1, 7, 2}, {1, 2, 2}, {1, 8, 2}, {1, 9, 2}, {0, 7, 2}, {0, 3, 1}, {0, 10, 1}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int x0 = testcard::kTreeX + (rows[i].depth + rows[i].icons - 1) * 32;
    const int y0 = testcard::kTreeY + i * testcard::kTreePitch;
    int matched = 0, drawn = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const uint32_t want = iconPixel(rows[i].lastIcon, x, y);
        if (want == 0) continue;
        ++drawn;
        matched += card.getMemPixel(x0 + x, y0 + y) == want;
      }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(matched, drawn);
    // White text right behind the squares.
    const VRect text(x0 + 32, y0, 64, 32);
    int white = 0;
    for (int y = text.top; y <= text.bottom; ++y)
      for (int x = text.left; x <= text.right; ++x) white += card.getMemPixel(x, y) == kWhite;
    EXPECT_GT(white, 20);
  }
  // Nothing but the card below the last row of the large tree.
  const VRect below(0, testcard::kTreeY + 8 * testcard::kTreePitch, 460, 100);
  int ground = 0;
  for (int y = below.top; y <= below.bottom; ++y)
    for (int x = below.left; x <= below.right; ++x) ground += card.getMemPixel(x, y) == 0x2104u;
  EXPECT_EQ(ground, below.width() * below.height());
}

}  // namespace
}  // namespace storage_test
