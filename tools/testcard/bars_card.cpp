// The bars card: four owners in a window of the card, each with both browse bars installed as the
// lists and tables install them, and each pressed the way an operator presses it: left alone, its
// vertical thumb grabbed, both tracks paged forward, its down arrow held. The window is scanned,
// repaired and painted onto a screen memory over the card as the screen composes it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "gui/base/VMsg.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VBrowseBar.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "tools/testcard/card_screen.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0;

// An owner of the card: a view over a content of the card's size, moved only inside it.
struct CardOwner : VCmpBase {
  CardOwner(VWinIf* w, const VRect& r, VColor c) : VCmpBase(w), colour(c) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  int browseTo(int nx, int ny) override {
    nx = std::clamp(nx, 0, std::max(kBarsContentW - frame.width(), 0));
    ny = std::clamp(ny, 0, std::max(kBarsContentH - frame.height(), 0));
    if (nx == x && ny == y) return 0;
    x = nx;
    y = ny;
    return 1;
  }
  int browseBy(int dx, int dy) override { return browseTo(x + dx, y + dy); }
  BrowseInfo getBrowseInfo() const override { return BrowseInfo{x, y, kBarsContentW, kBarsContentH}; }
  int stepBrowsH(int) const override { return kBarsStep; }
  int stepBrowsV(int) const override { return kBarsStep; }
  void display() override {
    for (int r = 0; r < image.height; ++r) image.setMemPixel(0, r, colour, image.width);
  }
  VColor colour;
  int x = kBarsViewX, y = kBarsViewY;
};

// A press at point p of c's own coordinates (the window stands at the card's origin).
void pressAt(VCmpBase* c, VPoint p) {
  curMsg = VMsg{};
  curMsg.x = static_cast<int16_t>(c->frame.left + p.x);
  curMsg.y = static_cast<int16_t>(c->frame.top + p.y);
  c->dealButtonDown();
}

template <class T>
T* after(VCmpBase* c, int k) {
  const VListHead* n = &c->cmpNode;
  for (; k > 0; --k) n = n->next;
  return static_cast<T*>(VCmpBase::fromNode(n));
}

}  // namespace

VRect barsCardOwner(int i) {
  return VRect(kBarsOwnerX + i * kBarsOwnerStep, kBarsOwnerY, kBarsOwnerSide, kBarsOwnerSide);
}

bool drawBarsCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16 || m.width < 4 * kBarsOwnerStep + kBarsOwnerX ||
      m.height < kBarsOwnerY + kBarsOwnerSide + 40) {
    if (error) *error = "the bars card needs a 16-bit memory of at least 800 x 240";
    return false;
  }
  {
    const CardScreen scr(m);
    VManageWindow win(nullptr);
    win.frame = VRect(0, 0, m.width, m.height);
    win.replaceRect();
    win.header.brush = VBrush(1, kBarsCardWindow, kBarsCardWindow);
    win.initObjMem();
    scr->curWinList->addBack(&win.sibling);
    CardOwner* owners[4];
    for (int i = 0; i < 4; ++i) {
      owners[i] = new CardOwner(&win, barsCardOwner(i), kBarsCardOwner);
      win.addCmpt(owners[i]);
      installHScrollBar(owners[i], &win.cmpList, 0);
      installVScrollBar(owners[i], &win.cmpList, 0);
    }
    // The first scan shows the bars; then the presses, and a scan that redraws what they changed.
    VKvHmiScr::Scan(scr->curWinList);
    // Behind each owner: the horizontal bar, its arrows, the vertical bar, its arrows.
    auto* grabbed = after<VBrowseVBar>(owners[1], 4);
    pressAt(grabbed, VPoint(kBarsBarW / 2, kBarsGrabAt));
    pressAt(after<VBrowseHBar>(owners[2], 1), VPoint(kBarsPageAt, kBarsBarW / 2));
    pressAt(after<VBrowseVBar>(owners[2], 4), VPoint(kBarsBarW / 2, kBarsPageAt));
    pressAt(after<VBrowseDown>(owners[3], 6), VPoint(kBarsBarW / 2, kBarsBarW / 2));
    VMsg::touchMoveStep.store(0);
    VKvHmiScr::Scan(scr->curWinList);
    // As the screen's update: the window repairs itself whole, the card is cleared and painted.
    win.invalidCount = VManageWindow::kInvalidMax;
    scr.paintWindows(m);
    scr->curWinList->init();
  }
  for (int y = 0; y < 16; ++y) {
    m.setMemPixel(0, y, kRed, 16);
    m.setMemPixel(m.width - 16, y, kGreen, 16);
  }
  return true;
}

}  // namespace testcard
