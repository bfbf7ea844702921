// The top-level window kinds: the base screen with the common window's components and key
// bindings lent to it, its switches by number (refused, failed, and with the common window's
// pop-ups surviving), the common window replaced, the task bar's windows and icons, and the
// window messages that wait while their window is locked.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/components/VCmpBase.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWinKinds.h"
#include "gui/screen/VWindow.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/windows.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// Window numbers of the project.
constexpr int kBaseA = 1, kBaseB = 2, kCommonA = 3, kCommonB = 4, kFast = 5, kNoRecord = 6, kBroken = 7;
// kBoundKey is bound both by the common window and by kBaseA itself, so it shows which binding
// wins. kCommonKey is bound by the common window alone, so it shows what an empty entry takes
// over.
constexpr int kBoundKey = 5, kCommonKey = 9;

// Counts its closes; linked as a child of the base screen.
struct ChildWin : VManageWindow {
  using VManageWindow::VManageWindow;
  // Counts before the base class does its work. The object outlives its close because the fixture
  // owns it, so a test can still read closes afterwards.
  void close() override {
    ++closes;
    VManageWindow::close();
  }
  int closes = 0;
};

// The i-th component of w, whatever its class.
const VCmpBase* cmpOf(const VManageWindow& w, int i) {
  // The head of the ring is no component, so i must be below the component count. A larger i stops
  // the loop at the head, and fromNode would then be given the head itself.
  const VListHead* n = w.cmpList.next;
  for (; i > 0 && n != &w.cmpList; --i) n = n->next;
  return VCmpBase::fromNode(n);
}

// Edges are inclusive: right 319 with left 0 makes a window 320 wide. The components are 2 by 2
// squares side by side, number i covering columns 2i to 2i + 1, so no two overlap.
WinRecordDesc win(int l, int t, int r, int b, int components) {
  WinRecordDesc w;
  w.left = static_cast<int16_t>(l);
  w.top = static_cast<int16_t>(t);
  w.right = static_cast<int16_t>(r);
  w.bottom = static_cast<int16_t>(b);
  w.brushStyle = 1;
  w.brushFore = w.brushBack = 0x1234;
  for (int i = 0; i < components; ++i)
    w.components.push_back(WinComponent{1, cmpRecord(2 * i, 0, 2 * i + 1, 1), std::nullopt});
  return w;
}

// The windows under test are singletons that live as long as the process. Whatever a test opens,
// links or binds must therefore be undone in TearDown, or the next test starts with it.
class WindowKinds : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a half-built board.
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    // The factory binds key kBoundKey in window kBaseA's own table.
    VManageWindow::cmpFactory = [](VManageWindow* w, const GlobalTypeOffset& e) {
      // The factory runs for each component, so kBaseA with its two components writes the same
      // binding twice, which does no harm. kBaseB never gets it.
      testFactory(w, e);
      if (w->winNo() == kBaseA) w->defKeyTab[kBoundKey] = 0x77;
    };
    WinRecordDesc baseA = win(50, 40, 369, 279, 2);  // moved to the origin when opened
    WinRecordDesc baseB = win(0, 0, 319, 239, 1);
    baseB.frameByte = 0x20;  // takes no common key bindings
    WinRecordDesc broken = win(0, 0, 319, 239, 0);
    // The record exists, so a switch to kBroken gets past the check for a missing record and fails
    // only while the window is being built.
    broken.count = -1;
    project_builder::Project p;
    // A window's number is its index in this list. Slot 0 and slot kNoRecord are empty, and
    // numbers from 8 upwards lie past the end. Adding a window in the middle would shift the
    // constants above.
    project_builder::setWindows(p, {std::nullopt, baseA, baseB, win(0, 0, 319, 239, 3),
                                    win(0, 0, 319, 239, 1), win(0, 0, 99, 49, 0), std::nullopt, broken});
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    applyChain(*file);
    setWinProcMsgRows();
    taskbar_info = VTaskbarInfo{};
  }
  void TearDown() override {
    // The children go first, while the base screen still exists, so that its close finds none of
    // the test's windows in its child list.
    children_.clear();
    VBaseMWin::Instance().close();
    VComMWin::Instance().close();
    VFastMWin::Instance().close();
    for (VManageWindow* w : {static_cast<VManageWindow*>(&VBaseMWin::Instance()),
                             static_cast<VManageWindow*>(&VFastMWin::Instance()),
                             static_cast<VManageWindow*>(&VWorkMWin::Instance()),
                             static_cast<VManageWindow*>(&VTaskLedMWin::Instance()),
                             static_cast<VManageWindow*>(&VTaskClientMWin::Instance())}) {
      w->destroy();
      // showBase and some tests link these singletons into the current window list by hand. A node
      // left linked would be added a second time by the next test and tie up the ring.
      w->sibling.unlink();
    }
    taskbar_info = VTaskbarInfo{};
    // The hook is static and would otherwise keep binding keys for the tests of other fixtures.
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }

  // Start-up's order: the common window, then the base screen in the list.
  static VBaseMWin& showBase(int base, int common) {
    // The common window must be open before the base screen, which borrows its components while
    // opening: kBaseA's two and kCommonA's three make five in the base screen.
    VComMWin::Instance().open(common);
    VBaseMWin& b = VBaseMWin::Instance();
    b.close();
    EXPECT_EQ(b.open(base), 1);
    // Opening does not stand in for this step: the look-ups by number and the message checks
    // search the current list. Call showBase once per test, since the same node must not be added
    // twice.
    KvHmiObj.curWinList->addBack(&b.sibling);
    return b;
  }
  // The parent is the base screen in either case; only the opener differs, and that decides which
  // switch closes the child. The fixture keeps ownership, so the pointer holds until TearDown.
  ChildWin* child(VManageWindow* opener) {
    auto* c = new ChildWin(&VBaseMWin::Instance());
    c->opener = opener;
    VBaseMWin::Instance().childList.addBack(&c->sibling);
    children_.emplace_back(c);
    return c;
  }
  // The sizes stay fixed so that expected frames can be worked out by hand on the 320 by 240
  // screen. Call it before the bar windows open, since they take their layout from taskbar_info.
  void setBar(uint8_t flags, uint8_t side) {
    taskbar_info.flags = flags;
    taskbar_info.side = side;
    taskbar_info.workWidth = 80;
    taskbar_info.barHeight = 20;
    taskbar_info.barColour = 0x4208;
  }
  int lb(int n) { return lw().readLBDat(n, 1) & 1; }

  std::vector<std::unique_ptr<ChildWin>> children_;
};

