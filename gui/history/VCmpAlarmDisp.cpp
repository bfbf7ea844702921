/*
 * Draws the active alarms of a group range as rows, each rendered into a temporary bitmap and
 * copied into the component image at the sideways browse position. The constructor and every
 * reported change of the alarms measure the content again for the browse bar. update walks the
 * shared current-alarm list from its back, skipping as many matches as lastValue says.
 */
#include "gui/history/VCmpAlarmDisp.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VCmpAlarmBar.h"
#include "gui/history/VTempCell.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"

namespace {

constexpr uint32_t kNoGroupsUpTo = 24;

// Strictly 0 or 1, because brwsRect multiplies the extra width by it.
int numbered() { return VLwObj::Instance().readLBDat(sysreg::kLbAlarmNumbered, 1) == 1 ? 1 : 0; }

}  // namespace

VCmpAlarmDisp::VCmpAlarmDisp(int recordOffset) : VCmpMessage(recordOffset) {
  const PrjBytes f;
  uint8_t b[12];
  if (f.at(int64_t{recordOffset} + kFieldsAt, b, sizeof b)) {
    rowSpacing = byteio::get_i16le(b + 4);
    charSpacing = byteio::get_i16le(b + 6);
    reserved = byteio::get_u32le(b + 8);
  }
  initDispCmpInf(recordOffset + kDispCtrlAt);
  uint8_t g[8];
  if (glob_start_area.formatVersion() > kNoGroupsUpTo && f.at(int64_t{recordOffset} + kGroupsAt, g, 8)) {
    firstGroup_ = byteio::get_i32le(g);
    lastGroup_ = byteio::get_i32le(g + 4);
  }
  flags |= kShown;
  setRefreshState(kRefreshWait);
  // The extent depends on the spacings and the group range, so it is measured only after both are
  // read.
  getBrwsInf();
  printMask = 1;
}

VCmpAlarmDisp::~VCmpAlarmDisp() = default;

VRect VCmpAlarmDisp::brwsRect() const {
  const int n = numbered();
  int64_t w = 0, h = 0;
  VListHead* const head = VAlarmObj::curAlarmList.head();
  // alarmTurn2Down counts the node it starts on, so each turn starts from p->prev. It gives the
  // head when no match is left, which also ends the loop at once on an empty list.
  for (VListHead* p = alarmTurn2Down(head->prev, 1, firstGroup_, lastGroup_); p != head;
       p = alarmTurn2Down(p->prev, 1, firstGroup_, lastGroup_)) {
    VText* const t = VAlarmObj::fromNode(p)->text;
    if (t == nullptr) continue;
    const VRect r = t->dispRect(rowSpacing, charSpacing);
    h += std::max(r.height(), 0);
    // Numbering widens a row by two font heights: a text 200 wide at font height 16 needs 232 when
    // numbered, else 200.
    w = std::max<int64_t>(w, int64_t{r.width()} + 2 * int64_t{t->getTextFont().height} * n);
  }
  return VRect(0, 0, static_cast<int>(std::clamp<int64_t>(w, 1, INT16_MAX)),
               static_cast<int>(std::clamp<int64_t>(h, 1, INT16_MAX)));
}

void VCmpAlarmDisp::getBrwsInf() {
  const VRect r = brwsRect();
  browse_.setExtent(r.width(), r.height());
}

int VCmpAlarmDisp::browseTo(int x, int) {
  if (browse_.to(x, frame.width()) == 0) return 0;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpAlarmDisp::browseBy(int dx, int dy) {
  // Added in 64 bits, so a huge step saturates instead of overflowing.
  return browseTo(static_cast<int>(std::clamp<int64_t>(int64_t{browse_.x} + dx, INT32_MIN, INT32_MAX)),
                  browse_.y + dy);
}

VKvWidget::BrowseInfo VCmpAlarmDisp::getBrowseInfo() const { return browse_.info(); }

int VCmpAlarmDisp::stepBrowsH(int) const { return VHBrowse::step(frame.width()); }

int VCmpAlarmDisp::wheel(int n) {
  const int64_t d = int64_t{n} * stepBrowsH(n);
  return browseBy(static_cast<int>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)), 0);
}

int VCmpAlarmDisp::paint(VKvWidget* target) {
  return VAlarmObj::curAlarmItems > 0 ? VCmpBase::paint(target) : 0;
}

int VCmpAlarmDisp::isRefreshCmp() {
  if (VAlarmObj::isAlarmInfoChange == 1) {
    // paint does nothing once the list is empty, so the last alarm to go needs a redraw request
    // instead, and only when no other refresh is pending.
    if (VAlarmObj::curAlarmItems > 0)
      setRefreshState(kRefreshChanged);
    else if (refreshState() == 0)
      setRefreshState(kRefreshRedraw);
    getBrwsInf();
  }
  return VCmpMessage::isRefreshCmp();
}

int VCmpAlarmDisp::update() {
  readyToRedraw();
  const int k = std::max<int32_t>(lastValue, 0);
  // curAlarmItems counts the alarms of all groups. An offset below it can still exceed the matches
  // of this range; the walk then ends on the head and no row is drawn.
  if (static_cast<uint32_t>(k) >= VAlarmObj::curAlarmItems) return 1;
  VListHead* const head = VAlarmObj::curAlarmList.head();
  // The oldest alarm at the list's back: k of the range skipped, the next one the first row.
  VListHead* p = alarmTurn2Down(head->prev, k + 1, firstGroup_, lastGroup_);
  const int W = frame.width();
  const int bpp = image.bitsPerPixel;
  int y = 0, remaining = frame.height();
  for (; p != head && remaining > 0; p = alarmTurn2Down(p->prev, 1, firstGroup_, lastGroup_)) {
    const VAlarmObj* const a = VAlarmObj::fromNode(p);
    VText* const t = a->text;
    if (t == nullptr) continue;
    const VRect size = t->dispRect(rowSpacing, charSpacing);
    const int64_t rw = int64_t{size.width()} + 2 * int64_t{t->getTextFont().height};
    const int th = size.height();
    if (th <= 0) continue;
    // A row the temporary heap cannot hold draws nothing; the rows below keep their places.
    VTempCell cell(rw > 0 && rw <= INT16_MAX ? ((rw * bpp + 7) >> 3) * th : 0);
    int used = th;
    if (cell.get() != nullptr) {
      VMemory row(static_cast<int>(rw), th, cell.get(), bpp);
      std::memset(cell.get(), 0, static_cast<size_t>(row.rowBytes) * static_cast<size_t>(th));
      // The drawing target points at the local bitmap from here on, so setToCurMem has to run
      // before row goes out of scope.
      drawObj.curMem = &row;
      VRect r(0, 0, static_cast<int>(rw), th);
      a->dispFormatInfo(r);
      used = t->output(r, rowSpacing, charSpacing, 0);
      setToCurMem();
      bitBlt(row, image, VPoint(browse_.x, 0), VPoint(0, y), W, remaining, RopTransparent, nullptr);
    }
    // A text that reports no height used still takes its measured height, so y moves on and rows
    // do not overlap.
    if (used <= 0) used = th;
    y += used;
    remaining -= used;
  }
  return 1;
}
