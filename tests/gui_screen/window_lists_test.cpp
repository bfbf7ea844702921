// The screen's window lists: raising a window among its siblings, the look-ups by number, the
// pop-up list, the security grade of a window that is not open, and the orders of the walks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/gui_screen/window_env.h"
#include "tools/projectbuilder/global_tables.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// Shared by all windows of a test, one letter per visit in the order of the walk. Walks append to
// it, so clear it between two walks.
std::string visits;

// A window that notes the walks reaching it.
struct NamedWin : VManageWindow {
  NamedWin(VManageWindow* parentWin, char n) : VManageWindow(parentWin), name(n) {}
  // The 0 returned here does not decide the walk's own answer: the screen's scaning still returns
  // 1.
  int scaning() override {
    visits += name;
    return 0;
  }
  int update() override {
    visits += name;
    return VManageWindow::update();
  }
  // Leaves out the base class's work, unlike update above, so this walk tests only the order and
  // the answer.
  int swLibText() override {
    visits += name;
    return 1;
  }
  char name;
};

// A pop-up of the tests: also linked into the screen's pop-up list.
struct TestPopUp : NamedWin {
  using NamedWin::NamedWin;
  // The pop-up list is global and does not own its windows. Without this the list would keep a
  // link inside freed memory.
  ~TestPopUp() override { popLink.unlink(); }
  VWinLink popLink{this};
};

class WindowLists : public WindowEnv {
 protected:
  void SetUp() override {
    WindowEnv::SetUp();
    visits.clear();
  }
  void TearDown() override {
    // The windows are destroyed while the screen's lists they are linked into are still set up,
    // before the base class takes the environment down.
    tops_.clear();
    WindowEnv::TearDown();
  }
  // Links the window last among its siblings, so a window made later lies above one made earlier.
  // Without a number the letter's character code serves, 'T' giving 84, so different letters stay
  // different numbers.
  template <class W = NamedWin>
  W* make(VManageWindow* parentWin, char name, VRect frame = VRect(0, 0, 50, 50), int number = -1) {
    auto* w = new W(parentWin, name);
    w->frame = frame;
    w->replaceRect();
    w->header.winNo = static_cast<uint16_t>(number < 0 ? name : number);
    return linkWindow(w, tops_);
  }
  // Reads from the bottom window to the top one. The cast holds only while every window in the
  // list is a NamedWin, so link no other kind into a list passed here.
  static std::string order(const VWinLink* list) {
    std::string s;
    for (const VListHead* n = list->next; n != list; n = n->next)
      s += static_cast<const NamedWin*>(VWinLink::ownerOf(n))->name;
    return s;
  }

  std::vector<std::unique_ptr<VManageWindow>> tops_;
};

// ---- raising ----

TEST_F(WindowLists, RaiseCases) {
  struct Child {
    char name;
    uint32_t flags;
    uint8_t attributes;
  };
  constexpr uint32_t top = VKvWidget::kOnTop;
  constexpr uint8_t fixed = VManageWindow::kAttrNoRaise;
  struct Case {
    const char* what;
    std::vector<Child> children;
    char raise;
    const char* after;
    bool dirty;
  };
  // The letters run from bottom to top. A raised window climbs past its siblings until one stops
  // it, and the two kinds of stop differ: a kept-on-top sibling is not passed, so A ends below C
  // in BACD, while a sibling with bit 3 is passed first and then ends the climb, so A ends right
  // above B in BAC.
  const Case cases[] = {
      {"already last", {{'A', 0, 0}, {'B', 0, 0}, {'C', 0, 0}}, 'C', "ABC", false},
      {"successor kept on top", {{'A', 0, 0}, {'B', top, 0}}, 'A', "AB", false},
      {"own attribute bit 3", {{'A', 0, fixed}, {'B', 0, 0}, {'C', 0, 0}}, 'A', "ABC", false},
      {"to the top", {{'A', 0, 0}, {'B', 0, 0}, {'C', 0, 0}}, 'A', "BCA", true},
      {"stopped above bit 3", {{'A', 0, 0}, {'B', 0, fixed}, {'C', 0, 0}}, 'A', "BAC", true},
      {"below the kept-on-top", {{'A', 0, 0}, {'B', 0, 0}, {'C', top, 0}, {'D', top, 0}}, 'A', "BACD", true},
      {"middle one", {{'A', 0, 0}, {'B', 0, 0}, {'C', 0, 0}}, 'B', "ACB", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The windows of the previous case go before the screen is reset, so that each case starts
    // with empty lists and no dirty rectangle.
    tops_.clear();
    resetScreen();
    // The cases need a parent, since a top-level window is not moved at all.
    NamedWin* parentWin = make(nullptr, 'T', VRect(0, 0, 200, 200));
    NamedWin* raised = nullptr;
    for (const Child& c : k.children) {
      // The children share one rectangle, so the area expected to be redrawn is the same whichever
      // of them is raised.
      NamedWin* w = make(parentWin, c.name, VRect(10, 10, 20, 20));
      w->flags |= c.flags;
      w->header.attributes = c.attributes;
      if (c.name == k.raise) raised = w;
    }
    KvHmiObj.ArrangeWinLists(raised);
    EXPECT_EQ(order(&parentWin->childList), k.after);
    EXPECT_EQ(dirtyCount() > 0, k.dirty);
    if (k.dirty) {
      EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], VRect(10, 10, 20, 20));
    }
  }
}

