/*
 * Keeps windows in lists ordered from bottom to top, each window with a list of its children, and
 * drives them by two walks. Scanning, drawing and print collection go bottom up through the whole
 * tree; messages, keys, the wheel and the pointer go top down and stop at the first window that
 * answers. Changed areas gather in ScreenDirtyRects, which the display device reads through
 * getDirtyRect. clrWinMsg drops the input records that still point to a window being closed.
 */
#include "gui/screen/VKvHmiScr.h"

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/rectlist.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VWinKinds.h"

// Null until start-up installs the function; clrWinMsg then only clears the entry record.
void (*VKvHmiScr::finishInput)() = nullptr;

VKvHmiScr KvHmiObj;
constinit VRect spellWinRect(10, 10, 200, 32);

namespace {

// Walks of one list. Each reads the next link after the call it makes: what a call may do meanwhile
// is insert a window (a press opening one), never unlink one.
template <class F>
void bottomUp(VWinLink* list, F&& f) {
  if (list == nullptr) return;
  for (VListHead* n = list->next; n != list; n = n->next) f(VWinLink::ownerOf(n));
}

// Every window of the list and, after each, its children by the same rule.
template <class F>
void preOrder(VWinLink* list, F& f) {
  bottomUp(list, [&f](VManageWindow* w) {
    f(w);
    preOrder(&w->childList, f);
  });
}
// Takes a temporary lambda. Inside, f is an lvalue, so the call goes to the overload above and
// does not recurse into itself.
template <class F>
void preOrder(VWinLink* list, F&& f) {
  preOrder(list, f);
}

// The first nonzero answer of f from the top down (children before their window), else 0.
template <class F>
int topDown(VWinLink* list, F&& f) {
  if (list == nullptr) return 0;
  for (VListHead* n = list->prev; n != list; n = n->prev)
    if (const int r = f(VWinLink::ownerOf(n))) return r;
  return 0;
}

}  // namespace

VKvHmiScr::VKvHmiScr() = default;
VKvHmiScr::~VKvHmiScr() = default;

// ---- dirty rectangles ----

const VRect* VKvHmiScr::getDirtyRect(int i) {
  // A full list counts as one dirty rectangle, the whole frame: index 0 gives it and index 1
  // already gives null.
  if (ScreenDirtyRects.count >= kDirtyMax) return i <= 0 ? &frame : nullptr;
  return i >= 0 && i < ScreenDirtyRects.count ? &ScreenDirtyRects.rects[i] : nullptr;
}

void VKvHmiScr::appendInvalidRect(const VRect& r) {
  DirtyRects& d = ScreenDirtyRects;
  if (d.count >= kDirtyMax || r.isEmpty()) return;
  d.count = AddUnLapRects(d.rects, d.count, kDirtyMax, r);
  // A full list is not merged: a lower count would end the whole-frame state and could lose areas
  // that found no room.
  if (d.count < kDirtyMax) d.count = UnitRects(d.rects, d.count);
}

void VKvHmiScr::setCurManageWinTree() {
  if (curScreenWinType >= 0 && curScreenWinType < kWinTrees) curWinList = &manageWinTrees[curScreenWinType];
}

// ---- look-ups ----

VManageWindow* VKvHmiScr::FindSysMWin(int winNo) const {
  if (curWinList == nullptr) return nullptr;
  for (VListHead* n = curWinList->next; n != curWinList; n = n->next)
    if (VWinLink::ownerOf(n)->winNo() == winNo) return VWinLink::ownerOf(n);
  return nullptr;
}

VManageWindow* VKvHmiScr::FindPopMWin(int winNo) const {
  for (const VListHead* n = popWinList.next; n != &popWinList; n = n->next)
    if (VWinLink::ownerOf(n)->winNo() == winNo) return VWinLink::ownerOf(n);
  return nullptr;
}

int VKvHmiScr::IsPopWin(int winNo) const { return FindPopMWin(winNo) != nullptr ? 1 : 0; }

int VKvHmiScr::IsPopWin(const VWinIf* win) const {
  for (const VListHead* n = popWinList.next; n != &popWinList; n = n->next)
    if (VWinLink::ownerOf(n) == win) return 1;
  return 0;
}

int VKvHmiScr::PopWins() const {
  int count = 0;
  for (const VListHead* n = popWinList.next; n != &popWinList; n = n->next) ++count;
  return count;
}

