/*
 * Gives a screen component its shared behaviour: its place from the project record, the scan, the
 * press cycle and painting, with plain defaults that component classes override. scaning()
 * refreshes the shown and enabled flags, moves animations on and turns the refresh state into a
 * yes or no for its caller. A press enters through buttonDowningCmp(), which scaning() calls again
 * for a held press, so the two share holdCounter and idleTicks. paint() lays the picture planes,
 * the component's own image and the text coverage into the target in that order, within its dirty
 * rectangles.
 */
#include "gui/components/VCmpBase.h"

#include <algorithm>

#include "gui/base/VHmiFile.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/bitblt.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"
#include "shared/byteio.h"

namespace {

// Equals the half period of bit 2 of the tick, which picks the focus colour: ticks 4-7 give colour
// A, 8-11 colour B, so a redraw at each multiple of 4 catches every change.
constexpr int kFlashEveryTicks = 4;
constexpr VColor kFocusColourA = 0x0001;  // while bit 2 of the tick is set
constexpr VColor kFocusColourB = 0xFFFF;
constexpr int kFocusPenStyle = 2;
constexpr int kFocusPenWidth = 2;

VWinIf* openingWin() {
  VScrIf* const s = VScrIf::screen();
  return s != nullptr ? s->openingWin() : nullptr;
}

}  // namespace

void (*VCmpBase::openConfirm)(VCmpBase*) = VOpConfirmCtrl::start;

VCmpBase::VCmpBase() : VCmpBase(openingWin()) {}

VCmpBase::VCmpBase(VWinIf* owner) {
  parent = owner;
  flags = kShown;
  idleTicks = 65535;  // the first press is always accepted
}

// The record starts with four little-endian 16-bit edges. With an offset of 0 or below, or a short
// read, both rectangles stay as they were, yet the offset is still kept.
VCmpBase::VCmpBase(int recordOffset) : VCmpBase() {
  uint8_t b[8];
  if (recordOffset > 0 && readProjectAt(static_cast<uint32_t>(recordOffset), b, sizeof b) == sizeof b) {
    frame = VRect::fromEdges(byteio::get_i16le(b), byteio::get_i16le(b + 2), byteio::get_i16le(b + 4),
                             byteio::get_i16le(b + 6));
    localRect = VRect(0, 0, frame.width(), frame.height());
  }
  this->recordOffset = recordOffset;
}

VCmpBase::~VCmpBase() {
  remove();
  // A component refused as it is built goes while its window stays open: no window event may
  // reach it afterwards.
  ModeSetCmpWinRecord::removeComponent(this);
  txtAlpha.release();
  for (int i = 0; i < 2; ++i) {
    imgAlpha[i].release();
    multiImg[i].delay = -1;
  }
}

// Does nothing once the image has data, so repeated calls are harmless, but a frame changed later
// does not resize the image.
void VCmpBase::initObjMem() {
  if (image.data != nullptr || !isCmpDataValid() || !isVisible()) return;
  image.init(frame.width(), frame.height() + kImageSpareRows, system_info.colorBits, 0);
}

int VCmpBase::dealButtonDown() { return 0; }
int VCmpBase::dealButtonUp() { return 0; }
int VCmpBase::dealDblClick() { return 0; }
int VCmpBase::update() { return 0; }
int VCmpBase::offsetPlcAddr(int) { return 0; }

// Forgets the drag that buttonDowningCmp() recorded; a component that follows the finger overrides
// this.
int VCmpBase::dealTouchMov() {
  oldTouchMovMsg.clear();
  return 0;
}

int VCmpBase::swLibText() {
  setRefreshState(kRefreshWait);
  return 0;
}

// Only index 0 (or below) gives a rectangle; the null after it ends a loop such as the one in
// paint().
const VRect* VCmpBase::getDirtyRect(int i) { return i <= 0 ? &frame : nullptr; }