TEST_F(WindowKinds, TheBaseScreenTakesTheCommonKeyBindingsUnlessItsRecordOptsOut) {
  VComMWin::Instance().open(kCommonA);
  // Written after the common window opens and before the base screen does, because the base screen
  // merges the bindings during its own open.
  VComMWin::Instance().defKeyTab[kBoundKey] = 0x11;
  VComMWin::Instance().defKeyTab[kCommonKey] = 0x22;
  VBaseMWin& b = VBaseMWin::Instance();
  ASSERT_EQ(b.open(kBaseA), 1);
  EXPECT_EQ(b.defKeyTab[kBoundKey], 0x77u) << "its own binding holds";
  EXPECT_EQ(b.defKeyTab[kCommonKey], 0x22u) << "an empty entry takes the common one";
  EXPECT_EQ(b.frame, VRect(0, 0, 320, 240)) << "at the origin";
  EXPECT_EQ(cmpCount(b), 2 + 3) << "the common components lent";
  b.close();
  ASSERT_EQ(b.open(kBaseB), 1);
  EXPECT_EQ(b.defKeyTab[kCommonKey], 0u) << "record byte 24 bit 5";
  // Zero here also shows that the 0x77 of kBaseA went with its close and was not carried over into
  // the next screen.
  EXPECT_EQ(b.defKeyTab[kBoundKey], 0u);
}

TEST_F(WindowKinds, SwitchingIsRefusedForTopLevelAndCommonNumbersAndNumbersWithoutRecord) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  VFastMWin::Instance().open(kFast);
  KvHmiObj.curWinList->addBack(&VFastMWin::Instance().sibling);
  // The bit starts at 0, so that a refused switch which closed the screen all the same would show
  // up as 1.
  ASSERT_EQ(lw().clrLBDat(sysreg::kLbBaseWinClosed, 1), 1);
  // In turn: an open top-level window, the base screen itself, the common window, an empty slot,
  // and two numbers outside the table of eight slots.
  for (int n : {kFast, kBaseA, kCommonA, kNoRecord, 40, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(b.switchTo(n), 0);
    EXPECT_EQ(b.winNo(), kBaseA) << "the screen stays as it was";
    EXPECT_EQ(cmpCount(b), 2 + 3);
    EXPECT_EQ(b.attached, &VComMWin::Instance());
    EXPECT_EQ(lb(sysreg::kLbBaseWinClosed), 0) << "nothing closed";
  }
}

