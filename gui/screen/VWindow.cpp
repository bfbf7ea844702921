/*
 * Builds a window from its project record, keeps it drawn and takes it down again. open first
 * checks the record, then makes the components of up to three included windows followed by its
 * own, and marks its place on the screen for drawing. Repairs happen in two stages: update redraws
 * the invalid parts of the window's own image, and paint copies that image to a target wherever no
 * other window lies on top. Invalid areas are therefore noted in window coordinates here and in
 * screen coordinates in KvHmiObj. While a window is being opened or destroyed it carries kBusy,
 * which isLocking and minimize respect.
 */
#include "gui/screen/VWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpInput.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/rectlist.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/services/VAppendGlobSettings.h"
#include "shared/byteio.h"

namespace {

constexpr size_t kSetWinCount = 8;
constexpr int32_t kMaxCmpCount = 32767;  // the head's count is 16 bits
constexpr int kKeyHoldSteady = 2;

int32_t winCount() { return glob_append_info.i32At(kSetWinCount); }
int32_t formatVersion() { return static_cast<int32_t>(glob_start_area.formatVersion()); }

// The record offset of window n from the window offset table; 0 without a record.
int32_t recordOffsetOf(const PrjBytes& f, int n) {
  if (n < 0 || n >= winCount() || glob_seg_tab.winTable <= 0) return 0;
  int32_t off = 0;
  // The table holds one 32-bit offset per window, so the entry of window 5 is read 20 bytes behind
  // winTable.
  if (!f.i32(int64_t{glob_seg_tab.winTable} + 4 * int64_t{n}, &off)) return 0;
  return off > 0 ? off : 0;  // offsets at or above 2 GiB lie outside any project
}

// The screen as the project sees it.
VRect screenRect() { return VRect(0, 0, system_info.lcdWidth, system_info.lcdHeight); }

VPoint msgPoint() { return curMsg.point(); }

}  // namespace

GlobalTypeOffset GlobalTypeOffset::decode(const uint8_t* p) {
  GlobalTypeOffset e;
  e.typeCode = byteio::get_i32le(p);
  e.offset = byteio::get_i32le(p + 4);
  return e;
}

// Reads up to byte 35, so p must point to at least 36 bytes.
WinRecord WinRecord::decode(const uint8_t* p) {
  WinRecord r;
  r.frame = VRect::fromEdges(byteio::get_i16le(p), byteio::get_i16le(p + 2), byteio::get_i16le(p + 4),
                             byteio::get_i16le(p + 6));
  r.frameColour = byteio::get_u32le(p + 8);
  r.brush = VBrush(byteio::get_u32le(p + 12), byteio::get_u32le(p + 16), byteio::get_u32le(p + 20));
  r.frameByte = p[24];
  r.attributes = p[25];
  r.winNo = byteio::get_u16le(p + 26);
  for (int i = 0; i < 3; ++i) r.included[i] = byteio::get_i16le(p + 28 + 2 * i);
  r.cmpCount = byteio::get_i16le(p + 34);
  return r;
}

// The offset starts at a value that shifts nothing: open applies one only when it is above 0 and
// the window number matches.
VManageWindow::PlcAddrOffsetInf VManageWindow::PlcAddrOffset{-1, 0};
VManageWindow* VManageWindow::curOperWin_ = nullptr;
VManageWindow* VManageWindow::fileBrwsWin_ = nullptr;
VManageWindow::CmpFactory VManageWindow::cmpFactory = VCmpFactory::build;

// Returns the window set before. Null only asks and changes nothing, so this call cannot clear the
// pointer; the destructor does that directly.
VManageWindow* VManageWindow::CurOperMWin(VManageWindow* w) {
  VManageWindow* prev = curOperWin_;
  if (w != nullptr) curOperWin_ = w;
  return prev;
}

// Null is a valid value here, so a separate argument tells setting from asking.
VManageWindow* VManageWindow::FileBrwsMWin(VManageWindow* w, int set) {
  VManageWindow* prev = fileBrwsWin_;
  if (set != 0) fileBrwsWin_ = w;
  return prev;
}

VManageWindow::VManageWindow(VManageWindow* parentWindow) {
  flags = kShown;
  parent = parentWindow;
}

VManageWindow::~VManageWindow() {
  if (fileBrwsWin_ == this) fileBrwsWin_ = nullptr;
  // Components made by code later must not take a window that is gone as their owner.
  if (curOperWin_ == this) curOperWin_ = nullptr;
  // The arena is a member of this window, so the global pointer to it must not outlive it.
  if (VAutoSweep::pCurAutoSweep == &sweep) VAutoSweep::pCurAutoSweep = nullptr;
  while (VManageWindow* c = childMWin()) delete c;
  // The parts of a derived class are already gone at this point, so an overriding close does not
  // run from here. Work that such an override does has to be done before the window is deleted.
  VManageWindow::close();
  sweep.clear();
  // Taking the window out of its list is also what lets the child loop in the parent's destructor
  // come to an end.
  sibling.unlink();
}

