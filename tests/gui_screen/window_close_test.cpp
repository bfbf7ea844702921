// Closing and destroying windows on a simulated board (LW 9043 lives in the shared segment): the
// option word's LW write, what the screen forgets about the window, the mode-set entries, and the
// cleared window that can be opened again.
#include <gtest/gtest.h>

#include "gui/base/VAutoSweep.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// A window whose components are operated through another window (as the common window's are).
struct LentWin : VManageWindow {
  // Null leaves the window operating itself, since objOperWin then returns this.
  VManageWindow* oper = nullptr;
  VManageWindow* objOperWin() override { return oper != nullptr ? oper : this; }
};

class WindowClose : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be asked for here before the rest is set up.
    if (HasFatalFailure()) return;
    // This must come before applyChain, because it clears the start area, the segment table and
    // the settings that applyChain fills from the file. It also installs testFactory and sets
    // TestCmp::destroyed to 0, which the counts below rely on.
    resetWindowGlobals();
    WinRecordDesc plain;
    // The edges are inclusive: 10 to 109 is 100 pixels wide and 10 to 59 is 50 high, the rectangle
    // that the destroy test expects to find dirty.
    plain.left = 10;
    plain.top = 10;
    plain.right = 109;
    plain.bottom = 59;
    plain.components = {WinComponent{1, cmpRecord(0, 0, 9, 9), std::nullopt},
                        WinComponent{2, cmpRecord(10, 0, 19, 9, 0, VKvWidget::kFocusable), std::nullopt}};
    // The copy differs in its option word alone, so a difference between windows 0 and 1 on
    // closing comes from that word.
    WinRecordDesc clearing = plain;
    clearing.optionWord = VManageWindow::kOptClearLw9043;
    project_builder::Project p;
    project_builder::setWindows(p, {plain, clearing});
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    applyChain(*file);
  }
  void TearDown() override {
    VManageWindow::cmpFactory = nullptr;
    VKvHmiScr::finishInput = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  void setLw9043(uint16_t v) { lw().writeLwDat(VManageWindow::kLwOnClose, &v); }
};

TEST_F(WindowClose, OptionBitZeroWritesZeroToLw9043) {
  struct Case {
    int number;
    int after;
  };
  for (const Case k : {Case{0, 5}, Case{1, 0}}) {
    SCOPED_TRACE(k.number);
    VManageWindow w;
    ASSERT_EQ(w.open(k.number), 1);
    // The value is written after the opening, so the close decides what is read back: window 0
    // leaves the 5, window 1 turns it into 0.
    setLw9043(5);
    w.close();
    EXPECT_EQ(lwWord(VManageWindow::kLwOnClose), k.after);
  }
}

TEST_F(WindowClose, DestroyForgetsEverythingThatNamesTheWindow) {
  // Both objects open the same record, so the window number cannot tell them apart. What survives
  // for `other` shows that the clearing goes by the window object.
  VManageWindow w, other;
  ASSERT_EQ(w.open(0), 1);
  ASSERT_EQ(other.open(0), 1);
  w.update();
  w.shiftCmpFocus(&cmpAt(w, 1)->cmpNode);
  // The low byte is the key and the high byte the function: 0x0203 sets key 3, whose entry sits at
  // index 3 - 1 = 2. That is the entry read back after the close.
  w.setDefKeyFuncTab(0x0203);
  w.firstEntry = cmpAt(w, 0);
  w.regOffset = 3;
  KvHmiObj.buttSlots[0] = VHoldMsg{VHoldMsg::kButtonHeld, 0, 0, &w, cmpAt(w, 0), VPoint(1, 1)};
  KvHmiObj.buttSlots[5] = VHoldMsg{VHoldMsg::kButtonHeld, 0, 0, &other, cmpAt(other, 0), VPoint(1, 1)};
  // The kind differs from that of slot 0, so a clearing that matched kButtonHeld alone would leave
  // this slot behind.
  KvHmiObj.buttSlots[9] = VHoldMsg{VHoldMsg::kButtonHeld + 2, 0, 0, &w, cmpAt(w, 1), VPoint(1, 1)};
  oldMovCtrMsg = VHoldMsg{VHoldMsg::kMoving, 0, 0, &w, nullptr, VPoint()};
  oldTouchMovMsg = VHoldMsg{VHoldMsg::kDragging, 0, 0, &other, cmpAt(other, 0), VPoint()};

  static std::vector<std::pair<void*, int>> heard;
  heard.clear();
  static int tagW, tagOther;
  ModeSetCmpWinRecord::setKindHandler(1, [](void* c) { heard.emplace_back(c, 0); });
  ModeSetCmpWinRecord::appendItemToRec(&w, &tagW, 1, VManageWindow::kMsgClosing);
  ModeSetCmpWinRecord::appendItemToRec(&other, &tagOther, 1, VManageWindow::kMsgClosing);
  // Emptied here so that the one rectangle counted afterwards comes from the close.
  KvHmiObj.ScreenDirtyRects.count = 0;

  w.close();
  // These are the two components of w; the two of `other` are still alive.
  EXPECT_EQ(TestCmp::destroyed, 2);
  EXPECT_EQ(cmpCount(w), 0);
  EXPECT_EQ(heard, (std::vector<std::pair<void*, int>>{{&tagW, 0}}));  // 259, then the entry goes
  for (const ModeSetCmpWinRecord& s : ModeSetCmpWinRecord::CmpWinRec) EXPECT_NE(s.window, &w);
  EXPECT_EQ(ModeSetCmpWinRecord::CmpWinRec[1].component, &tagOther);
  EXPECT_EQ(KvHmiObj.buttSlots[0].kind, 0);
  EXPECT_EQ(KvHmiObj.buttSlots[9].kind, 0);
  EXPECT_EQ(KvHmiObj.buttSlots[5].window, &other);
  EXPECT_EQ(oldMovCtrMsg.kind, 0);
  EXPECT_EQ(oldTouchMovMsg.window, &other);
  // The head and the window's state are back to the cleared state.
  EXPECT_EQ(w.header.winNo, 0xFFFF);
  EXPECT_EQ(w.header.cmpCount, 0);
  EXPECT_EQ(w.header.included[0], -1);
  EXPECT_EQ(w.header.frame, VRect::Zero());
  EXPECT_EQ(w.invalidCount, 8);
  EXPECT_EQ(w.focus, nullptr);
  EXPECT_EQ(w.firstEntry, nullptr);
  EXPECT_EQ(w.regOffset, 0);
  EXPECT_EQ(w.defKeyTab[2], 0u);
  EXPECT_EQ(w.image.data, nullptr);
  EXPECT_EQ(w.flags & VKvWidget::kBusy, 0u);
  EXPECT_TRUE(w.inputList.isSelf());
  ASSERT_EQ(KvHmiObj.ScreenDirtyRects.count, 1);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], VRect(10, 10, 100, 50));

  // Opened again, it is whole again.
  ASSERT_EQ(w.open(0), 1);
  EXPECT_EQ(cmpCount(w), 2);
  EXPECT_NE(w.image.data, nullptr);
}

