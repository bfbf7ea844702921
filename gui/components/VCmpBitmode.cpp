/*
 * Turns a two-state record into drawable faces and keeps a lamp's face in step with one register
 * bit. init fills picture ids, drawings and texts for states 0 and 1, and dispState layers one
 * state's set into the component's image. The lamp's isRefreshCmp reads the bit, stores it in
 * lastValue and calls the handler its mode selects, with 1 for a new bit and 0 when a blink period
 * has passed. The handler's result then decides between a changed image and a plain repaint.
 */
#include "gui/components/VCmpBitmode.h"

#include <algorithm>
#include <cstdio>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr uint32_t kCacheOwnerBit = 0x80000000u;
constexpr int kFocusModelA = 233, kFocusModelB = 234;

// Up to the first two words of a table {count, entries offset}; the others stay 0.
void readTable(const PrjBytes& f, int32_t at, int32_t out[VCmpBitmode::kStates]) {
  int32_t count = 0, entries = 0;
  // The sums are widened to 64 bits, so an offset near the 32-bit limit cannot wrap before the
  // read is checked.
  if (!f.i32(at, &count) || !f.i32(int64_t{at} + 4, &entries)) return;
  // The count comes from the file: -1 becomes 0 and 5 becomes 2, which keeps the loop inside out's
  // two slots.
  const int n = std::clamp(count, 0, VCmpBitmode::kStates);
  for (int i = 0; i < n; ++i)
    if (!f.i32(int64_t{entries} + 4 * i, &out[i])) out[i] = 0;
}

}  // namespace

BitModeRecord BitModeRecord::decode(const uint8_t* b) {
  BitModeRecord r;
  r.textKind = byteio::get_i16le(b);
  // Byte 2 is not decoded. With it the fields fill bytes 0-19, the 20 that kSize counts.
  r.keyCode = b[3];
  r.vectTable = byteio::get_i32le(b + 4);
  r.picTable = byteio::get_i32le(b + 8);
  r.text0 = byteio::get_i32le(b + 12);
  r.text1 = byteio::get_i32le(b + 16);
  return r;
}

VCmpBitmode::VCmpBitmode(int recordOffset) : VCmpMessage(recordOffset) {
  // The rectangle (8 bytes) and the main register (16) come first.
  fieldsAt_ = init(recordOffset + 8 + static_cast<int>(VRegAddr::kSize));
  if (pfile != nullptr) std::fseek(pfile, fieldsAt_, SEEK_SET);
}

VCmpBitmode::~VCmpBitmode() {
  for (VText*& t : texts) {
    delete t;
    t = nullptr;
  }
  for (VVectmap& m : vectmaps) m.freeGraphics();
}

// The old ids and texts go before anything is read, so a failed read leaves none of them behind.
// Every exit returns the same position, because the kind's own fields follow even when this part
// is empty or unreadable.
int VCmpBitmode::init(int offset) {
  const int behind = offset + BitModeRecord::kSize;
  for (int i = 0; i < kStates; ++i) {
    picIds[i] = 0;
    delete texts[i];
    texts[i] = nullptr;
  }
  const PrjBytes f;
  uint8_t b[BitModeRecord::kSize];
  if (!f.at(offset, b, sizeof b)) {
    flags &= ~kShown;
    return behind;
  }
  const BitModeRecord r = BitModeRecord::decode(b);
  // Stored ahead of the emptiness test: a component without any face still matches its panel key.
  textKind = r.textKind;
  keyCode = r.keyCode;
  if (r.vectTable == 0 && r.picTable == 0 && r.text0 == 0 && r.text1 == 0) {
    flags &= ~kShown;
    return behind;
  }
  if (r.vectTable != 0) {
    // Zeros to start with, so a state the table doesn't reach counts as having no drawing.
    int32_t maps[kStates] = {0, 0};
    readTable(f, r.vectTable, maps);
    for (int i = 0; i < kStates; ++i)
      if (maps[i] != 0) vectmaps[i].init(maps[i], frame);
  }
  if (r.picTable != 0) {
    int32_t ids[kStates] = {0, 0};
    readTable(f, r.picTable, ids);
    for (int i = 0; i < kStates; ++i) picIds[i] = static_cast<uint32_t>(ids[i]);
  }
  // Unlike drawings and pictures, the two texts are reached directly from the record, without a
  // table between.
  const int32_t textAt[kStates] = {r.text0, r.text1};
  for (int i = 0; i < kStates; ++i) {
    if (textAt[i] == 0) continue;
    texts[i] = newStateText(textKind, textAt[i]);
  }
  return behind;
}

