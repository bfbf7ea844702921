// Window input: keypad focus and navigation, the default key table, wheel and hover with covering
// children, moving, showing and hiding with the following children (and the window events they
// send), the mode-set window table, and lending the common window's components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// A window of the tests that moves and answers the wheel and hover itself.
struct InputWin : VManageWindow {
  using VManageWindow::VManageWindow;
  // Records the step and then really moves the window through moving(), so later steps of a test
  // have to reckon with the new frame.
  void move(int dx, int dy) override {
    moves.emplace_back(dx, dy);
    moving(dx, dy);
  }
  int wheel(int) override { return ownWheel; }
  // Returns how many rectangles were written: none for an empty `hot` or a capacity below 1,
  // otherwise one.
  int hotRects(VRect* rects, int capacity) override {
    if (hot.isEmpty() || capacity < 1) return 0;
    rects[0] = hot;
    return 1;
  }
  std::vector<std::pair<int, int>> moves;
  int ownWheel = 0;
  VRect hot = VRect::Zero();
};

class WindowInput : public WindowEnv {
 protected:
  // The window is put together by hand, without a project file. Linking it has to follow the base
  // SetUp, which initialises the window lists anew. The frame covers x 100 to 199 and y 50 to 129,
  // and the pointer positions in the tests are chosen around these edges.
  void SetUp() override {
    WindowEnv::SetUp();
    w_.frame = VRect(100, 50, 100, 80);
    w_.replaceRect();
    KvHmiObj.curWinList->addBack(&w_.sibling);
  }
  // Offset 0 keeps the TestCmp constructor from reading a project record, so colour and flags come
  // from here. The frame is relative to the window, and components stand in the list in the order
  // they are added.
  TestCmp* add(InputWin& w, VRect frame, uint32_t setFlags = 0) {
    auto* c = new TestCmp(0, 0);
    c->frame = frame;
    c->flags |= setFlags;
    c->parent = &w;
    c->insert(&w.cmpList);
    return c;
  }
  // Unlike a component's frame, a child's frame is in screen coordinates. The attributes decide
  // whether the child follows its parent, covers it or may be dragged only inside it.
  InputWin* child(InputWin& parentWin, VRect frame, uint8_t attributes) {
    auto* c = new InputWin(&parentWin);
    c->frame = frame;
    c->replaceRect();
    c->header.attributes = attributes;
    parentWin.childList.addBack(&c->sibling);
    return c;
  }
  // Takes screen coordinates, and must be called before each wheel, hover or move step that needs
  // a new pointer position, because curMsg keeps the old one.
  void pointAt(int x, int y) {
    curMsg.x = static_cast<int16_t>(x);
    curMsg.y = static_cast<int16_t>(y);
  }
  static bool focused(const TestCmp* c) { return (c->flags & VKvWidget::kFocused) != 0; }

  InputWin w_;
};

// ---- keypad ----

TEST_F(WindowInput, NextWithOneFocusableComponent) {
  add(w_, VRect(0, 0, 10, 10));
  TestCmp* f = add(w_, VRect(20, 0, 10, 10), VKvWidget::kFocusable);
  add(w_, VRect(40, 0, 10, 10));
  EXPECT_EQ(w_.doNext(), 1);
  EXPECT_EQ(w_.focus, f);
  EXPECT_TRUE(focused(f));
  EXPECT_EQ(VMsg::keyHoldProg.keyClass, 2);
  // The first move of the focus invalidated something, so the count is reset to show that a
  // refused move repaints nothing.
  w_.invalidCount = 0;
  EXPECT_EQ(w_.doNext(), 0);  // the only one has the focus already
  EXPECT_EQ(w_.doPrev(), 0);
  EXPECT_EQ(w_.focus, f);
  EXPECT_TRUE(focused(f));
  EXPECT_EQ(w_.invalidCount, 0);
}

