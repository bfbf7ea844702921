// The component factory: the row of a code as a function of the code, the format version, the
// panel model, the video control and LB 9152; the completeness of the code table; the
// placeholder; and a window with included windows built entry by entry through it.
#include <gtest/gtest.h>

#include <string>

#include "gui/components/VCmpDummy.h"
#include "gui/screen/VCmpFactory.h"
#include "tests/gui_screen/window_env.h"

namespace cmp_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// One expected row. The code and the variant go into rowOf; cls and join are what must come out,
// and the row's own code is compared with the code asked for.
struct RowCase {
  int32_t code;
  CmpVariant variant;
  const char* cls;
  CmpJoin join;
};

// The defaults stand for a touch panel without the video control and with the plain folder list,
// so a case names just what departs from that: variant(26, true, false, true) changes only the
// folder bit.
CmpVariant variant(int version, bool touch = true, bool video = false, bool tree = false) {
  CmpVariant v;
  v.formatVersion = version;
  v.touchModel = touch;
  v.video = video;
  v.folderTree = tree;
  return v;
}

TEST(CmpFactoryRows, RowIsAFunctionOfCodeVersionModelVideoAndFolderBit) {
  // Neighbouring rows mostly differ in one input. Code 0x203 changes class between format versions
  // 7 and 8, while 0x306 changes it with the touch model. Code 0x30c without the video control
  // falls back to the placeholder but keeps its join. The last four rows are codes outside the
  // table, among them 0 and a negative one.
  const RowCase cases[] = {
      {0x203, variant(7), "VCmpDigitDisp", CmpJoin::Added},
      {0x203, variant(8), "VCmpDigitDispEx", CmpJoin::Added},
      {0x204, variant(7), "VCmpTextDisp", CmpJoin::Added},
      {0x204, variant(26), "VCmpTextDispEx", CmpJoin::Added},
      {0x30c, variant(26, true, true), "VCmpVideo", CmpJoin::Inserted},
      {0x30c, variant(26, true, false), "VCmpDummy", CmpJoin::Inserted},
      {0x30d, variant(26, true, false, true), "VCmpFolderTree", CmpJoin::FileBrowser},
      {0x30d, variant(26, true, false, false), "VCmpFolderList", CmpJoin::FileBrowser},
      {0x306, variant(26, true), "VCmpDigitSet", CmpJoin::Entry},
      {0x306, variant(26, false), "VCmpDovDigitSet", CmpJoin::Entry},
      {0x307, variant(26, false), "VCmpTextSet", CmpJoin::Entry},
      {0x208, variant(26), "VCmpBar", CmpJoin::Bar},
      {0x20f, variant(26), "VCmpOperLogDisp", CmpJoin::Table},
      {0x30f, variant(26), "VCmpSetList", CmpJoin::SelectionList},
      {0x310, variant(26), "VCmpDropList", CmpJoin::DropDown},
      {0x501, variant(26), "VCmpAlarmDisp", CmpJoin::HScrolled},
      {0x109, variant(26), "VCmpStaticText", CmpJoin::Added},
      {0xff03, variant(26), "VCmpModeSetTimer", CmpJoin::Inserted},
      {0, variant(26), "VCmpDummy", CmpJoin::Inserted},
      {0x1234, variant(26), "VCmpDummy", CmpJoin::Inserted},
      {0x10c, variant(26), "VCmpDummy", CmpJoin::Inserted},
      {-1, variant(26), "VCmpDummy", CmpJoin::Inserted},
  };
  for (const RowCase& k : cases) {
    // The trace prints the code in decimal, so a failure at 0x203 reads as code 515.
    SCOPED_TRACE(testing::Message() << "code " << k.code << " version " << k.variant.formatVersion);
    const CmpFactoryRow r = VCmpFactory::rowOf(k.code, k.variant);
    // Going through std::string compares the text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(r.cls), k.cls);
    EXPECT_EQ(r.join, k.join);
    // The placeholder row must carry the code asked for too, so an unknown 0x1234 comes back as
    // 0x1234 and not as 0.
    EXPECT_EQ(r.code, k.code);
  }
}

