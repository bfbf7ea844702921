#include "gui/components/VCmpWindow.h"

#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/widget/VScrIf.h"
#include "shared/byteio.h"

namespace {

constexpr int kBlockRead = 1;

VPoint cornerOf(const VWinIf* w) { return VPoint(w->frame.left, w->frame.top); }

}  // namespace

VCmpWindow::VCmpWindow(int recordOffset, int controlAt) : VCmpMessage(recordOffset) {
  // A bit or a window number: a longer register is no window component's.
  readsAtMost(kGroupMain, kValueBytes);
  initDispCmpInf(recordOffset + controlAt);
  if (static_cast<int>(glob_start_area.formatVersion()) > kOptionAbove) {
    const PrjBytes file;
    uint8_t b[4 + VRegAddr::kSize];
    const int64_t at = int64_t{recordOffset} + controlAt + 8;
    if (file.at(at, b, 4)) options = byteio::get_u32le(b);
    if ((options & kOptPosition) != 0 && file.at(at + 4, b + 4, VRegAddr::kSize)) {
      // x at the address, y at the next one.
      VRegAddr pos = VRegAddr::decode(b + 4);
      pos.count = 2;
      delete regs[kGroupPosition].part;
      regs[kGroupPosition].part = new VCommParts(pos, kBlockRead);
    }
  }
  setRefreshState(kRefreshWait);
}

VWinIf* VCmpWindow::liveSub() const {
  const VScrIf* const scr = VScrIf::screen();
  // The address is compared before the window is touched: a window that closed is not read.
  if (sub == nullptr || scr == nullptr || scr->IsPopWin(sub) == 0) return nullptr;
  return sub->winNo() == subNo ? sub : nullptr;
}

void VCmpWindow::openSub(int n) {
  VWinIf* const own = ownerWin();
  if (own == nullptr) return;
  // The component's frame lies in its window's coordinates, as the sub-window's rectangle is given.
  VWinIf* const w = own->creatSubWin(n, frame);
  if (w == nullptr) return;
  sub = w;
  subNo = w->winNo();
  if ((flags & kHidden) != 0) w->minimize();
  lastPos = cornerOf(w);
}

void VCmpWindow::closeSub(int want) {
  if (VWinIf* const w = liveSub(); w != nullptr && (want < 0 || w->winNo() == want))
    postLastMsg(w, kPmCloseWin, 0, 0);
  sub = nullptr;
  subNo = -1;
}

int VCmpWindow::isRefreshCmp() {
  // Visibility or enable just changed.
  if (refreshState() == kRefreshRedraw) {
    if (VWinIf* const w = liveSub()) {
      if ((flags & kHidden) != 0)
        w->minimize();
      else
        w->maximize();
    }
  }
  // 2-3. A new main value.
  VCmpMessage::isRefreshCmp();
  if (refreshState() == kRefreshChanged) onValue(lastValue);
  // The position.
  if (VWinIf* const w = liveSub()) {
    const VPoint at = cornerOf(w);
    if (at == lastPos) {
      const VPoint d = calDifPos(lastPos);
      if (d.x != 0 || d.y != 0) {
        w->move(d.x, d.y);
        lastPos = cornerOf(w);
      }
    } else {
      // Moved on the screen, dragged for example.
      lastPos = at;
      writePosReg(lastPos);
    }
  }
  return 1;
}

// ---- direct ----

VCmpDirectWindow::VCmpDirectWindow(int recordOffset) : VCmpWindow(recordOffset, kControlAt) {
  const PrjBytes file;
  int16_t n = 0;
  if (file.i16(int64_t{recordOffset} + kWinNoAt, &n)) winNo = n;
}

void VCmpDirectWindow::onValue(int32_t v) {
  if ((v & 1) != 0) {
    // A window still shown is refused; the component shows nothing until the next change.
    if (liveSub() == nullptr) openSub(winNo);
    return;
  }
  if (sub != nullptr) closeSub(winNo);
}

// ---- indirect ----

VCmpIndirectWindow::VCmpIndirectWindow(int recordOffset) : VCmpWindow(recordOffset, kControlAt) {}

int VCmpIndirectWindow::selectedWindow(int32_t v) {
  if ((v & 0xFFFF) == 0xFFFF) return 0;
  return v == 0 ? -1 : v;
}

void VCmpIndirectWindow::onValue(int32_t v) {
  if (sub != nullptr) closeSub();
  const int n = selectedWindow(v);
  if (n >= 0) openSub(n);
}