// ---- record reading ----

bool VManageWindow::readHead(int n, int32_t* offset, WinRecord* head) {
  const PrjBytes f;
  const int32_t off = recordOffsetOf(f, n);
  uint8_t b[WinRecord::kHeadSize];
  // The results are written only after the whole head has been read, so a failed call leaves the
  // caller's values as they were.
  if (off <= 0 || !f.at(off, b, sizeof b)) return false;
  *offset = off;
  *head = WinRecord::decode(b);
  return true;
}

// Gathers and checks everything open needs without touching the window, so a refused record leaves
// the window's state unchanged. Sources 0 to 2 are the included windows and source 3 is the window
// itself. With 5 and 3 included components and 10 of its own, total becomes 18.
bool VManageWindow::planOpen(int n, Plan* plan) {
  const PrjBytes f;
  if (!readHead(n, &plan->offset, &plan->head)) return false;
  // The window's image is as large as its frame: a damaged record giving thousands of pixels each way
  // would take the panel's memory.
  const VRect& fr = plan->head.frame;
  // The check is skipped while the screen size is not known, as any frame would then count as too
  // large.
  if (system_info.lcdWidth > 0 && system_info.lcdHeight > 0 &&
      (fr.width() > system_info.lcdWidth || fr.height() > system_info.lcdHeight)) {
    std::printf("gui: window %d refused: its frame of %d x %d pixels is larger than the screen\n", n,
                fr.width(), fr.height());
    std::fflush(stdout);
    return false;
  }
  // A source's table must lie inside the file; a negative count makes the record unusable.
  auto source = [&f](int32_t off, int32_t count, Source* s) {
    // Reached for included windows as well as for the window itself, so one negative count refuses
    // the whole opening.
    if (count < 0) return false;
    s->count = count;
    s->table = off + WinRecord::kTableOffset;
    return f.holds(s->table, uint64_t{8} * static_cast<uint32_t>(count));
  };
  int32_t total = 0;
  for (int i = 0; i < 3; ++i) {
    const int inc = plan->head.included[i];
    // A number outside the window table, such as -1, just leaves that source empty. An included
    // window that does have a record must be readable, or the opening is refused.
    if (inc < 0 || inc >= winCount()) continue;
    const int32_t off = recordOffsetOf(f, inc);
    if (off <= 0) continue;
    int16_t count = 0;
    if (!f.i16(int64_t{off} + WinRecord::kCountOffset, &count)) return false;
    if (!source(off, count, &plan->sources[i])) return false;
    total += count;
  }
  if (!source(plan->offset, plan->head.cmpCount, &plan->sources[3])) return false;
  total += plan->head.cmpCount;
  // Each count fits 16 bits, so the sum of four cannot overflow total. The limit is needed because
  // open stores the sum in the 16-bit cmpCount of the header.
  if (total > kMaxCmpCount) return false;
  plan->total = total;
  return true;
}

int VManageWindow::GetWinDataOffset(int n) { return recordOffsetOf(PrjBytes(), n); }

// Loads only the head and the frame, without making components. Returns the offset just behind the
// head, or 0 when the record cannot be read, in which case the window keeps its former values.
int VManageWindow::readWinInfo(int n) {
  int32_t off = 0;
  WinRecord head;
  if (!readHead(n, &off, &head)) return 0;
  recordOffset = off;
  header = head;
  frame = header.frame;
  localRect = VRect(0, 0, frame.width(), frame.height());
  return off + WinRecord::kHeadSize;
}

// Reads one source's table in a single piece and makes its components. The memory comes from the
// temporary heap, or from a vector when that heap has no room, so a full heap does not stop the
// window from opening.
void VManageWindow::buildSource(const Source& s, int first) {
  const uint32_t bytes = static_cast<uint32_t>(s.count) * GlobalTypeOffset::kSize;
  void* cell = tempHeapObj.allocate(static_cast<int>(bytes));
  std::vector<GlobalTypeOffset> spare;
  GlobalTypeOffset* table = nullptr;
  if (cell != nullptr) {
    table = static_cast<GlobalTypeOffset*>(cell);
    // The heap hands out raw memory, so the entries have to be constructed before they are used as
    // objects.
    std::uninitialized_default_construct_n(table, s.count);
  } else {
    spare.resize(static_cast<size_t>(s.count));
    table = spare.data();
  }
  auto* raw = reinterpret_cast<uint8_t*>(table);
  // When the table cannot be read, this source adds no components, yet the cell below is still
  // given back.
  if (PrjBytes().at(s.table, raw, bytes)) {
    for (int32_t i = 0; i < s.count; ++i) {
      uint8_t e[GlobalTypeOffset::kSize];
      // The raw bytes and the decoded entries share the same memory. Each entry is copied out
      // first, so that writing table[i] cannot disturb the bytes still being decoded.
      std::memcpy(e, raw + GlobalTypeOffset::kSize * i, sizeof e);
      table[i] = GlobalTypeOffset::decode(e);
    }
    readCmpData(table, first, first + s.count);
  }
  if (cell != nullptr) tempHeapObj.freeCell(cell);
}

