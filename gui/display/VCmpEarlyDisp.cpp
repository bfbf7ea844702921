/*
 * Polls one register and redraws a number or a line of text when its bytes differ from the kept
 * copy. isRefreshCmp() reads and compares, and on a difference renews the copy and sets
 * kRefreshChanged; update() draws from that copy without reading the register again, so the copy
 * is what links the two calls. Both displays limit the bytes they use to the register's size and
 * their own buffer.
 */
#include "gui/display/VCmpEarlyDisp.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"

namespace {

constexpr uint32_t kPrintText = 0x1;

// A component without a main register gives 0 bytes, and a negative size is raised to 0, so the
// result can be cast to size_t for memcmp and memcpy.
int mainBytes(const VCmpMessage& c, int most) {
  const VCommParts* const m = c.theReg();
  return m != nullptr ? std::clamp(getBytes(m->addr), 0, most) : 0;
}

}  // namespace

// ---- the number display ----

VCmpDigitDisp::VCmpDigitDisp(int recordOffset) : VCmpMessage(recordOffset) {
  const PrjBytes f;
  uint8_t b[DigitTrait::kSize];
  if (f.at(int64_t{recordOffset} + kFieldAt, b, sizeof b))
    trait = DigitTrait::decode(b, glob_start_area.formatVersion());
  if (VCommParts* m = theReg(); m != nullptr) setDataTypeBytes(m->addr, getBytes(m->addr));
  printMask = kPrintText;
  setRefreshState(kRefreshWait);
}

int VCmpDigitDisp::isRefreshCmp() {
  uint8_t buf[kValueBytes] = {};
  const int n = mainBytes(*this, kValueBytes);
  // A failed read leaves the copy and the refresh state alone, so the last good number stays and a
  // pending first draw is still due.
  if (readMajorAddressData(buf, sizeof buf) != 1) return 1;
  const size_t k = static_cast<size_t>(n);
  if (refreshState() == kRefreshWait || std::memcmp(buf, value.bytes, k) != 0) {
    std::memcpy(value.bytes, buf, k);
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpDigitDisp::fieldCells() const {
  const int cw = trait.font().charSize('0', CharEncWestern).width;
  if (cw <= 0) return 0;
  // The text buffer holds 63 characters and its end.
  return std::min(std::max(frame.width(), 0) / cw, kMostCells);
}

void VCmpDigitDisp::dispInvalidDigit(unsigned char* text) const {
  overflowDigitText(text, fieldCells(), trait);
}

int VCmpDigitDisp::update() {
  readyToRedraw();
  unsigned char text[kTextBytes] = {};
  const int n = fieldCells();
  if (n <= 0) return 1;
  if (transformDataToStr(text, trait, value, n, 0, 0) == 0) dispInvalidDigit(text);
  dispOneLineString(drawObj, text, trait.font(), VRect(0, 0, frame.width(), frame.height()), n, 0);
  return 1;
}

// ---- the text display ----

VCmpTextDisp::VCmpTextDisp(int recordOffset) : VCmpMessage(recordOffset) {
  const PrjBytes f;
  uint8_t b[VFont::kSize];
  if (f.at(int64_t{recordOffset} + kFieldAt, b, sizeof b)) font = VFont::decode(b);
  printMask = kPrintText;
  setRefreshState(kRefreshWait);
}

int VCmpTextDisp::textBytes() const { return mainBytes(*this, kTextBytes); }

int VCmpTextDisp::isRefreshCmp() {
  uint8_t buf[kTextBytes] = {};
  const int n = textBytes();
  readMajorAddressData(buf, sizeof buf);
  VLwObj& lw = VLwObj::Instance();
  // Both conversions run before the comparison, so the copy holds the text as drawn and switching
  // either LB can cause a redraw by itself.
  if (lw.readLBDat(sysreg::kLbSwapTextBytes, 1) != 0) ReverseBytes(buf, n);
  if (lw.readLBDat(sysreg::kLbAsciiText, 1) != 0) FilterAscii(buf, n);
  // No forced first copy: a register equal to the cleared copy leaves the display undrawn.
  if (std::memcmp(buf, text, static_cast<size_t>(n)) != 0) {
    std::memcpy(text, buf, static_cast<size_t>(n));
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpTextDisp::update() {
  readyToRedraw();
  // A 32-byte register fills text without a terminator, so the length is passed along.
  dispOneLineString(drawObj, text, font, VRect(0, 0, frame.width(), frame.height()), textBytes(), kTxtAddGap);
  return 1;
}