// Grade 0 is also the answer for a window without a record and for a record that cannot be read.
int VKvHmiScr::getSafeGradeWithWinIdx(int winNo) {
  const int32_t off = VManageWindow::GetWinDataOffset(winNo);
  if (off < 1) return 0;
  const PrjBytes f;
  uint8_t attr = 0;
  if (!f.u8(int64_t{off} + WinRecord::kAttrOffset, &attr)) return 0;
  if (static_cast<int32_t>(glob_start_area.formatVersion()) > kGradeAboveVersion) {
    int16_t n = 0;
    uint8_t grade = 0;
    // The grade byte lies behind the table; a count that puts it before the table or outside the
    // file gives none.
    if (!f.i16(int64_t{off} + WinRecord::kCountOffset, &n) || n < 0) return 0;
    if (!f.u8(int64_t{off} + WinRecord::kTableOffset + int64_t{GlobalTypeOffset::kSize} * n + 1, &grade))
      return 0;
    return grade;
  }
  // Older formats keep the grade in bits 4 and 5 of the attribute byte: 0xA5 gives 2.
  return (attr >> 4) & 3;
}

// ---- raising ----

void VKvHmiScr::ArrangeWinLists(VManageWindow* win) {
  // Settled: nothing may be raised past the window's place.
  auto settled = [](const VManageWindow* x) {
    const VManageWindow* next = x->nextMWin();
    return next == nullptr || (next->flags & kOnTop) || (x->attributes() & VManageWindow::kAttrNoRaise);
  };
  // Raises the window among its siblings, then its parent in turn, up to a window without a
  // parent, which keeps its place.
  for (VManageWindow* cur = win; cur != nullptr && cur->parentWin() != nullptr; cur = cur->parentWin()) {
    VManageWindow* const p = cur->parentWin();
    if (settled(cur)) continue;
    bool inList = false;
    for (VListHead* n = p->childList.next; n != &p->childList; n = n->next)
      if (n == &cur->sibling) {
        inList = true;
        break;
      }
    if (!inList) continue;
    // Not null, since a window without a next sibling is settled. Read before the unlink takes cur
    // out of the chain.
    VManageWindow* x = cur->nextMWin();
    cur->sibling.unlink();
    appendInvalidRect(cur->calcWinCutRect());
    while (!settled(x)) x = x->nextMWin();
    // Example: with A, B, C, T from bottom to top, T flagged kOnTop and none marked kAttrNoRaise,
    // raising A stops at C, whose next is T, and gives B, C, A, T.
    x->sibling.addFront(&cur->sibling);
  }
}

// ---- walks ----

void VKvHmiScr::Scan(VWinLink* list) {
  preOrder(list, [](VManageWindow* w) { w->scaning(); });
}

int VKvHmiScr::scaning() {
  Scan(curWinList);
  return 1;
}

void VKvHmiScr::CopyCmpToWin(VWinLink* list) {
  preOrder(list, [](VManageWindow* w) { w->update(); });
}

void VKvHmiScr::CopyWinToSrc(VWinLink* list) {
  // A window is painted before its children and before the siblings above it, so what lies higher
  // covers what lies lower.
  preOrder(list, [this](VManageWindow* w) { w->paint(this); });
}

void VKvHmiScr::SwWinLibTxt(VWinLink* list) {
  preOrder(list, [](VManageWindow* w) { w->swLibText(); });
}

int VKvHmiScr::swLibText() {
  SwWinLibTxt(curWinList);
  return 1;
}

int VKvHmiScr::CollectWinPrintData(VWinLink* list, VMemory& mem) {
  int printed = 0;
  preOrder(list, [&](VManageWindow* w) {
    if (w->collectPrintData(mem, curPrintFunc)) printed = 1;
  });
  return printed;
}

int VKvHmiScr::InitEnterInput(VWinLink* list) {
  return topDown(list, [](VManageWindow* w) { return InitEnterInput(&w->childList) || w->initEnterInput(); });
}

int VKvHmiScr::initEnterInput() { return InitEnterInput(curWinList); }

void VKvHmiScr::ClrPressTime(VWinLink* list) {
  preOrder(list, [](VManageWindow* w) {
    for (VListHead* n = w->cmpList.next; n != &w->cmpList; n = n->next)
      VCmpBase::fromNode(n)->holdCounter = 0;
  });
}