void VManageWindow::readCmpData(const GlobalTypeOffset* table, int first, int end) {
  if (cmpFactory == nullptr) return;
  // The range counts through the components of all sources, while the table begins at 0 for each
  // source. With first 5 and end 8, entries 0 to 2 are used.
  for (int i = first; i < end; ++i) cmpFactory(this, table[i - first]);
}

int VManageWindow::open(int n) {
  Plan plan;
  if (!planOpen(n, &plan)) return 0;
  recordOffset = plan.offset;
  header = plan.head;
  frame = header.frame;
  localRect = VRect(0, 0, frame.width(), frame.height());

  // Kept so that the arena that was current before is current again once this window is built.
  VAutoSweep* const prevArena = VAutoSweep::pCurAutoSweep;
  VAutoSweep::pCurAutoSweep = &sweep;
  // From here on the header counts the components of all four sources. The window's own count
  // remains only in plan.sources[3].
  header.cmpCount = static_cast<int16_t>(plan.total);
  // Components are made for the current window, so this must be set before the sources are built.
  // It stays set after open returns.
  CurOperMWin(this);
  flags |= kBusy;

  if (plan.total != 0) {
    // The included windows come first and the own table last.
    int first = 0;
    for (const Source& s : plan.sources) {
      if (s.count <= 0) continue;
      buildSource(s, first);
      first += s.count;
    }
  }

  // The optional bytes behind the window's own table.
  const PrjBytes f;
  // Uses the plan's count, since header.cmpCount now holds the total. A table at offset 1000 with
  // 10 entries of 8 bytes ends at 1080: the option byte is read there and the option word at 1082.
  const int64_t behind =
      int64_t{plan.sources[3].table} + int64_t{GlobalTypeOffset::kSize} * plan.sources[3].count;
  optionWord = 0;
  if (formatVersion() > WinRecord::kOptionByteAbove) {
    uint8_t b = 0;
    if (f.u8(behind, &b) && b != 0) flags |= kWinOption;
    if (formatVersion() > WinRecord::kOptionWordAbove) f.u16(behind + 2, &optionWord);
  }
  // Must come before initObjMem, which sizes the image from the frame; an override that changes
  // the frame still gets a matching image.
  replaceRect();

  // All components, included ones too, exist by now, so the shift reaches each of them. It is done
  // before initWinComBuf and blockEnrol run.
  if (PlcAddrOffset.winNo == winNo() && PlcAddrOffset.offset > 0) {
    regOffset = PlcAddrOffset.offset;
    for (VListHead* node = cmpList.next; node != &cmpList; node = node->next)
      VCmpBase::fromNode(node)->offsetPlcAddr(regOffset);
  }
  initObjMem();
  initWinComBuf();
  blockEnrol();

  // Sent while kBusy is still set, so a minimize called in response is put off rather than carried
  // out on a half-opened window.
  ModeSetCmpWinRecord::dealMsgFromWin(this, kMsgOpened);
  addWindowFrame();

  flags &= ~kBusy;
  VAutoSweep::pCurAutoSweep = prevArena;
  appendSelfRect();
  return 1;
}

void VManageWindow::addWindowFrame() {
  // A window whose initObjMem makes no image has nothing to draw a frame on.
  if (image.data == nullptr) return;
  // drawObj is shared by all windows, so its target is put back afterwards.
  VMemory* const prev = drawObj.curMem;
  drawObj.curMem = &image;
  drawObj.pen = VPen(1, 1, header.frameColour);
  drawFrame(drawObj, image.width, image.height, header.frameWidth());
  drawObj.curMem = prev;
}

void VManageWindow::addCmpt(VCmpBase* c) {
  if (c == nullptr) return;
  c->initObjMem();
  // The frame is saved across the drawing preparation and put back, and localRect is derived from
  // the saved size. A frame of 40 by 20 pixels gives a localRect of that size at 0, 0.
  const VRect keep = c->frame;
  c->adjustLocalRect();
  c->readyToRedraw();
  c->display();
  c->frame = keep;
  c->localRect = VRect(0, 0, keep.width(), keep.height());
  c->insert(&cmpList);
}

