// Pop-up windows and video windows: what creatSubWin refuses, where a pop-up lands (rectangle,
// sibling order, the common window's rule), its transparency, task-bar icons, closing, a failed
// open, and the video window's edge resize and the modes its components are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/screen/VPopUpMWin.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VAppendGlobSettings.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;
namespace win_attr = project_builder::win_attr;

// Type codes popupFactory treats specially; other codes, such as the 1 used in the bar and entry
// windows, give a plain TestCmp.
constexpr int32_t kCtlBarCode = 0x7001;
constexpr int32_t kEntryCode = 0x7002;
constexpr int32_t kVideoCode = 0x7003;

// Tells which video modes it was given.
struct VideoProbe : TestCmp {
  using TestCmp::TestCmp;
  int updateVideoCmp(VideoMode m) override {
    modes.push_back(m);
    return 1;
  }
  int zoomCmpRect(const VRect& from, const VRect& to) override {
    zooms.emplace_back(from, to);
    return 1;
  }
  std::vector<int> modes;
  // Pairs of old and new window frame in screen coordinates, in call order.
  std::vector<std::pair<VRect, VRect>> zooms;
};

// Installed as VManageWindow::cmpFactory, so opening a window from the project builds its
// components here. The marks (ctlBar, firstEntry) are set before addCmpt, and only the first entry
// component becomes firstEntry.
void popupFactory(VManageWindow* w, const GlobalTypeOffset& e) {
  TestCmp* c =
      e.typeCode == kVideoCode ? new VideoProbe(e.offset, e.typeCode) : new TestCmp(e.offset, e.typeCode);
  if (e.typeCode == kCtlBarCode) c->ctlBar = 1;
  if (e.typeCode == kEntryCode && w->firstEntry == nullptr) w->firstEntry = c;
  w->addCmpt(c);
}

// The task bar holds its icons as components, so their number is its component count.
int icons() { return cmpCount(VTaskClientMWin::Instance()); }

// Edges are inclusive: (0, 0, 59, 39) describes a window 60 wide and 40 high.
WinRecordDesc winDesc(int l, int t, int r, int b) {
  WinRecordDesc w;
  w.left = static_cast<int16_t>(l);
  w.top = static_cast<int16_t>(t);
  w.right = static_cast<int16_t>(r);
  w.bottom = static_cast<int16_t>(b);
  return w;
}

WinComponent cmp(int32_t code) { return WinComponent{code, cmpRecord(0, 0, 9, 9), std::nullopt}; }

// Builds a project of numbered windows and one top-level parent, number 30, at (100, 50) sized 200
// x 150. Tests open pop-ups on that parent with creatSubWin and check the shared state it touches:
// popWinList, procMsgList, the task bar and the sibling lists.
class PopUp : public ProjectBoard {
 protected:
  // Window numbers of the project.
  enum : int {
    kNone = 0,
    kPlain = 1,
    kOther = 2,
    kVideo = 3,
    kBottom = 4,
    kSeeThrough = 5,
    kBar1 = 6,
    kBar2 = 7,
    kBroken = 8,
    kEntry = 9,
    kClipped = 10,
    kTopNo = 11,
    // One past the last window number; it sizes the window table and serves as an out-of-range
    // number in the refusal test.
    kCount = 12
  };

  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    VManageWindow::cmpFactory = popupFactory;
    // The task bar is a singleton, so icons left by an earlier test would spoil the counts from
    // icons().
    VTaskClientMWin::Instance().destroy();

