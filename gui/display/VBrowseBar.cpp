/*
 * Shows where a widget's view lies in its content and turns presses and drags on the bar into
 * browse calls on that widget. The stored info is only a copy: takeOwnerInfo renews it from the
 * owner, and thumbSpan turns it into the pixels that both drawing and press tests use. A press
 * sets state and stamp; isRefreshCmp later repeats paging, settles visibility and fetches the copy
 * again. The two kinds supply stepping, paging and hiding for their direction, and install builds
 * a bar with its arrows.
 */
#include "gui/display/VBrowseBar.h"

#include <algorithm>
#include <limits>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/widget/VHoldMsg.h"

namespace {

// A product or quotient of the browse rules back into an int: a long table's content times a drag
// distance passes 32 bits.
int toInt(int64_t v) {
  // Saturates instead of wrapping, so an oversized move keeps its direction: 3000000000 becomes
  // 2147483647.
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool same(const VKvWidget::BrowseInfo& a, const VKvWidget::BrowseInfo& b) {
  return a.hPos == b.hPos && a.vPos == b.vPos && a.hExtent == b.hExtent && a.vExtent == b.vExtent;
}

}  // namespace

VBrowseBar::VBrowseBar(VKvWidget* o, uint32_t flags, bool horizontal)
    : VCmpBase(dynamic_cast<VWinIf*>(o->parent)), owner(o), installFlags(flags), horizontal_(horizontal) {
  printMask = kPrintGroup;
  const int w = glob_append_info.loadSysScrBarWd();
  const VRect& r = o->frame;
  const int inside = (flags & kInsideOwner) != 0 ? w : 0;
  // Edges are inclusive, so bottom + 1 is the first row below the owner; kInsideOwner moves the
  // bar back by its thickness onto the owner's last rows. One thickness stays free at each end: an
  // owner 200 wide with w = 20 gets a bar 160 long.
  if (horizontal) {
    frame = VRect(r.left + w, r.bottom + 1 - inside, std::max(r.width() - 2 * w, 1), w);
    // A stand-by content of the bar's length, because install draws the bar before the first scan
    // has asked the owner.
    info = BrowseInfo{0, 0, frame.width(), 1};
  } else {
    frame = VRect(r.right + 1 - inside, r.top + w, w, std::max(r.height() - 2 * w, 1));
    info = BrowseInfo{0, 0, 1, frame.height()};
  }
  localRect = VRect(0, 0, frame.width(), frame.height());
}

// ---- shared parts ----

VKvWidget::BrowseInfo VBrowseBar::ownerInfo() const {
  BrowseInfo i = owner->getBrowseInfo();
  i.hExtent = std::max(i.hExtent, 1);
  i.vExtent = std::max(i.vExtent, 1);
  return i;
}

int VBrowseBar::takeOwnerInfo() {
  const BrowseInfo i = ownerInfo();
  // An unchanged owner costs no redraw, and dragTo reads the 0 as "the owner did not move".
  if (same(i, info)) return 0;
  info = i;
  markUpdate();
  return 1;
}

int VBrowseBar::thickness() const { return horizontal_ ? frame.height() : frame.width(); }
int VBrowseBar::length() const { return horizontal_ ? frame.width() : frame.height(); }
int VBrowseBar::viewLength() const { return horizontal_ ? owner->frame.width() : owner->frame.height(); }
int VBrowseBar::contentLength() const { return std::max(horizontal_ ? info.hExtent : info.vExtent, 1); }

VPoint VBrowseBar::pressPoint() const {
  // The result can be negative or beyond the bar when a drag leaves it; each dealTouchMov deals
  // with that itself.
  const VRect at = screenRect();
  return VPoint(curMsg.x - at.left, curMsg.y - at.top);
}

void VBrowseBar::thumbSpan(int* start, int* len) const {
  const int64_t L = length(), C = contentLength();
  const int64_t pos = horizontal_ ? info.hPos : info.vPos;
  const int64_t least = thickness() / 2;
  // The thumb takes the share of the bar that the view takes of the content: view 200, bar 160 and
  // content 800 give 40. The outer min comes last, so the thumb never outgrows even a very short
  // bar.
  const int64_t n = std::min(std::max(viewLength() * L / C, least), L);
  int64_t s;
  if (horizontal_) {
    s = L * pos / C;
  } else {
    // A thumb held at its least length would otherwise never reach the bar's end.
    const int64_t span = n <= least ? L - n : L;
    // Adding C / 2 rounds to the nearest pixel. With bar 160, least 10, view 200 and content 8000
    // the thumb is held at 10 and span is 150; the last position 7800 gives 146, so the thumb ends
    // at 156.
    s = (span * pos + C / 2) / C;
  }
  // A position outside the content (an owner that breaks its promise) keeps the thumb on the bar.
  *start = static_cast<int>(std::clamp<int64_t>(s, 0, L));
  *len = static_cast<int>(n);
}

VBrowseBar::Parts VBrowseBar::parts() const {
  int s = 0, n = 0;
  thumbSpan(&s, &n);
  const int L = length(), T = thickness();
  if (horizontal_) return {VRect(0, 0, s, T), VRect(s, 0, n, T), VRect::fromEdges(s + n, 0, L - 1, T - 1)};
  return {VRect(0, 0, T, s), VRect(0, s, T, n), VRect::fromEdges(0, s + n, T - 1, L - 1)};
}

void VBrowseBar::disp() {
  VDraw& d = drawObj;
  // drawObj is shared, so its pen and brush are put back at the end and later drawing does not
  // inherit the bar's colours.
  const VDrawPen pen = d.pen;
  const VBrush brush = d.brush;
  const Parts p = parts();
  d.pen = VPen(1, 1, kTrackColour);
  for (const auto& [r, lit] :
       {std::pair{p.before, state == kPagingBack}, std::pair{p.after, state == kPagingForward}}) {
    if (r.isEmpty()) continue;
    const VColor c = lit ? kLitColour : kTrackColour;
    d.brush = VBrush(1, c, c);
    drawRect(d, r.left, r.top, r.width(), r.height());
  }
  draw3DRect(d, p.thumb, kLitColour, state == kGrabbed ? 1 : 0);
  d.pen = pen;
  d.brush = brush;
}

// Sets one edge, computed anew from the frame, so repeated scans give the same result and the
// other direction's bar is not disturbed. Owner height 200 with a bar of 20 gives bottom 179 while
// shown and 199 while hidden.
void VBrowseBar::fitOwnerArea() {
  const bool shownNow = (flags & kShown) != 0;
  if (horizontal_)
    owner->localRect.bottom =
        static_cast<int16_t>(owner->frame.height() - 1 - (shownNow ? frame.height() : 0));
  else
    owner->localRect.right = static_cast<int16_t>(owner->frame.width() - 1 - (shownNow ? frame.width() : 0));
}

int VBrowseBar::dragTo(int a, int range, const VPoint& p) {
  const int64_t moved = a - (horizontal_ ? anchor.x : anchor.y);
  const int64_t r = std::max(range, 1);
  // Half the range is added for rounding: content 500, range 160 and a move of 5 pixels give 2580
  // / 160, a step of 16.
  const int delta = toInt((contentLength() * moved + r / 2) / r);
  if (horizontal_)
    owner->browseBy(delta, 0);
  else
    owner->browseBy(0, delta);
  // A step that moved nothing keeps the anchor, so that small moves add up.
  if (takeOwnerInfo() == 0) return 0;
  anchor = p;
  return 1;
}

// ---- slots ----

int VBrowseBar::dealButtonDown() {
  if (!isVisible()) return 0;
  const VPoint p = pressPoint();
  const int a = horizontal_ ? p.x : p.y;
  int s = 0, n = 0;
  thumbSpan(&s, &n);
  // With the thumb at 80 and 40 long, 79 pages back, 80 to 119 grab and 120 pages forward.
  if (a < s) {
    page(-1);
    state = kPagingBack;
  } else if (a >= s + n) {
    page(+1);
    state = kPagingForward;
  } else {
    VMsg::touchMoveStep.store(kThumbMoveStep, std::memory_order_relaxed);
    // Drags are measured from the press point, so the thumb does not jump to the finger.
    anchor = p;
    state = kGrabbed;
  }
  markUpdate();
  // The widget's tick field times the repeat of a held page.
  stamp = timer_info.load(std::memory_order_relaxed);
  return 1;
}

int VBrowseBar::dealButtonUp() {
  state = kIdle;
  markUpdate();
  return 0;
}

int VBrowseBar::swLibText() { return 0; }

int VBrowseBar::update() {
  readyToRedraw();
  display();
  return 1;
}

void VBrowseBar::display() { disp(); }

int VBrowseBar::isRefreshCmp() {
  takeOwnerInfo();
  // The press tick is not renewed: a held page repeats on every scan until the release. The
  // difference is taken signed, as the arrows take theirs.
  if (static_cast<int32_t>(timer_info.load(std::memory_order_relaxed) - stamp) > kPageRepeatAfter) {
    // A press at tick 100 first gets here at tick 105; an idle or grabbed bar falls through both
    // tests.
    if (state == kPagingBack) {
      page(-1);
      markUpdate();
    } else if (state == kPagingForward) {
      page(+1);
      markUpdate();
    }
  }
  const bool was = (flags & kShown) != 0;
  // autoHide can move the view, and the short circuit keeps it from running while the owner is not
  // visible.
  const bool show = owner->isVisible() && autoHide() == 0;
  if (show)
    flags |= kShown;
  else
    flags &= ~kShown;
  if (show != was) markRedraw();
  // Auto-hide and paging may have moved the owner.
  takeOwnerInfo();
  // Must follow the kShown update above, since fitOwnerArea reads that flag.
  if (installFlags & kInsideOwner) fitOwnerArea();
  return 1;
}

// ---- the kinds ----

VBrowseHBar::VBrowseHBar(VKvWidget* o, uint32_t flags) : VBrowseBar(o, flags, true) {}

int VBrowseHBar::dealTouchMov() {
  const VPoint p = pressPoint();
  // The anchor stays put meanwhile, so a finger that returns to the bar continues from the last
  // applied step.
  if (p.x < 0 || p.x >= length()) return 0;
  return dragTo(p.x, length(), p);
}

void VBrowseHBar::step(int n) { owner->browseBy(toInt(int64_t{n} * owner->stepBrowsH(n)), 0); }

void VBrowseHBar::page(int n) { owner->browseBy(toInt(int64_t{n} * owner->frame.width()), 0); }

int VBrowseHBar::autoHide() {
  const BrowseInfo i = ownerInfo();
  const int view = owner->frame.width();
  // Extent 500, view 200 and position 400 go back to 300. The sum is taken in 64 bits so that a
  // large position cannot overflow it.
  if (int64_t{i.hPos} + view > i.hExtent) owner->browseTo(i.hExtent - view, i.vPos);
  // A content exactly as wide as the view counts as fitting.
  if ((installFlags & kAutoHide) == 0 || i.hExtent > view) return 0;
  owner->browseTo(0, i.vPos);
  return 1;
}

VBrowseVBar::VBrowseVBar(VKvWidget* o, uint32_t flags) : VBrowseBar(o, flags, false) {}

int VBrowseVBar::dealTouchMov() {
  VPoint p = pressPoint();
  p.y = static_cast<int16_t>(std::clamp<int>(p.y, 0, length() - 1));
  // The range is shorter by the least thumb length, matching the span thumbSpan uses for a thumb
  // held at that length: 150 for a bar of 160 and thickness 20.
  return dragTo(p.y, length() - thickness() / 2, p);
}

void VBrowseVBar::step(int n) { owner->browseBy(0, toInt(int64_t{n} * owner->stepBrowsV(n))); }

void VBrowseVBar::page(int n) { owner->browseBy(0, toInt(int64_t{n} * owner->frame.height())); }

int VBrowseVBar::autoHide() {
  const BrowseInfo i = ownerInfo();
  const int view = owner->frame.height();
  // The horizontal position is passed through unchanged, so the two bars of one owner do not
  // disturb each other.
  if (int64_t{i.vPos} + view > i.vExtent) owner->browseTo(i.hPos, i.vExtent - view);
  if ((installFlags & kAutoHide) == 0 || i.vExtent > view) return 0;
  owner->browseTo(i.hPos, 0);
  return 1;
}

// ---- installation ----

namespace {

template <class Bar, class First, class Second>
int install(VKvWidget* owner, VListHead* list, uint32_t flags) {
  if (owner == nullptr || list == nullptr) return 0;
  Bar* const bar = new Bar(owner, flags);
  if (bar == nullptr) return 0;
  // All three parts exist before the first is linked, so a refusal leaves the list as it was.
  VCmpBase* const made[3] = {bar, new First(bar), new Second(bar)};
  if (made[1] == nullptr || made[2] == nullptr) {
    // The heap refused an arrow: a bar without its arrows is not put up.
    for (VCmpBase* c : made) delete c;
    return 0;
  }
  // The caller's drawing target is kept across the parts' own drawing and put back after the loop.
  VMemory* const target = drawObj.curMem;
  for (VCmpBase* c : made) {
    c->initObjMem();
    c->readyToRedraw();
    c->display();
    c->insert(list);
    // Not shown until the first scan decides.
    c->flags &= ~VKvWidget::kShown;
    if (flags & VBrowseBar::kKeepPress) c->flags |= VKvWidget::kTouchOpaque;
  }
  drawObj.curMem = target;
  return 1;
}

}  // namespace

int installHScrollBar(VKvWidget* owner, VListHead* list, uint32_t flags) {
  return install<VBrowseHBar, VBrowseLeft, VBrowseRight>(owner, list, flags);
}

int installVScrollBar(VKvWidget* owner, VListHead* list, uint32_t flags) {
  return install<VBrowseVBar, VBrowseUp, VBrowseDown>(owner, list, flags);
}