TEST_F(WindowClose, TheEntryInProgressEndsWithItsWindow) {
  static int finished;
  finished = 0;
  // The hook counts its calls and clears the entry itself, so each case below has to set
  // oldInputMsg again.
  VKvHmiScr::finishInput = [] {
    ++finished;
    oldInputMsg.clear();
  };
  VManageWindow base;
  LentWin common;
  common.oper = &base;
  VManageWindow elsewhere;
  struct Case {
    const char* what;
    VManageWindow* entryWin;
    VManageWindow* closing;
    bool ends;
  };
  // In the second case the entry names `common`, whose objOperWin returns `base`. Closing `base`
  // must therefore end an entry that does not name it directly.
  const Case cases[] = {
      {"its own window", &base, &base, true},
      {"operated through the closing window", &common, &base, true},
      {"another window", &elsewhere, &base, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    finished = 0;
    oldInputMsg = VHoldMsg{VHoldMsg::kEntry, 1, 0, k.entryWin, nullptr, VPoint()};
    KvHmiObj.clrWinMsg(k.closing);
    EXPECT_EQ(finished, k.ends ? 1 : 0);
    EXPECT_EQ(oldInputMsg.kind, k.ends ? 0 : VHoldMsg::kEntry);
  }
  // No entry in progress: nothing to end.
  finished = 0;
  oldInputMsg = VHoldMsg{0, 0, 0, &base, nullptr, VPoint()};
  KvHmiObj.clrWinMsg(&base);
  EXPECT_EQ(finished, 0);
}

TEST_F(WindowClose, TheArenaOfTheBuildIsFreedWithTheWindowsContents) {
  // The extra allocation makes sure that the arena holds something after the build, so that
  // isEmpty can show both the filling and the freeing.
  VManageWindow::cmpFactory = [](VManageWindow* w, const GlobalTypeOffset& e) {
    testFactory(w, e);
    ASSERT_NE(VAutoSweep::autoAlloc(64), nullptr);  // taken from the window's arena
  };
  VAutoSweep* const before = VAutoSweep::pCurAutoSweep;
  VManageWindow w;
  ASSERT_EQ(w.open(0), 1);
  EXPECT_FALSE(w.sweep.isEmpty());
  EXPECT_EQ(VAutoSweep::pCurAutoSweep, before);  // the arena was current only while building
  w.close();
  EXPECT_TRUE(w.sweep.isEmpty());
}

TEST_F(WindowClose, DestructorForgetsTheFileBrowserWindowAndDeletesChildren) {
  auto* w = new VManageWindow;
  ASSERT_EQ(w->open(0), 1);
  auto* child = new VManageWindow(w);
  // From here the child belongs to w: deleting w deletes it too, so the test must not. The child
  // was not opened, so the two destroyed components are those of w.
  w->childList.addBack(&child->sibling);
  KvHmiObj.curWinList->addBack(&w->sibling);
  VManageWindow::FileBrwsMWin(w, 1);
  delete w;
  EXPECT_EQ(VManageWindow::FileBrwsMWin(nullptr, 0), nullptr);
  EXPECT_TRUE(KvHmiObj.curWinList->empty());
  EXPECT_EQ(TestCmp::destroyed, 2);
  EXPECT_EQ(VManageWindow::CurOperMWin(nullptr), nullptr);
}

}  // namespace
}  // namespace screen_test
