/*
 * Shows a register value as a thumb on a track and writes the value to which the operator drags
 * it. On the way in, isRefreshCmp fills copy, update turns its first element into the thumb's
 * position, and paint lays track, thumb and forbid sign over each other. On the way out, a press
 * or move goes through movScrollRt, which shifts the thumb and notes its place in dragX and dragY;
 * the release has exe turn that place into a value and queue it. Those two fields also hold off
 * register values during a drag, so they must return to 0 at the release.
 */
#include "gui/display/VCmpScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "gui/widget/VHoldMsg.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr uint32_t kCacheOwnerBit = 0x80000000u;
constexpr int kPrintPicture = 0x08, kPrintVector = 0x10;
constexpr char kTag[] = "sbar";

// Edges are inclusive, so moving all four by the same amount keeps the size.
VRect shifted(const VRect& r, int dx, int dy) {
  return VRect::fromEdges(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

}  // namespace

VCmpScrollBar::VCmpScrollBar(int recordOffset) : VCmpMessage(recordOffset) {
  version_ = static_cast<int>(glob_start_area.formatVersion());
  thumb = VRect::fromEdges(0, 0, -1, -1);
  const PrjBytes f;
  const int64_t at = recordOffset;
  // The orientation, and the thumb at the top-left corner with its automatic length.
  uint8_t w[4];
  if (f.at(at + kWordAt, w, sizeof w)) recordWord = byteio::get_u32le(w);
  const int W = frame.width(), H = frame.height();
  // A sixteenth of the track, but not below kMinimumThumb: a track of 320 pixels gives 20 if the
  // minimum allows it. The extension can replace this length further down.
  if (horizontal())
    thumb = VRect(0, 0, std::max(W / 16, kMinimumThumb), H);
  else
    thumb = VRect(0, 0, W, std::max(H / 16, kMinimumThumb));
  // Track and thumb, sound and controls.
  int32_t refs[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i)
    if (!f.i32(at + kTrackVectAt + 4 * i, &refs[i])) refs[i] = 0;
  // From here on a reference of 0 means that the part has no such picture or drawing.
  trackVect = refs[0];
  trackPic = refs[1];
  thumbVect = refs[2];
  thumbPic = refs[3];
  initAudioInf(recordOffset + kAudioAt);
  if (version_ > kControlAbove) initCtrlCmpInf(recordOffset + kControlAt);
  // The extension behind the tag, where the editor wrote one.
  const int tagAt =
      version_ > kControlAbove ? kTagAbove24 : (version_ == kControlAbove ? kTagAt24 : kTagBelow24);
  uint8_t tag[4];
  // Without the tag the flags and limits keep their defaults and the thumb its automatic length.
  if (f.at(at + tagAt, tag, sizeof tag) && std::memcmp(tag, kTag, sizeof tag) == 0) {
    uint8_t ext[12];
    if (f.at(at + tagAt + 4, ext, sizeof ext)) {
      sliderFlags = byteio::get_u32le(ext);
      minimum = byteio::get_i32le(ext + 4);
      maximum = byteio::get_i32le(ext + 8);
    }
    // The limit register lies behind the 4 bytes of the tag and the 12 of flags and limits.
    if (sliderFlags & kRangeFromRegister)
      regs[kGroupLimit].part = new VCommParts(recordOffset + tagAt + 16, kBuffered);
    const int length = static_cast<int>((sliderFlags >> kThumbLengthShift) & 0xFF);
    // A length of 0 means automatic. With inclusive edges, a length of 30 sets the far edge to the
    // near one + 29.
    if (length != 0) {
      if (horizontal())
        thumb.right = thumb.left + length - 1;
      else
        thumb.bottom = thumb.top + length - 1;
    }
  }
  // The copy holds the whole register, which must fit it: a larger one is refused.
  readsAtMost(kGroupMain, kCopyBytes);
  // 5., 6.
  load(0);
  // The thumb must have its final length by now, since its memory, picture and drawing are all
  // made to that size.
  load(1);
  // Zeros could equal the first value read; the waiting state set at the end makes isRefreshCmp
  // accept that read all the same.
  std::memset(copy, 0, sizeof copy);
  if (trackVect == 0 && trackPic == 0 && thumbVect == 0 && thumbPic == 0) flags &= ~kShown;
  // The data type is one value's width.
  if (VCommParts* m = theReg(); m != nullptr) setDataTypeBytes(m->addr, getBytes(m->addr) / nRegs());
  setRefreshState(kRefreshWait);
}

VCmpScrollBar::~VCmpScrollBar() {
  trackMap_.freeGraphics();
  thumbMap_.freeGraphics();
  thumbMem.freeMem();
}

int VCmpScrollBar::registerBytes() const {
  const VCommParts* m = theReg();
  // The limit to the copy's size bounds the compare and the copy in isRefreshCmp.
  return m != nullptr ? std::min(getBytes(m->addr), kCopyBytes) : 0;
}

// At least 1, so that a missing register does not give an element width of 0.
int VCmpScrollBar::elementBytes() const { return std::max(registerBytes() / nRegs(), 1); }

// Reads from the last accepted copy, not from the register; without a register the value is 0. The
// index must stay below nRegs().
int32_t VCmpScrollBar::element(int i) const {
  const VCommParts* m = theReg();
  if (m == nullptr) return 0;
  return VRegBuf(m->addr, static_cast<const void*>(copy), static_cast<unsigned>(elementBytes()))[i];
}

void VCmpScrollBar::range(int64_t* lo, int64_t* hi) const {
  // With three values the register itself holds value, minimum and maximum in this order;
  // otherwise the limits are the members, from the record or from getLimits.
  if (nRegs() == 3) {
    *lo = element(1);
    *hi = element(2);
  } else {
    *lo = minimum;
    *hi = maximum;
  }
}

// Can be 0 or negative when the thumb is as long as the track or longer; the callers limit it
// before they divide or clamp with it.
int VCmpScrollBar::travel() const {
  return horizontal() ? frame.width() - thumb.width() : frame.height() - thumb.height();
}

VImage* VCmpScrollBar::getImageBuf(int n) {
  const unsigned key = static_cast<unsigned>(recordOffset) | kCacheOwnerBit;
  if (n == 0 && trackPic != 0)
    return VImage::lookupImgBufHashTab(static_cast<unsigned>(trackPic), frame, nullptr, key);
  if (n == 1 && thumbPic != 0)
    return VImage::lookupImgBufHashTab(static_cast<unsigned>(thumbPic),
                                       VRect(0, 0, thumb.width(), thumb.height()), nullptr, key);
  return nullptr;
}

void VCmpScrollBar::initScrollMem() {
  if (thumbMem.data == nullptr && thumb.width() > 0 && thumb.height() > 0)
    thumbMem.init(thumb.width(), thumb.height() + kImageSpareRows, system_info.colorBits, 0);
  // The memory is made once and cleared at each load, or the previous frame of an animated picture
  // would remain under the new one.
  thumbMem.clrMemory();
  // Leaves the shared drawing object aimed at the thumb's memory, so a caller has to keep and
  // restore the drawing state, as load does with DrawKeep.
  drawObj.curMem = &thumbMem;
}

// Draws the track (0) or the thumb (1) into its own memory, the picture first and the vector
// drawing over it. 0 when the part has neither or its memory is missing; runMultiImg relies on
// that result.
int VCmpScrollBar::load(int n) {
  DrawKeep keep;
  if (n == 0) {
    if (trackVect == 0 && trackPic == 0) return 0;
    initObjMem();
    if (image.data == nullptr) return 0;
    readyToRedraw();
    doImgDisp(getImageBuf(0), VSize(frame.width(), frame.height()), 0, 0);
    if (trackVect != 0) {
      trackMap_.init(trackVect, frame);
      trackMap_.show();
    }
    return 1;
  }
  if (n != 1 || (thumbVect == 0 && thumbPic == 0)) return 0;
  initScrollMem();
  if (thumbMem.data == nullptr) return 0;
  doImgDisp(getImageBuf(1), VSize(thumb.width(), thumb.height()), 0, 1);
  if (thumbVect != 0) {
    thumbMap_.init(thumbVect, VRect(0, 0, thumb.width(), thumb.height()));
    thumbMap_.show();
  }
  return 1;
}

int VCmpScrollBar::getLimits() {
  const VCommParts* l = regs[kGroupLimit].part;
  if (l == nullptr) return 1;
  int32_t v[2] = {0, 0};
  if (!partElements(*l, 2, v)) return 0;
  // The maximum is kept above the minimum: limits 10 and 10 become 10 and 11. In 64 bits the added
  // 1 cannot overflow.
  const int64_t lo = v[0], hi = v[1] > v[0] ? int64_t{v[1]} : int64_t{v[0]} + 1;
  if (lo == minimum && hi == maximum) return 1;
  minimum = lo;
  maximum = hi;
  // Moved limits shift the thumb even when the value stays the same, so a change here asks for a
  // redraw too.
  setRefreshState(kRefreshChanged);
  return 2;
}

int VCmpScrollBar::isRefreshCmp() {
  getLimits();
  uint8_t buf[kCopyBytes] = {};
  if (readMajorAddressData(buf, sizeof buf) != 1) return 0;
  // The operator drags: what the register says now is not shown.
  if (dragX > 0 || dragY > 0) return 0;
  const auto n = static_cast<size_t>(registerBytes());
  // Only the register's own bytes are compared, as the rest of the buffer carries nothing. In the
  // waiting state even an equal value is taken, which gets the first one shown.
  if (std::memcmp(buf, copy, n) != 0 || refreshState() == kRefreshWait) {
    std::memcpy(copy, buf, n);
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpScrollBar::update() {
  int64_t lo = 0, hi = 0;
  range(&lo, &hi);
  if (nRegs() == 3) {
    minimum = lo;
    maximum = hi;
  }
  // At least 1, so that equal or reversed limits do not divide by zero.
  const double R = std::max(static_cast<double>(hi - lo), 1.0);
  const int64_t value = element(0);
  const uint8_t o = orientation();
  // Leftward and upward bars measure from the maximum. For 0 to 100, value 25 and travel 200, the
  // thumb goes to 50 on a rightward bar and to 150 on a leftward one.
  const double f = (o == kRightward || o == kDownward) ? static_cast<double>(value - lo) / R
                                                       : static_cast<double>(hi - value) / R;
  const int T = travel();
  const auto p = static_cast<int64_t>(f * T);
  // A value outside the limits leaves the thumb at the nearer end. The last position here is one
  // pixel short of the travel, while a drag may reach the full travel.
  const int pos = static_cast<int>(std::clamp<int64_t>(p, 0, std::max(T - 1, 0)));
  const VPoint c((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  if (horizontal())
    thumb.moveCenter(VPoint(pos + (thumb.width() + 1) / 2, c.y));
  else
    thumb.moveCenter(VPoint(c.x, pos + (thumb.height() + 1) / 2));
  return 1;
}

int VCmpScrollBar::dealButtonDown() {
  // With any other write result the press is refused before pressed_ is set, which is what the
  // release looks at.
  if (writeResult != 0 && writeResult != 1 && writeResult != 4) return 2;
  pressed_ = true;
  const VRect at = screenRect();
  const VPoint p(curMsg.x - at.left, curMsg.y - at.top);
  // The drag starts from where the thumb stands, so that movScrollRt can shift it by the
  // difference.
  dragX = static_cast<int16_t>(thumb.left);
  dragY = static_cast<int16_t>(thumb.top);
  movScrollRt(p);
  VMsg::touchMoveStep.store(kMoveStep, std::memory_order_relaxed);
  playAudio();
  exeMacro();
  return 1;
}

int VCmpScrollBar::dealTouchMov() {
  const VRect at = screenRect();
  movScrollRt(VPoint(curMsg.x - at.left, curMsg.y - at.top));
  return 1;
}

int VCmpScrollBar::dealButtonUp() {
  // A refused press moved nothing: its release writes nothing either.
  if (pressed_) exe();
  pressed_ = false;
  dragX = dragY = 0;
  return 1;
}

void VCmpScrollBar::movScrollRt(const VPoint& p) {
  int64_t lo = 0, hi = 0;
  range(&lo, &hi);
  const double R = std::max(static_cast<double>(hi - lo), 1.0);
  const int Tc = std::max(travel(), 1);
  const bool across = horizontal();
  const int half = across ? thumb.width() / 2 : thumb.height() / 2;
  // The thumb may reach the end of the track: there it stands for the maximum.
  const int pos = std::clamp((across ? p.x : p.y) - half, 0, Tc);
  // The position is rounded to a whole value and back to a pixel, so the thumb moves in value
  // steps. For a range of 10 over 200 pixels, position 47 gives 2.85, cut to 2, and the thumb goes
  // to 40. The steps count from the left or top edge in every orientation; exe turns them round
  // where needed.
  const auto v = static_cast<uint64_t>(pos * R / Tc + 0.5);
  const auto snapped = static_cast<int>(static_cast<double>(v) * Tc / R + 0.5);
  const int was = across ? dragX : dragY;
  // Still on the same step, so nothing is redrawn.
  if (snapped == was) return;
  if (across) {
    thumb = shifted(thumb, snapped - was, 0);
    dragX = static_cast<int16_t>(snapped);
    // The coordinate across the bar is set to 1 so that the drag still counts as running when the
    // thumb stands at position 0.
    dragY = 1;
  } else {
    thumb = shifted(thumb, 0, snapped - was);
    dragX = 1;
    dragY = static_cast<int16_t>(snapped);
  }
  markRedraw();
}

void VCmpScrollBar::exe() {
  const VCommParts* m = theReg();
  if (m == nullptr) return;
  int T = 0, pos = 0;
  // Turns the drag position into the distance from the minimum's end. On a leftward bar with
  // travel 200, dragX 50 gives 150, and with limits 0 to 100 the value is 75.
  switch (orientation()) {
    case kRightward:
      T = frame.width() - thumb.width();
      pos = dragX;
      break;
    case kLeftward:
      T = frame.width() - thumb.width();
      pos = T - dragX;
      break;
    case kDownward:
      T = frame.height() - thumb.height();
      pos = dragY;
      break;
    default:
      T = frame.height() - thumb.height();
      pos = T - dragY;
      break;
  }
  T = std::max(T, 1);
  pos = std::clamp(pos, 0, T);
  uint8_t buf[kCopyBytes];
  // Works on a second buffer, so copy keeps what was last read from the register.
  std::memcpy(buf, copy, sizeof buf);
  int64_t lo = 0, hi = 0;
  range(&lo, &hi);
  const auto value = static_cast<int32_t>(static_cast<double>(lo) +
                                          static_cast<double>(pos) / T * static_cast<double>(hi - lo) + 0.5);
  VRegBuf(m->addr, static_cast<void*>(buf), static_cast<unsigned>(elementBytes())).set(0, value);

  char detail[kOpDetailSize];
  std::snprintf(detail, sizeof detail, "(%d)", value);
  recDetail(detail);
  recOper();

  // The value alone: with the three-value layout the limits stay the PLC's, which it may have
  // changed while the operator dragged.
  VRegAddr target = m->addr;
  if (nRegs() == 3) target.count = static_cast<int16_t>(std::max(target.count / 3, 1));
  const VRegBuf elements(target, static_cast<const void*>(buf), 0);
  int words[VRegWrCtrl::kWords] = {};
  // No more words than the write item's array holds.
  const int n = std::min(static_cast<int>(elements.count()), VRegWrCtrl::kWords);
  for (int i = 0; i < n; ++i) words[i] = elements[i];
  AddWrRegItem(getWrRegInf(target, words, n, kWriteCode));
}

int VCmpScrollBar::paint(VKvWidget* target) {
  if (!isVisible()) return 0;
  const VRect visible = paintedPart(target);
  // The thumb is kept relative to the component; painting needs it in the window's coordinates.
  const VRect place = shifted(thumb, frame.left, frame.top);
  const VRect thumbArea = place & visible;
  VMemory sign;
  VRect signSquare = VRect::fromEdges(0, 0, -1, -1);
  if (flags & kDisabled) {
    const int w = frame.width(), h = frame.height();
    // Drawn once before the loop and then copied for each dirty rectangle. If the memory cannot be
    // made, the sign is left out and the rest is still painted.
    sign.init(w, h, system_info.colorBits, 0);
    if (sign.data != nullptr) {
      sign.clrMemory();
      DrawKeep keep;
      drawObj.curMem = &sign;
      const VRect s = forbidSignRect(w, h);
      drawForbidSign(drawObj, s);
      signSquare = shifted(s, frame.left, frame.top);
    }
  }
  int drawn = 0;
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    if (image.data != nullptr && !visible.isEmpty()) {
      const VRect clip = *d & visible;
      if (!clip.isEmpty()) doAlphaPaint(image, target->image, clip, frame, 0);
    }
    if (thumbMem.data != nullptr) {
      const VRect clip = *d & thumbArea;
      if (!clip.isEmpty()) doAlphaPaint(thumbMem, target->image, clip, place, 1);
    }
    if (sign.data != nullptr) {
      // Limited to the sign's square, so pixels of the memory outside it are not copied.
      const VRect clip = *d & signSquare & visible;
      if (!clip.isEmpty())
        bitBlt(sign, target->image, VPoint(clip.left - frame.left, clip.top - frame.top), clip.topLeft(),
               clip.width(), clip.height(), RopTransparent, nullptr);
    }
    drawn = 1;
  }
  return drawn;
}

int VCmpScrollBar::collectPrintData(VMemory& page, int kind) {
  if ((kind & (kPrintPicture | kPrintVector)) == 0) return 0;
  outputBmpVectTextPrintData(page, kind, getImageBuf(0), trackVect != 0 ? &trackMap_ : nullptr, nullptr);
  const VRect place = shifted(thumb, frame.left, frame.top);
  // With both print groups the finished thumb memory is printed as it is. With only one, the
  // thumb's picture and drawing are passed on separately, so that the group bits can choose
  // between them.
  if ((kind & (kPrintPicture | kPrintVector)) == (kPrintPicture | kPrintVector)) {
    if (thumbMem.data != nullptr) mem2PrintData(page, kind, thumbMem, place, 1);
  } else {
    const VRect kept = frame;
    // The frame stands in for the thumb's rectangle during the call and must be put back, since
    // all other placement depends on it.
    frame = place;
    outputBmpVectTextPrintData(page, kind, getImageBuf(1), thumbVect != 0 ? &thumbMap_ : nullptr, nullptr);
    frame = kept;
  }
  return 1;
}

int VCmpScrollBar::runMultiImg() {
  int changed = 0;
  // Track and thumb run their own frame delays; a part is loaded again only when its delay is due.
  for (int n = 0; n < 2; ++n)
    if (multiImg[n].checkDelays(getImageBuf(n)) && load(n)) {
      markRedraw();
      changed = 1;
    }
  return changed;
}

unsigned int VCmpScrollBar::tuneIdxRegMask(unsigned int mask) {
  // Bit 1 is replaced by bit 0 and the other bits pass unchanged: 0x6 becomes 0x5.
  if (mask & 0x2) mask = (mask & ~0x2u) | 0x1u;
  return mask;
}
