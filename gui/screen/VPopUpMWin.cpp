/*
 * Opens pop-up windows, keeps them in stacking order among their parent's children and in the
 * screen's pop-up list, and takes them out again when they are destroyed. creatSubWin() picks the
 * class, open() settles parent and flags and then calls insert(), and close() deletes the window,
 * so pop-ups must live on the heap. The video window adds resizing by its right and bottom edges:
 * readyToZoom() stores the grip in oldTouchMovMsg and zoom() uses it on each later move.
 */
#include "gui/screen/VPopUpMWin.h"

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpFunction.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VAppendGlobSettings.h"

namespace {

constexpr int kTransparency[4] = {0, 20, 50, 80};

}  // namespace

// ---- creation ----

VManageWindow* VManageWindow::creatSubWin(int n, const VRect& rect) {
  // A window is open once: base, fast, task-bar and system windows are never pop-ups.
  if (KvHmiObj.CanAddWindow(n) == 0) return nullptr;
  // The record's attribute byte is read before anything is allocated, because its upper bits
  // decide the class. The offset is added in 64 bits so that the sum cannot overflow.
  const int32_t off = GetWinDataOffset(n);
  uint8_t attr = 0;
  if (!PrjBytes().u8(int64_t{off} + WinRecord::kAttrOffset, &attr)) return nullptr;

  VPopUpMWin* w = nullptr;
  if ((attr >> VPopUpMWin::kKindShift) == VPopUpMWin::kKindVideo) {
    w = new VVideoMWin(this, rect);
    // Set before open(), because insert() reads the flag to choose the place in the list.
    if (w != nullptr) w->flags |= kOnTop;
  } else {
    w = new VPopUpMWin(this, rect);
  }
  if (w == nullptr) return nullptr;
  // A window that did not open is in no list: nobody else would ever free it.
  if (w->open(n) == 0) {
    delete w;
    return nullptr;
  }
  // Only posted: the handler looks the window up in the trees again and does nothing if it has
  // been closed meanwhile.
  postProcMsg(w, kPmArrangeWin, 0, 0);
  return w;
}

VPopUpMWin::VPopUpMWin(VManageWindow* parentWindow, const VRect& rect) : VManageWindow(parentWindow) {
  requested = rect;
}

VPopUpMWin::~VPopUpMWin() {
  // This also runs for a window whose open() failed; remove() then finds it outside the pop-up
  // list and leaves the task bar alone.
  sibling.unlink();
  remove();
}

int VPopUpMWin::open(int n) {
  if (VManageWindow::open(n) == 0) return 0;
  // Taken before the parent may be replaced below; close() tests the opener, not the parent, to
  // decide which children survive.
  opener = parentWin();
  if (VCmpBase* bar = findCtlBar()) {
    flags |= kHasCtrlBar;
    VTaskClientMWin::Instance().newItem(this, dynamic_cast<VCmpFunction*>(bar));
  }
  // Opened from the common window: it hangs under the base window, the opener stays the common
  // window (so a base switch leaves it open).
  if (parentWin() != nullptr && parentWin()->isCommWindow()) {
    parent = &VBaseMWin::Instance();
    if (glob_append_info.byteAt(glob_field::kPopupWinFlag) != 0) flags |= kOnTop;
  }
  // Parent and kOnTop must be final by now, since they decide the list and the place in it.
  insert();
  if (VLwObj::Instance().readLBDat(kLbOpenNotify, 1) == 1 && firstEntry != nullptr)
    postProcMsg(&firstEntry->cmpNode, kPmPressCmp, winNo(), 0);
  return 1;
}

// The back of childList is the top of the stack. kAttrNoRaise wins over kOnTop and puts the window
// at the bottom. An ordinary window goes just before the first one kept on top: with children A,
// B, T, where T has kOnTop, a new N gives A, B, N, T.
int VPopUpMWin::insert() {
  VManageWindow* const p = parentWin();
  if (p == nullptr) return 0;
  if (attributes() & kAttrNoRaise) {
    p->childList.addFront(&sibling);
  } else if (flags & kOnTop) {
    p->childList.addBack(&sibling);
  } else {
    // Ordinary pop-ups stay below those kept on top.
    VManageWindow* top = p->childMWin();
    while (top != nullptr && !(top->flags & kOnTop)) top = top->nextMWin();
    if (top != nullptr)
      top->sibling.addBack(&sibling);
    else
      p->childList.addBack(&sibling);
  }
  KvHmiObj.popWinList.addBack(&popLink);
  return 1;
}

int VPopUpMWin::remove() {
  // Membership of the pop-up list is the guard: a second call returns 0 and does not remove the
  // task-bar item again.
  if (!inPopList()) return 0;
  if (flags & kHasCtrlBar) VTaskClientMWin::Instance().rmvItem(this);
  popLink.unlink();
  return 1;
}

void VPopUpMWin::replaceRect() {
  // The request is relative to the parent's top left corner: left 10, top 20 in a parent at (100,
  // 50) becomes (110, 70) on the screen. An empty request keeps the frame already set.
  if (!requested.isEmpty()) {
    frame = requested;
    if (const VManageWindow* p = parentWin())
      frame = VRect::fromEdges(requested.left + p->frame.left, requested.top + p->frame.top,
                               requested.right + p->frame.left, requested.bottom + p->frame.top);
  }
  localRect = VRect(0, 0, frame.width(), frame.height());
}