TEST_F(WindowInput, FocusMovesWrapInListOrderAndSkipTheUnfocusable) {
  TestCmp* f0 = add(w_, VRect(0, 0, 10, 10), VKvWidget::kFocusable);
  add(w_, VRect(10, 0, 10, 10));
  TestCmp* f1 = add(w_, VRect(20, 0, 10, 10), VKvWidget::kFocusable);
  TestCmp* f2 = add(w_, VRect(30, 0, 10, 10), VKvWidget::kFocusable);
  // With no focus yet, the first step takes f0. After f2 the search wraps to f0, and the walk ends
  // on f1, which is where the backward walk starts.
  const std::vector<TestCmp*> forward{f0, f1, f2, f0, f1};
  for (TestCmp* want : forward) {
    EXPECT_EQ(w_.doNext(), 1);
    EXPECT_EQ(w_.focus, want);
  }
  const std::vector<TestCmp*> backward{f0, f2, f1, f0};
  for (TestCmp* want : backward) {
    EXPECT_EQ(w_.doPrev(), 1);
    EXPECT_EQ(w_.focus, want);
  }
  // Counts the flag itself and not just w_.focus: a move that left the flag set on the old
  // component would give more than 1.
  int holding = 0;
  for (TestCmp* c : {f0, f1, f2}) holding += focused(c);
  EXPECT_EQ(holding, 1);
  // The move invalidated both components.
  w_.invalidCount = 0;
  // The focus stands on f0 after the backward walk, so this step goes to f1. The old component is
  // invalidated first, then the new one.
  w_.doNext();
  ASSERT_EQ(w_.invalidCount, 2);
  EXPECT_EQ(w_.invalidRects[0], f0->frame);
  EXPECT_EQ(w_.invalidRects[1], f1->frame);
}

TEST_F(WindowInput, FocusComponentTakesTheKeysFirst) {
  TestCmp* f = add(w_, VRect(0, 0, 10, 10), VKvWidget::kFocusable);
  TestCmp* g = add(w_, VRect(20, 0, 10, 10), VKvWidget::kFocusable);
  // Without a focus component there is nobody to pass the keys to, and the window reports them as
  // not handled.
  EXPECT_EQ(w_.doUp(), 0);
  EXPECT_EQ(w_.doExe(), 0);
  EXPECT_EQ(w_.doEsc(), 0);
  ASSERT_EQ(w_.shiftCmpFocus(&f->cmpNode), 1);
  // Giving the focus to the component that has it already is no change, hence 0.
  EXPECT_EQ(w_.shiftCmpFocus(&f->cmpNode), 0);
  // A component that answers 1 has used the key, so the focus stays on f although g could take it.
  f->nextAnswer = 1;
  EXPECT_EQ(w_.doNext(), 1);
  EXPECT_EQ(w_.focus, f);
  f->nextAnswer = 0;

  // Execute: the component's own answer, else a press.
  f->exeAnswer = 1;
  EXPECT_EQ(w_.doExe(), 1);
  EXPECT_EQ(f->presses, 0);
  f->exeAnswer = 0;
  // The press counts as handled even though the component's pressAnswer is 0.
  EXPECT_EQ(w_.doExe(), 1);
  EXPECT_EQ(f->presses, 1);

  // Escape: the component's own answer keeps the focus, else the focus is dropped.
  f->escAnswer = 1;
  EXPECT_EQ(w_.doEsc(), 1);
  EXPECT_EQ(w_.focus, f);
  f->escAnswer = 0;
  EXPECT_EQ(w_.doEsc(), 1);
  EXPECT_EQ(w_.focus, nullptr);
  EXPECT_FALSE(focused(f));
  EXPECT_FALSE(focused(g));
}

TEST_F(WindowInput, DefaultKeyTable) {
  struct Step {
    int value;
    int key;
    uint32_t entry;
  };
  // The low byte of a value is the key, the high byte the function, and the first setting of a key
  // wins. Function 0 is stored as 0x80 so that the entry is not zero and counts as taken: after
  // 0x0005, the value 0x0305 finds key 5 occupied.
  const Step steps[] = {
      {0x0103, 3, 1},                     // key 3, function 1
      {0x0203, 3, 1},                     // already set: unchanged
      {0x0005, 5, 0x80},                  // an explicit function 0 still blocks later settings
      {0x0305, 5, 0x80}, {0x0706, 6, 0},  // function above 6: ignored
      {0x0100, 0, 0},                     // key 0: ignored
      {0x06FF, 255, 6},  {0xFF04, 4, 0},  // function 0xFF: ignored
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.value);
    w_.setDefKeyFuncTab(s.value);
    // Key 0 has no entry, as its index would be -1.
    if (s.key > 0) {
      EXPECT_EQ(w_.defKeyTab[s.key - 1], s.entry);
    }
  }
  // The whole table is counted to catch a write to an entry that no step looked at. Three remain:
  // keys 3, 5 and 255.
  int set = 0;
  for (uint32_t e : w_.defKeyTab) set += e != 0;
  EXPECT_EQ(set, 3);
}