// The caller owns the result; init keeps it in texts, which the destructor deletes. A null from an
// unknown kind is fine there, as drawStateText accepts it.
VText* newStateText(int kind, int32_t offset) {
  switch (kind) {
    case VCmpBitmode::kTextLib:
      return new VLibtext(offset);
    case VCmpBitmode::kTextLabel:
      return new VLabeltext(offset);
    case VCmpBitmode::kTextPic:
      return new VPictext(offset);
    default:
      return nullptr;
  }
}

void VCmpBitmode::takeKeyFocusOnModel() {
  const int model = panelModel();
  if (model == kFocusModelA || model == kFocusModelB) flags |= kFocusable;
}

void VCmpBitmode::initSoundAndControl(int at) { readSoundAndControl(*this, at); }

VImage* VCmpBitmode::getImageBuf(int state) {
  // Both ends: a state from outside 0-1 would index past the two slots.
  if (state < 0 || state >= kStates || picIds[state] == 0) return nullptr;
  // The owner key is the record offset with the top bit set: offset 0x1200 gives 0x80001200.
  return VImage::lookupImgBufHashTab(picIds[state], frame, nullptr,
                                     static_cast<uint32_t>(recordOffset) | kCacheOwnerBit);
}

int VCmpBitmode::dispState(int state) {
  // Only bit 0 counts, so 2 draws state 0 and 3 draws state 1, and the indexes below stay within
  // the two slots.
  const int s = state & 1;
  readyToRedraw();
  const int w = frame.width(), h = frame.height();
  const int drawn = doImgDisp(getImageBuf(s), VSize(w, h), s, s);
  // The shapes are laid out over the component's size, from the image's corner.
  vectmaps[s].show();
  // Last, so that the text lies over the picture and the shapes.
  drawStateText(*this, texts[s]);
  return drawn;
}

void drawStateText(VCmpBase& c, VText* t) {
  // Ahead of the null check: a state without text must not inherit the marker of the one drawn
  // before it.
  c.txtAlpha.fontColour = 0;
  if (t == nullptr) return;
  // drawObj is shared, so the target is put back at the end and a change made while the text is
  // drawn does not carry over to later drawing.
  VMemory* const target = drawObj.curMem;
  c.doTtfAlpha(t->getTextFont(), c.frame);
  t->output(VRect(0, 0, c.frame.width(), c.frame.height()), 0, 0, 1);
  drawObj.curMem = target;
}

// ---- the bit lamp ----

VCmpBitmodeDisp::VCmpBitmodeDisp(int recordOffset) : VCmpBitmode(recordOffset) {
  // The lamp's own fields are two words, mode and period; the display control block starts 8 bytes
  // in.
  const int at = kindFieldsAt();
  const PrjBytes f;
  int32_t m = 0, p = 1;
  if (!f.i32(at, &m)) m = 0;
  if (!f.i32(int64_t{at} + 4, &p)) p = 1;
  mode = m;
  // A zero or negative period becomes 1.
  period = std::max(p, 1);
  initDispCmpInf(at + 8);
  // isRefreshCmp reads the register into a buffer of kValueBytes, so the register has to be
  // bounded by that size.
  readsAtMost(kGroupMain, kValueBytes);
  // Makes the first successful read count as a change, even if the bit equals the initial
  // lastValue.
  setRefreshState(kRefreshWait);
}

int VCmpBitmodeDisp::show(int s) {
  // A blink may have left the component hidden when the bit changed; a new value has to be visible
  // at once.
  flags |= kShown;
  dispState(s);
  return kDraw;
}

// The image stays as drawn and only its visibility flips, hence a repaint instead of a new
// drawing.
int VCmpBitmodeDisp::blink() {
  flags ^= kShown;
  return kRepaint;
}

int VCmpBitmodeDisp::alternate() {
  // Works only while phase is 0 or 1; the handlers set it from lastValue, which is masked to one
  // bit.
  phase = 1 - phase;
  dispState(phase);
  return kDraw;
}

