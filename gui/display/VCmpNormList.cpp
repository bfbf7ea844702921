/*
 * Builds the state lists, keeps the row of the last read value selected and in view, and draws the
 * rows into the shared drawing object. A touch on the selection list goes from the touched row to
 * that state's value and on to the write queue; the selection itself moves when isRefreshCmp sees
 * the register change. The drop button comes last: its constructor takes the whole rectangle from
 * the display list and divides it among display, button and pop-up, so the display must exist
 * before it.
 */
#include "gui/display/VCmpNormList.h"

#include <algorithm>
#include <cstdio>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"

namespace {

int version() { return static_cast<int>(glob_start_area.formatVersion()); }

// Makes the data type as wide as the whole address, so a value spread over several registers
// counts as one element. Null is accepted and left alone.
void fullWidth(VCommParts* p) {
  if (p != nullptr) setDataTypeBytes(p->addr, getBytes(p->addr));
}

// A field that cannot be read counts as 0.
int32_t readI32(const PrjBytes& f, int64_t at) {
  int32_t v = 0;
  return f.i32(at, &v) ? v : 0;
}

}  // namespace

// With record offset 1000 and 3 states this gives 1000 + 52 + 24 = 1076 below format 24, and 1092
// from format 24 on, where the 16-byte sound record lies in between.
int StateListRecord::controlAt(int recordOffset, int states, int v) {
  return recordOffset + kSoundAt + 8 * states + (v >= kSoundFromVersion ? 16 : 0);
}

// ---- the state-text list ----

VCmpNormList::VCmpNormList(int recordOffset, unsigned int m, const VRect& rect) : VCmpListBox(recordOffset) {
  mode = m;
  if (!rect.isEmpty()) {
    frame = rect;
    localRect = VRect(0, 0, rect.width(), rect.height());
  }
  rowHeight = kNoTextRowHeight;
  // The tallest text sets the height for all rows, so they stay equally high and a row can be
  // found by dividing by the pitch.
  if (hasTexts()) {
    int tallest = 1;
    for (int i = 0; i < stateCount; ++i)
      if (const VText* t = textOf(i)) tallest = std::max(tallest, t->rect.height());
    rowHeight = tallest;
  }
  const int n = stateCount;
  const int at = kindFieldsAt();
  const PrjBytes f;
  values = std::make_unique<int32_t[]>(static_cast<size_t>(n));
  // The values come first among the kind's fields, 4 bytes each; the write register follows
  // directly behind the last one.
  for (int i = 0; i < n; ++i) values[i] = readI32(f, int64_t{at} + 4 * i);
  if (n > 0) lastValue = values[0];
  fullWidth(theReg());
  const int write = at + 4 * n;
  regs[kGroupWrite].part = new VCommParts(write, 0);
  fullWidth(regs[kGroupWrite].part);
  initAudioInf(recordOffset + StateListRecord::kSoundAt + 8 * n);
  const int control = StateListRecord::controlAt(recordOffset, n, version());
  initCtrlCmpInf(control);
  const int colours = StateListRecord::coloursAt(control);
  selColour = VColor(static_cast<uint32_t>(readI32(f, colours)));
  bgColour = VColor(static_cast<uint32_t>(readI32(f, int64_t{colours} + 4)));
  frameColour = VColor(static_cast<uint32_t>(readI32(f, int64_t{colours} + 8)));
  if (version() > StateListRecord::kRowGapAboveVersion)
    rowGap = readI32(f, StateListRecord::rowGapAt(control));
  // Content as wide as the frame leaves browseTo no horizontal room. Whoever changes the frame
  // later must set this again, as the drop button does.
  contentWidth = frame.width();
  selected = -1;
  topRow = 0;
  hOffset = 0;
  rowCount = n;
}

VCmpNormList::~VCmpNormList() = default;

bool VCmpNormList::hasTexts() const {
  for (int i = 0; i < stateCount; ++i)
    if (textOf(i) != nullptr) return true;
  return false;
}

// Counts the extra row as well: 5 rows of pitch 20 in a height of 110 need 120, so a bar is wanted
// although the rows alone take 100. The sum is 64 bits wide so that a large pitch cannot overflow
// it.
bool VCmpNormList::hasVBrows() const { return (int64_t{rowCount} + 1) * pitch() > frame.height(); }

