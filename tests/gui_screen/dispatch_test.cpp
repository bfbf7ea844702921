// Message dispatch on a simulated board with test windows and components: touches through the rings
// to the topmost component and back up, the touch signal, covering children, triggers, turned
// coordinates, the screen wake, keys through components and default functions, the ring pairs and
// the component press of process message 0x410.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpLeds.h"
#include "gui/graphics/orientation.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

// A component that logs what reaches it.
struct DCmp : VCmpBase {
  // Links the component into the window's cmpList as it is built, so a test needs no more than the
  // constructor call. The frame is relative to the window, while localRect has the same size with
  // its corner at 0,0.
  DCmp(VManageWindow* w, const VRect& r, std::string n, std::vector<std::string>* log)
      : VCmpBase(w), name(std::move(n)), log_(log) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
    flags |= kShown;
    insert(&w->cmpList);
  }
  int dealButtonDown() override {
    log_->push_back(name + " down");
    // Runs after the log entry and inside the press handler, which lets a test post further
    // messages while dispatch is still working on this one.
    if (onPress) onPress();
    return answer;
  }
  int dealButtonUp() override {
    log_->push_back(name + " up");
    return 1;
  }
  int dealTouchMov() override {
    log_->push_back(name + " move");
    return 1;
  }
  // With keyCode left at -1 the component matches none of the codes posted here, so a key test has
  // to give it a code first.
  int isKeyMatch(int key) const override { return key == keyCode; }
  int isEnable() const override { return enabled; }
  std::string name;
  std::vector<std::string>* log_;
  int answer = 1, keyCode = -1, enabled = 1;
  std::function<void()> onPress;
};

// A window whose default functions log and answer 1.
struct DWin : VManageWindow {
  using VManageWindow::VManageWindow;
  // push_back returns nothing, so the comma operator supplies the 1 that reports the function as
  // done. The window number in the entry shows which window ran it, as in "2 next".
  int doNext() override { return log->push_back(std::to_string(winNo()) + " next"), 1; }
  int doPrev() override { return log->push_back(std::to_string(winNo()) + " prev"), 1; }
  std::vector<std::string>* log = nullptr;
};

// Builds a touch record: in these tests kind 1 is a press, 2 a release and 3 a move. Width and
// height travel in x2 and y2 and stay 0 for a plain point.
VMsg touch(int kind, int x, int y, int w = 0, int h = 0) {
  VMsg m;
  m.kind = kind;
  m.x = static_cast<int16_t>(x);
  m.y = static_cast<int16_t>(y);
  m.x2 = static_cast<int16_t>(w);
  m.y2 = static_cast<int16_t>(h);
  return m;
}
// The key code sits in the high byte of x: code 40 is stored as 0x2800, and key1() is expected to
// give 40 back.
VMsg key(int kind, int code) {
  VMsg m;
  m.kind = kind;
  m.x = static_cast<int16_t>(code << 8);
  return m;
}

// Takes and discards records until the ring reports that it has none left. The rings are globals,
// so records from one test would otherwise be dispatched in the next.
template <class T, int32_t N>
void empty(RingList<T, N>& r) {
  T m;
  while (r.take(&m)) {
  }
}