// ---- widget slots ----

VKvWidget::FrameInfo VManageWindow::getFrame() const {
  FrameInfo f;
  f.kind = 1;
  f.width = static_cast<uint16_t>(header.frameWidth());
  f.colour = header.frameColour;
  return f;
}

// One busy component or one locked window anywhere below is enough to lock this window, as the
// search goes down through all children.
int VManageWindow::isLocking() const {
  if (flags & kBusy) return 1;
  for (const VListHead* n = cmpList.next; n != &cmpList; n = n->next)
    if (VCmpBase::fromNode(n)->flags & kBusy) return 1;
  for (const VListHead* n = childList.next; n != &childList; n = n->next)
    if (VWinLink::ownerOf(n)->isLocking()) return 1;
  return 0;
}

void VManageWindow::initObjMem() {
  // An existing image is kept, so a second call does no harm; initData is what frees it.
  if (image.data != nullptr || frame.isEmpty()) return;
  image.init(frame.width(), frame.height(), system_info.colorBits, 0);
}

int VManageWindow::dealButtonUp() { return 0; }
int VManageWindow::dealTouchMov() { return 0; }

int VManageWindow::swLibText() {
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) {
    VCmpBase* c = VCmpBase::fromNode(n);
    if (c->swLibText()) updateInvalidRects(c);
  }
  return 1;
}

int VManageWindow::collectPrintData(VMemory& out, int printFlags) {
  if (!isVisible()) return 0;
  int printed = 0;
  // The background is filled before the components are collected, or it would wipe out what they
  // have printed.
  if (printFlags & kPrintBackground) {
    VMemory* const prev = drawObj.curMem;
    drawObj.curMem = &out;
    drawObj.brush = header.brush;
    const VRect cut = calcWinCutRect();
    fillRect(drawObj, cut.left, cut.top, cut.width(), cut.height(), VRect::Zero());
    drawObj.curMem = prev;
    printed = 1;
  }
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) {
    VCmpBase* c = VCmpBase::fromNode(n);
    if (c->isVisible() && c->isShow() && c->collectPrintData(out, printFlags)) printed = 1;
  }
  return printed;
}

int VManageWindow::update() {
  // Flashing switches kShown each time updateLocaltime(1) reports a step. A shown window with
  // counter 3 goes hidden, shown, hidden, and the third step sets it to shown again at once, so
  // flashing ends with the window visible whatever the count.
  if (flags & kFlashing) {
    if (updateLocaltime(1)) {
      flags ^= kShown;
      appendSelfRect();
      if (--counter <= 0) {
        counter = 0;
        flags |= kShown;
        flags &= ~kFlashing;
      }
    }
  }
  // Invalid rectangles are kept, not dropped, while the window is hidden or off the screen, so
  // they are repaired once it can be seen.
  if (invalidCount == 0 || !isVisible() || calcWinCutRect().isEmpty()) return 0;

  const int fw = header.frameWidth();
  // The repair stays inside the frame line, because open draws that line once and nothing here
  // would restore it. An image of 100 by 60 with a frame width of 2 leaves 96 by 56 pixels at 2,
  // 2.
  const VRect client(fw, fw, image.width - 2 * fw, image.height - 2 * fw);
  setToCurMem();
  drawObj.brush = header.brush;
  for (int i = 0;; ++i) {
    const VRect* r = getDirtyRect(i);
    if (r == nullptr) break;
    const VRect c = *r & client;
    if (c.isEmpty()) continue;
    // The brush alone: an outline pen would draw round every repaired piece.
    if (header.brush.style == 0)
      image.clrMemRect(c);
    else
      fillRect(drawObj, c.left, c.top, c.width(), c.height(), VRect::Zero());
  }
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) VCmpBase::fromNode(n)->paint(this);
  // Cleared only after the components have painted, as they are handed this window as their target
  // and can ask it for its dirty rectangles.
  invalidCount = 0;
  return 1;
}

