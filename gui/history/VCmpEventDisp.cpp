/*
 * Shows the records of the shared event ring as a list of text rows, filtered by event group and
 * optionally to active events. Walks over the ring (newer, older, turn2Up, turn2Down) supply
 * record slots. update() draws the rows from them into the component image, and locate() repeats
 * the same walk to find the row of a touch or of a record. The selection is a ring slot plus a
 * rectangle, and the slot stays the reference because update() rebuilds the rectangle from it.
 * Touches and keys move or acknowledge that selection, while isRefreshCmp() watches the ring for
 * changes and blinks the selection frame.
 */
#include "gui/history/VCmpEventDisp.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VResolvedText.h"
#include "gui/history/VTempCell.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VWinIf.h"
#include "shared/byteio.h"

namespace {

// Records of a format version up to this one are not read for a group range, so firstGroup_ and
// lastGroup_ keep their initial values.
constexpr uint32_t kNoGroupsUpTo = 24;
constexpr int kSlots = VEventObj::kRingSlots;
constexpr int kFramePenStyle = 2;  // dashes

// The remainder of a negative number is negative in C++, so kSlots is added before the second
// modulo: -1 becomes kSlots - 1. The 64-bit argument lets callers add or subtract without
// overflow.
int ringMod(int64_t v) { return static_cast<int>(((v % kSlots) + kSlots) % kSlots); }
// No walk takes more steps than the ring holds records.
int records() { return std::clamp<int32_t>(VEventObj::curRecEvts, 0, kSlots); }

// Panel models on which a touch finds the selected record's row.
bool findsSelectedRow() {
  const int m = panelModel();
  return (m >= 32 && m <= 35) || (m >= 52 && m <= 55) || (m >= 230 && m <= 232);
}

int digitWidth(VText* t) { return t->getTextFont().charSize('0', CharEncWestern).width; }

}  // namespace

// A field block that cannot be read leaves the members at their defaults. The record count is
// noted here so that isRefreshCmp() reacts only to later changes of it.
VCmpEventDisp::VCmpEventDisp(int recordOffset) : VCmpMessage(recordOffset) {
  const PrjBytes f;
  uint8_t b[kFieldBytes];
  if (f.at(int64_t{recordOffset} + kFieldsAt, b, sizeof b)) {
    std::memcpy(reservedBlock, b, sizeof reservedBlock);
    rowSpacing = byteio::get_i16le(b + 16);
    charSpacing = b[18];
    ackMode = b[19];
    frameColour = byteio::get_u32le(b + 20);
    ackColour = byteio::get_u32le(b + 24);
    recoverColour = byteio::get_u32le(b + 28);
    format = byteio::get_u32le(b + 32);
    reserved = byteio::get_u32le(b + 36);
  }
  initDispCmpInf(recordOffset + kDispCtrlAt);
  uint8_t g[8];
  if (glob_start_area.formatVersion() > kNoGroupsUpTo && f.at(int64_t{recordOffset} + kGroupsAt, g, 8)) {
    firstGroup_ = byteio::get_i32le(g);
    lastGroup_ = byteio::get_i32le(g + 4);
  }
  printMask = 1;
  flags |= kShown | kFocusable;
  setRefreshState(kRefreshWait);
  recordsSeen_ = VEventObj::curRecEvts;
  getBrwsInf();
}

VCmpEventDisp::~VCmpEventDisp() = default;

// ---- the ring ----

bool VCmpEventDisp::valid(int i) const {
  // next_evt_idx is the slot of the newest record, and a slot is valid when its distance back from
  // there is below the record count. With next_evt_idx 1 and 3 records, slots 1, 0 and kSlots - 1
  // have distances 0, 1 and 2 and are valid; slot 2 is not.
  if (i < 0 || i >= kSlots || VEventObj::next_evt_idx < 0) return false;
  return ringMod(int64_t{VEventObj::next_evt_idx} - i) < records();
}

bool VCmpEventDisp::matches(int i) const {
  // The event index comes from the record and is range-checked before it is used in the event
  // list.
  const int e = VEventObj::curEventRecord[i].eventIdx;
  if (e < 0 || static_cast<uint32_t>(e) >= VEventObj::event_list_amount) return false;
  return VEventObj::pEventLogList[e].belong2(firstGroup_, lastGroup_) != 0;
}

bool VCmpEventDisp::hidden(int i) const {
  return (format & kActiveOnly) != 0 && (VEventObj::curEventRecord[i].flags & VEventRecord::kActive) == 0;
}

