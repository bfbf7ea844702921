// The operation confirmation: a confirming press opens the confirm window centred and does
// nothing else; LW 9370 (1 confirm, 2 cancel, other values ignored) or the time-out ends it, the
// confirm window is sent its close, LW 9370 is 0 again. The confirmed component acts only when it
// still may, its release follows, and a window closed meanwhile takes its components with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/VTimer.h"
#include "gui/components/VCmpInput.h"
#include "gui/screen/VPopUpMWin.h"
#include "gui/services/VAppendGlobSettings.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

constexpr int32_t kEntryCode = 0x7101;
// These numbers are also the indexes into the window table that SetUp() builds.
constexpr int kOwnerWin = 1, kConfirmWin = 2, kOtherWin = 3;

// A component that records the presses and releases that reach it, so a test can tell a held-back
// press from one that was carried out.
struct ConfirmCmp : TestCmp {
  using TestCmp::TestCmp;
  // The 3 here becomes 30 in OpCnfmCtrl.remaining, which is counted in timer_info ticks.
  int maxConfirmTime() const override { return 3; }
  int isEnable() const override { return enabled; }
  int dealButtonDown() override {
    // The point is read from curMsg at the time of the call, which shows where a confirmed press
    // is replayed.
    pressedAt.push_back(curMsg.point());
    return 1;
  }
  int dealButtonUp() override { return ++releases, 0; }
  VOpConfirmCtrl getOpCnfmInf() const override {
    VOpConfirmCtrl c = VCmpBase::getOpCnfmInf();
    // Only the component with kEntryCode, cmp(1), is confirmed through the entry hooks; cmp(0)
    // gets the plain press and release.
    if (code == kEntryCode) c.flags |= VOpConfirmCtrl::kEntry;
    return c;
  }
  int enabled = 1;
  std::vector<VPoint> pressedAt;
  int releases = 0;
};

void confirmFactory(VManageWindow* w, const GlobalTypeOffset& e) {
  w->addCmpt(new ConfirmCmp(e.offset, e.typeCode));
}

// At namespace scope because the hook lambdas capture nothing and could not reach a fixture
// member.
std::vector<std::string> g_entry;

// Builds a project with an owner window holding two confirming components and a confirm window of
// 100 x 50, then opens the owner window. The tests press a component, write the answer word and
// run OpCnfmCtrl.polling() by hand in place of the main loop.
class Confirm : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    // Has to be in place before win_->open(), since cmp() casts the window's components to
    // ConfirmCmp.
    VManageWindow::cmpFactory = confirmFactory;
    OpCnfmCtrl.init();
    g_entry.clear();
    VOpConfirmCtrl::entryEnter = [](VCmpBase*) { return g_entry.push_back("enter"), 1; };
    VOpConfirmCtrl::entryEsc = [](VCmpBase*) { return g_entry.push_back("esc"), 1; };
    VOpConfirmCtrl::entryActive = nullptr;
    std::vector<std::optional<WinRecordDesc>> wins(4);
    WinRecordDesc owner;
    // Right and bottom are inclusive, so 0 to 319 is 320 pixels wide.
    owner.right = 319;
    owner.bottom = 239;
    owner.components = {WinComponent{1, cmpRecord(10, 10, 59, 39), std::nullopt},
                        WinComponent{kEntryCode, cmpRecord(70, 10, 119, 39), std::nullopt}};
    wins[kOwnerWin] = owner;
    WinRecordDesc box;
    box.left = 5;
    box.top = 5;
    box.right = 104;  // 100 x 50
    box.bottom = 54;
    wins[kConfirmWin] = box;
    wins[kOtherWin] = owner;
    project_builder::Project p;
    project_builder::setWindows(p, wins);
    p.setSetting32(project_builder::settings::kConfirmWinNo, kConfirmWin);
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    applyChain(*file);
    timer_info.store(1000);
    win_ = new VManageWindow();
    KvHmiObj.curWinList->addBack(&win_->sibling);
    ASSERT_EQ(win_->open(kOwnerWin), 1);
    // Starts each test without an answer in the word.
    answer(0);
  }
  void TearDown() override {
    delete win_;
    OpCnfmCtrl.init();
    // The entries' own hooks again, for the tests that follow in this program.
    VOpConfirmCtrl::entryEnter = VCmpInput::confirmEnter;
    VOpConfirmCtrl::entryEsc = VCmpInput::confirmEsc;
    VOpConfirmCtrl::entryActive = VCmpInput::confirmActive;
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  ConfirmCmp* cmp(int i) const { return static_cast<ConfirmCmp*>(cmpAt(*win_, i)); }
  void answer(int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    lw().writeLwDat(VOpConfirmCtrl::kAnswerWord, &w);
  }
  int answerWord() const { return lwWord(VOpConfirmCtrl::kAnswerWord); }
  // A press at (x, y) as the touch dispatch makes it.
  static int press(VCmpBase* c, int x, int y) {
    curMsg.x = static_cast<int16_t>(x);
    curMsg.y = static_cast<int16_t>(y);
    int beep = 0;
    return c->buttonDowningCmp(beep);
  }
  static std::vector<VProcMsg> closes() {
    std::vector<VProcMsg> out;
    VProcMsg m;
    // Takes every message off the list and keeps only the closes, so a second call reports only
    // what was posted since.
    while (lastMsgList.take(&m) == 1)
      if (m.kind == kPmCloseWin) out.push_back(m);
    return out;
  }
  // Turns of the main loop's step until the record is idle, one tick a turn; the turns taken.
  static int pollUntilIdle(int maxTurns) {
    for (int t = 0; t < maxTurns; ++t) {
      // The poll comes before the tick, so turn n sees n - 1 ticks gone by. A record still pending
      // after maxTurns gives -1.
      OpCnfmCtrl.polling();
      if (OpCnfmCtrl.remaining <= 0) return t + 1;
      timer_info.fetch_add(1);
    }
    return -1;
  }

  VManageWindow* win_ = nullptr;
};

