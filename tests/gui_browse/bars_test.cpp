// The browse bars and their arrows on a test owner in a window, on a stepped tick: where they stand,
// the thumb, presses, drags, the scan (auto-hide, a shrinking content, a hidden owner, bars inside
// the owner), the arrows' repeat and triangles, and the installation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VBrowseBar.h"
#include "gui/graphics/VDraw.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "tests/gui_browse/browse_owner.h"
#include "tests/gui_browse/browse_reference.h"
#include "tests/gui_screen/window_env.h"

namespace browse_test {
namespace {

using Info = VKvWidget::BrowseInfo;

// The owner of most tests: (100, 50)-(399, 249), a 300 x 200 view; with W = 20 the horizontal bar
// is 260 long and the vertical one 160.
const VRect kOwnerRect = VRect::fromEdges(100, 50, 399, 249);

// The six parts both installations put behind the owner, in list order.
struct Bars {
  // Null until install fills it, and null again if the component at that place in the list has
  // another type. Tests therefore assert one of these pointers before using the rest.
  VBrowseHBar* h = nullptr;
  VBrowseLeft* left = nullptr;
  VBrowseRight* right = nullptr;
  VBrowseVBar* v = nullptr;
  VBrowseUp* up = nullptr;
  VBrowseDown* down = nullptr;
};

// Fixture with one shown 800 x 480 window and no screen loop. Tests add an owner, install bars
// behind it, then call the press, move and scan handlers directly, so the tick advances by
// explicit stores alone.
class Browse : public screen_test::WindowEnv {
 protected:
  void SetUp() override {
    WindowEnv::SetUp();
    // The tick is a plain stored number here. Presses and scans read the same value until a test
    // stores another, which makes the repeat timing exact.
    timer_info.store(1000);
    VMsg::touchMoveStep.store(0);
    win_ = screen_test::placeWindow<VManageWindow>(VRect(0, 0, 800, 480), 1, windows_);
    win_->flags |= VKvWidget::kShown;
  }
  // The window goes first, so its components are destroyed while the base environment still
  // stands. The tick, the move step and the settings are globals and would otherwise leak into the
  // next test.
  void TearDown() override {
    windows_.clear();
    timer_info.store(0);
    VMsg::touchMoveStep.store(0);
    glob_append_info.clear();
    WindowEnv::TearDown();
  }

  // The owner is linked into the window's list, and clearWindow deletes it from there, so callers
  // must not delete it. Installing after this call puts the bars behind the owner in the list.
  BrowseOwner* makeOwner(int contentW, int contentH, const VRect& r = kOwnerRect) {
    auto* o = new BrowseOwner(win_, r, contentW, contentH);
    o->insert(&win_->cmpList);
    return o;
  }
  // The list is circular with cmpList as its head node, so the walk ends on coming back to the
  // head. The returned pointers are borrowed and dangle after clearWindow.
  std::vector<VCmpBase*> cmps() const {
    std::vector<VCmpBase*> out;
    for (VListHead* n = win_->cmpList.next; n != &win_->cmpList; n = n->next)
      out.push_back(VCmpBase::fromNode(n));
    return out;
  }
  // Both bars of o with the flags, found in the list behind it.
  Bars install(BrowseOwner* o, uint32_t flags) {
    EXPECT_EQ(installHScrollBar(o, &win_->cmpList, flags), 1);
    EXPECT_EQ(installVScrollBar(o, &win_->cmpList, flags), 1);
    // The parts are counted from the end of the list, so they belong to the owner installed last.
    // Fewer than seven components (the owner and six parts) gives an all-null Bars instead of an
    // index below zero.
    const std::vector<VCmpBase*> c = cmps();
    Bars b;
    if (c.size() < 7) return b;
    // dynamic_cast also checks the order: a part of another type at this place gives null here and
    // fails the caller's assertion.
    b.h = dynamic_cast<VBrowseHBar*>(c[c.size() - 6]);
    b.left = dynamic_cast<VBrowseLeft*>(c[c.size() - 5]);
    b.right = dynamic_cast<VBrowseRight*>(c[c.size() - 4]);
    b.v = dynamic_cast<VBrowseVBar*>(c[c.size() - 3]);
    b.up = dynamic_cast<VBrowseUp*>(c[c.size() - 2]);
    b.down = dynamic_cast<VBrowseDown*>(c[c.size() - 1]);
    return b;
  }
  // Takes the first node until the list is empty, which relies on a deleted component unlinking
  // itself. Lets one test run several cases in the same window.
  void clearWindow() {
    while (!win_->cmpList.empty()) delete VCmpBase::fromNode(win_->cmpList.next);
  }
  // One scan of the window, at the tick.
  void scanAt(uint32_t tick) {
    // The tick is stored before the scan because held bars and arrows compare it with the tick of
    // their press.
    timer_info.store(tick);
    win_->scaning();
  }
  void scan() { win_->scaning(); }
  // curMsg at point p of c's own coordinates (the window stands at the screen's origin).
  static void at(const VCmpBase* c, VPoint p) {
    // Starts from an empty message so that nothing from an earlier touch remains. The handlers
    // take their point from this global, hence it is set before every call in press and move.
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(c->frame.left + p.x);
    curMsg.y = static_cast<int16_t>(c->frame.top + p.y);
  }
  // Calls the component's own handler, past the window's search for what lies under the point. A
  // result of 1 means the press was taken, 0 that it was refused.
  static int press(VCmpBase* c, VPoint p) {
    at(c, p);
    return c->dealButtonDown();
  }
  static int move(VCmpBase* c, VPoint p) {
    at(c, p);
    return c->dealTouchMov();
  }
  // The width is stored in one byte, so w must lie in 0..255. Set it before installing: the frames
  // are already fixed when the installation returns.
  static void setWidth(int w) {
    glob_append_info.setTag(glob_field::kSwdTag, "swd");
    glob_append_info.setByte(glob_field::kScrollBarWidth, static_cast<uint8_t>(w));
  }