TEST_F(WindowInput, ControlBarIsTheFirstComponentThatSaysSo) {
  add(w_, VRect(0, 0, 5, 5));
  TestCmp* bar = add(w_, VRect(0, 0, 5, 5));
  bar->ctlBar = 1;
  // A second bar later in the list, so that finding the last one would fail.
  add(w_, VRect(0, 0, 5, 5))->ctlBar = 1;
  EXPECT_EQ(w_.findCtlBar(), bar);
}

// ---- wheel and hover ----

TEST_F(WindowInput, WheelInsideAndOutside) {
  TestCmp* under = add(w_, VRect(0, 0, 50, 50));
  TestCmp* over = add(w_, VRect(10, 10, 20, 20));
  TestCmp* elsewhere = add(w_, VRect(60, 0, 10, 10));
  // The point lies in `under` (0 to 49) and in `over` (10 to 29), but not in `elsewhere`, which
  // starts at x 60.
  pointAt(115, 65);  // (15, 15) in the window
  EXPECT_EQ(w_.dealWheel(1), 1);
  EXPECT_EQ(under->wheels, 1);
  EXPECT_EQ(over->wheels, 1);
  EXPECT_EQ(elsewhere->wheels, 0);
  EXPECT_EQ(dirtyCount(), 0);  // nothing took it: still taken

  over->wheelAnswer = 1;
  w_.invalidCount = 0;
  EXPECT_EQ(w_.dealWheel(-1), 1);
  ASSERT_EQ(w_.invalidCount, 1);
  EXPECT_EQ(w_.invalidRects[0], over->frame);

  // The window's own wheel when no component takes it.
  over->wheelAnswer = 0;
  // When the window itself takes the wheel, its whole visible rectangle goes to the screen's dirty
  // list, not to the window's invalid rectangles as for a component.
  w_.ownWheel = 1;
  KvHmiObj.ScreenDirtyRects.count = 0;
  EXPECT_EQ(w_.dealWheel(1), 1);
  ASSERT_EQ(dirtyCount(), 1);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], w_.calcWinCutRect());

  // One pixel left of the window's edge at x 100. The count of 3 for `under` comes from the three
  // calls made inside the window; this one does not reach it.
  pointAt(99, 65);
  EXPECT_EQ(w_.dealWheel(1), 0);
  EXPECT_EQ(under->wheels, 3);
  pointAt(115, 65);
  w_.flags &= ~VKvWidget::kShown;
  EXPECT_EQ(w_.dealWheel(1), 0);
}

TEST_F(WindowInput, CoveringChildTakesWheelAndHover) {
  TestCmp* c = add(w_, VRect(0, 0, 50, 50));
  c->hot = VRect(10, 10, 10, 10);
  pointAt(115, 65);
  EXPECT_EQ(w_.getMouseStatus(), 1);
  w_.hot = VRect(150, 100, 10, 10);  // the window's own, in screen coordinates
  // In the window this is (55, 55), outside the component's hot area of 10 to 19, so the answer
  // comes from the window's own rectangle.
  pointAt(155, 105);
  EXPECT_EQ(w_.getMouseStatus(), 1);
  pointAt(170, 105);
  EXPECT_EQ(w_.getMouseStatus(), 0);
  pointAt(99, 65);
  EXPECT_EQ(w_.getMouseStatus(), 3);

  // The child's small frame is nowhere near the pointer: the attribute makes it cover the parent,
  // not its area.
  InputWin* cover = child(w_, VRect(0, 0, 5, 5), VManageWindow::kAttrCovering);
  EXPECT_EQ(w_.isCovered(), 1);
  EXPECT_EQ(w_.coverSubWin(), cover);
  pointAt(115, 65);
  EXPECT_EQ(w_.getMouseStatus(), 0);  // above a hot area, but covered
  // The wheel is reported as taken, yet the component under the pointer is not asked.
  EXPECT_EQ(w_.dealWheel(1), 1);
  EXPECT_EQ(c->wheels, 0);
}

// ---- moving ----