    // Slots start empty, and kNone stays so: number 0 has no window record.
    std::vector<std::optional<WinRecordDesc>> wins(kCount);
    wins[kPlain] = winDesc(0, 0, 59, 39);
    wins[kOther] = winDesc(5, 5, 44, 24);
    wins[kVideo] = winDesc(20, 20, 119, 99);
    wins[kVideo]->attributes = win_attr::kVideo;
    wins[kVideo]->components = {cmp(kVideoCode)};
    wins[kBottom] = winDesc(0, 0, 19, 19);
    wins[kBottom]->attributes = win_attr::kBottom;
    wins[kSeeThrough] = winDesc(0, 0, 19, 19);
    // Level 2 in the second argument is the one that transparence() reports as 50.
    wins[kSeeThrough]->frameByte = project_builder::winFrameByte(1, 2);
    wins[kBar1] = winDesc(0, 0, 19, 19);
    wins[kBar1]->components = {cmp(1), cmp(kCtlBarCode)};
    // A copy of the record, so both windows carry a control bar component and get an icon.
    wins[kBar2] = wins[kBar1];
    wins[kBroken] = winDesc(0, 0, 19, 19);
    // The count is set by hand while no components are given, so the open fails after the number
    // itself has been accepted as a valid one.
    wins[kBroken]->count = 20000;  // a table far past the end of the file
    wins[kEntry] = winDesc(0, 0, 19, 19);
    wins[kEntry]->components = {cmp(1), cmp(kEntryCode)};
    wins[kClipped] = winDesc(-50, -50, 99, 99);
    wins[kClipped]->attributes = win_attr::kClipToParent;
    wins[kTopNo] = winDesc(0, 0, 319, 239);
    project_builder::Project p;
    p.formatVersion = 26;
    project_builder::setWindows(p, wins);
    build(p);

    parent_ = makeTop(VRect(100, 50, 200, 150), 30);
  }
  // Order matters: the parent's pop-ups are deleted while tops_ still owns the parent. The loop
  // ends because deleting a window takes it out of its parent's child list.
  void TearDown() override {
    while (VManageWindow* c = parent_->childMWin()) delete c;
    tops_.clear();
    // The base and common windows are singletons. Their children, list link, attachment and number
    // are put back, otherwise a number set here, such as kOther on the common window, would make a
    // later test's open be refused.
    for (VManageWindow* k : {static_cast<VManageWindow*>(&VBaseMWin::Instance()),
                             static_cast<VManageWindow*>(&VComMWin::Instance())}) {
      while (VManageWindow* c = k->childMWin()) delete c;
      k->sibling.unlink();
      k->attached = nullptr;
      k->header.winNo = 0xFFFF;
    }
    VTaskClientMWin::Instance().destroy();
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  void build(const project_builder::Project& p) {
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    applyChain(*file);
  }
  // A top-level window of the current list with the given number.
  VManageWindow* makeTop(VRect frame, int number) {
    // Ownership passes to tops_ through linkWindow; the returned pointer is valid until TearDown
    // clears that list.
    auto* w = new VManageWindow();
    w->frame = frame;
    w->replaceRect();
    w->header.winNo = static_cast<uint16_t>(number);
    return linkWindow(w, tops_);
  }
  // Lists the direct children in sibling order, from first to last.
  static std::vector<VManageWindow*> children(const VManageWindow* w) {
    std::vector<VManageWindow*> out;
    for (VManageWindow* c = w->childMWin(); c != nullptr; c = c->nextMWin()) out.push_back(c);
    return out;
  }
  // Empties the process message queue, so a later call returns just what was posted in between.
  static std::vector<VProcMsg> drain() {
    std::vector<VProcMsg> out;
    VProcMsg m;
    while (procMsgList.take(&m) == 1) out.push_back(m);
    return out;
  }

  VManageWindow* parent_ = nullptr;
  std::vector<std::unique_ptr<VManageWindow>> tops_;
};