int VCmpNormList::getMapIdx(unsigned int value) const {
  // Compared as unsigned bit patterns, so a negative stored value matches the same 32 bits. Of
  // duplicate values the lowest row wins.
  for (int i = 0; i < stateCount; ++i)
    if (static_cast<uint32_t>(values[i]) == value) return i;
  return -1;
}

int VCmpNormList::isRefreshCmp() {
  VCmpMessage::isRefreshCmp();
  const uint32_t state = refreshState();
  // The base call before this has read the register; in other refresh states the selection stays
  // as it is.
  if (state != kRefreshChanged && state != kRefreshRedraw) return 1;
  const int p = pitch();
  // A display part lower than a row still shows the current state's row.
  const int visible = std::max(frame.height() / p, 1);
  const int i = getMapIdx(static_cast<uint32_t>(lastValue));
  if (i == selected) return 1;
  selected = i;
  // A value that no state has clears the selection and leaves the scroll position.
  if (i < 0 || i >= rowCount) return 1;
  // A row above the view becomes the top row; one below it becomes the last visible row. With
  // pitch 20, 5 visible rows and top row 0, row 7 scrolls to (7 - 5 + 1) x 20 = 60, which shows
  // rows 3 to 7.
  if (i < topRow)
    browseTo(0, static_cast<int>(std::min<int64_t>(int64_t{i} * p, INT32_MAX)));
  else if (i >= int64_t{topRow} + visible)
    browseTo(0, static_cast<int>(std::min<int64_t>((int64_t{i} - visible + 1) * p, INT32_MAX)));
  return 1;
}

void VCmpNormList::drawBackground(int x, int y) const {
  VDraw& d = drawObj;
  // The drawing object is shared, so its pen and brush are put back after the rectangle.
  const VDrawPen pen = d.pen;
  const VBrush brush = d.brush;
  d.pen = VPen(1, 1, frameColour);
  d.brush = VBrush(1, bgColour, bgColour);
  drawRect(d, x, y, frame.width(), frame.height());
  d.pen = pen;
  d.brush = brush;
}

int VCmpNormList::dispState(int state) {
  readyToRedraw();
  drawBackground(0, 0);
  // A negative state is drawn as state 0; one past the last leaves background and rows only, with
  // result 0.
  const int s = std::max(state, 0);
  int r = 0;
  if (s < stateCount) {
    r = dispImage(s);
    if (VVectmap* v = vectmapOf(s)) v->show();
  }
  redraw();
  return r;
}

int VCmpNormList::redraw() {
  if (!hasTexts()) return 0;
  const int W = frame.width(), H = frame.height();
  const int p = pitch();
  const VRect area(0, 0, W, H);
  // The rectangle keeps the full height of the area and only moves down by the pitch, so each text
  // gets the space from its row's top to the bottom edge.
  VRect r = area;
  VDraw& d = drawObj;
  for (int i = std::max(topRow, 0); i < rowCount; ++i) {
    // A state without a text still takes up its row, which keeps row numbers and positions in step
    // for touches.
    if (VText* t = textOf(i)) {
      if (i == selected && (mode & kDisplay) == 0) {
        const VBrush brush = d.brush;
        d.brush = VBrush(1, selColour, selColour);
        // Leaves one pixel free on each side of the row.
        fillRect(d, r.left + 1, r.top + 1, r.right - r.left - 1, p - 2, VRect::Zero());
        d.brush = brush;
      }
      const VRect c = r & area;
      if (c.isEmpty()) break;
      t->output(c, 0, 0, 0);
    }
    const int64_t top = int64_t{r.top} + p;
    if (top > H) break;  // every later row lies below the area
    r.top = static_cast<int16_t>(top);
    r.bottom = static_cast<int16_t>(std::min<int64_t>(int64_t{r.bottom} + p, INT16_MAX));
  }
  return 1;
}