VText* VCmpEventDisp::textOf(int i) const {
  const int e = VEventObj::curEventRecord[i].eventIdx;
  if (e < 0 || static_cast<uint32_t>(e) >= VEventObj::event_list_amount) return nullptr;
  return VEventObj::pEventLogList[e].text;
}

int VCmpEventDisp::newer(int i) const {
  if (!valid(i) || i == VEventObj::next_evt_idx) return -1;
  return ringMod(int64_t{i} + 1);
}

int VCmpEventDisp::older(int i) const {
  if (!valid(i)) return -1;
  // In a full ring the slot before the oldest record is the newest one, which is valid too.
  // Comparing with next_evt_idx ends the walk there instead of going round again.
  const int o = ringMod(int64_t{i} - 1);
  return valid(o) && o != VEventObj::next_evt_idx ? o : -1;
}

int VCmpEventDisp::turn2Up(int index, int n) const {
  // The start slot counts as a candidate: with n = 1 a matching index is returned itself. To get
  // the following match, callers first step once with newer() or older().
  n = std::max(n, 1);
  for (int steps = records(); index >= 0 && steps > 0; --steps, index = newer(index))
    if (matches(index) && --n == 0) return index;
  return -1;
}

int VCmpEventDisp::turn2Down(int index, int n) const {
  n = std::max(n, 1);
  for (int steps = records(); index >= 0 && steps > 0; --steps, index = older(index))
    if (matches(index) && --n == 0) return index;
  return -1;
}

int VCmpEventDisp::turnSeqUp(int index, int n) const {
  return (format & kOldestFirst) != 0 ? turn2Down(index, n) : turn2Up(index, n);
}

int VCmpEventDisp::turnSeqDown(int index, int n) const {
  return (format & kOldestFirst) != 0 ? turn2Up(index, n) : turn2Down(index, n);
}

int VCmpEventDisp::nextShown(int i) const {
  // Steps off the current record first, because the turn functions count their start slot. Only
  // the group filter is applied here, so a hidden record can be returned and callers test hidden()
  // themselves.
  const int step = (format & kOldestFirst) != 0 ? newer(i) : older(i);
  return step < 0 ? -1 : turnSeqDown(step, 1);
}

int VCmpEventDisp::totalItems() const {
  // Hidden records are counted as well, which agrees with the row loops: they spend one of their
  // rows on a hidden record too.
  int n = 0;
  for (int i = turn2Down(VEventObj::next_evt_idx, 1), steps = records(); i >= 0 && steps > 0; --steps) {
    ++n;
    const int o = older(i);
    i = o < 0 ? -1 : turn2Down(o, 1);
  }
  return n;
}

int VCmpEventDisp::dispItems() const { return totalItems() - rowOffset(); }

int VCmpEventDisp::idxOfItem1() const {
  if (records() == 0 || VEventObj::next_evt_idx < 0) return -1;
  // The rows scrolled past plus one give the one-based rank of the top row. The test against
  // kSlots also keeps the cast to int in range.
  const int64_t k = int64_t{rowOffset()} + 1;
  if (k > kSlots) return -1;
  if ((format & kOldestFirst) == 0) return turn2Down(VEventObj::next_evt_idx, static_cast<int>(k));
  // With next_evt_idx 1 and 3 records this is -1, wrapped to kSlots - 1, the third slot counting
  // back from the newest.
  const int oldest = ringMod(int64_t{VEventObj::next_evt_idx} - records() + 1);
  return turn2Up(oldest, static_cast<int>(k));
}

int VCmpEventDisp::nFmtChars() const {
  // The width of the columns before the text, in digit widths. Sequence number, short date and a
  // trigger time with seconds give 6 + 6 + 9 = 21. Day or seconds format takes precedence over
  // milliseconds, and each enabled time column adds the same width.
  int n = 0;
  if ((format & evt_disp::kSeqNo) != 0) n += 6;
  if ((format & evt_disp::kDate) != 0) n += (format & evt_disp::kLongDate) != 0 ? 11 : 6;
  int perTime = 6;
  if ((format & (evt_disp::kDayHourMin | evt_disp::kSeconds)) != 0)
    perTime = 9;
  else if ((format & evt_disp::kMillis) != 0)
    perTime = 13;
  for (uint32_t bit : {evt_disp::kTrigger, evt_disp::kAck, evt_disp::kRecover})
    if ((format & bit) != 0) n += perTime;
  return n;
}

// ---- extent and browsing ----