TEST_F(WindowLists, RaiseWithTheScreenAlreadyWhollyDirty) {
  NamedWin* t = make(nullptr, 'T', VRect(0, 0, 200, 200));
  NamedWin* a = make(t, 'A');
  make(t, 'B');
  KvHmiObj.invalidateAll();
  // A copy, to compare with afterwards: the order still changes, but a screen already wholly dirty
  // takes no further rectangle.
  const VKvHmiScr::DirtyRects before = KvHmiObj.ScreenDirtyRects;
  KvHmiObj.ArrangeWinLists(a);
  EXPECT_EQ(order(&t->childList), "BA");
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, before.count);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], before.rects[0]);
}

TEST_F(WindowLists, RaisingAGrandchildMovesTheChildThenTheParent) {
  NamedWin* t = make(nullptr, 'T', VRect(0, 0, 300, 200));
  make(nullptr, 'U');
  NamedWin* p = make(t, 'P');
  make(t, 'Q');
  NamedWin* g1 = make(p, '1');
  make(p, '2');
  // The raise works upwards from the window: 1 moves above 2 inside P, then P above Q inside T,
  // and it ends at T, which keeps its place below U.
  KvHmiObj.ArrangeWinLists(g1);
  EXPECT_EQ(order(&p->childList), "21");
  EXPECT_EQ(order(&t->childList), "QP");
  EXPECT_EQ(order(KvHmiObj.curWinList), "TU");  // a top-level window never moves
  KvHmiObj.ArrangeWinLists(t);
  EXPECT_EQ(order(KvHmiObj.curWinList), "TU");
}

TEST_F(WindowLists, AWindowMissingFromItsParentsListStaysOut) {
  NamedWin* t = make(nullptr, 'T');
  make(t, 'A');
  make(t, 'B');
  // Names t as its parent but is never linked into t's child list. Raising must not link it by the
  // way, as the list would then hold a local of this test.
  NamedWin stray(t, 'S');
  KvHmiObj.ArrangeWinLists(&stray);
  EXPECT_EQ(order(&t->childList), "AB");
  EXPECT_TRUE(stray.sibling.isSelf());
}

// ---- look-ups ----

TEST_F(WindowLists, FindByNumberInTheCurrentListAndThePopUps) {
  NamedWin* w1 = make(nullptr, 'a', VRect(0, 0, 50, 50), 1);
  make(nullptr, 'b', VRect(0, 0, 50, 50), 2);
  make(w1, 'c', VRect(0, 0, 50, 50), 5);
  // The pop-up hangs in two lists at once, by sibling among the children of w1 and by popLink in
  // the pop-up list. FindSysMWin looks only at the top level and so misses it.
  auto* pop = make<TestPopUp>(w1, 'p', VRect(0, 0, 50, 50), 7);
  KvHmiObj.popWinList.addBack(&pop->popLink);

  EXPECT_EQ(KvHmiObj.FindSysMWin(1), w1);
  EXPECT_EQ(KvHmiObj.FindSysMWin(5), nullptr);  // a child
  EXPECT_EQ(KvHmiObj.FindSysMWin(7), nullptr);  // open only as a pop-up
  EXPECT_EQ(KvHmiObj.FindPopMWin(7), pop);
  EXPECT_EQ(KvHmiObj.FindPopMWin(1), nullptr);
  EXPECT_EQ(KvHmiObj.IsPopWin(7), 1);
  EXPECT_EQ(KvHmiObj.IsPopWin(5), 0);
  EXPECT_EQ(KvHmiObj.IsPopWin(pop), 1);
  EXPECT_EQ(KvHmiObj.IsPopWin(w1), 0);
  EXPECT_EQ(KvHmiObj.PopWins(), 1);

  // Another current list holds other windows.
  curScreenWinType = 1;
  KvHmiObj.setCurManageWinTree();
  EXPECT_EQ(KvHmiObj.FindSysMWin(1), nullptr);
  // Type 7 has no list of its own here: the current list is manageWinTrees[1], the one type 1
  // selected just before.
  curScreenWinType = 7;
  KvHmiObj.setCurManageWinTree();
  EXPECT_EQ(KvHmiObj.curWinList, &KvHmiObj.manageWinTrees[1]);
  // The type is a global, so it is set back and the list followed up, which makes the list holding
  // w1 current again.
  curScreenWinType = 0;
  KvHmiObj.setCurManageWinTree();

  // Its destructor unlinks popLink and its sibling link goes too, so the children of w1 shrink
  // from "cp" to "c".
  delete pop;  // leaves both lists
  EXPECT_EQ(KvHmiObj.PopWins(), 0);
  EXPECT_EQ(order(&w1->childList), "c");
}