int VKvHmiScr::DisposeMsg(VWinLink* list) {
  // Children are asked before their window, and the window gets no message that a child has taken.
  return topDown(list, [](VManageWindow* w) { return DisposeMsg(&w->childList) || w->dealMsg(); });
}

int VKvHmiScr::DisposeKeyMsg(VWinLink* list) {
  return topDown(list, [](VManageWindow* w) { return DisposeKeyMsg(&w->childList) || w->dealKeyMsg() != 0; });
}

int VKvHmiScr::DisposeWheel(VWinLink* list, int dir) {
  return topDown(list,
                 [dir](VManageWindow* w) { return DisposeWheel(&w->childList, dir) || w->dealWheel(dir); });
}

int VKvHmiScr::CalMouseStatus(VWinLink* list) {
  // topDown stops at a nonzero answer; 3 (no window claims the pointer) must not stop it.
  const int r = topDown(list, [](VManageWindow* w) {
    int s = CalMouseStatus(&w->childList);
    if (s == VManageWindow::kMouseOutside) s = w->getMouseStatus();
    // Statuses travel raised by one so that status 0 still stops the walk: 0 goes as 1 and comes
    // back as 0, while 3 becomes 0 and lets the next window down be asked.
    return s == VManageWindow::kMouseOutside ? 0 : s + 1;
  });
  return r == 0 ? VManageWindow::kMouseOutside : r - 1;
}

// ---- closing windows ----

void VKvHmiScr::clrWinMsg(const VManageWindow* win) {
  VWinIf* const entryWin = oldInputMsg.window;
  if (oldInputMsg.kind == VHoldMsg::kEntry && entryWin != nullptr &&
      (entryWin == win || entryWin->objOperWin() == win)) {
    if (finishInput != nullptr)
      finishInput();
    else
      oldInputMsg.clear();
    VLwObj::Instance().resetNumInputVal();
  }
  // The loop goes on after a match, since several held buttons may belong to one window.
  for (VHoldMsg& s : buttSlots)
    if (s.window == win) s.clear();
  if (oldMovCtrMsg.window == win) oldMovCtrMsg.clear();
  if (oldTouchMovMsg.window == win) oldTouchMovMsg.clear();
}

int VKvHmiScr::addButtDownMsg(VCmpBase* cmp, VWinIf* win) {
  // The first free slot takes the press; with none free nothing is recorded and the caller gets 0.
  for (VHoldMsg& s : buttSlots) {
    if (s.kind != VHoldMsg::kFree) continue;
    s.clear();
    s.kind = VHoldMsg::kButtonHeld;
    s.window = win;
    s.component = cmp;
    return 1;
  }
  return 0;
}

// ---- for the components ----

VWinIf* VKvHmiScr::kindWin(Kind k) {
  switch (k) {
    case Kind::kBase:
      return &VBaseMWin::Instance();
    case Kind::kFast:
      return &VFastMWin::Instance();
    case Kind::kCommon:
      return &VComMWin::Instance();
    case Kind::kTaskClient:
      return &VTaskClientMWin::Instance();
    case Kind::kTaskLed:
      break;
  }
  // Reached for kTaskLed and for a value outside the enumeration, so the result is never null.
  return &VTaskLedMWin::Instance();
}

VWinIf* VKvHmiScr::openingWin() { return VManageWindow::CurOperMWin(nullptr); }

int VKvHmiScr::winRecordOffset(int winNo) const { return VManageWindow::GetWinDataOffset(winNo); }

bool VKvHmiScr::winRecordFrame(int winNo, VRect* frame) const {
  VManageWindow probe;
  // The parameter hides the screen's own frame member, which is not touched. A failed read leaves
  // the caller's rectangle as it was.
  if (probe.readWinInfo(winNo) == 0) return false;
  *frame = probe.frame;
  return true;
}

int VKvHmiScr::winSafeGrade(int winNo) const { return getSafeGradeWithWinIdx(winNo); }

// The cast is unchecked: w must be null or point to a VManageWindow.
void VKvHmiScr::setFileBrwsWin(VWinIf* w) { VManageWindow::FileBrwsMWin(static_cast<VManageWindow*>(w), 1); }

int VKvHmiScr::captureScreen() { return KvDispDev.scr2Bmp(); }

void VKvHmiScr::readyToCalibrateTouch() { drawObj.readyToCalibrateTouch(); }