int VCmpNormList::collectPrintData(VMemory& page, int pass) {
  const VRect at = screenRect();
  {
    VMemory* const kept = drawObj.curMem;
    drawObj.curMem = &page;
    drawBackground(at.left, at.top);
    drawObj.curMem = kept;
  }
  const int r = outputBmpVectTextPrintData(page, pass & ~kPrintRows, getImageBuf(0), vectmapOf(0), textOf(0));
  if ((pass & kPrintRows) == 0) return r;
  const int W = frame.width(), H = frame.height();
  if (W <= 0 || H <= 0) return r;
  // redraw draws from (0, 0), so the rows go into a memory of the list's size first and are then
  // copied to the screen position.
  VMemory tmp(W, H, system_info.colorBits);
  {
    VMemory* const kept = drawObj.curMem;
    drawObj.curMem = &tmp;
    redraw();
    drawObj.curMem = kept;
  }
  if ((pass & kPrintMono) != 0) tmp.threshold();
  bitBlt(tmp, page, VPoint(0, 0), at.topLeft(), W, H, RopTransparent, nullptr);
  return 1;
}

// ---- the selection list ----

int VCmpSetList::dealButtonDown() {
  if ((flags & kShown) == 0 || (flags & kHidden) != 0) return 0;
  // The row number is also the index into values, as the rows are the states in order.
  const int row = touchedRow();
  if (row < 0) return 2;
  // Without a write register nothing is queued, yet sound, macro and log still follow.
  if (const VCommParts* w = regs[kGroupWrite].part) {
    const int v = values[row];
    AddWrRegItem(getWrRegInf(w->addr, &v, 1, VRegWrCtrl::kWrite));
    char detail[kOpDetailSize];
    // The detail is handed over before recOper, so the entry logged for this touch can carry the
    // value.
    std::snprintf(detail, sizeof detail, "(%d)", v);
    recDetail(detail);
  }
  if ((mode & kPopUp) != 0) flags &= ~kShown;
  playAudio();
  exeMacro();
  recOper();
  return 1;
}

// ---- the drop button ----

VCmpDropList::VCmpDropList(int recordOffset, VCmpNormList* display, VCmpSetList* list)
    : VBrowseDown(display), popUp(list) {
  const PrjBytes f;
  uint16_t n = 0;
  // An unreadable state count is taken as 0; the count is needed to find the fields behind the
  // state values.
  if (!f.u16(int64_t{recordOffset} + 24, &n)) n = 0;
  initAudioInf(recordOffset + StateListRecord::kSoundAt + 8 * n);
  const int control = StateListRecord::controlAt(recordOffset, n, version());
  initCtrlCmpInf(control);
  // A copy, because the display's frame is overwritten below while the record's rectangle is still
  // needed.
  const VRect rec = display->frame;
  const int L = rec.left, T = rec.top, W = rec.width(), H = rec.height();
  // A drop height outside the record would put the parts outside it.
  dropHeight = std::clamp(readI32(f, StateListRecord::dropHeightAt(control)), 0, std::max(H, 0));
  const int s = glob_append_info.loadSysScrBarWd();
  const int D = dropHeight;
  display->frame = VRect::fromEdges(L, T, L + W - s - 1, T + (H - D) - 1);
  display->localRect = VRect(0, 0, display->frame.width(), display->frame.height());
  frame = VRect::fromEdges(display->frame.right + 1, T, display->frame.right + s, display->frame.bottom);
  localRect = VRect(0, 0, frame.width(), frame.height());
  if (popUp != nullptr) {
    popUp->frame = VRect::fromEdges(rec.left, T + (H - D), rec.right, rec.bottom);
    // hasVBrows looks at the frame height, so it may be asked only once the pop-up has its new
    // frame.
    if (popUp->hasVBrows()) popUp->frame.right = static_cast<int16_t>(popUp->frame.left + (W - s) - 1);
    popUp->localRect = VRect(0, 0, popUp->frame.width(), popUp->frame.height());
    popUp->contentWidth = popUp->frame.width();
  }
  display->contentWidth = display->frame.width();
  if (exCtrl != nullptr) exCtrl->clrOpTmVal();
}

void VCmpDropList::exe() {
  if (popUp == nullptr) return;
  // The same bit that a touched row clears in pop-up mode, so the next press opens the list again.
  popUp->flags ^= kShown;
  popUp->setRefreshState(kRefreshChanged);
}