TEST_F(WindowLists, GradeByVersionAndPastTheCount) {
  // Without a count the record states its real number of components; a given count replaces that
  // number, so the table's end is looked for in the wrong place.
  auto rec = [](uint8_t attributes, uint8_t grade, std::optional<int16_t> count = {}) {
    WinRecordDesc w;
    w.right = 9;
    w.bottom = 9;
    w.attributes = attributes;
    w.grade = grade;
    w.count = count;
    w.components = {WinComponent{1, {}, 0}, WinComponent{2, {}, 0}};
    return w;
  };
  struct Case {
    int version;
    int number;
    int grade;
  };
  const std::vector<std::optional<WinRecordDesc>> windows = {rec(0x20, 3), std::nullopt, rec(0x10, 1, -1),
                                                             rec(0x30, 2, 30000)};
  // Window 0 has attributes 0x20, whose bits 4-5 are 2, and the grade byte 3, so the two sources
  // can be told apart. Up to version 24 the count plays no part, which is why windows 2 and 3
  // still answer 1 and 3 there.
  const Case cases[] = {
      {24, 0, 2}, {25, 0, 3},  {26, 0, 3},  // bits 4-5 up to version 24, then the byte behind the table
      {26, 1, 0},                           // no record
      {26, 4, 0}, {26, -1, 0},              // at the count, negative
      {26, 2, 0}, {24, 2, 1},               // a negative table count: no byte to read
      {26, 3, 0}, {24, 3, 3},               // the byte would lie outside the file
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "version " << k.version << " window " << k.number);
    // The version belongs to the project, so each case loads it afresh. No window is opened; the
    // grade comes straight from the record.
    loadWindows(windows, k.version);
    EXPECT_EQ(VKvHmiScr::getSafeGradeWithWinIdx(k.number), k.grade);
  }
}

// ---- walks ----

class WindowWalks : public WindowLists {
 protected:
  void SetUp() override {
    WindowLists::SetUp();
    // T(P(1, 2), Q) U, each window with one component.
    t_ = make(nullptr, 'T', VRect(0, 0, 300, 200));
    p_ = make(t_, 'P', VRect(50, 50, 100, 100));
    make(p_, '1', VRect(60, 60, 20, 20));
    make(p_, '2', VRect(100, 60, 20, 20));
    make(t_, 'Q', VRect(200, 10, 50, 50));
    u_ = make(nullptr, 'U', VRect(250, 150, 60, 60));
    for (NamedWin* w : all()) {
      auto* c = new TestCmp(0, w->name);
      // Larger than any window, so whether a point hits is decided by the windows' frames alone
      // and not by the component.
      c->frame = VRect(0, 0, 1000, 1000);
      c->insert(&w->cmpList);
    }
  }
  // The order is T, P, U, 1, 2, Q and not that of a walk, so use it only where order does not
  // matter. It needs the whole tree linked, as it finds three of the windows through their
  // siblings.
  std::vector<NamedWin*> all() const {
    std::vector<NamedWin*> v{t_, p_, u_};
    v.push_back(static_cast<NamedWin*>(p_->childMWin()));
    v.push_back(static_cast<NamedWin*>(p_->childMWin()->nextMWin()));
    v.push_back(static_cast<NamedWin*>(t_->childMWin()->nextMWin()));
    return v;
  }
  static TestCmp* cmpOf(const VManageWindow* w) { return cmpAt(*w, 0); }
  // The walks take the point from the global curMsg and not as an argument, so set it before each
  // walk that depends on it.
  void pointAt(int x, int y) {
    curMsg.x = static_cast<int16_t>(x);
    curMsg.y = static_cast<int16_t>(y);
  }