class Dispatch : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    // A fatal failure in the base SetUp leaves that function but not this one, so it has to be
    // checked before the board is used further.
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    resetBackLightState();
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.scrFlags = 0;
    VKvHmiScr::connectMsgRows();
    empty(trigMsgList);
    empty(touchMsgList);
    empty(mouseMsgList);
    empty(keybdMsgList);
    empty(keyMsgList);
    VCmpTouchLed::touchState = 0;
    // With this bit at 0 a press on a dark screen also reaches the component under it; the wake
    // test sets the bit itself.
    setLb(sysreg::kLbWakeOnly, 0);
  }
  void TearDown() override {
    // The windows go first, while the board they were placed on still exists. The screen size is
    // then put back because the turned-coordinates test swaps it in the global.
    windows_.clear();
    system_info.lcdWidth = kScreenW;
    system_info.lcdHeight = kScreenH;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  // Places a window, marks it shown and gives it the fixture's log. The log pointer must be set
  // before a key is dispatched, as doNext and doPrev use it without a null check.
  DWin* window(const VRect& frame, int number, DWin* parent = nullptr) {
    DWin* w = placeWindow<DWin>(frame, number, windows_, parent);
    w->flags |= VKvWidget::kShown;
    w->log = &log_;
    return w;
  }
  DCmp* cmp(VManageWindow* w, const VRect& r, const std::string& name) { return new DCmp(w, r, name, &log_); }
  // A failing ASSERT leaves just this helper: the failure is recorded, but the calling test
  // carries on.
  void setLb(int n, uint8_t v) { ASSERT_EQ(lw().writeLBDat(n, &v, 1), 1); }
  int lb(int n) { return lw().readLBDat(n, 1) & 1; }
  void setLw(int n, int16_t v) { ASSERT_EQ(lw().writeLwDat(n, &v), 1); }
  // The touch position occupies two neighbouring registers, x and then y. The casts bring the
  // words back to signed 16-bit coordinates.
  VPoint touchPoint() {
    return VPoint(static_cast<int16_t>(lwWord(sysreg::kLwTouchX)),
                  static_cast<int16_t>(lwWord(sysreg::kLwTouchX + 1)));
  }
  // Both records are queued before one lookup call, so the tests using it also show that a single
  // call works through a press and its release.
  void tap(int x, int y) {
    touchMsgList.post(touch(1, x, y));
    touchMsgList.post(touch(2, x, y));
    KvHmiObj.LookupTouchMsgQueue();
  }

  std::vector<std::unique_ptr<VManageWindow>> windows_;
  std::vector<std::string> log_;
};

// ---- touches ----

TEST_F(Dispatch, TapPressesAndReleasesTheTopmostComponentUnderIt) {
  // On the screen "low" and "upper" both start at 60,60 with size 20, and "under" starts at 55,55
  // with size 40. The tap at 70,70 therefore lies in all three, and the log shows which one was
  // chosen.
  DWin* low = window(VRect(0, 0, 200, 200), 1);
  DWin* top = window(VRect(50, 50, 100, 100), 2);
  cmp(low, VRect(60, 60, 20, 20), "low");
  cmp(top, VRect(5, 5, 40, 40), "under");
  // A component that takes a touch for itself ends the walk (the others under it are pressed too).
  cmp(top, VRect(10, 10, 20, 20), "upper")->flags |= VKvWidget::kTouchOpaque;
  tap(70, 70);
  EXPECT_EQ(log_, (std::vector<std::string>{"upper down", "upper up"}));
  EXPECT_EQ(touchPoint(), VPoint(70, 70));
  EXPECT_EQ(lb(sysreg::kLbTouchPressed), 0);
  EXPECT_EQ(VCmpTouchLed::touchState, 8) << "the release";
  // A slot still held after the release would keep its component pressed, so the button slots and
  // the drag record must both be free again.
  for (const VHoldMsg& s : KvHmiObj.buttSlots) EXPECT_EQ(s.kind, VHoldMsg::kFree);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kFree);
  // Outside the top window the lower one takes it.
  log_.clear();
  // The top window ends at 50 + 100 = 150 and the low window at 200, so 165 falls in the low one.
  // Its component ends at 80 and is not hit.
  tap(165, 165);
  EXPECT_TRUE(log_.empty()) << "the low window has nothing there";
  EXPECT_EQ(VCmpTouchLed::touchState, 8);
}

TEST_F(Dispatch, PressOfAComponentSoundsTheBeeperAndSetsTheTouchState) {
  const int line = beepLine(100, 1);
  ASSERT_NE(line, 0);
  // The board logs pin changes as text; this is the entry that marks the beeper line going to 1.
  const std::string on = "gpio 0." + std::to_string(line) + " 1";
  DWin* w = window(VRect(0, 0, 100, 100), 1);
  cmp(w, VRect(0, 0, 50, 50), "c");
  for (int sound : {1, 0}) {
    SCOPED_TRACE(sound);
    setLw(sysreg::kLwBeepOption, static_cast<int16_t>(sound));
    // The log keeps growing over both passes, so the entries are counted before the press and
    // compared as a difference: one more with sound 1, none with sound 0.
    const size_t before = gpioLines(on);
    touchMsgList.post(touch(1, 10, 10));
    KvHmiObj.LookupTouchMsgQueue();
    EXPECT_EQ(VCmpTouchLed::touchState, 1);
    EXPECT_EQ(lb(sysreg::kLbTouchPressed), 1);
    EXPECT_EQ(gpioLines(on), before + static_cast<size_t>(sound));
    // Releases the press so that the second pass does not start with a component still held.
    touchMsgList.post(touch(2, 10, 10));
    KvHmiObj.LookupTouchMsgQueue();
  }
}