TEST_F(WindowKinds, ASwitchRecordsTheClosedAndTheNewBaseScreen) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  ASSERT_EQ(lw().clrLBDat(sysreg::kLbBaseWinClosed, 1), 1);
  EXPECT_EQ(b.switchTo(kBaseB), 1);
  EXPECT_EQ(b.winNo(), kBaseB);
  // The closed screen's number is kept in startBaseWinNo while the register already names the new
  // one, so the two differ after a switch.
  EXPECT_EQ(KvHmiObj.startBaseWinNo, kBaseA);
  EXPECT_EQ(lwWord(sysreg::kLwBaseWin), kBaseB);
  EXPECT_EQ(lb(sysreg::kLbBaseWinClosed), 1);
  EXPECT_EQ(cmpCount(b), 1 + 3);
  // Lending moves the components instead of copying them: the common window's own list is empty
  // while the base screen shows all three.
  EXPECT_EQ(cmpCount(VComMWin::Instance()), 0) << "still lent";
}

TEST_F(WindowKinds, ARecordThatDoesNotBuildBringsThePreviousBaseScreenBack) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  // By the time the build fails the old screen has been given up, so it has to be opened again and
  // the common components lent anew, which gives 2 + 3 once more.
  EXPECT_EQ(b.switchTo(kBroken), 0);
  EXPECT_EQ(b.winNo(), kBaseA);
  EXPECT_EQ(cmpCount(b), 2 + 3);
  EXPECT_EQ(b.attached, &VComMWin::Instance());
  EXPECT_EQ(b.switchTo(kBaseB), 1) << "a later switch works as ever";
}

TEST_F(WindowKinds, PopUpsOpenedFromTheCommonWindowSurviveABaseSwitch) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  ChildWin* own = child(&b);
  ChildWin* fromCommon = child(&VComMWin::Instance());
  // The switch sorts the children by opener: the one opened from the base screen closes, the one
  // opened from the common window stays although it is a child of the same parent.
  ASSERT_EQ(b.switchTo(kBaseB), 1);
  EXPECT_EQ(own->closes, 1);
  EXPECT_EQ(fromCommon->closes, 0);
  // Closing the common window closes exactly those.
  b.closeComSubWin();
  EXPECT_EQ(own->closes, 1);
  EXPECT_EQ(fromCommon->closes, 1);
}

TEST_F(WindowKinds, SwitchingTheCommonWindowLendsTheNewComponentsAndRedrawsTheBase) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  ChildWin* own = child(&b);
  ChildWin* fromCommon = child(&VComMWin::Instance());
  // Zeroed so that the count found after the switch can come only from the switch.
  b.invalidCount = 0;
  EXPECT_EQ(VComMWin::Instance().switchTo(kBaseA), 0) << "a top-level window's number";
  EXPECT_EQ(VComMWin::Instance().switchTo(kCommonB), 1);
  EXPECT_EQ(fromCommon->closes, 1);
  EXPECT_EQ(own->closes, 0);
  // kCommonA's three components have left the base screen and kCommonB's single one has come in,
  // beside the two of kBaseA.
  EXPECT_EQ(cmpCount(b), 2 + 1);
  EXPECT_EQ(b.attached, &VComMWin::Instance());
  EXPECT_EQ(b.invalidCount, VManageWindow::kInvalidMax);
  EXPECT_EQ(VComMWin::Instance().objOperWin(), &b);
  EXPECT_EQ(VComMWin::Instance().isCommWindow(), 1);
  // Only the base screen was linked into the list, yet the common window counts as in the tree,
  // which lets messages reach it.
  EXPECT_EQ(VComMWin::Instance().isWinNodeInTree(), 1);
}

TEST_F(WindowKinds, TheScreenAnswersWhichWindowsAreItsOwnAndWhichMayBeAdded) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  EXPECT_EQ(KvHmiObj.IsSysWin(&b), 1);
  EXPECT_EQ(KvHmiObj.IsSysWin(&VComMWin::Instance()), 1);
  EXPECT_EQ(KvHmiObj.IsSysWin(kBaseA), 1);
  EXPECT_EQ(KvHmiObj.IsSysWin(kCommonA), 1);
  EXPECT_EQ(KvHmiObj.IsSysWin(kBaseB), 0);
  EXPECT_EQ(KvHmiObj.CanAddWindow(kBaseB), 1);
  // The first two are already in use, slot 6 has no record, and 99 is past the end of the table.
  for (int n : {kBaseA, kCommonA, kNoRecord, 99}) EXPECT_EQ(KvHmiObj.CanAddWindow(n), 0) << n;
  ChildWin* c = child(&b);
  EXPECT_EQ(c->isWinNodeInTree(), 0) << "a child is no top-level window";
  EXPECT_EQ(VFastMWin::Instance().isWinNodeInTree(), 0);
}