TEST_F(WindowInput, MovingMarksTheOldAndTheNewPlace) {
  const VRect before = w_.frame;
  w_.moving(10, -20);
  EXPECT_EQ(w_.frame, VRect(110, 30, 100, 80));
  EXPECT_EQ(w_.localRect, VRect(0, 0, 100, 80));
  // Asks whether some dirty rectangle contains the point, so the test does not depend on how the
  // old and new places are split or merged.
  auto dirty = [](VPoint p) {
    for (int i = 0; KvHmiObj.getDirtyRect(i) != nullptr; ++i)
      if (KvHmiObj.getDirtyRect(i)->contains(p)) return true;
    return false;
  };
  for (const VRect& r : {before, w_.frame})
    for (VPoint p :
         {r.topLeft(), VPoint(r.right, r.top), VPoint(r.left, r.bottom), VPoint(r.right, r.bottom)})
      EXPECT_TRUE(dirty(p)) << p.x << "," << p.y;
  // The old frame starts at y 50 and the new one at y 30, so row 29 belongs to neither.
  EXPECT_FALSE(dirty(VPoint(100, 29)));
}

TEST_F(WindowInput, FollowingChildrenMoveAndTheCentreIsTheScreens) {
  InputWin* follows = child(w_, VRect(110, 60, 10, 10), VManageWindow::kAttrFollowParent);
  InputWin* stays = child(w_, VRect(130, 60, 10, 10), 0);
  w_.moveSubWin(5, 6);
  EXPECT_EQ(follows->moves, (std::vector<std::pair<int, int>>{{5, 6}}));
  EXPECT_TRUE(stays->moves.empty());
  // moveSubWin left w_ where it was, so the sums start from the original frame. Edges are
  // inclusive and halves round down: (100 + 199) / 2 = 149 and (50 + 129) / 2 = 89, against 159
  // and 119 for the screen.
  w_.mov2Center();
  ASSERT_EQ(w_.moves.size(), 1u);
  // Screen centre (159, 119), frame centre (149, 89).
  EXPECT_EQ(w_.moves[0], std::make_pair(10, 30));
}

TEST_F(WindowInput, WindowMoveFollowsTheSavedPoint) {
  oldMovCtrMsg.kind = VHoldMsg::kMoveArmed;
  oldMovCtrMsg.window = &w_;
  oldMovCtrMsg.point = VPoint(120, 60);
  pointAt(130, 75);
  // The step is the pointer minus the saved point: 130 - 120 = 10 and 75 - 60 = 15. The window
  // that moves is the one named in oldMovCtrMsg, so later calls on w_ move `pop`.
  EXPECT_EQ(w_.onWndMovMsg(), 1);
  EXPECT_EQ(w_.moves, (std::vector<std::pair<int, int>>{{10, 15}}));

  // A pop-up dragged only inside its parent: refused once the pointer leaves the parent.
  InputWin* pop = child(w_, VRect(110, 60, 20, 20), VManageWindow::kAttrDragInParent);
  VWinLink popLink{pop};
  KvHmiObj.popWinList.addBack(&popLink);
  oldMovCtrMsg.window = pop;
  oldMovCtrMsg.point = VPoint(115, 65);
  pointAt(150, 100);
  EXPECT_EQ(w_.onWndMovMsg(), 1);
  pointAt(250, 100);  // outside the parent, now at (110, 65)-(209, 144)
  EXPECT_EQ(w_.onWndMovMsg(), 0);
  EXPECT_EQ(pop->moves.size(), 1u);
  // Outside its list of pop-ups the rule does not apply.
  popLink.unlink();
  EXPECT_EQ(w_.onWndMovMsg(), 1);
  pop->flags &= ~VKvWidget::kShown;
  EXPECT_EQ(w_.onWndMovMsg(), 0);
  oldMovCtrMsg.clear();
  EXPECT_EQ(w_.onWndMovMsg(), 0);
}

// ---- showing and hiding ----

std::vector<std::pair<int, int>> events;  // (tag, event) of the recording kind
// A handler is given only the component pointer, so the test registers addresses in this array and
// gets the index back by subtraction: &tags[2] - tags is 2. The event is not passed on, so the
// second number of each recorded pair is a constant 0.
int tags[4];