// Takes the target's dirty areas that fall on this window, cuts away what other windows hide, and
// copies the remaining pieces from the window's image. The rectangles are in the target's
// coordinates.
int VManageWindow::paint(VKvWidget* target) {
  if (target == nullptr || !isVisible()) return 0;
  const VRect cut = calcWinCutRect();
  if (cut.isEmpty()) return 0;

  VRect rects[VKvHmiScr::kDirtyMax];
  int n = 0;
  for (int i = 0; n < VKvHmiScr::kDirtyMax; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect c = *d & cut;
    if (!c.isEmpty()) rects[n++] = c;
  }
  n = UnitRects(rects, n);
  // A copy from before the cutting, as calPaintRects changes rects in place and may split one into
  // several.
  VRect uncut[VKvHmiScr::kDirtyMax];
  std::copy(rects, rects + n, uncut);
  const int uncutCount = n;

  n = calPaintRects(rects, n, VKvHmiScr::kDirtyMax);
  const VRect* pieces = rects;
  // A full array may lack pieces that found no room, which would leave holes on the screen. The
  // uncut rectangles are then copied instead, including the parts other windows cover.
  if (n < VKvHmiScr::kDirtyMax) {
    n = UnitRects(rects, n);
  } else {
    pieces = uncut;
    n = uncutCount;
  }
  const int mode = transparence();
  for (int i = 0; i < n; ++i) {
    const VRect& p = pieces[i];
    if (p.isEmpty()) continue;
    // The source point is relative to the window. For a window at 100, 50, a piece at 120, 60 is
    // copied from 20, 10 of the image.
    bitBlt(image, target->image, VPoint(p.left - frame.left, p.top - frame.top), p.topLeft(), p.width(),
           p.height(), mode, nullptr);
  }
  return 1;
}

const VRect* VManageWindow::getDirtyRect(int i) {
  // A count of kInvalidMax stands for the whole window and gives localRect as its single entry.
  // Callers step i upwards until they get null.
  if (invalidCount >= kInvalidMax) return i == 0 ? &localRect : nullptr;
  return i >= 0 && i < invalidCount ? &invalidRects[i] : nullptr;
}

// ---- window slots ----

VManageWindow* VManageWindow::objOperWin() { return this; }
// Does not look at kShown, so a window that has just been hidden can still report the area it
// leaves.
VRect VManageWindow::calcWinCutRect() const { return frame & screenRect(); }
// Does nothing at this level, so dragging, mov2Center and following a parent take effect only in a
// class that overrides it.
void VManageWindow::move(int, int) {}
int VManageWindow::readyToZoom() { return 0; }
int VManageWindow::zoom() { return 0; }
void VManageWindow::replaceRect() { localRect = VRect(0, 0, frame.width(), frame.height()); }
int VManageWindow::transparence() const { return 0; }

void VManageWindow::close() {
  appendSelfRect();
  destroy();
  // destroy leaves optionWord alone, so it can still be tested here, after the components are
  // gone.
  if (optionWord & kOptClearLw9043) {
    const uint16_t zero = 0;
    VLwObj::Instance().writeLwDat(kLwOnClose, &zero);
  }
  inputList.init();
}

// Takes apart what open built, in an order that matters. kBusy is set first and cleared by
// initData at the end.
void VManageWindow::destroy() {
  flags |= kBusy;
  KvHmiObj.clrWinMsg(this);
  // A confirmation still pending for one of the components must not reach it once it is gone.
  OpCnfmCtrl.forgetWindow(this);
  ModeSetCmpWinRecord::dealMsgFromWin(this, kMsgClosing);
  ModeSetCmpWinRecord::removeItemFromRec(this);
  // Components go before the register rows: timers that act on closing read their rows.
  while (VCmpBase* c = firstCmp()) delete c;
  blockWithdraw();
  freeWinComBuf();
  // Nothing built for the window is used any more: its arena goes with it, so that a window
  // opened again and again does not grow it.
  sweep.clear();
  initData();
}

void VManageWindow::initData() {
  rowCount = 0;
  rows = nullptr;
  focus = nullptr;
  std::fill(std::begin(defKeyTab), std::end(defKeyTab), 0u);
  attached = nullptr;
  firstEntry = nullptr;
  regOffset = 0;
  header.clear();
  image.freeMem();
  image = VMemory();
  flags &= ~kBusy;
  // Marks the whole image as invalid, so a window opened again is redrawn completely.
  invalidCount = kInvalidMax;
}

// ---- lists ----

VWinLink* VManageWindow::curListHead() const {
  return parentWin() != nullptr ? &parentWin()->childList : KvHmiObj.curWinList;
}

// In an empty list next is the list head, for which fromNode gives null; the deleting loop in
// destroy ends on that.
VCmpBase* VManageWindow::firstCmp() const { return VCmpBase::fromNode(cmpList.next); }

// ---- invalid rectangles ----

void VManageWindow::appendInvalidRect(const VRect& r) {
  // Once the count is full the whole window is due for redrawing, and further rectangles add
  // nothing until update resets it.
  if (invalidCount >= kInvalidMax || r.isEmpty()) return;
  invalidCount = AddUnLapRects(invalidRects, invalidCount, kInvalidMax, r);
  // A full list must not be merged: a lower count would turn the mark for the whole window back
  // into a list of single rectangles.
  if (invalidCount < kInvalidMax) invalidCount = UnitRects(invalidRects, invalidCount);
}