  // Owns the window; win_ is a plain pointer into it and is invalid once this vector is cleared.
  std::vector<std::unique_ptr<VManageWindow>> windows_;
  VManageWindow* win_ = nullptr;
};

bool shown(const VCmpBase* c) { return (c->flags & VKvWidget::kShown) != 0; }

// Prints the inclusive edges for failure messages: VRect(400, 70, 20, 160) reads (400, 70)-(419,
// 229).
std::string str(const VRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
         ", " + std::to_string(r.bottom) + ")";
}

// ---- geometry ----

TEST_F(Browse, BarsAndArrowsStandBesideOrInsideTheOwner) {
  struct Case {
    const char* name;
    VRect owner;
    uint32_t flags;
    int width;  // the settings' scroll-bar width (0: not set, 20)
    VRect h, left, right, v, up, down;
  };
  // With an owner of 300 x 200 and W = 20 the arrows take both ends: the horizontal bar starts at
  // 100 + 20 = 120 and is 300 - 2 * 20 = 260 long. Inside the owner the bars move in by W, from y
  // 250 to 230 and from x 400 to 380. A 30-wide owner would give 30 - 40 = -10, so the length is
  // held at 1 and the second arrow follows at 30 + 1 = 31.
  const Case cases[] = {
      {"beside", kOwnerRect, 0, 0, VRect(120, 250, 260, 20), VRect(100, 250, 20, 20), VRect(380, 250, 20, 20),
       VRect(400, 70, 20, 160), VRect(400, 50, 20, 20), VRect(400, 230, 20, 20)},
      {"inside the owner", kOwnerRect, VBrowseBar::kInsideOwner, 0, VRect(120, 230, 260, 20),
       VRect(100, 230, 20, 20), VRect(380, 230, 20, 20), VRect(380, 70, 20, 160), VRect(380, 50, 20, 20),
       VRect(380, 230, 20, 20)},
      {"an owner narrower than 2W: bars of length 1", VRect(10, 10, 30, 30), 0, 0, VRect(30, 40, 1, 20),
       VRect(10, 40, 20, 20), VRect(31, 40, 20, 20), VRect(40, 30, 20, 1), VRect(40, 10, 20, 20),
       VRect(40, 31, 20, 20)},
      {"the width setting 30", kOwnerRect, 0, 30, VRect(130, 250, 240, 30), VRect(100, 250, 30, 30),
       VRect(370, 250, 30, 30), VRect(400, 80, 30, 140), VRect(400, 50, 30, 30), VRect(400, 220, 30, 30)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clearWindow();
    // A width left by an earlier case would change this one; with the settings cleared the bars
    // fall back to 20.
    glob_append_info.clear();
    if (k.width != 0) setWidth(k.width);
    BrowseOwner* o = makeOwner(1000, 1000, k.owner);
    const Bars b = install(o, k.flags);
    ASSERT_NE(b.down, nullptr);
    const std::pair<VCmpBase*, VRect> want[6] = {{b.h, k.h}, {b.left, k.left}, {b.right, k.right},
                                                 {b.v, k.v}, {b.up, k.up},     {b.down, k.down}};
    for (const auto& [c, r] : want) {
      EXPECT_EQ(c->frame, r) << str(c->frame) << " for " << str(r);
      // A part's own coordinates start at (0, 0) whatever its place in the window.
      EXPECT_EQ(c->localRect, VRect(0, 0, r.width(), r.height()));
      EXPECT_EQ(c->parent, win_);
    }
    // Until the first scan the stored information is a content of the bar's length.
    const Info hi = b.h->info, vi = b.v->info;
    EXPECT_EQ((std::vector<int>{hi.hPos, hi.vPos, hi.hExtent, hi.vExtent}),
              (std::vector<int>{0, 0, k.h.width(), 1}));
    EXPECT_EQ((std::vector<int>{vi.hPos, vi.vPos, vi.hExtent, vi.vExtent}),
              (std::vector<int>{0, 0, 1, k.v.height()}));
  }
}

// ---- the thumb ----

TEST_F(Browse, ThumbFromViewBarLengthContentAndPosition) {
  struct Case {
    const char* name;
    bool horizontal;
    int content, pos;
    int start, len;
  };
  // Vertical: view 200, bar 160; horizontal: view 300, bar 260; W/2 = 10.
  const Case cases[] = {
      {"content equal to the view fills the bar", false, 200, 0, 0, 160},
      {"content equal to the view fills the bar", true, 300, 0, 0, 260},
      {"in the middle", false, 2000, 900, 72, 16},
      {"at the end (rounded)", false, 2000, 1800, 144, 16},
      {"in the middle", true, 3000, 1350, 117, 26},
      {"at the end", true, 3000, 2700, 234, 26},
      {"very long content: W/2 at the start", false, 100000, 0, 0, 10},
      {"very long content: W/2 reaching the bar's end", false, 100000, 99800, 150, 10},
      {"very long content: the horizontal thumb is cut at the bar's end", true, 100000, 99700, 259, 10},
      {"products past 32 bits", false, 2000000000, 1999999800, 150, 10},
      {"products past 32 bits", true, 2000000000, 1000000000, 130, 10},
      {"content 0 from a faulty owner", false, 0, 0, 0, 160},
      {"content 0 from a faulty owner", true, 0, 0, 0, 260},
  };
  BrowseOwner* o = makeOwner(1, 1);
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  // The thumb's length is view * L / content with a minimum of W/2: 200 * 160 / 2000 = 16, but 200
  // * 160 / 100000 gives 0 and becomes 10. Its start is position * L / content: 900 * 160 / 2000 =
  // 72. The vertical start is held at 160 - 10 = 150, while the horizontal one may reach 259. A
  // content of 0 must fill the bar and not be divided by.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + (k.horizontal ? " (horizontal)" : " (vertical)"));
    VBrowseBar* bar = k.horizontal ? static_cast<VBrowseBar*>(b.h) : b.v;
    // The direction not under test gets a content equal to the view (300 wide or 200 high), so it
    // has nothing to scroll.
    o->width = k.horizontal ? k.content : 300;
    o->height = k.horizontal ? 200 : k.content;
    o->x = k.horizontal ? k.pos : 0;
    o->y = k.horizontal ? 0 : k.pos;
    // The bar works from its stored copy of the owner's information, so the copy is renewed after
    // the fields change and before parts() is asked.
    bar->takeOwnerInfo();
    const VBrowseBar::Parts p = bar->parts();
    const int L = bar->length(), T = bar->thickness();
    const VRect thumb = k.horizontal ? VRect(k.start, 0, k.len, T) : VRect(0, k.start, T, k.len);
    EXPECT_EQ(p.thumb, thumb) << str(p.thumb);
    const VRect before = k.horizontal ? VRect(0, 0, k.start, T) : VRect(0, 0, T, k.start);
    // Edges are inclusive, so a thumb that fills the bar leaves an area from 260 to 259, which is
    // of width 0.
    const VRect after = k.horizontal ? VRect::fromEdges(k.start + k.len, 0, L - 1, T - 1)
                                     : VRect::fromEdges(0, k.start + k.len, T - 1, L - 1);
    EXPECT_EQ(p.before, before) << str(p.before);
    EXPECT_EQ(p.after, after) << str(p.after);
    // The reference's rule agrees with the table.
    EXPECT_EQ(thumbRule(k.horizontal, k.horizontal ? 300 : 200, L, k.content, k.pos, 20),
              std::make_pair(k.start, k.len));
  }
  // A position before the content (a faulty owner) keeps the thumb at the bar's start.
  o->width = 3000;
  // Scaled, -500 would start the thumb at -500 * 160 / 2000 = -40; the start is held at 0 and the
  // length of 16 does not shrink.
  o->height = 2000;
  o->x = -1500;
  o->y = -500;
  b.h->takeOwnerInfo();
  b.v->takeOwnerInfo();
  EXPECT_EQ(b.h->parts().thumb, VRect(0, 0, 26, 20));
  EXPECT_EQ(b.v->parts().thumb, VRect(0, 0, 20, 16));
}

// ---- drawing ----

TEST_F(Browse, BarDrawsItsTrackAndThumbByItsState) {
  BrowseOwner* o = makeOwner(3000, 2000);
  o->y = 900;  // thumb 72..87
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  // Installed parts are hidden until a scan shows them, and a hidden bar refuses presses, so this
  // scan must come first.
  scan();
  struct Case {
    const char* name;
    int pressAt;  // bar y of a press; -1 none
    BarLook look;
  };
  const Case cases[] = {{"idle", -1, BarLook::kIdle},
                        {"thumb grabbed: pressed in", 80, BarLook::kGrabbed},
                        {"paging back: the part above white", 10, BarLook::kPagingBack},
                        {"paging forward: the part below white", 150, BarLook::kPagingForward}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    o->y = 900;
    // The paging cases moved the view, so the position is set back to 900 and the bar told of it;
    // otherwise the next press would meet the thumb somewhere else.
    b.v->takeOwnerInfo();
    if (k.pressAt >= 0) {
      ASSERT_EQ(press(b.v, VPoint(5, k.pressAt)), 1);
    }
    scan();  // the press marked the bar for update
    VMemory ref(800, 480, 16);
    const VRect r = b.v->frame;
    // Uses the owner's position after the press. Paging back moved it from 900 to 700, so the
    // thumb is expected at 700 * 160 / 2000 = 56, not at 72.
    drawBarReference(ref, r, false, thumbRule(false, 200, 160, 2000, o->y, 20), k.look);
    EXPECT_EQ(firstDifference(b.v->image, VRect(0, 0, r.width(), r.height()), ref, r.topLeft()), "");
    // Back to idle before the next case. The tick stands still in this test, so the scans do not
    // page on behalf of the held press.
    b.v->dealButtonUp();
    scan();
  }
}

// ---- presses ----

TEST_F(Browse, PressPagesGrabsOrIsRefused) {
  struct Case {
    const char* name;
    int barY;
    bool hideBar;
    int result, state, y, moveStep;
  };
  // Content 2000 at 900: the thumb spans bar y 72..87.
  const Case cases[] = {
      {"before the thumb: a page back", 10, false, 1, VBrowseBar::kPagingBack, 700, 0},
      {"after the thumb: a page forward", 150, false, 1, VBrowseBar::kPagingForward, 1100, 0},
      {"on the thumb: grabbed, moves every 8 pixels", 80, false, 1, VBrowseBar::kGrabbed, 900, 8},
      {"a hidden bar takes nothing", 10, true, 0, VBrowseBar::kIdle, 900, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clearWindow();
    // A grab sets this global to 8, so it is cleared to let each case show its own effect.
    VMsg::touchMoveStep.store(0);
    BrowseOwner* o = makeOwner(300, 2000);
    o->y = 900;
    const Bars b = install(o, 0);
    ASSERT_NE(b.v, nullptr);
    scanAt(1000);
    ASSERT_TRUE(shown(b.v));
    if (k.hideBar) b.v->flags &= ~VKvWidget::kShown;
    // A page is the view's height of 200: 900 becomes 700 or 1100. A grab alone leaves the view
    // where it is.
    EXPECT_EQ(press(b.v, VPoint(10, k.barY)), k.result);
    EXPECT_EQ(b.v->state, k.state);
    EXPECT_EQ(o->y, k.y);
    EXPECT_EQ(VMsg::touchMoveStep.load(), k.moveStep);
    if (k.state == VBrowseBar::kGrabbed) {
      // The anchor is the point the next move is measured from, in the bar's own coordinates.
      EXPECT_EQ(b.v->anchor, VPoint(10, 80));
    }
  }
}

TEST_F(Browse, HeldTrackPressPagesOnceThenOnEveryScanPastFourTicks) {
  // The content is long enough for all the pages here, and the thumb stays short near the top, so
  // the press at 150 remains below it throughout.
  BrowseOwner* o = makeOwner(300, 20000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scanAt(1000);
  ASSERT_EQ(press(b.v, VPoint(10, 150)), 1);
  EXPECT_EQ(o->y, 200) << "one page at the press";
  // The difference to the press tick must exceed 4: at 1004 it is exactly 4 and nothing happens,
  // at 1005 it is 5.
  for (uint32_t t = 1001; t <= 1004; ++t) {
    scanAt(t);
    EXPECT_EQ(o->y, 200) << "tick " << t;
  }
  scanAt(1005);
  EXPECT_EQ(o->y, 400) << "more than 4 ticks";
  scanAt(1005);
  EXPECT_EQ(o->y, 600) << "the press tick is not renewed: every scan pages";
  scanAt(1006);
  EXPECT_EQ(o->y, 800);
  EXPECT_EQ(b.v->dealButtonUp(), 0);
  EXPECT_EQ(b.v->state, VBrowseBar::kIdle);
  // The second scan lies well past the four-tick delay, so a press that was still held would page
  // here.
  scanAt(1007);
  scanAt(1020);
  EXPECT_EQ(o->y, 800) << "released";
}

// ---- drags ----

TEST_F(Browse, VerticalDragMovesByTheShareOfTheContentAndKeepsTheAnchorWhileNothingMoves) {
  BrowseOwner* o = makeOwner(300, 2000);
  o->y = 900;
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scan();
  ASSERT_EQ(press(b.v, VPoint(10, 80)), 1);
  // Drag range D = 160 - 10 = 150.
  EXPECT_EQ(move(b.v, VPoint(14, 80)), 0) << "a zero delta";
  EXPECT_EQ(b.v->anchor, VPoint(10, 80));
  // The y moves by 40; the step sideways in the move before did not count for a vertical bar.
  EXPECT_EQ(move(b.v, VPoint(10, 120)), 1);
  // Half the divisor is added for rounding: (80000 + 75) / 150 = 533, so the view goes to 1433.
  EXPECT_EQ(o->y, 900 + (2000 * 40 + 75) / 150);
  EXPECT_EQ(b.v->anchor, VPoint(10, 120));

  // At the content's end a move the owner refuses keeps the anchor: the next is measured from it.
  o->y = 1800;
  // The position was set behind the bar's back; the scan brings the stored information, and with
  // it the thumb, up to date for the press.
  scan();
  ASSERT_EQ(press(b.v, VPoint(10, 150)), 1);  // the thumb is at 144..159
  // The view already ends at the content's end (1800 + 200 = 2000), so the owner cannot move and
  // the result is 0.
  EXPECT_EQ(move(b.v, VPoint(10, 158)), 0);
  EXPECT_EQ(b.v->anchor, VPoint(10, 150));
  // Measured from the kept anchor the delta is 142 - 150 = -8. Had the refused move shifted the
  // anchor to 158, it would be -16.
  EXPECT_EQ(move(b.v, VPoint(10, 142)), 1);
  // Integer division truncates toward zero: (-16000 + 75) / 150 = -106, which puts the view at
  // 1694.
  EXPECT_EQ(o->y, 1800 + (2000 * -8 + 75) / 150);
  EXPECT_EQ(b.v->anchor, VPoint(10, 142));
}

TEST_F(Browse, DragPointsOffTheBar) {
  // Vertical: beyond the bar counts as at its end.
  BrowseOwner* o = makeOwner(3000, 2000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scan();
  ASSERT_EQ(press(b.v, VPoint(10, 5)), 1);
  EXPECT_EQ(move(b.v, VPoint(12, 400)), 1);
  // The point at 400 counts as 159, the bar's last pixel, so the owner is asked for (308000 + 75)
  // / 150 = 2053. That is more than the 1800 the view can travel, so the request in byY is
  // compared and not the position.
  EXPECT_EQ(o->byY, (2000 * (159 - 5) + 75) / 150);
  // The anchor takes the limited y but the point's own x.
  EXPECT_EQ(b.v->anchor, VPoint(12, 159));
  EXPECT_EQ(move(b.v, VPoint(12, -300)), 1);
  EXPECT_EQ(b.v->anchor, VPoint(12, 0));

  // Horizontal: a point left or right of the bar is ignored. The thumb spans 0..25 of 260.
  b.h->dealButtonUp();
  // The press must fall on the thumb, since moves drag the view from a grab.
  ASSERT_EQ(press(b.h, VPoint(10, 5)), 1);
  ASSERT_EQ(b.h->state, VBrowseBar::kGrabbed);
  const int moves = o->moves;
  EXPECT_EQ(move(b.h, VPoint(-3, 5)), 0);
  // The bar covers x 0..259, so 260 is the first point past its end. Unlike the vertical bar, the
  // horizontal one does not bring such a point back to its edge.
  EXPECT_EQ(move(b.h, VPoint(260, 5)), 0);
  EXPECT_EQ(o->moves, moves);
  EXPECT_EQ(b.h->anchor, VPoint(10, 5));
  EXPECT_EQ(move(b.h, VPoint(18, 5)), 1);
  // The horizontal drag divides by the whole length of 260, where the vertical one uses the length
  // less W/2: (24000 + 130) / 260 = 92.
  EXPECT_EQ(o->x, (3000 * 8 + 130) / 260);
  EXPECT_EQ(b.h->anchor, VPoint(18, 5));
}

TEST_F(Browse, DragOfALongContentTakesItsProductInSixtyFourBits) {
  BrowseOwner* o = makeOwner(300, 2000000000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scan();
  ASSERT_EQ(press(b.v, VPoint(10, 5)), 1);  // the thumb is 10 long at 0
  EXPECT_EQ(move(b.v, VPoint(10, 45)), 1);
  // 2000000000 * 40 is 80000000000, far past 32 bits, though the quotient of 533333333 fits an int
  // again.
  EXPECT_EQ(o->y, static_cast<int>((int64_t{2000000000} * 40 + 75) / 150));
}

// ---- the scan ----

TEST_F(Browse, AutoHideHidesBarAndArrowsWhenTheContentFits) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool shown;
  };
  for (const Case& k :
       {Case{"auto-hide", VBrowseBar::kAutoHide, false}, Case{"without auto-hide", 0, true}}) {
    SCOPED_TRACE(k.name);
    clearWindow();
    BrowseOwner* o = makeOwner(300, 2000);
    o->y = 50;
    const Bars b = install(o, k.flags);
    ASSERT_NE(b.down, nullptr);
    // Changed after the installation, so the scan has to notice that the content now fits. The
    // view stands at 50 and must return to 0 even when the bars end up hidden.
    o->height = 150;  // no larger than the view: fits
    o->width = 300;
    scan();
    // The casts give the braced list one element type, which the loop needs because the six parts
    // have different classes.
    for (const VCmpBase* c : {static_cast<const VCmpBase*>(b.h), static_cast<const VCmpBase*>(b.left),
                              static_cast<const VCmpBase*>(b.right), static_cast<const VCmpBase*>(b.v),
                              static_cast<const VCmpBase*>(b.up), static_cast<const VCmpBase*>(b.down)})
      EXPECT_EQ(shown(c), k.shown);
    EXPECT_EQ(o->y, 0) << "the view back at 0";
    if (k.shown) {
      EXPECT_EQ(b.v->parts().thumb, VRect(0, 0, 20, 160)) << "the thumb fills the bar";
    }
  }
}

TEST_F(Browse, ContentThatShrinksUnderTheViewMovesTheViewBack) {
  BrowseOwner* o = makeOwner(300, 2000);
  o->y = 1800;
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scan();
  EXPECT_EQ(o->y, 1800);
  o->height = 1000;
  scan();
  // 1000 - 200 = 800 is the last position at which the view is still full of content.
  EXPECT_EQ(o->y, 800) << "the view ends at the content's end";
  const VRect thumb = b.v->parts().thumb;
  // Start 800 * 160 / 1000 = 128 and length 200 * 160 / 1000 = 32, so the thumb covers 128..159.
  EXPECT_EQ(thumb.bottom, 159) << str(thumb);
  // The same scan that moved the view must also renew the stored copy, or the thumb would be drawn
  // for 1800.
  EXPECT_EQ(b.v->info.vPos, 800) << "the information asked again";
}

TEST_F(Browse, HiddenOwnerHidesItsBarsAndArrowsWhichThenTakeNoPress) {
  BrowseOwner* o = makeOwner(3000, 2000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.down, nullptr);
  scan();
  const std::vector<VCmpBase*> parts = {b.h, b.left, b.right, b.v, b.up, b.down};
  for (const VCmpBase* c : parts) EXPECT_TRUE(shown(c));
  o->hide(true);
  scan();
  for (VCmpBase* c : parts) {
    EXPECT_FALSE(shown(c));
    // Hidden parts refuse even a direct call of their handler, so they do not rely on the window
    // to skip them.
    EXPECT_EQ(press(c, VPoint(5, 5)), 0);
    // Through the window: nothing under the point takes it.
    at(c, VPoint(5, 5));
    // 4 is the window's answer when no component takes the press; the owner, hidden too, does not
    // take it either.
    EXPECT_EQ(win_->dealButtonDown(), 4);
  }
  EXPECT_EQ(o->x, 0);
  EXPECT_EQ(o->y, 0);
  EXPECT_EQ(b.v->state, VBrowseBar::kIdle);
  EXPECT_EQ(b.down->state, 0);
  // Hiding is not final: the next scan shows the parts again without a new installation.
  o->hide(false);
  scan();
  for (const VCmpBase* c : parts) EXPECT_TRUE(shown(c));
}

TEST_F(Browse, BarsInsideTheOwnerShrinkAndRestoreItsDrawingArea) {
  BrowseOwner* o = makeOwner(3000, 2000);
  const Bars b = install(o, VBrowseBar::kInsideOwner);
  ASSERT_NE(b.v, nullptr);
  scan();
  ASSERT_TRUE(shown(b.h));
  ASSERT_TRUE(shown(b.v));
  // Each bar takes its 20 pixels off one side: the right edge goes from 299 to 279, the bottom
  // from 199 to 179.
  EXPECT_EQ(o->localRect, VRect::fromEdges(0, 0, 279, 179));
  // A press on the bar reaches the bar, not the owner under it.
  at(b.v, VPoint(10, 150));
  // Sent through the window this time, because the choice between two overlapping components is
  // what is tested.
  EXPECT_EQ(win_->dealButtonDown(), 1);
  EXPECT_EQ(b.v->state, VBrowseBar::kPagingForward);
  EXPECT_EQ(o->presses, 0) << "the owner's drawing area gave way";
  b.v->dealButtonUp();
  o->hide(true);
  scan();
  // A hidden bar must give its strip back, or the owner would go on drawing into the smaller area.
  EXPECT_EQ(o->localRect, VRect::fromEdges(0, 0, 299, 199));
  // Only the horizontal bar hides when only the width fits.
  clearWindow();
  // A content width of 300 equals the view, which counts as fitting. The horizontal bar hides and
  // the full height stays, while the vertical bar still takes 20 off the width.
  BrowseOwner* p = makeOwner(300, 2000);
  const Bars c = install(p, VBrowseBar::kInsideOwner | VBrowseBar::kAutoHide);
  ASSERT_NE(c.v, nullptr);
  scan();
  EXPECT_FALSE(shown(c.h));
  EXPECT_TRUE(shown(c.v));
  EXPECT_EQ(p->localRect, VRect::fromEdges(0, 0, 279, 199));
}

TEST_F(Browse, ShownStateChangeAsksForARepaint) {
  BrowseOwner* o = makeOwner(3000, 2000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.v, nullptr);
  scan();
  o->hide(true);
  // The bar's scan alone: the change asks for a repaint, which the component scan hands on.
  EXPECT_EQ(b.v->isRefreshCmp(), 1);
  EXPECT_EQ(b.v->refreshState(), VCmpBase::kRefreshRedraw);
  EXPECT_EQ(b.v->scaning(), 1);
  // The arrow's check returns 0 although a redraw is pending, so its request is seen through
  // refreshState.
  EXPECT_EQ(b.down->isRefreshCmp(), 0);
  EXPECT_EQ(b.down->refreshState(), VCmpBase::kRefreshRedraw);
}

// ---- arrows ----

TEST_F(Browse, ArrowShortPressStepsOnce) {
  BrowseOwner* o = makeOwner(3000, 2000);
  o->vStep = 25;
  o->hStep = 16;
  const Bars b = install(o, 0);
  ASSERT_NE(b.down, nullptr);
  scanAt(1000);
  struct Case {
    VBrowseArrow* arrow;
    int x, y;
  };
  // The cases share one owner and depend on their order: up takes back the 25 of down, and left
  // the 16 of right.
  const Case cases[] = {{b.down, 0, 25}, {b.up, 0, 0}, {b.right, 16, 0}, {b.left, 0, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(press(k.arrow, VPoint(10, 10)), 1);
    EXPECT_EQ(k.arrow->state, VBrowseArrow::kPressed);
    EXPECT_EQ(k.arrow->dealButtonUp(), 1);
    EXPECT_EQ(k.arrow->state, 0);
    // Runs past ticks 5, 7 and 9, where a held arrow would repeat, so a release that failed to
    // stop the repeat would show as extra steps.
    for (uint32_t t = 1001; t <= 1012; ++t) scanAt(t);
    EXPECT_EQ(o->x, k.x);
    EXPECT_EQ(o->y, k.y);
    // The next press must start at 1000 again; otherwise its scans from 1001 on would run behind
    // its own tick.
    timer_info.store(1000);
  }
}

TEST_F(Browse, HeldArrowStepsAtTicksZeroFiveSevenNine) {
  // The repeat tick is stored 3 ahead: taken unsigned the difference would be huge and the first
  // repeat came at the next scan. Also across the tick counter's wrap.
  for (uint32_t t0 : {1000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(t0);
    clearWindow();
    BrowseOwner* o = makeOwner(300, 20000);
    const Bars b = install(o, 0);
    ASSERT_NE(b.down, nullptr);
    scanAt(t0);
    ASSERT_EQ(press(b.down, VPoint(10, 10)), 1);
    // The 0 stands for the step of the press itself, which is already in `last`. A second step
    // from the scan at the same tick would add another 0 and fail the comparison.
    std::vector<uint32_t> steps = {0};
    int last = o->y;
    for (uint32_t d = 0; d <= 10; ++d) {
      scanAt(t0 + d);
      if (o->y != last) steps.push_back(d);
      last = o->y;
    }
    // Each repeat comes two ticks after the stored one: 3 + 2 = 5, then 5 + 2 = 7 and 7 + 2 = 9.
    EXPECT_EQ(steps, (std::vector<uint32_t>{0, 5, 7, 9}));
    b.down->dealButtonUp();
    scanAt(t0 + 11);
    scanAt(t0 + 20);
    EXPECT_EQ(o->y, last);
  }
}

TEST_F(Browse, ArrowTrianglesPixelForPixel) {
  BrowseOwner* o = makeOwner(3000, 2000);
  const Bars b = install(o, 0);
  ASSERT_NE(b.down, nullptr);
  scan();
  // A 20 x 20 arrow: q = 5, the centre (9, 9), q/2 = 2.
  struct Case {
    const char* name;
    VBrowseArrow* arrow;
    int dx, dy;
    VPoint pts[3];
  };
  // For the left arrow the tip is at x 9 - 2 = 7 on the centre line, and the base at x 9 + 2 = 11
  // runs from y 9 - 5 = 4 to 9 + 5 = 14. The other three are the same shape turned or mirrored.
  const Case cases[] = {
      {"left", b.left, -1, 0, {VPoint(11, 4), VPoint(7, 9), VPoint(11, 14)}},
      {"right", b.right, 1, 0, {VPoint(7, 4), VPoint(11, 9), VPoint(7, 14)}},
      {"up", b.up, 0, -1, {VPoint(4, 11), VPoint(9, 7), VPoint(14, 11)}},
      {"down", b.down, 0, 1, {VPoint(4, 7), VPoint(9, 11), VPoint(14, 7)}},
  };
  for (const Case& k : cases) {
    for (bool pressed : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (pressed ? " pressed" : " raised"));
      // The points in the table hold for this size alone.
      ASSERT_EQ(k.arrow->frame.width(), 20);
      if (pressed) {
        ASSERT_EQ(press(k.arrow, VPoint(10, 10)), 1);
      } else {
        k.arrow->dealButtonUp();
      }
      // The rule's face and triangle of these very points, and the reference helper's.
      VMemory want(20, 20, 16);
      VDraw d;
      d.curMem = &want;
      draw3DRect(d, VRect(0, 0, 20, 20), kWhite, pressed ? 1 : 0);
      d.brush = VBrush(1, kInk, kInk);
      {
        VPolygon poly;
        poly.setPointArr(k.pts, 3);
        d.fillPolygon(poly, VRect::Zero(), 1);
      }
      // Compared without a scan in between, so the press and the release must have redrawn the
      // arrow's image themselves.
      EXPECT_EQ(firstDifference(k.arrow->image, VRect(0, 0, 20, 20), want), "");
      VMemory ref(20, 20, 16);
      drawArrowReference(ref, VRect(0, 0, 20, 20), k.dx, k.dy, pressed);
      // Ties the reference helper to the points written out above; the board test and the
      // installation test rely on that helper.
      EXPECT_EQ(firstDifference(want, VRect(0, 0, 20, 20), ref), "");
      // The ink lies inside the points' box and covers the centre.
      int ink = 0;
      const VRect box = CheckPolyPts(k.pts, 3);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
          if (k.arrow->image.getMemPixel(x, y) == kInk) {
            ++ink;
            EXPECT_TRUE(box.contains(VPoint(x, y))) << x << ", " << y;
          }
      // Without a minimum, an image with no ink at all would pass the box check above.
      EXPECT_GT(ink, 10);
      EXPECT_EQ(k.arrow->image.getMemPixel(9, 9), kInk);
    }
    k.arrow->dealButtonUp();
  }
}

// ---- installation ----

TEST_F(Browse, InstallationBuildsDrawsAndLinksBarThenArrows) {
  struct Case {
    uint32_t flags;
    bool keepPress;
  };
  // The last case shows that 0x20000 sets kTouchOpaque on all six parts; the other two words must
  // leave it clear.
  for (const Case& k : {Case{0, false}, Case{0x10001, false}, Case{0x20000, true}}) {
    SCOPED_TRACE(k.flags);
    clearWindow();
    BrowseOwner* o = makeOwner(3000, 2000);
    // Installing draws each part into its own image through the shared drawObj, so the target in
    // use before has to be put back for whoever draws next.
    VMemory* const target = drawObj.curMem;
    const Bars b = install(o, k.flags);
    ASSERT_NE(b.down, nullptr);
    EXPECT_EQ(drawObj.curMem, target) << "the drawing target given back";
    const std::vector<VCmpBase*> c = cmps();
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0], o);
    const std::vector<VCmpBase*> want = {b.h, b.left, b.right, b.v, b.up, b.down};
    EXPECT_EQ(std::vector<VCmpBase*>(c.begin() + 1, c.end()), want) << "bar, first arrow, second arrow";
    for (VCmpBase* p : want) {
      // Drawn but not yet shown: the first scan decides that from the owner's state.
      EXPECT_FALSE(shown(p));
      EXPECT_EQ((p->flags & VKvWidget::kTouchOpaque) != 0, k.keepPress);
      EXPECT_EQ(p->printMask, 16u);
      EXPECT_EQ(p->swLibText(), 0);
      EXPECT_EQ(p->refreshState(), 0u);
      ASSERT_NE(p->image.data, nullptr);
    }
    EXPECT_EQ(b.h->installFlags, k.flags) << "the option word unchanged";
    EXPECT_EQ(b.v->installFlags, k.flags);
    // Each drawn: the bars as a thumb over their whole length (the first content is the bar's),
    // the arrows raised.
    for (VBrowseBar* bar : {static_cast<VBrowseBar*>(b.h), static_cast<VBrowseBar*>(b.v)}) {
      VMemory ref(800, 480, 16);
      const bool horizontal = bar == b.h;
      // Start 0 and the full length, because the information stored at installation describes a
      // content as long as the bar.
      drawBarReference(ref, bar->frame, horizontal, {0, bar->length()}, BarLook::kIdle);
      EXPECT_EQ(firstDifference(bar->image, VRect(0, 0, bar->frame.width(), bar->frame.height()), ref,
                                bar->frame.topLeft()),
                "");
    }
    const std::pair<VBrowseArrow*, VPoint> arrows[4] = {
        {b.left, {-1, 0}}, {b.right, {1, 0}}, {b.up, {0, -1}}, {b.down, {0, 1}}};
    for (const auto& [a, dir] : arrows) {
      VMemory ref(20, 20, 16);
      drawArrowReference(ref, VRect(0, 0, 20, 20), dir.x, dir.y, false);
      EXPECT_EQ(firstDifference(a->image, VRect(0, 0, 20, 20), ref), "");
    }
  }
  // Without an owner or a list nothing is made.
  EXPECT_EQ(installHScrollBar(nullptr, &win_->cmpList, 0), 0);
  // A valid owner is passed here, so the missing list alone causes the 0.
  EXPECT_EQ(installVScrollBar(makeOwner(10, 10), nullptr, 0), 0);
}

}  // namespace
}  // namespace browse_test