VRect VCmpEventDisp::brwsRect() {
  struct Size {
    int16_t event;
    int32_t w, h;
  };
  // Sizes are kept per event, so an event that recurs in the ring is measured once. The array
  // cannot overflow: each counted row adds at most one entry and the walk stops at kExtentRows
  // rows.
  Size cache[kExtentRows];
  int cached = 0;
  // Starting from the present width means the extent never shrinks while records come and go. It
  // starts afresh when isRefreshCmp() resets browse_ on an empty ring.
  int64_t w = browse_.width, h = 0;
  int rows = 0;
  for (int i = turn2Down(VEventObj::next_evt_idx, 1), steps = records();
       i >= 0 && rows < kExtentRows && steps > 0; --steps) {
    if (!hidden(i)) {
      const int16_t e = VEventObj::curEventRecord[i].eventIdx;
      const Size* s = std::find_if(cache, cache + cached, [e](const Size& c) { return c.event == e; });
      if (s == cache + cached) {
        VText* const t = textOf(i);
        Size n{e, 0, 0};
        if (t != nullptr) {
          const VRect r = t->dispRect(rowSpacing, charSpacing);
          n.w = static_cast<int32_t>(
              std::clamp<int64_t>(int64_t{nFmtChars()} * digitWidth(t) + r.width(), 0, INT16_MAX));
          n.h = std::max(r.height(), 0);
        }
        cache[cached] = n;
        s = &cache[cached++];
      }
      w = std::max<int64_t>(w, s->w);
      h += s->h;
      ++rows;
    }
    const int o = older(i);
    i = o < 0 ? -1 : turn2Down(o, 1);
  }
  return VRect(0, 0, static_cast<int>(std::clamp<int64_t>(w, 1, INT16_MAX)),
               static_cast<int>(std::clamp<int64_t>(h, 1, INT16_MAX)));
}

void VCmpEventDisp::getBrwsInf() {
  const VRect r = brwsRect();
  browse_.setExtent(r.width(), r.height());
}

int VCmpEventDisp::browseTo(int x, int) {
  // Only the horizontal position is used; the vertical argument is ignored. A redraw is requested
  // only when the position really moved.
  if (browse_.to(x, frame.width()) == 0) return 0;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpEventDisp::browseBy(int dx, int dy) {
  return browseTo(static_cast<int>(std::clamp<int64_t>(int64_t{browse_.x} + dx, INT32_MIN, INT32_MAX)),
                  browse_.y + dy);
}

VKvWidget::BrowseInfo VCmpEventDisp::getBrowseInfo() const { return browse_.info(); }

int VCmpEventDisp::stepBrowsH(int) const { return VHBrowse::step(frame.width()); }

int VCmpEventDisp::wheel(int n) {
  // The wheel scrolls sideways, one horizontal step per notch. The product is formed in 64 bits
  // and clamped, so a large count cannot overflow.
  const int64_t d = int64_t{n} * stepBrowsH(n);
  return browseBy(static_cast<int>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)), 0);
}

// ---- drawing ----