TEST_F(WindowInput, MaximizeAndMinimizeSendTheirEventsAndFollowTheChildren) {
  ModeSetCmpWinRecord::setKindHandler(
      1, [](void* c) { events.emplace_back(static_cast<int>(static_cast<int*>(c) - tags), 0); });
  events.clear();
  InputWin* follows = child(w_, VRect(110, 60, 10, 10), VManageWindow::kAttrFollowParent);
  InputWin* stays = child(w_, VRect(130, 60, 10, 10), 0);
  // 262 is heard on hiding and 261 on showing. The entry for `stays` is there to be silent: tag 3
  // would turn up if a child without the follow attribute were hidden too.
  ModeSetCmpWinRecord::appendItemToRec(&w_, &tags[0], 1, 262);
  ModeSetCmpWinRecord::appendItemToRec(&w_, &tags[1], 1, 261);
  ModeSetCmpWinRecord::appendItemToRec(follows, &tags[2], 1, 262);
  ModeSetCmpWinRecord::appendItemToRec(stays, &tags[3], 1, 262);

  EXPECT_EQ(w_.maximize(), 0);  // shown already
  EXPECT_EQ(w_.minimize(), 1);
  EXPECT_FALSE(w_.flags & VKvWidget::kShown);
  EXPECT_FALSE(follows->flags & VKvWidget::kShown);
  EXPECT_TRUE(stays->flags & VKvWidget::kShown);
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
  EXPECT_GT(dirtyCount(), 0);
  EXPECT_EQ(w_.minimize(), 2);  // hidden already
  EXPECT_EQ(w_.doMin(), 0);

  events.clear();
  EXPECT_EQ(w_.maximize(), 1);
  EXPECT_TRUE(w_.flags & VKvWidget::kShown);
  EXPECT_TRUE(follows->flags & VKvWidget::kShown);
  // `follows` is shown again as well, but it has no entry for 261, so tag 1 stands alone.
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}}));

  // doMin and doMax leave the children alone.
  EXPECT_EQ(w_.doMin(), 1);
  EXPECT_TRUE(follows->flags & VKvWidget::kShown);
  EXPECT_EQ(w_.doMax(), 1);
  EXPECT_EQ(w_.doMax(), 0);
}

TEST_F(WindowInput, MinimizeWhileOpeningIsDoneAfterTheOpening) {
  WinRecordDesc rec;
  rec.right = 49;
  rec.bottom = 49;
  rec.components = {WinComponent{1, cmpRecord(0, 0, 9, 9), std::nullopt}};
  loadWindows({rec});
  static int answer;
  answer = 0;
  // The factory runs in the middle of open(), which makes this a request to minimize a window that
  // is still being built.
  VManageWindow::cmpFactory = [](VManageWindow* w, const GlobalTypeOffset& e) {
    testFactory(w, e);
    answer = w->minimize();
  };
  ASSERT_EQ(
      setProcMsgRow(
          kPmMinimizeWin,
          ProcMsgRow{nullptr, [](const VProcMsg& m) { static_cast<VManageWindow*>(m.target)->minimize(); }}),
      1);
  VManageWindow m;
  ASSERT_EQ(m.open(0), 1);
  // The answer 2 means that the request was put off: the window is still shown, and a message
  // naming it waits in lastMsgList. Peeking leaves the message there for disposeProcMsg, whose row
  // calls minimize again now that the opening is over.
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(m.flags & VKvWidget::kShown);
  VProcMsg queued;
  ASSERT_EQ(lastMsgList.peek(&queued), 1);
  EXPECT_EQ(queued.target, &m);
  EXPECT_EQ(queued.kind, kPmMinimizeWin);
  disposeProcMsg();
  EXPECT_FALSE(m.flags & VKvWidget::kShown);
  EXPECT_TRUE(lastMsgList.empty());
  clearProcMsgRow(kPmMinimizeWin);
}

// ---- the mode-set window table ----