int VCmpBitmodeDisp::lampNorm(int changed) {
  if (changed == 0) return 0;
  dispState(lastValue);
  return kDraw;
}
// The twelve blinking modes follow a pattern. Modes 1-6 rest on face 0 and modes 7-12 on face 1.
// Modes 1-3 and 7-9 blink while the bit is 1, the others while it is 0. Within each three, the
// first flashes face 0, the second flashes face 1 and the third alternates both, starting with the
// face it does not rest on. Mode 5 with bit 0 flashes face 1, and with bit 1 shows face 0
// steadily.
int VCmpBitmodeDisp::lampOffGlitter0Anti(int changed) {
  if (changed) return show(0);
  return lastValue == 1 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOffGlitter1Anti(int changed) {
  if (changed) return show(lastValue);
  return lastValue == 1 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOffSwitchAnti(int changed) {
  if (changed) {
    phase = lastValue;
    dispState(phase);
    return kDraw;
  }
  return lastValue == 1 ? alternate() : 0;
}
int VCmpBitmodeDisp::lampOffGlitter0(int changed) {
  if (changed) return show(0);
  return lastValue == 0 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOffGlitter1(int changed) {
  if (changed) return show(1 - lastValue);
  return lastValue == 0 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOffSwitch(int changed) {
  if (changed) {
    phase = 1 - lastValue;
    dispState(phase);
    return kDraw;
  }
  return lastValue == 0 ? alternate() : 0;
}
int VCmpBitmodeDisp::lampOnGlitter0(int changed) {
  if (changed) return show(1 - lastValue);
  return lastValue == 1 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOnGlitter1(int changed) {
  if (changed) return show(1);
  return lastValue == 1 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOnSwitch(int changed) {
  if (changed) {
    phase = 1 - lastValue;
    dispState(phase);
    return kDraw;
  }
  return lastValue == 1 ? alternate() : 0;
}
int VCmpBitmodeDisp::lampOnGlitter0Anti(int changed) {
  if (changed) return show(lastValue);
  return lastValue == 0 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOnGlitter1Anti(int changed) {
  if (changed) return show(1);
  return lastValue == 0 ? blink() : 0;
}
int VCmpBitmodeDisp::lampOnSwitchAnti(int changed) {
  if (changed) {
    phase = lastValue;
    dispState(phase);
    return kDraw;
  }
  return lastValue == 0 ? alternate() : 0;
}

int VCmpBitmodeDisp::isRefreshCmp() {
  using Handler = int (VCmpBitmodeDisp::*)(int);
  // Indexed by the stored mode number, so the order of the entries is part of the file format.
  static constexpr Handler kHandlers[kModes] = {
      &VCmpBitmodeDisp::lampNorm,
      &VCmpBitmodeDisp::lampOffGlitter0Anti,
      &VCmpBitmodeDisp::lampOffGlitter1Anti,
      &VCmpBitmodeDisp::lampOffSwitchAnti,
      &VCmpBitmodeDisp::lampOffGlitter0,
      &VCmpBitmodeDisp::lampOffGlitter1,
      &VCmpBitmodeDisp::lampOffSwitch,
      &VCmpBitmodeDisp::lampOnGlitter0,
      &VCmpBitmodeDisp::lampOnGlitter1,
      &VCmpBitmodeDisp::lampOnSwitch,
      &VCmpBitmodeDisp::lampOnGlitter0Anti,
      &VCmpBitmodeDisp::lampOnGlitter1Anti,
      &VCmpBitmodeDisp::lampOnSwitchAnti,
  };
  const VCommParts* const main = theReg();
  if (main == nullptr) return 1;
  uint8_t buf[kValueBytes] = {};
  // Without a valid read the last face stays and blinking pauses, since the period is not looked
  // at either.
  if (readMajorAddressData(buf) != 1) return 1;
  const int v = VRegBuf(main->addr, static_cast<const void*>(buf), 0)[0] & 1;
  // The mode's low 16 bits as a signed number; one outside the table works as mode 0 rather
  // than calling through a wild entry.
  const int m = static_cast<int16_t>(mode & 0xFFFF);
  const Handler h = m >= 0 && m < kModes ? kHandlers[m] : &VCmpBitmodeDisp::lampNorm;
  int r = 0;
  if (refreshState() == kRefreshWait || v != lastValue) {
    // Before the call, because the handlers take the bit from lastValue.
    lastValue = v;
    r = (this->*h)(1);
  } else if (updateLocaltime(period) != 0) {
    r = (this->*h)(0);
  } else {
    return 1;
  }
  // kDraw means that the image holds a new face, kRepaint that only the visibility flipped; 0
  // leaves the screen alone.
  if (r == kDraw) {
    setRefreshState(kRefreshChanged);
  } else if (r == kRepaint) {
    markRedraw();
  }
  return 1;
}