  NamedWin* t_ = nullptr;
  NamedWin* p_ = nullptr;
  NamedWin* u_ = nullptr;
};

TEST_F(WindowWalks, BottomUpWalksVisitAWindowThenItsChildren) {
  EXPECT_EQ(KvHmiObj.scaning(), 1);
  EXPECT_EQ(visits, "TP12QU");
  visits.clear();
  // Reaches each window through update, which is why the same letters turn up.
  VKvHmiScr::CopyCmpToWin(KvHmiObj.curWinList);
  EXPECT_EQ(visits, "TP12QU");
  visits.clear();
  EXPECT_EQ(KvHmiObj.swLibText(), 1);
  EXPECT_EQ(visits, "TP12QU");
}

TEST_F(WindowWalks, PressTimesAreClearedEverywhere) {
  for (NamedWin* w : all()) cmpOf(w)->holdCounter = 3;
  VKvHmiScr::ClrPressTime(KvHmiObj.curWinList);
  for (NamedWin* w : all()) EXPECT_EQ(cmpOf(w)->holdCounter, 0);
}

TEST_F(WindowWalks, PrintCollectionAnswersWhenAnyWindowPrinted) {
  VMemory out(kScreenW, kScreenH, 16);
  curPrintFunc = 0;
  EXPECT_EQ(VKvHmiScr::CollectWinPrintData(KvHmiObj.curWinList, out), 0);
  curPrintFunc = VManageWindow::kPrintBackground;
  EXPECT_EQ(VKvHmiScr::CollectWinPrintData(KvHmiObj.curWinList, out), 1);
  // The print function is a global and would otherwise stay selected for later tests.
  curPrintFunc = 0;
}

TEST_F(WindowWalks, EntryStartsInTheTopmostWindowWithAnEntry) {
  // Both T and P have an entry, so the test shows that one is chosen and that a single message is
  // posted, not one for each window.
  t_->firstEntry = cmpOf(t_);
  p_->firstEntry = cmpOf(p_);
  EXPECT_EQ(KvHmiObj.initEnterInput(), 1);
  VProcMsg m;
  ASSERT_EQ(procMsgList.take(&m), 1);
  EXPECT_EQ(m.kind, kPmPressCmp);
  EXPECT_EQ(m.target, &cmpOf(p_)->cmpNode);  // P lies above T: children before their window
  EXPECT_EQ(m.arg1, 'P');
  EXPECT_EQ(procMsgList.take(&m), 0);
  p_->firstEntry = nullptr;
  t_->firstEntry = nullptr;
  EXPECT_EQ(KvHmiObj.initEnterInput(), 0);
}

TEST_F(WindowWalks, WheelGoesToTheTopmostWindowUnderThePoint) {
  pointAt(65, 65);  // in child 1, P and T
  EXPECT_EQ(VKvHmiScr::DisposeWheel(KvHmiObj.curWinList, 1), 1);
  // Neither P nor T gets the wheel although the point lies in both: the walk ends at the first
  // window hit from the top.
  for (NamedWin* w : all()) EXPECT_EQ(cmpOf(w)->wheels, w->name == '1' ? 1 : 0) << w->name;
  pointAt(5, 199);  // in T only
  EXPECT_EQ(VKvHmiScr::DisposeWheel(KvHmiObj.curWinList, -1), 1);
  // The component counts turns and not their direction, so a turn of -1 also raises the count to
  // 1.
  EXPECT_EQ(cmpOf(t_)->wheels, 1);
  pointAt(319, 239);  // in no window
  EXPECT_EQ(VKvHmiScr::DisposeWheel(KvHmiObj.curWinList, 1), 0);
}

TEST_F(WindowWalks, HoverStatusOfTheTopmostWindowUnderThePoint) {
  cmpOf(t_)->hot = VRect(120, 120, 10, 10);
  pointAt(125, 125);  // over T's hot area, but P lies above
  // P has no hot area at this point and answers 0; that settles it, and T is not asked.
  EXPECT_EQ(VKvHmiScr::CalMouseStatus(KvHmiObj.curWinList), 0);
  // A hidden window no longer covers those below it, so T's hot area now answers with 1.
  p_->flags &= ~VKvWidget::kShown;
  EXPECT_EQ(VKvHmiScr::CalMouseStatus(KvHmiObj.curWinList), 1);
  // T ends at column 299 and U begins at row 150, so this corner lies in no window, which has its
  // own answer, 3.
  pointAt(319, 0);
  EXPECT_EQ(VKvHmiScr::CalMouseStatus(KvHmiObj.curWinList), 3);
}

}  // namespace
}  // namespace screen_test