TEST_F(Dispatch, CoveringChildFlashesAndTheTouchGivesZero) {
  DWin* w = window(VRect(0, 0, 200, 200), 1);
  cmp(w, VRect(0, 0, 100, 100), "c");
  DWin* child = window(VRect(150, 150, 40, 40), 2, w);
  // The touch at 10,10 is far from this child at 150,150, yet the attribute makes the child block
  // its whole parent, including component "c".
  child->header.attributes = VManageWindow::kAttrCovering;
  // SetUp leaves the state at 0, which is also the expected result. Starting from 7 proves that
  // the dispatch wrote the 0.
  VCmpTouchLed::touchState = 7;
  touchMsgList.post(touch(1, 10, 10));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(child->flags & VKvWidget::kFlashing);
  EXPECT_EQ(child->counter, 2);
  EXPECT_EQ(VCmpTouchLed::touchState, 0);
}

TEST_F(Dispatch, TriggersGoFirstAlsoThosePostedDuringDispatch) {
  DWin* w = window(VRect(0, 0, 300, 200), 1);
  DCmp* a = cmp(w, VRect(0, 0, 50, 50), "a");
  cmp(w, VRect(100, 0, 50, 50), "b");
  cmp(w, VRect(200, 0, 50, 50), "c");
  touchMsgList.post(touch(1, 10, 10));
  touchMsgList.post(touch(2, 10, 10));
  // The trigger is posted after the two touches but aimed at "b", so "b" in front of "a" in the
  // log can come only from the trigger ring being served first.
  ASSERT_EQ(VManageWindow::MakeTrigMsg(nullptr, VRect(100, 0, 1, 1)), 1);
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(log_, (std::vector<std::string>{"b down", "b up", "a down", "a up"}));

  log_.clear();
  // The trigger is posted while "a" is being pressed, with the release of "a" already waiting in
  // the touch ring. It overtakes that release, which gives "a down", "c down". The lambda holds w
  // by value, and the window lives until TearDown.
  a->onPress = [w] { VManageWindow::MakeTrigMsg(w, VRect(200, 0, 1, 1)); };
  touchMsgList.post(touch(1, 10, 10));
  touchMsgList.post(touch(2, 10, 10));
  touchMsgList.post(touch(1, 110, 10));
  touchMsgList.post(touch(2, 110, 10));
  KvHmiObj.LookupTouchMsgQueue();
  // The trigger's release ends every held press, the first one's too.
  EXPECT_EQ(log_, (std::vector<std::string>{"a down", "c down", "a up", "c up", "b down", "b up"}));
}

// A trigger is aimed at its window and its area counts: it reaches a component that its area
// meets, in no other window.
TEST_F(Dispatch, TriggerIsAimedAtItsWindow) {
  DWin* low = window(VRect(0, 0, 300, 200), 1);
  DWin* top = window(VRect(0, 0, 300, 200), 2);
  cmp(low, VRect(20, 20, 10, 10), "low");
  cmp(top, VRect(100, 100, 10, 10), "top");
  // The corner 15,15 lies outside the component, which starts at 20,20. The 10 by 10 area reaches
  // up to 25 and overlaps it, so a test of the corner point alone would miss.
  ASSERT_EQ(VManageWindow::MakeTrigMsg(low, VRect(15, 15, 10, 10)), 1);
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(log_, (std::vector<std::string>{"low down", "low up"}));
}