int VCmpEventDisp::update() {
  readyToRedraw();
  // Emptied first, so that no rectangle remains when the selected record is no longer among the
  // rows drawn.
  selRect_ = VRect::fromEdges(0, 0, -1, -1);
  int rows = dispItems();
  if (rows <= 0) return 1;
  const int W = frame.width();
  const int bpp = image.bitsPerPixel;
  int y = 0, remaining = frame.height();
  // The loop header also runs after a continue, so skipped records still use up a row of the count
  // but take no height.
  for (int i = idxOfItem1(); i >= 0 && rows > 0 && remaining > 0; --rows, i = nextShown(i)) {
    if (hidden(i)) continue;
    VText* const t = textOf(i);
    if (t == nullptr) continue;
    const VEventRecord& rec = VEventObj::curEventRecord[i];
    const VRect size = t->dispRect(rowSpacing, charSpacing);
    const int64_t rw = int64_t{nFmtChars()} * digitWidth(t) + size.width();
    const int th = size.height();
    if (th <= 0) continue;
    int used = th;
    // A row the temporary heap cannot hold draws nothing; the rows below keep their places.
    VTempCell cell(rw > 0 && rw <= INT16_MAX ? ((rw * bpp + 7) >> 3) * th : 0);
    if (cell.get() != nullptr) {
      VMemory row(static_cast<int>(rw), th, cell.get(), bpp);
      std::memset(cell.get(), 0, static_cast<size_t>(row.rowBytes) * static_cast<size_t>(th));
      // Text output goes to the local row from here on. setToCurMem() has to follow before row
      // goes out of scope, or drawObj would keep pointing at it.
      drawObj.curMem = &row;
      VFont& font = t->getTextFont();
      const uint32_t kept = font.colorWord;
      const bool acked = (rec.flags & VEventRecord::kAcked) != 0;
      const bool recovered = (rec.flags & VEventRecord::kActive) == 0;
      if (acked || recovered) {
        // Recovered wins over acknowledged when both hold. Only the low 24 bits are replaced: a
        // kept word 0x01FFFFFF with colour 0x0000FF00 gives 0x0100FF00.
        const uint32_t c = recovered ? uint32_t{recoverColour} : uint32_t{ackColour};
        t->setTextFontColor((c & 0xFFFFFFu) | (kept & 0xFF000000u));
      }
      VRect r(0, 0, static_cast<int>(rw), th);
      rec.dispFormatInfo(r, format);
      {
        VResolvedText resolved(t, true);
        used = t->output(r, rowSpacing, charSpacing, 0);
      }
      // The font belongs to the text and not to the record, so the colour must be put back before
      // another record with the same text is drawn.
      t->setTextFontColor(kept);
      setToCurMem();
      // The row is drawn at its full width and shifted here by the browse position, so scrolling
      // sideways needs no new layout.
      bitBlt(row, image, VPoint(browse_.x, 0), VPoint(0, y + rowSpacing / 2), W, remaining, RopTransparent,
             nullptr);
    }
    // A row that was not drawn, or whose output reported no height, still advances by its measured
    // height.
    if (used <= 0) used = th;
    if (i == selected_) selRect_ = VRect(0, y, W, used);
    y += used;
    remaining -= used;
  }
  return 1;
}

int VCmpEventDisp::paint(VKvWidget* target) {
  // The frame is drawn into the image before the base class paints, so it appears in the same
  // pass.
  drawSelRect();
  return VCmpBase::paint(target);
}

void VCmpEventDisp::inverseDispMemEx(VMemory& copy) { copy.inverseRect(selRect_ & localRect); }

void VCmpEventDisp::drawSelRect() {
  if (selRect_.isEmpty()) return;
  VDrawKeep keep;
  setToCurMem();
  drawObj.pen = VPen(kFramePenStyle, 1, frameColour);
  drawObj.brush = VBrush(0, 0, 0);
  drawRect(drawObj, selRect_.left, selRect_.top, selRect_.width(), selRect_.height());
}

void VCmpEventDisp::clrSelFrame() {
  if (selRect_.isEmpty()) return;
  VDrawKeep keep;
  setToCurMem();
  // Overdraws the old frame with colour 0. It needs the old rectangle, so it has to run before
  // selRect_ is changed.
  drawObj.pen = VPen(kFramePenStyle, 1, 0);
  drawObj.brush = VBrush(0, 0, 0);
  drawRect(drawObj, selRect_.left, selRect_.top, selRect_.width(), selRect_.height());
}

// ---- selection ----

template <class Pick>
VCmpEventDisp::Found VCmpEventDisp::locate(Pick pick) const {
  // Walks the rows in the order update() draws them, but only measures them. Hidden records and
  // those without text are offered to pick with height 0, and rows starting below the frame are
  // not searched. A failed search returns the default Found, whose index callers test for being
  // negative.
  Found f;
  int rows = dispItems();
  if (rows <= 0) return f;
  const int H = frame.height();
  int top = 0;
  for (int i = idxOfItem1(); i >= 0 && rows > 0 && top < H; --rows, i = nextShown(i)) {
    VText* const t = hidden(i) ? nullptr : textOf(i);
    const int h = t != nullptr ? std::max(t->dispHeight(rowSpacing), 0) : 0;
    if (pick(i, top, h)) {
      f.index = i;
      f.rect = VRect(0, top, frame.width(), h);
      return f;
    }
    top += h;
  }
  return f;
}

VCmpEventDisp::Found VCmpEventDisp::touchedRow() const {
  // On these models the touch position is not evaluated: the row of the current selection is the
  // answer, and without a selection there is none.
  if (findsSelectedRow()) return rowOfRecord(selected_);
  const VWinIf* const w = ownerWin();
  const int py = curMsg.y - frame.top - (w != nullptr ? w->frame.top : 0);
  // Picks the first row whose lower edge lies below the touch. With two rows of 20 pixels and py =
  // 30, the first gives 10 and the second -10, so the second is taken.
  return locate([py](int, int top, int h) { return py - top - h < 0; });
}