void VCmpBase::inverseDispMemEx(VMemory&) {}
int VCmpBase::getCommServerID(unsigned int*) { return 0; }
void VCmpBase::setWinComBufIndex(VWinCommBuf*, int) {}
void VCmpBase::display() {}
int VCmpBase::updateVideoCmp(VideoMode) { return 0; }
int VCmpBase::isKeyMatch(int) const { return 0; }
int VCmpBase::isWinCtlBar() const { return 0; }
int VCmpBase::zoomCmpRect(const VRect&, const VRect&) { return 1; }
int VCmpBase::isEnable() const { return 1; }
int VCmpBase::isShow() const { return 1; }
int VCmpBase::hasForbidSign() const { return 0; }
int VCmpBase::minPressTime() const { return 0; }
int VCmpBase::maxConfirmTime() const { return 0; }
int VCmpBase::minOpTmVal() const { return 0; }
// Follows the animation that doImgDisp() set up in slot 0. The new frame is noted before
// dispState() runs, so a frame that dispState() declines is not tried again until the frame index
// changes.
int VCmpBase::runMultiImg() {
  VMulImgInf& t = multiImg[0];
  if (t.state < 0) return 0;
  VImage* img = getImageBuf(t.state);
  if (img == nullptr || t.delay == -1) return 0;
  const int f = img->checkFrame();
  if (f == t.lastFrame) return 0;
  t.lastFrame = f;
  if (dispState(t.state) == 0) return 0;
  markRedraw();
  return 1;
}
int VCmpBase::dispState(int) { return 0; }
VImage* VCmpBase::getImageBuf(int) { return nullptr; }
int VCmpBase::isRefreshCmp() { return 0; }
int VCmpBase::checkRegOffset() { return 0; }
bool VCmpBase::recordFits(std::string*) const { return true; }

// Compares sizes only, not the position; while the screen size is unknown (0 or below) everything
// fits.
bool VCmpBase::fitsScreen(const VRect& r) {
  const int w = system_info.lcdWidth, h = system_info.lcdHeight;
  return w <= 0 || h <= 0 || (r.width() <= w && r.height() <= h);
}

bool VCmpBase::frameFits(std::string* why) const {
  if (fitsScreen(frame)) return true;
  if (why != nullptr)
    *why = "its rectangle of " + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
           " pixels is larger than the screen";
  return false;
}

VOpConfirmCtrl VCmpBase::getOpCnfmInf() const {
  VOpConfirmCtrl c;
  c.remaining = maxConfirmTime() * 10;
  c.window = ownerWin() != nullptr ? ownerWin()->winNo() : -1;
  c.component = const_cast<VCmpBase*>(this);
  c.touchPoint = curMsg.point().packed();
  return c;
}

// Unlinking first moves a component that is already in a list to the end of the new one instead of
// leaving its node in two lists.
void VCmpBase::insert(VListHead* list) {
  cmpNode.unlink();
  list->addBack(&cmpNode);
}

void VCmpBase::remove() { cmpNode.unlink(); }

// Meant for one call per change of localRect: (30, 40, 100, 50) becomes the frame and localRect
// falls back to (0, 0, 100, 50), so a second call would move the frame to the origin.
void VCmpBase::adjustLocalRect() {
  frame = localRect;
  localRect = VRect(0, 0, frame.width(), frame.height());
}

// ---- scan ----

int VCmpBase::updateShowTag(int show) {
  const bool hidden = (flags & kHidden) != 0;
  // Equal values mean a change is due: show 1 with kHidden set, or show 0 with it clear.
  if ((show != 0) != hidden) return 0;
  flags ^= kHidden;
  markRedraw();
  return 1;
}

int VCmpBase::updateEnabTag() {
  // Without a forbid sign kDisabled is left alone; buttonDowningCmp() asks isEnable() itself and
  // does not depend on the flag.
  if (hasForbidSign() == 0) return 0;
  const bool enabled = isEnable() != 0;
  if (enabled != ((flags & kDisabled) != 0)) return 0;
  flags ^= kDisabled;
  markRedraw();
  return 1;
}

int VCmpBase::checkCondCtrl() {
  updateShowTag(isShow());
  updateEnabTag();
  return hasForbidSign() != 0 ? isEnable() : 0;
}