TEST_F(PopUp, RefusedWithoutSideEffects) {
  VComMWin::Instance().header.winNo = kOther;  // the common window's number
  makeTop(VRect(0, 0, 320, 240), kTopNo);      // a base or fast window of the current list
  // Opens kPlain once, so that the same number in the loop below is refused as already open.
  ASSERT_NE(parent_->creatSubWin(kPlain, VRect::Zero()), nullptr);
  drain();
  const int pops = KvHmiObj.PopWins();
  // In turn: no window, one past the table, negative, an open pop-up, the common window's number,
  // and a top-level window's number.
  for (int n : {int(kNone), int(kCount), -1, int(kPlain), int(kOther), int(kTopNo)}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(parent_->creatSubWin(n, VRect::Zero()), nullptr);
  }
  EXPECT_EQ(KvHmiObj.PopWins(), pops);
  EXPECT_EQ(children(parent_).size(), 1u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(PopUp, RequestedRectangleIsInTheParentsCoordinates) {
  VManageWindow* w = parent_->creatSubWin(kPlain, VRect::fromEdges(10, 20, 109, 69));
  ASSERT_NE(w, nullptr);
  // The parent's corner (100, 50) is added to the request: left 10 + 100 = 110, top 20 + 50 = 70,
  // right 109 + 100 = 209, bottom 69 + 50 = 119.
  EXPECT_EQ(w->frame, VRect::fromEdges(110, 70, 209, 119));
  EXPECT_EQ(w->localRect, VRect(0, 0, 100, 50));
  EXPECT_EQ(w->image.width, 100);
  VManageWindow* own = parent_->creatSubWin(kOther, VRect::Zero());
  ASSERT_NE(own, nullptr);
  // A zero rectangle means the record's own one, which is taken as screen coordinates without the
  // parent's offset.
  EXPECT_EQ(own->frame, VRect::fromEdges(5, 5, 44, 24));
  // Opened, linked, and raised through the process message.
  EXPECT_EQ(w->opener, parent_);
  EXPECT_TRUE(KvHmiObj.IsPopWin(w));
  const auto posted = drain();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].kind, kPmArrangeWin);
  EXPECT_EQ(posted[0].target, w);
  EXPECT_EQ(posted[1].target, own);
}

TEST_F(PopUp, SiblingOrderKeepsVideoOnTopAndBottomFirst) {
  VManageWindow* a = parent_->creatSubWin(kPlain, VRect::Zero());
  VManageWindow* v = parent_->creatSubWin(kVideo, VRect::Zero());
  VManageWindow* b = parent_->creatSubWin(kOther, VRect::Zero());
  ASSERT_TRUE(a && v && b);
  EXPECT_NE(dynamic_cast<VVideoMWin*>(v), nullptr);
  EXPECT_EQ(dynamic_cast<VVideoMWin*>(a), nullptr);
  EXPECT_TRUE(v->flags & VKvWidget::kOnTop);
  // b was opened after v but is linked before it, because the video window is on top.
  EXPECT_EQ(children(parent_), (std::vector<VManageWindow*>{a, b, v}));
  VManageWindow* bottom = parent_->creatSubWin(kBottom, VRect::Zero());
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(children(parent_), (std::vector<VManageWindow*>{bottom, a, b, v}));
  // popWinList in opening order.
  std::vector<VManageWindow*> pops;
  // The list is circular with popWinList as its head, so the walk stops on returning to the head.
  // Opening order is kept here even where sibling order differs.
  for (VListHead* n = KvHmiObj.popWinList.next; n != &KvHmiObj.popWinList; n = n->next)
    pops.push_back(VWinLink::ownerOf(n));
  EXPECT_EQ(pops, (std::vector<VManageWindow*>{a, v, b, bottom}));
}

TEST_F(PopUp, TransparencyLevelsAndFullTransparency) {
  auto* w = static_cast<VPopUpMWin*>(parent_->creatSubWin(kSeeThrough, VRect::Zero()));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->transparence(), 50);
  // This flag overrides the level in the frame byte: 50 becomes 100.
  w->flags |= VKvWidget::kWinOption;
  EXPECT_EQ(w->transparence(), 100);
  const int levels[4] = {0, 20, 50, 80};
  for (int level = 0; level < 4; ++level) {
    VPopUpMWin p(nullptr, VRect::Zero());
    p.header.frameByte = project_builder::winFrameByte(3, level);
    EXPECT_EQ(p.transparence(), levels[level]);
  }
}

TEST_F(PopUp, ClippedToItsParent) {
  VManageWindow* w = parent_->creatSubWin(kClipped, VRect::fromEdges(-50, -50, 149, 99));
  ASSERT_NE(w, nullptr);
  // Adding (100, 50) gives left -50 + 100 = 50 and top -50 + 50 = 0. The frame itself is not cut;
  // only calcWinCutRect limits it to the parent, which starts at (100, 50).
  EXPECT_EQ(w->frame, VRect::fromEdges(50, 0, 249, 149));
  EXPECT_EQ(w->calcWinCutRect(), VRect::fromEdges(100, 50, 249, 149));
  VManageWindow* plain = parent_->creatSubWin(kPlain, VRect::fromEdges(-150, -100, 50, 50));
  ASSERT_NE(plain, nullptr);
  // Without the clip attribute the frame (-50, -50)-(150, 100) is cut at the screen's edge, not at
  // the parent's.
  EXPECT_EQ(plain->calcWinCutRect(), VRect::fromEdges(0, 0, 150, 100));
}