VRect VPopUpMWin::calcWinCutRect() const {
  const VManageWindow* p = parentWin();
  // Recurses upwards, so nested windows of this kind are clipped by each such ancestor as well;
  // otherwise only the screen's bounds cut the frame.
  if ((attributes() & kAttrDragInParent) && p != nullptr) return p->calcWinCutRect() & frame;
  return frame & VRect(0, 0, system_info.lcdWidth, system_info.lcdHeight);
}

int VPopUpMWin::transparence() const {
  if (flags & kWinOption) return 100;
  // The top two bits choose the entry: 0x80 gives index 2, so 50. The mask keeps the index within
  // the four entries.
  return kTransparency[(header.frameByte >> 6) & 3];
}

void VPopUpMWin::move(int dx, int dy) {
  moving(dx, dy);
  moveSubWin(dx, dy);
}

void VPopUpMWin::close() {
  for (VListHead* n = childList.next; n != &childList;) {
    VManageWindow* const c = VWinLink::ownerOf(n);
    // The next link is read first because c->close() destroys the child together with its link.
    n = n->next;
    if (c->opener != nullptr && c->opener->isCommWindow()) continue;
    c->close();
  }
  // The destructor unlinks the window; callers must not use the pointer after close().
  delete this;
}

// ---- video window ----

int VVideoMWin::updateVideoWin(VideoMode mode) {
  int any = 0;
  // No early exit: each component must receive the mode, even after one has already reported a
  // change.
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next)
    if (VCmpBase::fromNode(n)->updateVideoCmp(mode) != 0) any = 1;
  return any;
}

int VVideoMWin::hotRects(VRect* rects, int capacity) {
  // Both strips are delivered or neither; they overlap in the bottom right corner.
  if ((flags & (kShown | kHidden)) != kShown || capacity < 2) return 0;
  rects[0] = VRect::fromEdges(frame.right - kHotStrip, frame.top, frame.right, frame.bottom);
  rects[1] = VRect::fromEdges(frame.left, frame.bottom - kHotStrip, frame.right, frame.bottom);
  return 2;
}

int VVideoMWin::minimize() {
  if (VManageWindow::minimize() != 1) return 2;
  updateVideoWin(kVideoHidden);
  return 1;
}

int VVideoMWin::maximize() {
  const int r = VManageWindow::maximize();
  updateVideoWin(kVideoShown);
  return r;
}

void VVideoMWin::move(int dx, int dy) {
  VPopUpMWin::move(dx, dy);
  updateVideoWin(kVideoMoved);
}

// Called for a press that nothing else in the window took. Bit 0 of mode means the right edge is
// gripped, bit 1 the bottom edge. The distances from the press to the edges are packed in one
// word: a press at (397, 295) with edges at 400 and 300 gives mode 3, low half 3 and high half 5.
int VVideoMWin::readyToZoom() {
  const VPoint p = curMsg.point();
  const int dr = frame.right - p.x;
  const int db = frame.bottom - p.y;
  int mode = 0;
  if (dr >= 0 && dr <= kEdgeGrip) mode |= 1;
  if (db >= 0 && db <= kEdgeGrip) mode |= 2;
  if (mode == 0) return 0;
  const uint32_t dist =
      ((mode & 1) ? static_cast<uint32_t>(dr) : 0u) | ((mode & 2) ? static_cast<uint32_t>(db) << 16 : 0u);
  oldTouchMovMsg.clear();
  oldTouchMovMsg.kind = VHoldMsg::kZooming;
  oldTouchMovMsg.word1 = mode;
  oldTouchMovMsg.word2 = static_cast<int32_t>(dist);
  oldTouchMovMsg.window = this;
  oldTouchMovMsg.point = p;
  // Stored after the grip is complete; the touch release sets the step back to 0.
  VMsg::touchMoveStep.store(kZoomMoveStep, std::memory_order_release);
  return 1;
}

int VVideoMWin::zoom() {
  const VPoint p = curMsg.point();
  const int mode = oldTouchMovMsg.word1;
  const auto dist = static_cast<uint32_t>(oldTouchMovMsg.word2);
  // Adding the stored distance stops the edge from jumping to the finger: with distance 3, a move
  // to x = 417 puts the right edge at 420. An edge that is not gripped stays.
  const int right = (mode & 1) ? p.x + static_cast<int>(dist & 0xFFFF) : frame.right;
  const int bottom = (mode & 2) ? p.y + static_cast<int>(dist >> 16) : frame.bottom;
  const VRect to = VRect::fromEdges(frame.left, frame.top, right, bottom);
  // Dragging past the left or top edge gives an empty rectangle; the last usable size is then kept
  // and no repaint is requested.
  if (to == frame || to.isEmpty()) return 0;
  const VRect from = frame;
  const VRect both = from | to;
  frame = to;
  localRect = VRect(0, 0, frame.width(), frame.height());
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) VCmpBase::fromNode(n)->zoomCmpRect(from, to);
  // The old image is given up before initObjMem() runs, by which time frame and localRect already
  // hold the new size.
  image.freeMem();
  image = VMemory();
  initObjMem();
  addWindowFrame();
  invalidCount = kInvalidMax;
  // The union of old and new frame, so that the strip uncovered by shrinking is repainted too.
  KvHmiObj.appendInvalidRect(both);
  updateVideoWin(kVideoMoved);
  return 1;
}