// Marks the screen only. The image is copied again but its content is not redrawn, which is enough
// for moving, showing or hiding.
void VManageWindow::appendSelfRect() { KvHmiObj.appendInvalidRect(calcWinCutRect()); }

void VManageWindow::updateInvalidRects(VCmpBase* c) {
  if (c == nullptr) return;
  const VRect cut = calcWinCutRect();
  for (int i = 0;; ++i) {
    const VRect* d = c->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect r = *d & localRect;
    if (r.isEmpty()) continue;
    appendInvalidRect(r);
    // The same area in screen coordinates. For a window at 100, 50, the point 10, 10 becomes 110,
    // 60.
    const VRect s =
        VRect::fromEdges(r.left + frame.left, r.top + frame.top, r.right + frame.left, r.bottom + frame.top) &
        cut;
    if (!s.isEmpty()) KvHmiObj.appendInvalidRect(s);
  }
}

// Cuts away everything in front of this window: its children, then the windows that follow it in
// its list, then those that follow each of its ancestors. Returns the new number of rectangles, at
// most capacity.
int VManageWindow::calPaintRects(VRect* rects, int n, int capacity) {
  for (VListHead* c = childList.next; c != &childList; c = c->next)
    n = VWinLink::ownerOf(c)->cutChildRects(rects, n, capacity);
  for (VManageWindow* w = this; w != nullptr; w = w->parentWin()) n = w->cutBrotherRects(rects, n, capacity);
  return n;
}

int VManageWindow::cutChildRects(VRect* rects, int n, int capacity) {
  // A hidden or transparent window hides nothing itself, but its children are still taken into
  // account.
  if (isVisible() && transparence() == 0) n = CoverRects(rects, n, capacity, calcWinCutRect());
  for (VListHead* c = childList.next; c != &childList; c = c->next)
    n = VWinLink::ownerOf(c)->cutChildRects(rects, n, capacity);
  return n;
}

int VManageWindow::cutBrotherRects(VRect* rects, int n, int capacity) {
  // Up to the head of whatever list the window is in (none when it is in no list).
  for (VManageWindow* s = nextMWin(); s != nullptr && s != this; s = s->nextMWin())
    n = s->cutChildRects(rects, n, capacity);
  return n;
}

// ---- the common window's components ----

void VManageWindow::attachComWinInfo(VManageWindow* w) {
  if (w == nullptr || w == this) return;
  // Only one lender is remembered, so an earlier one gets its components back first.
  if (attached != nullptr) detachComWinInfo();
  attached = w;
  // Behind the own components (drawn on top), or in front of them.
  VListHead* at = glob_append_info.byteAt(glob_field::kCommonWinFlag) != 0 ? cmpList.prev : &cmpList;
  // at moves on to the node just placed, which keeps the lent order. Own A, B and lent X, Y become
  // A, B, X, Y with the flag set and X, Y, A, B without it.
  while (!w->cmpList.empty()) {
    VListHead* n = w->cmpList.next;
    n->unlink();
    at->addFront(n);
    at = n;
  }
}

// Finds the lent components by their parent, which attaching leaves unchanged, and returns them in
// their present order. Must run before destroy, which deletes everything in the component list,
// lent components too.
void VManageWindow::detachComWinInfo() {
  VManageWindow* const w = attached;
  if (w == nullptr) return;
  for (VListHead* n = cmpList.next; n != &cmpList;) {
    VListHead* const next = n->next;
    if (VCmpBase::fromNode(n)->parent == w) {
      n->unlink();
      w->cmpList.addBack(n);
    }
    n = next;
  }
  attached = nullptr;
}

// ---- keypad navigation ----

int VManageWindow::doUp() { return focus != nullptr ? focus->doUp() : 0; }
int VManageWindow::doDown() { return focus != nullptr ? focus->doDown() : 0; }

// Searches round the ring from the focus, or from the list head without one, and passes over the
// head because it yields null. When the focus is the only focusable component the search returns
// it again, which stepFocus treats as no move.
VCmpBase* VManageWindow::focusAfter(int dir) const {
  const VListHead* const start = focus != nullptr ? &focus->cmpNode : &cmpList;
  const VListHead* n = start;
  do {
    n = dir > 0 ? n->next : n->prev;
    VCmpBase* c = VCmpBase::fromNode(n);
    if (c != nullptr && (c->flags & kFocusable)) return c;
  } while (n != start);
  return nullptr;
}