VCmpEventDisp::Found VCmpEventDisp::rowOfRecord(int index) const {
  if (index < 0) return Found{};
  return locate([index](int i, int, int) { return i == index; });
}

void VCmpEventDisp::select(const Found& f) {
  selected_ = f.index;
  selRect_ = f.rect;
  markRedraw();
}

void VCmpEventDisp::clearSelection() {
  selected_ = -1;
  selRect_ = VRect::fromEdges(0, 0, -1, -1);
  markRedraw();
}

int VCmpEventDisp::calSelRect() {
  clrSelFrame();
  const Found f = touchedRow();
  if (f.index < 0) return 0;
  select(f);
  return 1;
}

int VCmpEventDisp::selectItem1() {
  const Found f = rowOfRecord(idxOfItem1());
  if (f.index < 0) {
    clearSelection();
    return 0;
  }
  select(f);
  return 1;
}

int VCmpEventDisp::acknowledgeSelected() {
  // The ring may have moved on since the selection was made, so the slot is checked again. This is
  // the only case that returns 0.
  if (!valid(selected_)) return 0;
  const VEventRecord& r = VEventObj::curEventRecord[selected_];
  const int e = r.eventIdx;
  if (e >= 0 && static_cast<uint32_t>(e) < VEventObj::event_list_amount)
    VEventObj::pEventLogList[e].popupEventWin(ownerWin(), 0);
  // The event window is opened even for a record acknowledged before; only the acknowledgement
  // itself is skipped.
  if ((r.flags & VEventRecord::kAcked) != 0) return 1;
  if (VEventObj::acknowledge(selected_) == 1) setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpEventDisp::confirmEvent() {
  clrSelFrame();
  const Found f = touchedRow();
  if (f.index < 0) return 0;
  select(f);
  return acknowledgeSelected();
}

int VCmpEventDisp::dealButtonDown() {
  // With ackMode 0 one press selects and acknowledges. Otherwise a press only selects, and with
  // ackMode 1 the double click acknowledges. The result is 1 for a row found and 2 for none.
  const int found = ackMode == 0 ? confirmEvent() : calSelRect();
  return found != 0 ? 1 : 2;
}

int VCmpEventDisp::dealDblClick() {
  if (ackMode != 1) return 4;
  return confirmEvent() != 0 ? 1 : 2;
}

int VCmpEventDisp::moveSelection(int next) {
  clrSelFrame();
  selected_ = next;
  Found f = rowOfRecord(selected_);
  // When there is no next record, or its row is not in view, the selection falls back to the top
  // row.
  if (f.index < 0) f = rowOfRecord(idxOfItem1());
  if (f.index < 0) {
    clearSelection();
    return 0;
  }
  select(f);
  return 1;
}

int VCmpEventDisp::doPrev() {
  if (selected_ < 0) return 0;
  // Goes to the newer record in either display order; with kOldestFirst that is the row further
  // down. doNext() goes to the older one.
  const int n = newer(selected_);
  return moveSelection(n < 0 ? -1 : turn2Up(n, 1));
}

int VCmpEventDisp::doNext() {
  if (selected_ < 0) return 0;
  const int o = older(selected_);
  return moveSelection(o < 0 ? -1 : turn2Down(o, 1));
}

int VCmpEventDisp::doExe() {
  // Acknowledges only while the selected row is visible; otherwise this key selects the top row
  // first, and a second press acknowledges it.
  if (!selRect_.isEmpty() && selRect_.intersects(localRect)) {
    acknowledgeSelected();
    return 1;
  }
  selectItem1();
  return 1;
}

int VCmpEventDisp::doEsc() {
  if (selected_ < 0) return 0;
  clrSelFrame();
  clearSelection();
  return 1;
}

int VCmpEventDisp::isRefreshCmp() {
  if (VEventObj::isEventInfoChange == 1 || VEventObj::curRecEvts != recordsSeen_) {
    getBrwsInf();
    setRefreshState(kRefreshChanged);
    recordsSeen_ = VEventObj::curRecEvts;
    // Drops the scroll position and the width that brwsRect() would otherwise carry over from the
    // erased records.
    if (recordsSeen_ == 0) browse_ = VHBrowse{};
    return 1;
  }
  if (selected_ >= 0 && updateLocaltime(kBlinkTicks) == 1) {
    // Inverting twice restores the colour, so the frame alternates between two colours for as long
    // as a record is selected.
    frameColour = ~uint32_t{frameColour};
    markRedraw();
    return 1;
  }
  return VCmpMessage::isRefreshCmp();
}