TEST_F(WindowKinds, TheTaskBarStandsAtTheBottomFromEitherSide) {
  struct Case {
    uint8_t flags, side;
    VRect work, leds, client;
    bool ledsOpen;
  };
  // 320 x 240, bar 20 high, work window 80 wide, one lamp 20 wide.
  for (const Case& c : {
           // The client area gets what the others leave: 320 - 80 - 60 = 180. Side 0 puts the work
           // window on the left and the lamps on the right, side 1 mirrors that. Flags 0x0F give
           // three lamps, 0x05 one and 0x01 none, and the top row is 240 - 20 = 220.
           Case{0x0F, 0, VRect(0, 220, 80, 20), VRect(260, 220, 60, 20), VRect(80, 220, 180, 20), true},
           Case{0x0F, 1, VRect(240, 220, 80, 20), VRect(0, 220, 60, 20), VRect(60, 220, 180, 20), true},
           Case{0x05, 0, VRect(0, 220, 80, 20), VRect(300, 220, 20, 20), VRect(80, 220, 220, 20), true},
           Case{0x01, 0, VRect(0, 220, 80, 20), VRect(320, 220, 0, 20), VRect(80, 220, 240, 20), false},
           Case{0x01, 1, VRect(240, 220, 80, 20), VRect(0, 220, 0, 20), VRect(0, 220, 240, 20), false},
       }) {
    SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags) << " side " << int(c.side));
    setBar(c.flags, c.side);
    EXPECT_EQ(VWorkMWin::Instance().open(-1), 1);
    EXPECT_EQ(VTaskLedMWin::Instance().open(-1), c.ledsOpen ? 1 : 0);
    EXPECT_EQ(VTaskClientMWin::Instance().open(-1), 1);
    EXPECT_EQ(VWorkMWin::Instance().frame, c.work);
    EXPECT_EQ(VTaskLedMWin::Instance().frame.width(), c.leds.width());
    // A lamp window without lamps does not open, so only its zero width counts and its position is
    // left unchecked.
    if (c.ledsOpen) {
      EXPECT_EQ(VTaskLedMWin::Instance().frame, c.leds);
    }
    EXPECT_EQ(VTaskClientMWin::Instance().frame, c.client);
    // The cases reopen the windows without closing them, so a count of two also shows that open
    // drops the components of the case before.
    EXPECT_EQ(cmpCount(VWorkMWin::Instance()), 2);
    EXPECT_EQ(cmpCount(VTaskLedMWin::Instance()), c.leds.width() / 20);
    EXPECT_EQ(VWorkMWin::Instance().header.brush.fore, VColor(0x4208));
    EXPECT_EQ(VWorkMWin::Instance().onWndMovMsg(), 0);
  }
}

TEST_F(WindowKinds, TheFastWindowStandsOnTheRowAboveTheBar) {
  for (uint8_t side : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int(side));
    setBar(0x11, side);
    VFastMWin& f = VFastMWin::Instance();
    ASSERT_EQ(f.open(kFast), 1);
    // The record is 100 by 50, so on side 1 the left edge is 320 - 100 = 220. The top is 170 and
    // the last row 219, directly above the bar's first row 220.
    EXPECT_EQ(f.frame, VRect(side == 0 ? 0 : 220, 240 - 20 - 50, 100, 50));
    EXPECT_EQ(f.frame.bottom, 240 - 20 - 1);
    f.close();
  }
}