TEST_F(PopUp, ClosingRemovesExactlyItsIcon) {
  VManageWindow* one = parent_->creatSubWin(kBar1, VRect::Zero());
  VManageWindow* two = parent_->creatSubWin(kBar2, VRect::Zero());
  VManageWindow* plain = parent_->creatSubWin(kPlain, VRect::Zero());
  ASSERT_TRUE(one && two && plain);
  EXPECT_EQ(icons(), 2);
  EXPECT_TRUE(one->flags & VKvWidget::kHasCtrlBar);
  EXPECT_FALSE(plain->flags & VKvWidget::kHasCtrlBar);
  plain->close();
  EXPECT_EQ(icons(), 2);
  one->close();
  EXPECT_EQ(icons(), 1);
  EXPECT_EQ(children(parent_), (std::vector<VManageWindow*>{two}));
  EXPECT_EQ(KvHmiObj.PopWins(), 1);
  // Children close with it.
  VManageWindow* child = two->creatSubWin(kPlain, VRect::Zero());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(KvHmiObj.PopWins(), 2);
  two->close();
  EXPECT_EQ(icons(), 0);
  EXPECT_EQ(KvHmiObj.PopWins(), 0);
  EXPECT_TRUE(children(parent_).empty());
}

TEST_F(PopUp, OpenedFromTheCommonWindowHangsUnderTheBase) {
  VBaseMWin& base = VBaseMWin::Instance();
  VComMWin& common = VComMWin::Instance();
  base.frame = common.frame = VRect(0, 0, 320, 240);
  // 40 and 41 lie outside the project's window numbers, so neither blocks kPlain or kOther.
  base.header.winNo = 40;
  common.header.winNo = 41;
  KvHmiObj.curWinList->addBack(&base.sibling);
  for (uint8_t onTop : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int(onTop));
    // This settings byte decides whether a pop-up opened from the common window gets kOnTop; both
    // values are tried.
    glob_append_info.data()[glob_field::kPopupWinFlag] = onTop;
    VManageWindow* w = common.creatSubWin(kPlain, VRect::Zero());
    VManageWindow* own = base.creatSubWin(kOther, VRect::Zero());
    ASSERT_TRUE(w && own);
    // Parent and opener differ here: the window hangs in the base's child list, while opener still
    // names the common window. The two closing calls below tell the pop-ups apart by opener.
    EXPECT_EQ(w->parentWin(), &base);
    EXPECT_EQ(w->opener, &common);
    EXPECT_EQ(own->opener, &base);
    EXPECT_TRUE(children(&common).empty());
    EXPECT_EQ((w->flags & VKvWidget::kOnTop) != 0, onTop != 0);
    // A base switch closes the base screen's own pop-ups only; the common window closes its own.
    base.closeSubWin();
    EXPECT_EQ(children(&base), (std::vector<VManageWindow*>{w}));
    // The common window is attached just for this call, which then closes the pop-up it opened.
    base.attached = &common;
    base.closeComSubWin();
    base.attached = nullptr;
    EXPECT_TRUE(children(&base).empty());
    EXPECT_EQ(KvHmiObj.PopWins(), 0);
  }
}

TEST_F(PopUp, FailedOpenGivesNullAndKeepsNothing) {
  EXPECT_EQ(parent_->creatSubWin(kBroken, VRect::Zero()), nullptr);
  EXPECT_EQ(KvHmiObj.PopWins(), 0);
  EXPECT_TRUE(children(parent_).empty());
  EXPECT_TRUE(drain().empty());
}