// Opens once per new tick value. Ticks missed between two scans count as one, so holdCounter and
// idleTicks count scanned ticks, not elapsed time.
int VCmpBase::updateFocusFlashtime() {
  const uint32_t now = timer_info.load(std::memory_order_relaxed);
  if (now == lastTick) return 0;
  lastTick = now;
  return 1;
}

int VCmpBase::scaning() {
  // 1-2. Visibility, and the enable state where a forbid sign shows it.
  updateShowTag(isShow());
  updateEnabTag();
  // These work through the state word.
  runMultiImg();
  isRefreshCmp();
  checkRegOffset();
  // Once per tick.
  if (updateFocusFlashtime()) {
    if ((flags & kFocused) && lastTick % kFlashEveryTicks == 0) markRedraw();
    if (holdCounter > 0) {
      ++holdCounter;
      // With minPressTime() 3 the press itself sets the counter to 1 and the next three ticks make
      // it 2, 3 and 4; at 4 the press is carried out.
      if (holdCounter > minPressTime()) {
        int beep = 0;
        if (buttonDowningCmp(beep) == 1 && ownerWin() != nullptr) ownerWin()->updateInvalidRects(this);
        VScrIf::screen()->addTouchSig(static_cast<uint32_t>(beep));
      }
    }
    ++idleTicks;
  }
  const uint32_t state = refreshState();
  if (state == 0) return 0;
  if (state == kRefreshChanged) update();
  // Read again because update() may itself ask to wait, as swLibText() does; the waiting state is
  // kept, not cleared, so the redraw is still owed.
  if (refreshState() == kRefreshWait) return 0;
  setRefreshState(0);
  return 1;
}

// ---- press cycle ----

int VCmpBase::buttonDowningCmp(int& beep) {
  // Whoever presses (touch, panel key, keypad, process message, held press): a disabled
  // component is not operated.
  if (isEnable() == 0) {
    holdCounter = 0;  // a held press ends here rather than being refused every tick
    beep |= kBeepRefused;
    return 0;
  }
  // A press too soon after the last accepted one is dropped without a beep. A held press keeps its
  // holdCounter here and tries again on the next tick.
  if (idleTicks < minOpTmVal()) return 0;
  idleTicks = 0;
  if (holdCounter < minPressTime()) {
    ++holdCounter;
    return 0;
  }
  holdCounter = 0;
  // The confirmation takes over before dealButtonDown(), so the component's action and its trigger
  // do not run in this call.
  if (maxConfirmTime() > 0 && openConfirm != nullptr) {
    openConfirm(this);
    return 0;
  }
  int result = 0;
  const int r = dealButtonDown();
  if (r != 0) {
    beep |= r;
    VWinIf* const w = ownerWin();
    VScrIf::screen()->addButtDownMsg(this, w);
    oldTouchMovMsg.clear();
    oldTouchMovMsg.kind = VHoldMsg::kDragging;
    oldTouchMovMsg.window = w != nullptr ? w->objOperWin() : nullptr;
    oldTouchMovMsg.component = this;
    oldTouchMovMsg.point = curMsg.point();
    result = 1;
  }
  // The trigger runs even when dealButtonDown() returned 0, so a component without an action of
  // its own can still count as pressed.
  if (trigTarget != nullptr) {
    const int t = trigExe();
    if (t != 0) {
      beep |= t;
      auto* const c = dynamic_cast<VCmpBase*>(trigTarget);
      VWinIf* const w = ownerWin() != nullptr ? ownerWin()->objOperWin() : nullptr;
      if (c != nullptr) {
        VScrIf::screen()->addButtDownMsg(c, c->ownerWin());
        if (w != nullptr) w->updateInvalidRects(c);
      }
      return 1;
    }
  }
  return result;
}

// Clearing the counter ends a hold that was too short, so scaning() no longer completes it.
int VCmpBase::buttonUpingCmp() {
  holdCounter = 0;
  return dealButtonUp();
}

int VCmpBase::dblClickingCmp(int& beep) {
  const int r = dealDblClick();
  if (r == 0) return buttonDowningCmp(beep);
  beep |= r;
  return 1;
}