TEST_F(WindowKinds, IconsTakeAQuarterEachUpToFourAndShareTheWidthBeyond) {
  for (uint8_t side : {uint8_t{0}, uint8_t{1}}) {
    setBar(0x01, side);
    VWorkMWin::Instance().open(-1);
    VTaskLedMWin::Instance().open(-1);
    VTaskClientMWin& c = VTaskClientMWin::Instance();
    // Opening again for side 1 drops the six icons of the first round, so the count starts from
    // one again.
    c.open(-1);
    ASSERT_EQ(c.frame.width(), 240);
    for (int n = 1; n <= 6; ++n) {
      ASSERT_EQ(c.newItem(nullptr, nullptr), 1);
      if (n == 5) continue;
      SCOPED_TRACE(::testing::Message() << "side " << int(side) << ", " << n << " icons");
      // Up to four icons keep 240 / 4 = 60 pixels each; six share the width at 40 each.
      const int iw = n > 4 ? 240 / n : 60;
      EXPECT_EQ(c.header.cmpCount, n);
      for (int k = 0; k < n; ++k) {
        const VCmpBase* icon = cmpOf(c, k);
        // Frames are relative to the client window. On side 1 the icons run from the right: the
        // first of two starts at 180, the second at 120.
        EXPECT_EQ(icon->frame, VRect(side == 0 ? k * iw : 240 - (k + 1) * iw, 0, iw, 20)) << k;
        EXPECT_EQ(icon->flags & VKvWidget::kRefreshMask, 0x200u);
      }
      EXPECT_EQ(c.invalidCount, VManageWindow::kInvalidMax);
    }
    // A window with no icon of its own changes nothing.
    VManageWindow stranger;
    EXPECT_EQ(c.rmvItem(&stranger), 0);
    EXPECT_EQ(c.header.cmpCount, 6);
  }
}

TEST_F(WindowKinds, AnIconGoesWithItsPopUpInTheOrderOfThePopUpsThatHaveOne) {
  setBar(0x01, 0);
  VWorkMWin::Instance().open(-1);
  VTaskLedMWin::Instance().open(-1);
  VTaskClientMWin& c = VTaskClientMWin::Instance();
  c.open(-1);
  VManageWindow first, plain, second;
  first.flags |= VKvWidget::kHasCtrlBar;
  second.flags |= VKvWidget::kHasCtrlBar;
  VWinLink l0{&first}, l1{&plain}, l2{&second};
  for (VWinLink* l : {&l0, &l1, &l2}) KvHmiObj.popWinList.addBack(l);
  // An icon is matched to its pop-up by position, so icons must be added in the order of the
  // pop-up list. Pop-ups without a control bar are skipped in the count: second is third in the
  // list but owns icon 1.
  ASSERT_EQ(c.newItem(&first, nullptr), 1);
  ASSERT_EQ(c.newItem(&second, nullptr), 1);
  const VCmpBase* firstIcon = cmpOf(c, 0);
  EXPECT_EQ(c.rmvItem(&plain), 0) << "no control bar, no icon";
  // Emptied here so that the one rectangle found below comes from this removal and not from adding
  // the icons.
  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  EXPECT_EQ(c.rmvItem(&second), 1);
  EXPECT_EQ(c.header.cmpCount, 1);
  EXPECT_EQ(cmpOf(c, 0), firstIcon);
  EXPECT_EQ(firstIcon->frame, VRect(0, 0, 60, 20));
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 1) << "the client area is redrawn";
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], c.frame);
  // Links and windows are locals, so they must leave the global list before the test returns, or
  // it would point into a dead stack frame.
  for (VWinLink* l : {&l0, &l1, &l2}) l->unlink();
}

TEST_F(WindowKinds, CloseAndSwitchMessagesWaitWhileTheWindowIsLocked) {
  VBaseMWin& b = showBase(kBaseA, kCommonA);
  b.flags |= VKvWidget::kBusy;
  ASSERT_EQ(postProcMsg(&b, kPmSwitchWin, kBaseB, 0), 1);
  disposeProcMsg();
  EXPECT_EQ(b.winNo(), kBaseA) << "locked";
  // A message for a locked window is neither carried out nor lost: it is kept in lastMsgList, and
  // the next disposeProcMsg tries it again.
  EXPECT_EQ(lastMsgList.count(), 1);
  b.flags &= ~VKvWidget::kBusy;
  disposeProcMsg();
  EXPECT_EQ(b.winNo(), kBaseB);
  // The close of a locked window likewise.
  ChildWin* c = child(&b);
  KvHmiObj.curWinList->addBack(&VFastMWin::Instance().sibling);
  VFastMWin::Instance().open(kFast);
  VFastMWin::Instance().flags |= VKvWidget::kBusy;
  ASSERT_EQ(postProcMsg(&VFastMWin::Instance(), kPmCloseWin, 0, 0), 1);
  disposeProcMsg();
  EXPECT_EQ(VFastMWin::Instance().winNo(), kFast);
  VFastMWin::Instance().flags &= ~VKvWidget::kBusy;
  disposeProcMsg();
  EXPECT_EQ(VFastMWin::Instance().winNo(), 0xFFFF);
  // A window no longer in the tree is left alone.
  ASSERT_EQ(postProcMsg(c, kPmCloseWin, 0, 0), 1);
  disposeProcMsg();
  EXPECT_EQ(c->closes, 0);
}

}  // namespace
}  // namespace screen_test