TEST_F(Dispatch, PlainPointsAreTurnedOnAVerticalPanelAreasAreNot) {
  eeHwInfo.setModelCode(52);
  // The turning depends on the panel model as well as on the setting at offset 128, so the model's
  // part is confirmed before the setting is made.
  ASSERT_EQ(vertModeOfPanel(), 1);
  glob_append_info.setU32(128, 1);
  system_info.lcdWidth = kScreenH;  // the logical screen is portrait
  system_info.lcdHeight = kScreenW;
  const VPoint p(30, 200);
  const VPoint turned = tranHorigToVertCoord(p);
  // If turning left the point where it was, the comparisons below would hold without any turning
  // at all.
  ASSERT_NE(turned, p);
  touchMsgList.post(touch(1, p.x, p.y));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(touchPoint(), turned);
  // The same coordinates posted as a 10 by 10 area must arrive unchanged, since an area is already
  // given in logical coordinates.
  ASSERT_EQ(VManageWindow::MakeTrigMsg(nullptr, VRect(p.x, p.y, 10, 10)), 1);
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(touchPoint(), p);
  // Turned by 180 degrees as well.
  KvHmiObj.scrFlags = 1;
  touchMsgList.post(touch(1, p.x, p.y));
  KvHmiObj.LookupTouchMsgQueue();
  // The flip is applied to the turned point, not to the raw one.
  EXPECT_EQ(touchPoint(), tran2FlipDisp(turned));
}

TEST_F(Dispatch, DarkScreenIsWokenByTheFirstPress) {
  DWin* w = window(VRect(0, 0, 100, 100), 1);
  cmp(w, VRect(0, 0, 50, 50), "c");
  for (int wakeOnly : {1, 0}) {
    SCOPED_TRACE(wakeOnly);
    log_.clear();
    setLb(sysreg::kLbWakeOnly, static_cast<uint8_t>(wakeOnly));
    backLight(0);
    // Confirms that the screen is really dark; on a lit screen the press would be dispatched
    // whatever the wake bit says.
    ASSERT_EQ(lb(sysreg::kLbBacklightOff), 1);
    touchMsgList.post(touch(1, 20, 30));
    KvHmiObj.LookupTouchMsgQueue();
    EXPECT_EQ(lb(sysreg::kLbBacklightOn), 1);
    EXPECT_EQ(lb(sysreg::kLbTouchPressed), 1);
    EXPECT_EQ(touchPoint(), VPoint(20, 30));
    // The wake press updates the registers in both modes. With wakeOnly 1 the component sees
    // nothing; with 0 it logs its "down" at once.
    EXPECT_EQ(log_.size(), wakeOnly ? 0u : 1u);
    touchMsgList.post(touch(2, 20, 30));
    KvHmiObj.LookupTouchMsgQueue();
    // Lit, the next press is dispatched in any case.
    touchMsgList.post(touch(1, 20, 30));
    touchMsgList.post(touch(2, 20, 30));
    KvHmiObj.LookupTouchMsgQueue();
    // With wakeOnly 1 the log holds just the second tap, 2 entries. With 0 the first press and
    // release count too, which makes 4.
    EXPECT_EQ(log_.size(), wakeOnly ? 2u : 4u);
  }
}

TEST_F(Dispatch, MovesFollowTheDragAndTheReleaseEndsIt) {
  DWin* w = window(VRect(0, 0, 100, 100), 1);
  cmp(w, VRect(0, 0, 50, 50), "c");
  // Set by hand to a value other than 0, so that the 0 expected later shows that the release reset
  // it.
  VMsg::touchMoveStep = 8;
  touchMsgList.post(touch(1, 10, 10));
  touchMsgList.post(touch(3, 30, 40));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(log_, (std::vector<std::string>{"c down", "c move"}));
  EXPECT_EQ(touchPoint(), VPoint(30, 40));
  // A window move without component ends with the release, nothing redrawn.
  oldMovCtrMsg.kind = VHoldMsg::kMoving;
  // Stands for a window drag in progress, entered directly into the global record; the release
  // must clear it together with the touch drag.
  oldMovCtrMsg.window = w;
  touchMsgList.post(touch(2, 0, 0));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(oldMovCtrMsg.kind, VHoldMsg::kFree);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kFree);
  EXPECT_EQ(VMsg::touchMoveStep.load(), 0);
  touchMsgList.post(touch(3, 60, 60));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(log_.back(), "c up") << "no drag after the release";
}

// ---- the pairs ----

