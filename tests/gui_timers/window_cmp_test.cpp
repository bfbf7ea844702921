// The window components built by the real factory in an opened window: the direct window by bit 0
// of its register, the indirect window by its number, both at the component's place; a hidden
// component's window minimised and shown again; the position register written after a drag and
// followed when it changes; a refused window tried again only on the next change; a window at the
// remembered address that is not the component's left alone; format 25 without the option word.
#include "gui/base/VMsg.h"
#include "gui/components/VCmpWindow.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VPopUpMWin.h"
#include "gui/screen/VWinKinds.h"
#include "timer_env.h"

namespace timer_test {
namespace {

constexpr int kX = 30, kY = 40, kW = 40, kH = 20;  // the component in window 1 at (10, 20)
constexpr int kScreenX = 10 + kX, kScreenY = 20 + kY;
constexpr int kShowLb = 1520;

pb::WindowCmpDesc windowCmp(const VRegAddr& reg, int16_t winNo = 2) {
  pb::WindowCmpDesc d;
  d.left = kX;
  d.top = kY;
  d.right = kX + kW - 1;
  d.bottom = kY + kH - 1;
  d.reg = reg;
  d.winNo = winNo;
  return d;
}

pb::WinRecordDesc smallWindow() {
  pb::WinRecordDesc w;
  w.right = 59;
  w.bottom = 29;
  return w;
}

class WindowCmps : public TimerEnv {
 protected:
  void SetUp() override {
    TimerEnv::SetUp();
    if (HasFatalFailure()) return;
    window0 = smallWindow();
    // The closes that the components post are carried out among the main loop's messages.
    setWinProcMsgRows();
  }
  void TearDown() override {
    // The pop-ups close with their parent.
    TimerEnv::TearDown();
  }
  // Windows 2-9 exist; the component is the only one of window 1.
  template <class C>
  C* openWith(int32_t code, const pb::WindowCmpDesc& d, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    std::vector<std::optional<pb::WinRecordDesc>> more(8, smallWindow());
    openWindow({{code,
                 [d, code, version](uint32_t at, uint32_t* end) {
                   return code == pb::kDirectWindowCode ? pb::directWindowRecords(at, d, version, end)
                                                        : pb::indirectWindowRecords(at, d, version, end);
                 }}},
               version, more);
    return cmp<C>(0);
  }
  // The indirect window on LW 300 with its position register on LW 310-311, which holds the
  // component's corner.
  VCmpIndirectWindow* openPlaced(int winNo) {
    pb::WindowCmpDesc d = windowCmp(lwWords(300, 2));
    d.options = VCmpWindow::kOptPosition;
    d.position = lwWords(310, 1);
    setLw(300, winNo);
    setLw(301, 0);
    setLw(310, kScreenX);
    setLw(311, kScreenY);
    return openWith<VCmpIndirectWindow>(pb::kIndirectWindowCode, d);
  }
  static VManageWindow* popUp(int n) { return KvHmiObj.FindPopMWin(n); }
  static VRect placed() { return VRect(kScreenX, kScreenY, kW, kH); }
};

TEST_F(WindowCmps, TheDirectWindowFollowsBitZero) {
  setLw(300, 0);
  auto* c = openWith<VCmpDirectWindow>(pb::kDirectWindowCode, windowCmp(lwWords(300)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->winNo, 2);
  EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
  EXPECT_EQ(c->swLibText(), 0);
  struct Step {
    int value;
    bool shown;
  };
  VManageWindow* first = nullptr;
  for (const Step& s : {Step{0, false}, Step{3, true}, Step{5, true}, Step{2, false}, Step{1, true}}) {
    SCOPED_TRACE(s.value);
    setLw(300, s.value);
    tick();
    tick();  // the close is handled among the messages of the next turn
    VManageWindow* w = popUp(2);
    ASSERT_EQ(w != nullptr, s.shown);
    if (w == nullptr) {
      EXPECT_EQ(c->sub, nullptr);
      continue;
    }
    EXPECT_EQ(w->frame, placed());
    EXPECT_EQ(w->parentWin(), &win_);
    EXPECT_EQ(c->sub, static_cast<VWinIf*>(w));
    if (s.value == 5) {
      EXPECT_EQ(w, first) << "bit 0 still 1: the same window";
    }
    first = w;
  }
}

TEST_F(WindowCmps, TheIndirectWindowShowsTheNumberItHolds) {
  // A 32-bit PLC register of a server that does not answer: the test sets its slot.
  VRegAddr dword = client_test::plcWord(kRemoteId, 100, 1, 0, 1);
  dword.elemBytes = 4;
  dword.addrUnit = 4;
  auto* c = openWith<VCmpIndirectWindow>(pb::kIndirectWindowCode, windowCmp(dword));
  ASSERT_NE(c, nullptr);
  struct Step {
    int32_t value;
    int window;  // -1 none
  };
  const Step steps[] = {{7, 7}, {9, 9}, {0, -1}, {0xFFFF, 0}, {3, 3}, {0x1FFFF, 0}, {0x10003, -1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.value);
    setBuffer(c->theReg(), 1, s.value);
    tick();
    tick();
    int open = 0;
    for (int n = 0; n <= 9; ++n) open += popUp(n) != nullptr;
    EXPECT_EQ(open, s.window >= 0 ? 1 : 0);
    if (s.window < 0) {
      EXPECT_EQ(c->sub, nullptr);
      continue;
    }
    VManageWindow* w = popUp(s.window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frame, placed());
    EXPECT_EQ(c->sub, static_cast<VWinIf*>(w));
  }
  EXPECT_EQ(VCmpIndirectWindow::selectedWindow(0), -1);
  EXPECT_EQ(VCmpIndirectWindow::selectedWindow(-1), 0);
  EXPECT_EQ(VCmpIndirectWindow::selectedWindow(12), 12);
}

TEST_F(WindowCmps, AHiddenComponentsWindowIsMinimisedAndShownWithIt) {
  setLb(kShowLb, false);
  setLw(300, 0);
  pb::WindowCmpDesc d = windowCmp(lwWords(300));
  pb::GradeCtrlDesc g;
  g.flags = 0x01 | 0x04;  // shown while the bit is on
  g.reg = lbBit(kShowLb);
  d.control.visibility = g;
  auto* c = openWith<VCmpDirectWindow>(pb::kDirectWindowCode, d);
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_NE(c->flags & VKvWidget::kHidden, 0u);
  setLw(300, 1);
  tick();
  VManageWindow* w = popUp(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->flags & VKvWidget::kShown, 0u) << "opened and minimised at once";
  setLb(kShowLb, true);
  tick();
  tick();
  EXPECT_NE(w->flags & VKvWidget::kShown, 0u);
  setLb(kShowLb, false);
  tick();
  tick();
  EXPECT_EQ(w->flags & VKvWidget::kShown, 0u);
}

TEST_F(WindowCmps, ThePositionRegisterReportsAndMovesTheWindow) {
  auto* c = openPlaced(0);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->regs[VCmpMessage::kGroupPosition].part, nullptr);
  EXPECT_EQ(c->regs[VCmpMessage::kGroupPosition].part->addr.count, 2) << "x and y";
  setLw(300, 4);
  tick();
  tick();
  VManageWindow* w = popUp(4);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->frame, placed()) << "the register holds its place";
  // Dragged on the screen: the new corner goes to the register, x then y.
  w->move(15, -5);
  tick();
  EXPECT_EQ(lwAt(310), kScreenX + 15);
  EXPECT_EQ(lwAt(311), kScreenY - 5);
  tick();
  EXPECT_EQ(w->frame, VRect(kScreenX + 15, kScreenY - 5, kW, kH)) << "stays where it was dragged";
  // The register moves it: 10 pixels right.
  setLw(310, kScreenX + 25);
  tick();
  EXPECT_EQ(w->frame, VRect(kScreenX + 25, kScreenY - 5, kW, kH));
  tick();
  EXPECT_EQ(w->frame, VRect(kScreenX + 25, kScreenY - 5, kW, kH));
  EXPECT_EQ(c->lastPos, VPoint(kScreenX + 25, kScreenY - 5));
}

TEST_F(WindowCmps, ARefusedWindowIsTriedAgainOnlyOnTheNextChange) {
  setLw(300, 0);
  auto* c = openWith<VCmpDirectWindow>(pb::kDirectWindowCode, windowCmp(lwWords(300)));
  ASSERT_NE(c, nullptr);
  // Window 2 is already shown, opened from elsewhere.
  VManageWindow* other = win_.creatSubWin(2, VRect::Zero());
  ASSERT_NE(other, nullptr);
  setLw(300, 1);
  tick();
  EXPECT_EQ(c->sub, nullptr);
  postLastMsg(other, kPmCloseWin, 0, 0);
  tick();
  ASSERT_EQ(popUp(2), nullptr);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(popUp(2), nullptr) << "the value did not change";
  setLw(300, 3);
  tick();
  ASSERT_NE(popUp(2), nullptr);
  EXPECT_EQ(popUp(2)->frame, placed());
}

TEST_F(WindowCmps, AWindowAtTheRememberedAddressThatIsNotItsOwnIsLeftAlone) {
  auto* c = openPlaced(7);
  ASSERT_NE(c, nullptr);
  tick();
  VManageWindow* seven = popUp(7);
  ASSERT_NE(seven, nullptr);
  // Closed by its own key; window 9 opened by other means, standing where the component remembers
  // its window (the address a new window is often given).
  postLastMsg(seven, kPmCloseWin, 0, 0);
  tick();
  ASSERT_EQ(popUp(7), nullptr);
  VManageWindow* nine = win_.creatSubWin(9, VRect(100, 100, 30, 20));
  ASSERT_NE(nine, nullptr);
  c->sub = nine;
  const VRect at = nine->frame;
  EXPECT_EQ(c->liveSub(), nullptr);
  // The register asks for a move and the value changes: window 9 is neither moved nor closed.
  setLw(310, kScreenX + 50);
  tick();
  EXPECT_EQ(nine->frame, at);
  setLw(300, 0);
  tick();
  tick();
  EXPECT_EQ(popUp(9), nine);
  EXPECT_EQ(nine->frame, at);
  EXPECT_EQ(c->sub, nullptr);
}

TEST_F(WindowCmps, FormatTwentyFiveReadsNoOptionWord) {
  pb::WindowCmpDesc d = windowCmp(lwWords(300), 3);
  d.options = VCmpWindow::kOptPosition;
  d.position = lwWords(310, 1);
  for (int32_t version : {25, 26}) {
    SCOPED_TRACE(version);
    // The option word and the position register written behind the block in both: format 25 does
    // not read them.
    tuneProject = [version](pb::Project& p) { p.formatVersion = version; };
    auto* c = openWith<VCmpDirectWindow>(pb::kDirectWindowCode, d, 26);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->winNo, 3);
    EXPECT_EQ(c->options, version > 25 ? VCmpWindow::kOptPosition : 0u);
    EXPECT_EQ(c->regs[VCmpMessage::kGroupPosition].part != nullptr, version > 25);
    auto* i = openWith<VCmpIndirectWindow>(pb::kIndirectWindowCode, d, 26);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->options, version > 25 ? VCmpWindow::kOptPosition : 0u);
  }
}

TEST_F(WindowCmps, AMainRegisterLongerThanAValueBuildsNoComponent) {
  for (int16_t words : {4, 5, 100}) {
    SCOPED_TRACE(words);
    // Up to 8 bytes the component is built; beyond, the factory refuses the record.
    openWith<VCmpIndirectWindow>(pb::kIndirectWindowCode, windowCmp(lwWords(300, words)));
    EXPECT_EQ(cmp<VCmpBase>(0) != nullptr, words <= 4);
  }
}

}  // namespace
}  // namespace timer_test