int VCmpBase::touchMovingCmp() { return dealTouchMov(); }

// ---- painting ----

VRect VCmpBase::forbidSignRect(int width, int height) {
  // Seven eighths of the shorter side, centred: 100 x 60 gives s = 52 at (24, 4), leaving 24
  // pixels left and right and 4 above and below.
  const int s = 7 * std::min(width, height) / 8;
  const int cx = (width - 1) / 2;
  const int cy = (height - 1) / 2;
  return VRect(cx - s / 2 + 1, cy - s / 2 + 1, s, s);
}

int VCmpBase::doAlphaPaint(const VMemory& src, VMemory& target, const VRect& clip, const VRect& cmpRect,
                           int slot) {
  // The clip is in target coordinates, the sources in component ones: a clip at (120, 80) on a
  // component at (100, 70) reads from (20, 10).
  const VPoint from(clip.left - cmpRect.left, clip.top - cmpRect.top);
  const int w = clip.width();
  const int h = clip.height();
  const VImgAlphaInf& a = imgAlpha[slot & 1];
  if ((a.flags & VImgAlphaInf::kDrawn) && a.colour != nullptr && a.alpha != nullptr)
    bitBlt(*a.colour, target, from, clip.topLeft(), w, h, RopMaskSource, a.alpha);
  // Comes after the picture, which shows through the image's transparent pixels; the other order
  // would put the picture over the image.
  bitBlt(src, target, from, clip.topLeft(), w, h, RopTransparent, nullptr);
  return 1;
}

void VCmpBase::blendTextAlpha(VMemory& target, const VRect& clip) const {
  const VMemory* plane = txtAlpha.alpha;
  if (txtAlpha.fontColour == 0 || plane == nullptr) return;
  // Only the plane's own pixels: it may cover a part of the component (an edit rectangle).
  const VRect at(frame.left + txtAlpha.x, frame.top + txtAlpha.y, plane->width, plane->height);
  const VRect r = clip & at;
  if (r.isEmpty()) return;
  VDrawKeep keep;
  drawObj.pen = VPen(1, 1, txtAlpha.fontColour);
  bitBlt(*plane, target, VPoint(r.left - at.left, r.top - at.top), r.topLeft(), r.width(), r.height(),
         RopMaskPen, plane);
}

VRect VCmpBase::paintedPart(VKvWidget* target) {
  if (target == nullptr || !isVisible() || isShow() == 0 || image.data == nullptr) return VRect();
  return operClip(target) & frame;
}

// The target must not be null; paintedPart() checks that before calling.
VRect VCmpBase::operClip(const VKvWidget* target) const {
  VWinIf* const op = ownerWin() != nullptr ? ownerWin()->objOperWin() : nullptr;
  const int fw = op != nullptr ? op->getFrame().width : 0;
  return target->image.tranToRect(fw);
}

int VCmpBase::paint(VKvWidget* target) {
  const VRect visible = paintedPart(target);
  if (visible.isEmpty()) return 0;

  const VMemory* src = &image;
  VMemory copy;
  // Focus and forbid marks go onto a copy made for this paint, so they vanish with their flag
  // without redrawing the image. This relies on the copy having pixels of its own.
  if (flags & (kFocused | kDisabled)) {
    copy = image;
    src = &copy;
    VDrawKeep keep;
    drawObj.curMem = &copy;
    if (flags & kFocused) {
      inverseDispMemEx(copy);
      drawObj.pen = VPen(kFocusPenStyle, kFocusPenWidth, (lastTick & 4) ? kFocusColourA : kFocusColourB);
      drawObj.brush = VBrush(0, 0, 0);
      drawRect(drawObj, 0, 0, frame.width(), frame.height());
    }
    if (flags & kDisabled) drawForbidSign(drawObj, forbidSignRect(frame.width(), frame.height()));
  }

  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & visible;
    if (clip.isEmpty()) continue;
    // The text is blended after the image so that its edges mix with the pixels already in the
    // target.
    doAlphaPaint(*src, target->image, clip, frame, 0);
    blendTextAlpha(target->image, clip);
  }
  return 1;
}