TEST_F(Confirm, PressOpensTheConfirmWindowCentredAndDoesNothing) {
  ConfirmCmp* c = cmp(0);
  EXPECT_EQ(press(c, 30, 20), 0);
  EXPECT_TRUE(c->pressedAt.empty());
  VManageWindow* box = KvHmiObj.FindPopMWin(kConfirmWin);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWin(), win_);
  // The box covers 110 to 209 and 95 to 144; the integer midpoints are 319 / 2 = 159 and 239 / 2 =
  // 119, those of the owner window.
  EXPECT_EQ(box->frame, VRect(110, 95, 100, 50));  // centred on (159, 119)
  EXPECT_EQ(OpCnfmCtrl.remaining, 30);
  EXPECT_EQ(OpCnfmCtrl.component, c);
  EXPECT_EQ(OpCnfmCtrl.window, kOwnerWin);
  EXPECT_EQ(OpCnfmCtrl.touchPoint, VPoint(30, 20).packed());
  EXPECT_EQ(OpCnfmCtrl.flags, 0u);
  // The finger's release finds no held button.
  for (const VHoldMsg& s : KvHmiObj.buttSlots) EXPECT_NE(s.component, c);
  // A second confirming press meanwhile is dropped.
  EXPECT_EQ(press(cmp(1), 80, 20), 0);
  EXPECT_EQ(OpCnfmCtrl.component, c);
  EXPECT_EQ(KvHmiObj.PopWins(), 1);
}

TEST_F(Confirm, AnswersTimesOutAndEnableAtAnswerTime) {
  struct Case {
    int answer;  // 0: none
    bool enabledAtAnswer;
    bool acts;
  };
  // Value 7 is no answer and must run into the time-out just as 0 does; only answer 1 with the
  // component enabled acts.
  const Case cases[] = {{1, true, true},  {1, false, false}, {2, true, false}, {2, false, false},
                        {7, true, false}, {7, false, false}, {0, true, false}, {0, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << k.answer << " enabled " << k.enabledAtAnswer);
    ConfirmCmp* c = cmp(0);
    c->pressedAt.clear();
    c->releases = 0;
    c->enabled = 1;
    ASSERT_EQ(press(c, 30, 20), 0);
    VManageWindow* box = KvHmiObj.FindPopMWin(kConfirmWin);
    ASSERT_NE(box, nullptr);
    OpCnfmCtrl.polling();  // a turn without answer
    // Changed after the press was accepted, so the outcome depends on the state at answer time and
    // not at press time.
    c->enabled = k.enabledAtAnswer ? 1 : 0;
    // A point away from the press: the component must still see (30, 20), and curMsg must hold
    // (300, 200) again afterwards.
    curMsg.x = 300;
    curMsg.y = 200;
    answer(k.answer);
    const int turns = pollUntilIdle(40);
    if (k.answer == 1 || k.answer == 2)
      EXPECT_EQ(turns, 1);
    else
      EXPECT_EQ(turns, 31);  // 30 ticks after the turn that first counted
    EXPECT_EQ(c->pressedAt.size(), k.acts ? 1u : 0u);
    EXPECT_EQ(c->releases, k.acts ? 1 : 0);
    if (k.acts) {
      EXPECT_EQ(c->pressedAt[0], VPoint(30, 20));
    }
    EXPECT_EQ(curMsg.point(), VPoint(300, 200));
    const auto posted = closes();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].target, box);
    EXPECT_EQ(answerWord(), 0);
    EXPECT_EQ(OpCnfmCtrl.component, nullptr);
    EXPECT_EQ(OpCnfmCtrl.window, -1);
    // Nothing more from later turns.
    OpCnfmCtrl.polling();
    EXPECT_TRUE(closes().empty());
    // The record only posts the close message and nothing here dispatches it, so the window is
    // closed by hand for the next case.
    box->close();
  }
}

