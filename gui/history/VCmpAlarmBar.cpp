#include "gui/history/VCmpAlarmBar.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VTempCell.h"
#include "gui/regcomm/VCommParts.h"
#include "shared/byteio.h"

namespace {

// Records carry the group range above this format version.
constexpr uint32_t kNoGroupsUpTo = 24;

bool inRange(VListHead* n, int first, int last) { return VAlarmObj::fromNode(n)->belong2(first, last) != 0; }

// A walk never takes more links than the list holds, even should a node be left half linked.
int walkLimit() { return static_cast<int>(std::min<uint32_t>(VAlarmObj::curAlarmItems, 1u << 20)) + 1; }

template <bool Older>
VListHead* turn(VListHead* from, int n, int first, int last) {
  VListHead* const head = VAlarmObj::curAlarmList.head();
  n = std::max(n, 1);
  VListHead* p = from;
  for (int guard = walkLimit(); p != nullptr && p != head && guard > 0; --guard) {
    if (inRange(p, first, last) && --n == 0) return p;
    p = Older ? p->next : p->prev;
  }
  return head;
}

}  // namespace

VListHead* alarmTurn2Up(VListHead* from, int n, int first, int last) {
  return turn<true>(from, n, first, last);
}
VListHead* alarmTurn2Down(VListHead* from, int n, int first, int last) {
  return turn<false>(from, n, first, last);
}

VCmpAlarmBar::VCmpAlarmBar(int recordOffset) : VCmpMessage(recordOffset), iter_(&VAlarmObj::curAlarmList) {
  iter_.setCurrent(iter_.listHead());
  // The bar reads no register: the part the base made of the marquee word goes.
  delete regs[kGroupMain].part;
  regs[kGroupMain].part = nullptr;
  const PrjBytes f;
  uint8_t b[4];
  if (f.at(int64_t{recordOffset} + kMarqueeAt, b, 4)) marquee = byteio::get_u32le(b);
  initDispCmpInf(recordOffset + kDispCtrlAt);
  uint8_t g[8];
  if (glob_start_area.formatVersion() > kNoGroupsUpTo && f.at(int64_t{recordOffset} + kGroupsAt, g, 8)) {
    firstGroup_ = byteio::get_i32le(g);
    lastGroup_ = byteio::get_i32le(g + 4);
  }
  step_ = std::max<int>((marquee >> 8) & 0xFF, 1);
  interval_ = std::max<int>(static_cast<int>(marquee >> 16), 1);
  flags |= kShown;
  printMask = 1;
}

VCmpAlarmBar::~VCmpAlarmBar() = default;

int VCmpAlarmBar::swLibText() {
  current_ = nullptr;
  textOffset_ = 0;
  readyToRedraw();
  return 1;
}

int VCmpAlarmBar::update() {
  setToCurMem();
  leftmovBar();
  return 1;
}

int VCmpAlarmBar::paint(VKvWidget* target) { return stepsLeft_ > 0 ? VCmpBase::paint(target) : 0; }

int VCmpAlarmBar::isRefreshCmp() {
  if (updateLocaltime(interval_) == 0) return 1;
  if (stepsLeft_ > 0 || current_ != nullptr) setRefreshState(kRefreshChanged);
  if (current_ == nullptr) current_ = getNextAlarmItem();
  return 1;
}

VAlarmObj* VCmpAlarmBar::getNextAlarmItem() {
  VListHead* const head = iter_.listHead();
  VListHead* const fresh = iter_.lastInserted();
  iter_.clearLastInserted();
  // A report of an alarm that has since left the list again is only consumed.
  if (fresh != nullptr && !fresh->isSelf() && inRange(fresh, firstGroup_, lastGroup_)) {
    iter_.setCurrent(fresh);
    return VAlarmObj::fromNode(fresh);
  }
  VListHead* p = iter_.current();
  p = p != head && p->isSelf() ? head->next : p->next;
  VListHead* found = alarmTurn2Up(p, 1, firstGroup_, lastGroup_);
  if (found == head) found = alarmTurn2Up(head->next, 1, firstGroup_, lastGroup_);
  if (found == head) {
    iter_.setCurrent(head);
    textOffset_ = 0;
    return nullptr;
  }
  iter_.setCurrent(found);
  return VAlarmObj::fromNode(found);
}

void VCmpAlarmBar::leftmovBar() {
  const int W = frame.width(), H = frame.height();
  if (W <= 0 || H <= 0 || image.data == nullptr) return;
  // A step of the whole band or more scrolls everything out: the strip is the band.
  const int moved = std::min(step_, W);
  if (stepsLeft_ > 0) {
    image.left_mov_clear_Memory(moved, 0);
    --stepsLeft_;
  }
  if (current_ == nullptr) return;
  stepsLeft_ = static_cast<int32_t>((int64_t{W} - 1 + step_) / step_);
  int sx = W - moved, sw = moved;
  const int bpp = image.bitsPerPixel;
  while (current_ != nullptr) {
    VText* const t = current_->text;
    const int tw = t != nullptr ? t->rect.width() : 0, th = t != nullptr ? t->rect.height() : 0;
    // A text the temporary heap cannot hold (or none) draws nothing; the band takes the next alarm.
    VTempCell cell(tw > 0 && th > 0 ? ((int64_t{tw} * bpp + 7) >> 3) * th : 0);
    if (cell.get() == nullptr) {
      textOffset_ = 0;
      current_ = getNextAlarmItem();
      break;
    }
    const int old = textOffset_;
    {
      VMemory text(tw, th, cell.get(), bpp);
      std::memset(cell.get(), 0, static_cast<size_t>(text.rowBytes) * static_cast<size_t>(th));
      drawObj.curMem = &text;
      t->output(VRect(0, 0, tw, th), 0, 0, 0);
      setToCurMem();
      bitBlt(text, image, VPoint(old, 0), VPoint(sx, 0), sw, H, RopCopy, nullptr);
    }
    textOffset_ += sw;
    if (textOffset_ >= tw) textOffset_ = 0;
    // The strip goes on behind the columns of the text that were left.
    const int advance = std::max(tw - old, 1);
    sx += advance;
    sw -= advance;
    if (sw < 0) break;
    current_ = getNextAlarmItem();
    if (sw == 0) break;  // the next text starts the next strip
  }
}