TEST_F(Dispatch, SyntheticTapAndKeyboardKeyPostBothOrNeither) {
  // The rings are filled until exactly this many places are left. A pair needs two: with 2 both
  // records arrive, with 1 neither does, because a press without its release would leave a
  // component held.
  struct Case {
    int freePlaces;
    int posted;  // records that arrive
  };
  for (const Case& c : {Case{2, 2}, Case{1, 0}}) {
    SCOPED_TRACE(c.freePlaces);
    empty(trigMsgList);
    while (trigMsgList.kSlots - 1 - trigMsgList.count() > c.freePlaces) trigMsgList.post(touch(9, 0, 0));
    EXPECT_EQ(VManageWindow::MakeTrigMsg(nullptr, VRect(1, 1, 1, 1)), c.posted ? 1 : 0);
    // A ring of kSlots holds kSlots - 1 records. The free places left are 2 - 2 = 0 when the pair
    // fits and 1 - 0 = 1 when it is refused.
    EXPECT_EQ(trigMsgList.kSlots - 1 - trigMsgList.count(), c.freePlaces - c.posted);
    empty(trigMsgList);

    empty(keyMsgList);
    while (keyMsgList.kSlots - 1 - keyMsgList.count() > c.freePlaces) postKeyMsg(key(9, 0));
    // One keyboard record of kind 266 stands for a whole keystroke and is turned into a key press
    // and a key release.
    keybdMsgList.post(key(266, 40));
    KvHmiObj.LookupTouchMsgQueue();
    EXPECT_EQ(keyMsgList.kSlots - 1 - keyMsgList.count(), c.freePlaces - c.posted);
    VMsg m;
    // The filler records are older and come out first. Taking count - posted of them leaves the
    // pair at the front of the ring.
    for (int i = keyMsgList.count() - c.posted; i > 0; --i) keyMsgList.take(&m);
    for (int k = 1; k <= c.posted; ++k) {
      ASSERT_EQ(keyMsgList.take(&m), 1);
      EXPECT_EQ(m.kind, k);
      EXPECT_EQ(m.key1(), 40);
    }
    empty(keyMsgList);
  }
  // One keyboard record per call; kind 265 is dropped.
  keybdMsgList.post(key(265, 1));
  keybdMsgList.post(key(266, 2));
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(keyMsgList.count(), 0);
  EXPECT_EQ(keybdMsgList.count(), 1);
  // The first call used up the dropped record alone, so the second call is needed to reach the
  // 266, which yields two key messages.
  KvHmiObj.LookupTouchMsgQueue();
  EXPECT_EQ(keyMsgList.count(), 2);
}

// ---- keys ----

TEST_F(Dispatch, KeyTakenByAComponentMovesTheFocus) {
  DWin* w = window(VRect(0, 0, 100, 100), 1);
  DCmp* a = cmp(w, VRect(0, 0, 10, 10), "a");
  DCmp* b = cmp(w, VRect(20, 0, 10, 10), "b");
  a->flags |= VKvWidget::kFocusable | VKvWidget::kFocused;
  // The focus is kept twice, as the window's pointer and as a flag on the component. Both are set
  // here, and both must have moved to "b" after the key.
  w->focus = a;
  b->flags |= VKvWidget::kFocusable;
  b->keyCode = 7;
  postKeyMsg(key(1, 7));
  postKeyMsg(key(2, 7));
  KvHmiObj.LookupKeyMsgQueue();
  EXPECT_EQ(log_, (std::vector<std::string>{"b down", "b up"}));
  EXPECT_EQ(w->focus, b);
  EXPECT_FALSE(a->flags & VKvWidget::kFocused);
  EXPECT_TRUE(b->flags & VKvWidget::kFocused);
  EXPECT_EQ(VCmpTouchLed::touchState, 8);
}