TEST_F(Confirm, ConfirmedPressIsInvalidated) {
  ConfirmCmp* c = cmp(0);
  ASSERT_EQ(press(c, 30, 20), 0);
  // Cleared after the press, so that only the invalidation made by the confirmed action is
  // counted.
  win_->invalidCount = 0;
  answer(1);
  OpCnfmCtrl.polling();
  ASSERT_EQ(c->pressedAt.size(), 1u);
  ASSERT_EQ(win_->invalidCount, 1);
  EXPECT_EQ(win_->invalidRects[0], c->frame);
}

// An idle record (remaining -1) leaves the word alone; it is cleared only when a pending
// confirmation ends.
TEST_F(Confirm, StaleAnswerWithNothingPendingChangesNothing) {
  answer(1);
  OpCnfmCtrl.polling();
  EXPECT_EQ(answerWord(), 1);
  EXPECT_TRUE(closes().empty());
  EXPECT_EQ(OpCnfmCtrl.remaining, -1);
}

TEST_F(Confirm, OwnerClosedAndReopenedOnlyClosesTheConfirmWindow) {
  ConfirmCmp* c = cmp(0);
  ASSERT_EQ(press(c, 30, 20), 0);
  VManageWindow* box = KvHmiObj.FindPopMWin(kConfirmWin);
  ASSERT_NE(box, nullptr);
  win_->close();  // its components go; the confirm window stays open
  EXPECT_EQ(OpCnfmCtrl.component, nullptr);
  // The window number matches the recorded one again, so only the cleared component pointer keeps
  // the answer from pressing the new component.
  ASSERT_EQ(win_->open(kOwnerWin), 1);  // a PLC switch and back: new components, same number
  answer(1);
  OpCnfmCtrl.polling();
  EXPECT_TRUE(cmp(0)->pressedAt.empty());
  const auto posted = closes();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].target, box);
  EXPECT_EQ(answerWord(), 0);
}

TEST_F(Confirm, EntryHooksOnConfirmCancelTimeOutAndInactivity) {
  struct Case {
    int answer;
    bool active;
    const char* want;
  };
  const Case cases[] = {{1, true, "enter"}, {2, true, "esc"}, {0, true, "esc"}, {1, false, "esc"}};
  // Static so that the lambda can read it without a capture.
  static bool active = true;
  VOpConfirmCtrl::entryActive = [](VCmpBase*) { return active ? 1 : 0; };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << k.answer << " active " << k.active);
    g_entry.clear();
    active = true;
    ConfirmCmp* e = cmp(1);
    ASSERT_EQ(press(e, 80, 20), 0);
    EXPECT_EQ(OpCnfmCtrl.flags, VOpConfirmCtrl::kEntry);
    VManageWindow* box = KvHmiObj.FindPopMWin(kConfirmWin);
    ASSERT_NE(box, nullptr);
    // Goes inactive only after the press was accepted: answer 1 then ends in the esc hook instead
    // of enter.
    active = k.active;
    answer(k.answer);
    ASSERT_GT(pollUntilIdle(40), 0);
    EXPECT_EQ(g_entry, (std::vector<std::string>{k.want}));
    EXPECT_TRUE(e->pressedAt.empty());
    EXPECT_EQ(answerWord(), 0);
    // Drops the posted close so that it does not stay on the list for the next case.
    closes();
    box->close();
  }
}

TEST_F(Confirm, NoConfirmWindowDropsThePress) {
  glob_append_info.setU32(glob_field::kConfirmWin, 40);  // no such window
  ConfirmCmp* c = cmp(0);
  EXPECT_EQ(press(c, 30, 20), 0);
  EXPECT_TRUE(c->pressedAt.empty());
  EXPECT_EQ(OpCnfmCtrl.remaining, -1);
  // This window exists but is already open in curWinList, so it cannot serve as the confirm window
  // and the press is dropped as well.
  glob_append_info.setU32(glob_field::kConfirmWin, kOwnerWin);  // a window of the current list
  EXPECT_EQ(press(c, 30, 20), 0);
  EXPECT_EQ(OpCnfmCtrl.remaining, -1);
}

TEST_F(Confirm, ClosingStepsReportWhetherTheConfirmWindowWasOpen) {
  ASSERT_EQ(press(cmp(0), 30, 20), 0);
  // Called directly, finish() posts the close and returns 1 but does not press the component; that
  // part belongs to the confirmed path in polling().
  EXPECT_EQ(OpCnfmCtrl.finish(), 1);
  EXPECT_EQ(closes().size(), 1u);
  EXPECT_TRUE(cmp(0)->pressedAt.empty());
  KvHmiObj.FindPopMWin(kConfirmWin)->close();
  // Closed by other means: the answer still clears the word.
  ASSERT_EQ(press(cmp(0), 30, 20), 0);
  KvHmiObj.FindPopMWin(kConfirmWin)->close();
  answer(2);
  // With the confirm window gone, esc() returns 0 and posts no close, yet it still resets the
  // record and the answer word.
  EXPECT_EQ(OpCnfmCtrl.esc(), 0);
  EXPECT_TRUE(closes().empty());
  EXPECT_EQ(answerWord(), 0);
  EXPECT_EQ(OpCnfmCtrl.remaining, -1);
}

}  // namespace
}  // namespace screen_test