int VManageWindow::stepFocus(int dir) {
  VMsg::keyHoldProg.validateKeyHold(kKeyHoldSteady);
  // The focused component may take the step within itself; only when it declines does the focus go
  // to another component.
  if (focus != nullptr && (dir > 0 ? focus->doNext() : focus->doPrev())) {
    updateInvalidRects(focus);
    return 1;
  }
  VCmpBase* const next = focusAfter(dir);
  if (next == nullptr || next == focus) return 0;
  return shiftCmpFocus(&next->cmpNode);
}

int VManageWindow::doNext() { return stepFocus(1); }
int VManageWindow::doPrev() { return stepFocus(-1); }

int VManageWindow::doExe() {
  if (focus == nullptr) return 0;
  // A component that does not handle the key itself is treated as if it had been pressed.
  if (focus->doExe() == 0) {
    int beep = 0;
    focus->buttonDowningCmp(beep);
    KvHmiObj.pendingTouchSig |= static_cast<uint32_t>(beep);
  }
  updateInvalidRects(focus);
  return 1;
}

int VManageWindow::doEsc() {
  if (focus == nullptr) return 0;
  // The component may use the key first; only if it declines does the window take the focus away.
  if (focus->doEsc()) return 1;
  VCmpBase* const old = focus;
  old->flags &= ~kFocused;
  focus = nullptr;
  updateInvalidRects(old);
  return 1;
}

// Null, or the list head, removes the focus. Returns 0 when nothing changes.
int VManageWindow::shiftCmpFocus(VListHead* node) {
  VCmpBase* const c = node != nullptr ? VCmpBase::fromNode(node) : nullptr;
  if (c == focus) return 0;
  if (focus != nullptr) {
    focus->flags &= ~kFocused;
    updateInvalidRects(focus);
  }
  if (c != nullptr) {
    c->flags |= kFocused;
    updateInvalidRects(c);
  }
  focus = c;
  return 1;
}

// The low byte is the key and the next byte its function: 0x0341 binds function 3 to key 0x41, in
// slot 0x40. The first binding of a key wins. Function 0 is stored as kKeyFuncBlocked, because a 0
// in the table means the slot is free.
void VManageWindow::setDefKeyFuncTab(int v) {
  const int key = v & 0xFF;
  const uint32_t func = (static_cast<uint32_t>(v) >> 8) & 0xFF;
  if (key == 0 || func > 6 || defKeyTab[key - 1] != 0) return;
  defKeyTab[key - 1] = func != 0 ? func : kKeyFuncBlocked;
}

// Posts a press for the next entry of the same group, the upper 16 bits of sequence. The ring
// wraps, so the last entry leads back to the first. Returns 0 when the entry is in no list or is
// alone in its group.
int VManageWindow::inputNext(const VCmpInput* entry) {
  if (entry == nullptr || entry->seqNode.isSelf()) return 0;
  const uint32_t group = entry->sequence >> 16;
  const VListHead* const self = &entry->seqNode;
  for (const VListHead* n = self->next; n != self; n = n->next) {
    if (n == &inputList) continue;
    VCmpInput* const e = VCmpInput::fromSeqNode(n);
    if ((e->sequence >> 16) != group) continue;
    postLastMsg(&e->cmpNode, kPmPressCmp, winNo(), 0);
    return 1;
  }
  return 0;
}

VCmpBase* VManageWindow::findCtlBar() const {
  for (const VListHead* n = cmpList.next; n != &cmpList; n = n->next)
    if (VCmpBase::fromNode(n)->isWinCtlBar()) return VCmpBase::fromNode(n);
  return nullptr;
}

int VManageWindow::initEnterInput() {
  if (firstEntry == nullptr) return 0;
  postProcMsg(&firstEntry->cmpNode, kPmPressCmp, winNo(), 0);
  return 1;
}

// ---- wheel and hover ----

int VManageWindow::dealWheel(int direction) {
  const VPoint mp = msgPoint();
  if (!isVisible() || !calcWinCutRect().contains(mp)) return 0;
  // A covering child swallows the wheel: 1 reports it as handled, though nothing here reacts.
  if (isCovered()) return 1;
  const VPoint p(mp.x - frame.left, mp.y - frame.top);
  bool taken = false;
  // Goes from the topmost component down and does not stop at the first taker, so overlapping
  // components under the pointer each get the wheel.
  for (VListHead* n = cmpList.prev; n != &cmpList; n = n->prev) {
    VCmpBase* c = VCmpBase::fromNode(n);
    if (c->frame.contains(p) && c->wheel(direction)) {
      updateInvalidRects(c);
      taken = true;
    }
  }
  // The window's own reaction comes only when no component took the wheel.
  if (!taken && wheel(direction)) appendSelfRect();
  return 1;
}