TEST_F(Dispatch, KeysThroughDefaultFunctionsAndRefusals) {
  // One key press and its expected outcome. The signal is the touch state afterwards: 1 when the
  // key was taken, 2 when a disabled component refused it and 4 when nobody took it.
  struct Case {
    const char* what;
    int model;
    int keyCode;
    int tableEntry;  // (function << 8) | key, 0 none
    int enabled;     // of the component matching key 9
    std::vector<std::string> log;
    int signal;
  };
  for (const Case& c : {
           Case{"the default key table", 100, 30, (2 << 8) | 30, 1, {"2 next"}, 1},
           Case{"model 233's key 101", 233, 101, 0, 1, {"2 next"}, 1},
           Case{"key 101 elsewhere is not taken", 100, 101, 0, 1, {}, 4},
           Case{"key 0 has no default function", 233, 0, 0, 1, {}, 4},
           Case{"a disabled component refuses with 2", 100, 9, 0, 0, {}, 2},
           Case{"an enabled one takes it", 100, 9, 0, 1, {"c down"}, 1},
       }) {
    SCOPED_TRACE(c.what);
    // The previous case's windows are destroyed before the screen is reset, so that each case
    // dispatches to its own two windows.
    windows_.clear();
    resetScreen();
    log_.clear();
    eeHwInfo.setModelCode(static_cast<uint8_t>(c.model));
    window(VRect(0, 0, 100, 100), 1);
    DWin* w = window(VRect(0, 0, 100, 100), 2);
    // An entry packs function and key: (2 << 8) | 30 is 542 and makes key 30 call doNext. Entry 0
    // leaves the window's table as it is.
    if (c.tableEntry) w->setDefKeyFuncTab(c.tableEntry);
    DCmp* k = cmp(w, VRect(0, 0, 10, 10), "c");
    // The component answers to key 9 in all cases, so keys 30, 101 and 0 pass it by and go on to
    // the default functions.
    k->keyCode = 9;
    k->enabled = c.enabled;
    postKeyMsg(key(1, c.keyCode));
    KvHmiObj.LookupKeyMsgQueue();
    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(VCmpTouchLed::touchState, c.signal);
  }
  eeHwInfo.setModelCode(100);
}

TEST_F(Dispatch, CoveredWindowKeepsTheKeyFromTheWindowsBelow) {
  DWin* low = window(VRect(0, 0, 100, 100), 1);
  // The lower window would run doNext for key 30 if the key got that far, so an empty log proves
  // that it was stopped above.
  low->setDefKeyFuncTab((2 << 8) | 30);
  DWin* top = window(VRect(0, 0, 100, 100), 2);
  window(VRect(10, 10, 20, 20), 3, top)->header.attributes = VManageWindow::kAttrCovering;
  postKeyMsg(key(1, 30));
  KvHmiObj.LookupKeyMsgQueue();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(VCmpTouchLed::touchState, 4);
}

// ---- process message 0x410 ----

TEST_F(Dispatch, PressOfAComponentByProcessMessage) {
  // Model 100 keeps the focus where it was and model 26 moves it to the pressed component; the
  // press and release are the same on both.
  for (int model : {100, 26}) {
    SCOPED_TRACE(model);
    windows_.clear();
    resetScreen();
    log_.clear();
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    DWin* w = window(VRect(0, 0, 100, 100), 5);
    DCmp* a = cmp(w, VRect(0, 0, 10, 10), "a");
    DCmp* b = cmp(w, VRect(20, 0, 10, 10), "b");
    a->flags |= VKvWidget::kFocusable | VKvWidget::kFocused;
    b->flags |= VKvWidget::kFocusable;
    w->focus = a;
    // The message carries the component's list node and the window number 5, and one message
    // produces both the press and the release.
    ASSERT_EQ(postProcMsg(&b->cmpNode, kPmPressCmp, 5, 0), 1);
    disposeProcMsg();
    EXPECT_EQ(log_, (std::vector<std::string>{"b down", "b up"}));
    EXPECT_EQ(w->focus, model == 26 ? b : a) << "the focus moves on models with a key reader";
    for (const VHoldMsg& s : KvHmiObj.buttSlots) EXPECT_EQ(s.kind, VHoldMsg::kFree);
    // No such window, or a component no longer in it: nothing.
    log_.clear();
    postProcMsg(&b->cmpNode, kPmPressCmp, 6, 0);
    b->remove();
    // The component has left the list but must stay allocated, as the queued messages still carry
    // the address of its node.
    postProcMsg(&b->cmpNode, kPmPressCmp, 5, 0);
    disposeProcMsg();
    EXPECT_TRUE(log_.empty());
    // After remove() the window no longer lists this component, so the test frees it, and does so
    // after the messages have been disposed of.
    delete b;
  }
  eeHwInfo.setModelCode(100);
}

}  // namespace
}  // namespace screen_test