TEST_F(PopUp, OpenNotifyStartsTheFirstEntry) {
  for (uint32_t lb : {0u, 1u}) {
    SCOPED_TRACE(lb);
    // Sets the open-notify bit to the round's value before opening, since creatSubWin acts on it
    // during the open.
    lw().writeLBDat(VPopUpMWin::kLbOpenNotify, &lb, 1);
    VManageWindow* w = parent_->creatSubWin(kEntry, VRect::Zero());
    ASSERT_NE(w, nullptr);
    const auto posted = drain();
    // One message, the arrange request, is posted either way; with the bit set the press message
    // comes in front of it, making two.
    ASSERT_EQ(posted.size(), lb + 1);
    if (lb == 1) {
      EXPECT_EQ(posted[0].kind, kPmPressCmp);
      EXPECT_EQ(posted[0].target, &w->firstEntry->cmpNode);
      EXPECT_EQ(posted[0].arg1, kEntry);
    }
    // An open number is refused, so the window must be closed before the next round opens kEntry
    // again.
    w->close();
  }
}

TEST_F(PopUp, MoveTakesTheFollowingChildren) {
  VManageWindow* w = parent_->creatSubWin(kPlain, VRect::Zero());
  ASSERT_NE(w, nullptr);
  auto* follower = new VPopUpMWin(w, VRect::Zero());
  follower->frame = VRect(10, 10, 5, 5);
  // Only the child with this attribute shifts by (7, -3), from (10, 10) to (17, 7); the other
  // keeps its place.
  follower->header.attributes = win_attr::kFollowParent;
  w->childList.addBack(&follower->sibling);
  auto* stays = new VPopUpMWin(w, VRect::Zero());
  stays->frame = VRect(20, 20, 5, 5);
  w->childList.addBack(&stays->sibling);
  w->move(7, -3);
  EXPECT_EQ(w->frame, VRect::fromEdges(7, -3, 66, 36));
  EXPECT_EQ(follower->frame, VRect(17, 7, 5, 5));
  EXPECT_EQ(stays->frame, VRect(20, 20, 5, 5));
}

// ---- video window ----

class VideoWin : public PopUp {
 protected:
  // Opens the video window with its recorded frame (20, 20)-(119, 99). The cast to VideoProbe
  // relies on popupFactory making one for kVideoCode, the window's single component. touchMoveStep
  // is static, so it is cleared before and after.
  void SetUp() override {
    PopUp::SetUp();
    if (HasFatalFailure()) return;
    v_ = static_cast<VVideoMWin*>(parent_->creatSubWin(kVideo, VRect::Zero()));
    ASSERT_NE(v_, nullptr);
    probe_ = static_cast<VideoProbe*>(v_->firstCmp());
    VMsg::touchMoveStep.store(0);
  }
  void TearDown() override {
    VMsg::touchMoveStep.store(0);
    PopUp::TearDown();
  }
  // Sets the point in the global curMsg, which readyToZoom and zoom read instead of taking
  // arguments.
  static void at(int x, int y) {
    curMsg.x = static_cast<int16_t>(x);
    curMsg.y = static_cast<int16_t>(y);
  }
  VVideoMWin* v_ = nullptr;
  VideoProbe* probe_ = nullptr;
};

TEST_F(VideoWin, PressNearTheRightEdgeResizesHorizontally) {
  // Frame (20, 20)-(119, 99).
  at(116, 79);
  ASSERT_EQ(v_->readyToZoom(), 1);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kZooming);
  // word1 holds the edges being dragged, 1 for the right one. word2 holds the distance from press
  // to edge, 119 - 116 = 3, so the edge does not jump to the finger.
  EXPECT_EQ(oldTouchMovMsg.word1, 1);
  EXPECT_EQ(oldTouchMovMsg.word2, 3);
  EXPECT_EQ(oldTouchMovMsg.window, v_);
  EXPECT_EQ(VMsg::touchMoveStep.load(), VVideoMWin::kZoomMoveStep);
  KvHmiObj.ScreenDirtyRects.count = 0;
  at(146, 40);
  ASSERT_EQ(v_->zoom(), 1);
  // The new right edge is 146 + 3 = 149, giving a width of 130. The changed y is ignored since
  // only the right edge is held.
  EXPECT_EQ(v_->frame, VRect::fromEdges(20, 20, 149, 99));
  EXPECT_EQ(v_->image.width, 130);
  EXPECT_EQ(v_->invalidCount, VManageWindow::kInvalidMax);
  ASSERT_EQ(probe_->zooms.size(), 1u);
  EXPECT_EQ(probe_->zooms[0].first, VRect::fromEdges(20, 20, 119, 99));
  EXPECT_EQ(probe_->zooms[0].second, v_->frame);
  EXPECT_EQ(probe_->modes.back(), kVideoMoved);
  ASSERT_EQ(KvHmiObj.ScreenDirtyRects.count, 1);
  // One rectangle covers both the old and the new frame.
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], VRect::fromEdges(20, 20, 149, 99));
  // The same point again changes nothing.
  EXPECT_EQ(v_->zoom(), 0);
}