int VManageWindow::getMouseStatus() {
  const VPoint mp = msgPoint();
  if (!isVisible() || !calcWinCutRect().contains(mp)) return kMouseOutside;
  if (isCovered()) return kMouseIdle;
  const VPoint p(mp.x - frame.left, mp.y - frame.top);
  VRect hot[kHotRects];
  for (VListHead* n = cmpList.prev; n != &cmpList; n = n->prev) {
    // Limits the count to the size of hot, in case a component reports more areas than were asked
    // for.
    const int k = std::min(VCmpBase::fromNode(n)->hotRects(hot, kHotRects), kHotRects);
    for (int i = 0; i < k; ++i)
      if (hot[i].contains(p)) return kMouseHot;
  }
  // The window's own hot areas are compared with the screen point mp, those of its components with
  // the window point p.
  const int k = std::min(hotRects(hot, kHotRects), kHotRects);
  for (int i = 0; i < k; ++i)
    if (hot[i].contains(mp)) return kMouseHot;
  return kMouseIdle;
}

// ---- moving, showing, hiding ----

void VManageWindow::moving(int dx, int dy) {
  // Called before and after the change, so that both the place left and the new place are drawn
  // again.
  appendSelfRect();
  frame = VRect::fromEdges(frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy);
  localRect = VRect(0, 0, frame.width(), frame.height());
  appendSelfRect();
}

int VManageWindow::onWndMovMsg() {
  auto* const m = static_cast<VManageWindow*>(oldMovCtrMsg.window);
  if (m == nullptr || !m->isVisible()) return 0;
  const VPoint mp = msgPoint();
  // A window bound to its parent stops following once the pointer leaves the visible part of that
  // parent.
  if ((m->attributes() & kAttrDragInParent) && KvHmiObj.IsPopWin(m)) {
    const VManageWindow* p = m->parentWin();
    if (p == nullptr || !p->calcWinCutRect().contains(mp)) return 0;
  }
  m->move(mp.x - oldMovCtrMsg.point.x, mp.y - oldMovCtrMsg.point.y);
  return 1;
}

void VManageWindow::moveSubWin(int dx, int dy) {
  for (VListHead* n = childList.next; n != &childList; n = n->next) {
    VManageWindow* c = VWinLink::ownerOf(n);
    if (c->attributes() & kAttrFollowParent) c->move(dx, dy);
  }
}

void VManageWindow::mov2Center() {
  const VRect s = screenRect();
  // Moves by the distance between the two centres: from a window centre of 100, 50 to a screen
  // centre of 400, 240 it is 300, 190.
  move((s.left + s.right) / 2 - (frame.left + frame.right) / 2,
       (s.top + s.bottom) / 2 - (frame.top + frame.bottom) / 2);
}

int VManageWindow::doMax() {
  if (flags & kShown) return 0;
  flags |= kShown;
  ModeSetCmpWinRecord::dealMsgFromWin(this, kMsgShown);
  appendSelfRect();
  return 1;
}

int VManageWindow::maximize() {
  // A window already shown ends the descent here, and its children are left as they are.
  if (doMax() == 0) return 0;
  for (VListHead* n = childList.next; n != &childList; n = n->next) {
    VManageWindow* c = VWinLink::ownerOf(n);
    if (c->attributes() & kAttrFollowParent) c->maximize();
  }
  return 1;
}

int VManageWindow::doMin() {
  if (!(flags & kShown)) return 0;
  flags &= ~kShown;
  ModeSetCmpWinRecord::dealMsgFromWin(this, kMsgHidden);
  appendSelfRect();
  return 1;
}

int VManageWindow::minimize() {
  // A busy window is not hidden now; the request is posted again for later. The result 2 covers
  // this case as well as a window that was already hidden.
  if (flags & kBusy) {
    postLastMsg(this, kPmMinimizeWin, 0, 0);
    return 2;
  }
  if (doMin() == 0) return 2;
  for (VListHead* n = childList.next; n != &childList; n = n->next) {
    VManageWindow* c = VWinLink::ownerOf(n);
    if (c->attributes() & kAttrFollowParent) c->minimize();
  }
  return 1;
}

VManageWindow* VManageWindow::coverSubWin() const {
  for (const VListHead* n = childList.next; n != &childList; n = n->next) {
    VManageWindow* c = VWinLink::ownerOf(n);
    // The attribute alone decides; the position and size of the child are not compared.
    if (c->attributes() & kAttrCovering) return c;
  }
  return nullptr;
}

int VManageWindow::isCovered() const { return coverSubWin() != nullptr ? 1 : 0; }