TEST_F(WindowInput, ModeSetTableHoldsSixtyFourAndTheBacklightReachesAllWindows) {
  using Reach = std::pair<int, void*>;  // kind, component
  static std::vector<Reach> reached;
  reached.clear();
  ModeSetCmpWinRecord::setKindHandler(1, [](void* c) { reached.emplace_back(1, c); });
  ModeSetCmpWinRecord::setKindHandler(2, [](void* c) { reached.emplace_back(2, c); });
  InputWin other;
  static char comps[66];
  // Odd entries go to `other` and even ones to w_, every third is of kind 2, and the first four
  // wait for 203. Thus comps[3] belongs to `other`, with kind 2 and event 203. The 64 entries fill
  // the table.
  for (int i = 0; i < 64; ++i)
    ModeSetCmpWinRecord::appendItemToRec(i % 2 ? &other : &w_, &comps[i], i % 3 == 0 ? 2 : 1,
                                         i < 4 ? 203 : 261);
  ModeSetCmpWinRecord::appendItemToRec(&w_, &comps[64], 1, 203);  // the 65th: not recorded
  for (const ModeSetCmpWinRecord& s : ModeSetCmpWinRecord::CmpWinRec) EXPECT_NE(s.component, &comps[64]);

  // 203 through the backlight's hook reaches the 203 entries of both windows, by their kinds.
  const ModeSetMsgHook hook = modeSetWinMsgHook.load();
  ASSERT_NE(hook, nullptr);
  hook(kWinMsgLightOff);
  EXPECT_EQ(reached, (std::vector<Reach>{{2, &comps[0]}, {1, &comps[1]}, {1, &comps[2]}, {2, &comps[3]}}));

  // Other events reach only the window's own entries.
  reached.clear();
  ModeSetCmpWinRecord::dealMsgFromWin(&other, 261);
  // `other` has 32 entries, of which comps[1] and comps[3] wait for 203, leaving 30 for 261.
  EXPECT_EQ(reached.size(), 30u);
  for (const Reach& r : reached) EXPECT_EQ((static_cast<char*>(r.second) - comps) % 2, 1);
  reached.clear();
  ModeSetCmpWinRecord::dealMsgFromWin(&w_, 262);
  EXPECT_TRUE(reached.empty());

  // Freed slots take new entries.
  ModeSetCmpWinRecord::removeItemFromRec(&other);
  ModeSetCmpWinRecord::appendItemToRec(&w_, &comps[65], 1, 262);
  ModeSetCmpWinRecord::dealMsgFromWin(&w_, 262);
  EXPECT_EQ(reached, (std::vector<Reach>{{1, &comps[65]}}));
  ModeSetCmpWinRecord::dealMsgFromWin(&other, 261);
  // `reached` was not cleared, so a count still at 1 shows that the removed window's entries are
  // silent.
  EXPECT_EQ(reached.size(), 1u);
}

// ---- lending the common window's components ----

TEST_F(WindowInput, CommonComponentsAreLentAndGivenBackExactly) {
  for (uint8_t behind : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{behind});
    // The flag chooses where the lent components go: 0 puts them before the base's own, 1 behind
    // them.
    glob_append_info.setByte(glob_field::kCommonWinFlag, behind);
    InputWin base, common;
    TestCmp* b0 = add(base, VRect(0, 0, 5, 5));
    TestCmp* b1 = add(base, VRect(0, 0, 5, 5));
    TestCmp* c0 = add(common, VRect(0, 0, 5, 5));
    TestCmp* c1 = add(common, VRect(0, 0, 5, 5));
    TestCmp* part = add(common, VRect(0, 0, 5, 5));  // a composite part: the common window's too
    base.attachComWinInfo(&common);
    EXPECT_EQ(base.attached, &common);
    EXPECT_EQ(cmpCount(common), 0);
    const std::vector<TestCmp*> want =
        behind ? std::vector<TestCmp*>{b0, b1, c0, c1, part} : std::vector<TestCmp*>{c0, c1, part, b0, b1};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(cmpAt(base, static_cast<int>(i)), want[i]);
    // A component added while they are lent stays with the base.
    TestCmp* later = add(base, VRect(0, 0, 5, 5));
    base.detachComWinInfo();
    EXPECT_EQ(base.attached, nullptr);
    ASSERT_EQ(cmpCount(common), 3);
    EXPECT_EQ(cmpAt(common, 0), c0);
    EXPECT_EQ(cmpAt(common, 1), c1);
    EXPECT_EQ(cmpAt(common, 2), part);
    ASSERT_EQ(cmpCount(base), 3);
    EXPECT_EQ(cmpAt(base, 0), b0);
    EXPECT_EQ(cmpAt(base, 1), b1);
    EXPECT_EQ(cmpAt(base, 2), later);
  }
}

}  // namespace
}  // namespace screen_test