TEST_F(VideoWin, CornerPressResizesBothWaysAndDistanceEightNothing) {
  at(119 - 8, 99 - 8);
  EXPECT_EQ(v_->readyToZoom(), 0);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kFree);
  at(120, 79);  // right of the edge
  EXPECT_EQ(v_->readyToZoom(), 0);
  at(117, 95);
  ASSERT_EQ(v_->readyToZoom(), 1);
  EXPECT_EQ(oldTouchMovMsg.word1, 3);
  // Two distances are packed: right 119 - 117 = 2 in the low half, bottom 99 - 95 = 4 in the high
  // half. word1 is 3, both edge bits together.
  EXPECT_EQ(oldTouchMovMsg.word2, 2 | 4 << 16);
  at(100, 60);
  ASSERT_EQ(v_->zoom(), 1);
  // Both distances are added back: right 100 + 2 = 102, bottom 60 + 4 = 64.
  EXPECT_EQ(v_->frame, VRect::fromEdges(20, 20, 102, 64));
}

TEST_F(VideoWin, InvertingDragIsIgnored) {
  at(117, 60);
  ASSERT_EQ(v_->readyToZoom(), 1);
  at(10, 60);  // the right edge would land at 12 (2 from the press), left of 20
  EXPECT_EQ(v_->zoom(), 0);
  EXPECT_EQ(v_->frame, VRect::fromEdges(20, 20, 119, 99));
  EXPECT_TRUE(probe_->zooms.empty());
  at(17, 60);  // right edge 19: still inverted
  EXPECT_EQ(v_->zoom(), 0);
  at(18, 60);  // a window one pixel wide is allowed
  // The refused drags did not end the hold: the same press still resizes, with the right edge at
  // 18 + 2 = 20, equal to the left one.
  EXPECT_EQ(v_->zoom(), 1);
  EXPECT_EQ(v_->frame.width(), 1);
}

TEST_F(VideoWin, ComponentsAreToldHiddenShownMoved) {
  // Drops anything recorded while the window was opened, so the list compared below starts with
  // minimize.
  probe_->modes.clear();
  EXPECT_EQ(v_->minimize(), 1);
  EXPECT_EQ(v_->minimize(), 2);  // already hidden: nothing told
  EXPECT_EQ(v_->maximize(), 1);
  v_->move(5, 5);
  EXPECT_EQ(probe_->modes, (std::vector<int>{kVideoHidden, kVideoShown, kVideoMoved}));
  EXPECT_EQ(v_->updateVideoWin(kVideoMoved), 1);
}

TEST_F(VideoWin, HotRectsAreTheEdgeStripsWhileShown) {
  VRect r[4];
  ASSERT_EQ(v_->hotRects(r, 4), 2);
  // The strips are nine pixels wide, 111 to 119 and 91 to 99, and overlap in the corner.
  EXPECT_EQ(r[0], VRect::fromEdges(111, 20, 119, 99));
  EXPECT_EQ(r[1], VRect::fromEdges(20, 91, 119, 99));
  v_->flags |= VKvWidget::kHidden;
  EXPECT_EQ(v_->hotRects(r, 4), 0);
  // The flag is cleared first so that the next zero comes from minimize alone.
  v_->flags &= ~VKvWidget::kHidden;
  v_->minimize();
  EXPECT_EQ(v_->hotRects(r, 4), 0);
}

}  // namespace
}  // namespace screen_test