TEST(CmpFactoryRows, EveryCodeOfThePanelHasItsClass) {
  // The codes run without a gap inside each group, 0x201 to 0x212 for example. A new component
  // code belongs in this list as well as in the factory's table.
  const int32_t codes[] = {0x101, 0x102, 0x103, 0x104,  0x105,  0x106, 0x107, 0x108, 0x109, 0x10a, 0x10b,
                           0x201, 0x202, 0x203, 0x204,  0x205,  0x206, 0x207, 0x208, 0x209, 0x20a, 0x20b,
                           0x20c, 0x20d, 0x20e, 0x20f,  0x210,  0x211, 0x212, 0x301, 0x302, 0x303, 0x304,
                           0x305, 0x306, 0x307, 0x308,  0x309,  0x30a, 0x30b, 0x30c, 0x30d, 0x30e, 0x30f,
                           0x310, 0x311, 0x312, 0x501,  0x502,  0x503, 0x504, 0x505, 0x506, 0x507, 0x508,
                           0x509, 0x601, 0x602, 0xff01, 0xff02, 0xff03};
  for (int32_t code : codes) {
    // Video has to be on here: without it 0x30c gives the placeholder, and the check would fail
    // for a code that does have a class.
    const CmpFactoryRow r = VCmpFactory::rowOf(code, variant(26, true, true));
    EXPECT_NE(std::string(r.cls), "VCmpDummy") << "code " << code;
  }
}

class CmpFactoryBuild : public screen_test::WindowEnv {
 protected:
  void TearDown() override {
    // The notes are static because the window's hook takes a plain function, so they outlive the
    // fixture object and would otherwise be added to by the next test.
    seen.clear();
    WindowEnv::TearDown();
  }
  // The factory as the window calls it, noting the entry and the list's growth.
  static void noting(VManageWindow* w, const GlobalTypeOffset& e) {
    // The difference between the two counts shows an entry that adds no component, or more than
    // one, which the final total alone could hide.
    const int before = screen_test::cmpCount(*w);
    VCmpFactory::build(w, e);
    seen.push_back({e.typeCode, screen_test::cmpCount(*w) - before});
  }
  static inline std::vector<std::pair<int32_t, int>> seen;
};

TEST_F(CmpFactoryBuild, IncludedWindowsGiveOneComponentPerEntryInOrder) {
  auto entry = [](int32_t code) {
    return WinComponent{code, screen_test::cmpRecord(0, 0, 9, 9), std::nullopt};
  };
  WinRecordDesc inc1;
  inc1.right = 99;
  inc1.bottom = 99;
  inc1.components = {entry(0x1235), entry(0x1234)};
  WinRecordDesc inc2 = inc1;
  inc2.components = {entry(0x30c)};
  WinRecordDesc self = inc1;
  // Windows are numbered by their place in loadWindows: self is 1, inc1 is 2 and inc2 is 3. The -1
  // is an empty slot between two used ones, and window 3 behind it must still be built.
  self.included = {2, -1, 3};
  self.components = {entry(0), entry(0x7ffe), entry(0x7fff)};
  loadWindows({std::nullopt, self, inc1, inc2});
  VManageWindow::cmpFactory = noting;
  VManageWindow w;
  ASSERT_EQ(w.open(1), 1);
  // Included windows come first, in slot order, then the window's own entries. 0x1235 stands
  // before 0x1234 so that sorting by code would be noticed.
  const std::vector<std::pair<int32_t, int>> want = {{0x1235, 1}, {0x1234, 1}, {0x30c, 1},
                                                     {0, 1},      {0x7ffe, 1}, {0x7fff, 1}};
  EXPECT_EQ(seen, want);
  ASSERT_EQ(screen_test::cmpCount(w), 6);
  EXPECT_EQ(w.header.cmpCount, 6);
  // Codes the panel does not know build the placeholder: not shown, no image, no press.
  for (const VListHead* n = w.cmpList.next; n != &w.cmpList; n = n->next) {
    // The list is circular and ends at its head inside the window. 0x30c is among the six, so this
    // environment has to count as a panel without the video control.
    VCmpBase* c = VCmpBase::fromNode(n);
    EXPECT_NE(dynamic_cast<VCmpDummy*>(c), nullptr);
    EXPECT_EQ(c->flags & VKvWidget::kShown, 0u);
    EXPECT_EQ(c->image.data, nullptr);
    EXPECT_EQ(c->ownerWin(), &w);
    EXPECT_EQ(c->paint(&w), 0);
  }
  // A fresh message keeps the press from depending on what an earlier test left in the global.
  curMsg = VMsg{};
  EXPECT_EQ(w.dealButtonDown(), 4);
  w.close();
  EXPECT_EQ(screen_test::cmpCount(w), 0);
}

TEST_F(CmpFactoryBuild, TheWindowBuildsThroughTheFactoryByDefault) {
  // The hook is static and shared by all windows, so the test puts the factory in itself and does
  // not rely on what an earlier test left there.
  VManageWindow::cmpFactory = VCmpFactory::build;
  WinRecordDesc self;
  self.right = 49;
  self.bottom = 49;
  self.components = {WinComponent{0x305, screen_test::cmpRecord(0, 0, 9, 9), std::nullopt}};
  loadWindows({std::nullopt, self});
  VManageWindow w;
  ASSERT_EQ(w.open(1), 1);
  EXPECT_EQ(screen_test::cmpCount(w), 1);
}

}  // namespace
}  // namespace cmp_test
