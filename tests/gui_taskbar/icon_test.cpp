// The task bar's icons over a real window tree: pop-ups opened under a window of the project, each
// icon showing the picture of a function key. The release minimises the topmost window, restores a
// minimised one (climbing to the minimised pop-up parents it follows) and brings it to the front;
// a window covered by a modal pop-up is left alone; an icon without a key takes nothing.
#include <gtest/gtest.h>

#include <memory>

#include "gui/base/VMsg.h"
#include "gui/components/VCmpFunction.h"
#include "gui/display/VCmpTaskBarIcon.h"
#include "gui/screen/VWinKinds.h"
#include "tests/gui_components/bitmode_env.h"

namespace {

using namespace bitmode_test;

constexpr int kA = 2, kB = 3, kChild = 4, kModal = 5;

pb::WinRecordDesc popUp(int x, uint8_t attributes = 0) {
  pb::WinRecordDesc w;
  w.left = static_cast<int16_t>(x);
  w.top = 30;
  w.right = static_cast<int16_t>(x + 59);
  w.bottom = 79;
  w.attributes = attributes;
  return w;
}

class TaskBarIcon : public BitEnv {
 protected:
  // Window 1 holds the function key; windows 2-5 are pop-ups, 4 follows its parent and 5 covers
  // its parent (a modal pop-up).
  void openTree(uint8_t aAttributes = 0, uint8_t childAttributes = pb::win_attr::kFollowParent) {
    pb::FunctionKeyDesc d;
    d.face = colourFace(10, 10, VRegAddr{});
    d.code = 519;
    openWindow({{0x305, [d](uint32_t at, uint32_t* end) { return pb::functionKeyRecords(at, d, 26, end); }}},
               26, {popUp(20, aAttributes), popUp(100), popUp(40, childAttributes), popUp(60, 0x02)});
    key_ = cmp<VCmpFunction>(0);
    ASSERT_NE(key_, nullptr);
  }
  VManageWindow* pop(int n, VManageWindow* parent = nullptr) {
    VManageWindow* w = (parent != nullptr ? parent : &win_)->creatSubWin(n, VRect::Zero());
    EXPECT_NE(w, nullptr) << n;
    return w;
  }
  std::unique_ptr<VCmpTaskBarIcon> icon(VManageWindow* target, VCmpFunction* key) {
    return std::make_unique<VCmpTaskBarIcon>(&VTaskClientMWin::Instance(), VRect(0, 0, 40, 30), target, key);
  }
  // The windows the posted process messages bring to the front, in order; the queue emptied.
  static std::vector<void*> raised() {
    std::vector<void*> out;
    VProcMsg m;
    while (procMsgList.take(&m) == 1)
      if (m.kind == kPmArrangeWin) out.push_back(m.target);
    return out;
  }
  static bool shown(const VManageWindow* w) { return w->isVisible(); }

  VCmpFunction* key_ = nullptr;
};

TEST_F(TaskBarIcon, TheTopmostWindowIsMinimisedAndThenRestoredAndRaised) {
  openTree();
  VManageWindow* const a = pop(kA);
  raised();
  auto i = icon(a, key_);
  EXPECT_EQ(i->printMask, 25u);
  EXPECT_EQ(i->dealButtonDown(), 1);
  EXPECT_TRUE(shown(a)) << "the press alone changes nothing";
  EXPECT_EQ(i->dealButtonUp(), 1);
  EXPECT_FALSE(shown(a));
  EXPECT_EQ(raised(), (std::vector<void*>{a}));
  EXPECT_EQ(i->dealButtonDown(), 1);
  EXPECT_EQ(i->dealButtonUp(), 1);
  EXPECT_TRUE(shown(a));
  EXPECT_EQ(raised(), (std::vector<void*>{a}));
}

TEST_F(TaskBarIcon, AShownWindowBelowAnotherIsRaisedUnlessNothingMayBeRaisedPastIt) {
  struct Case {
    const char* what;
    uint8_t aAttributes;
    bool bOnTop;
    bool minimised;
  } cases[] = {{"an ordinary window follows", 0, false, false},
               {"the window that follows is kept on top", 0, true, true},
               {"nothing is raised past it", pb::win_attr::kBottom, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openTree(c.aAttributes);
    VManageWindow* const a = pop(kA);
    VManageWindow* const b = pop(kB);
    ASSERT_EQ(a->nextMWin(), b);
    if (c.bOnTop) b->flags |= VKvWidget::kOnTop;
    raised();
    auto i = icon(a, key_);
    i->dealButtonDown();
    EXPECT_EQ(i->dealButtonUp(), 1);
    EXPECT_EQ(shown(a), !c.minimised);
    EXPECT_TRUE(shown(b));
    EXPECT_EQ(raised(), (std::vector<void*>{a}));
    i.reset();
    b->close();
    a->close();
    closeWindow();
  }
}

TEST_F(TaskBarIcon, AMinimisedPopUpThatFollowsItsMinimisedParentRestoresTheParent) {
  struct Case {
    const char* what;
    uint8_t childAttributes;
    bool parentShown;
  } cases[] = {{"the child follows its parent", pb::win_attr::kFollowParent, true},
               {"the child does not follow it", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openTree(0, c.childAttributes);
    VManageWindow* const parent = pop(kA);
    VManageWindow* const child = pop(kChild, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->minimize(), 1);
    EXPECT_EQ(parent->minimize(), 1);
    ASSERT_FALSE(shown(parent));
    ASSERT_FALSE(shown(child));
    raised();
    auto i = icon(child, key_);
    i->dealButtonDown();
    EXPECT_EQ(i->dealButtonUp(), 1);
    EXPECT_EQ(shown(parent), c.parentShown);
    EXPECT_TRUE(shown(child)) << "restored with its parent, or alone";
    EXPECT_EQ(raised(), (std::vector<void*>{child}));
    i.reset();
    parent->close();
    closeWindow();
  }
}

TEST_F(TaskBarIcon, AWindowCoveredByAModalPopUpIsLeftAlone) {
  openTree();
  VManageWindow* const a = pop(kA);
  ASSERT_NE(pop(kModal, a), nullptr);
  ASSERT_EQ(a->isCovered(), 1);
  raised();
  auto i = icon(a, key_);
  EXPECT_EQ(i->dealButtonDown(), 2);
  EXPECT_EQ(i->dealButtonUp(), 1);
  EXPECT_TRUE(shown(a));
  EXPECT_TRUE(raised().empty());
}

TEST_F(TaskBarIcon, WithoutAKeyThePressIsNotTakenAndTheReleaseDoesNothing) {
  openTree();
  VManageWindow* const a = pop(kA);
  raised();
  auto i = icon(a, nullptr);
  EXPECT_EQ(i->dealButtonDown(), 4);
  EXPECT_EQ(i->dealButtonUp(), 0);
  EXPECT_TRUE(shown(a));
  EXPECT_TRUE(raised().empty());
}

}  // namespace
