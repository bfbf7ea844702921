// The start values of the system registers and the small fixed system areas of VLwObj.
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VFileInf.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/registers/VSysRegs.h"
#include "shared/sram_map.h"

using namespace sysreg;

namespace {

constexpr size_t kAppendLanguage = 28;
constexpr size_t kAppendLanguages = 30;
constexpr size_t kAppendProjectTime = 4 * 81;  // words 81-83
constexpr size_t kAppendOptions = 4 * 86;
constexpr uint32_t kFormatWithOptions = 25;  // option word read from the next format on
constexpr int kTextWords = 8;
constexpr int kPrintParamStart = 10;
constexpr int kNoWindow = 65535;

// The 16-bit SRAM words at off.
int sramU16(int off) {
  // A read that does not deliver both bytes gives 0, so callers cannot tell it from a stored 0.
  // The low byte comes first: bytes 0x34 0x12 give 0x1234.
  uint8_t b[2] = {0, 0};
  if (VInComObj::readingSRamData(b, off, 2) != 2) return 0;
  return b[0] | (b[1] << 8);
}

// ((max - min) >> 1 + (cur - min) x 32) / (max - min), truncated; 0 when max equals min.
int pwmDegree(int minimum, int maximum, int current) {
  // Adding half the span before the division rounds to the nearest degree: limits 0 and 100 with 5
  // give (50 + 160) / 100 = 2, where 160 / 100 alone would give 1. Between the limits the result
  // runs from 0 to 32; outside them it is not clamped.
  const int span = maximum - minimum;
  if (span == 0) return 0;
  return ((span >> 1) + (current - minimum) * 32) / span;
}

// Models 32-35 and 52-55 fall between the ranges; for them init() leaves both degree words as they
// are.
bool hasPwmDegrees(int model) {
  return (model >= 16 && model <= 31) || (model >= 36 && model <= 51) || model >= 56;
}

}  // namespace

// If the SRAM reads of the limits fail, both limits are 0 and the degree written is 0.
void VLwObj::setCurBkLightDegree() {
  const int16_t d = static_cast<int16_t>(pwmDegree(
      sramU16(SramMap::kBacklightMin), sramU16(SramMap::kBacklightMax), sramU16(SramMap::kBacklightCur)));
  writeLwDat(kLwBacklightDegree, &d);
}

void VLwObj::setCurContrastDegree() {
  const int16_t d = static_cast<int16_t>(pwmDegree(
      sramU16(SramMap::kContrastMin), sramU16(SramMap::kContrastMax), sramU16(SramMap::kContrastCur)));
  writeLwDat(kLwContrastDegree, &d);
}

// The grade is loaded once, so both words receive the same value even if another thread changes it
// meanwhile.
void VLwObj::setCurGrade() {
  const int16_t g = static_cast<int16_t>(globSafeGrade.load());
  writeLwDat(kLwGrade, &g);
  writeLwDat(kLwSetGrade, &g);
}

void VLwObj::setSafeGrade() {
  setCurGrade();
  const int16_t g = static_cast<int16_t>(globSafeGrade.load());
  writeLwDat(kLwGradeCeiling, &g);
}

void VLwObj::setMsgMode(int mode) {
  // The remainder of a negative number is negative in C++, so 3 is added and the remainder taken
  // again: -1 gives 2. Exactly one of the three bits is therefore set, while the word below takes
  // the mode unreduced.
  const int m = ((mode % 3) + 3) % 3;
  const uint8_t bits = static_cast<uint8_t>(1u << m);
  writeLBDat(kLbPadModeFirst, &bits, 3);
  const int16_t v = static_cast<int16_t>(mode);
  writeLwDat(kLwPadMode, &v);
}

void VLwObj::setMsgPenWidth(int width) {
  // Width 3 sets bit 2 (0x04). A width outside 1 to 8 clears all eight bits, which also avoids a
  // shift by a negative count; the word still takes the width as given.
  const uint8_t bits = (width >= 1 && width <= 8) ? static_cast<uint8_t>(1u << (width - 1)) : 0;
  writeLBDat(kLbPadWidthFirst, &bits, 8);
  const int16_t v = static_cast<int16_t>(width);
  writeLwDat(kLwPadWidth, &v);
}

void VLwObj::setMsgPenColor(int colour) {
  const int32_t v = colour;
  write2LwDat(kLwPadColour, &v);
}

void VLwObj::setNumInputMaxVal(int v) {
  const int32_t x = v;
  write2LwDat(kLwNumMax, &x);
}

void VLwObj::setNumInputMinVal(int v) {
  const int32_t x = v;
  write2LwDat(kLwNumMin, &x);
}

namespace {
void putText(VLwObj& lw, int at, const char* text) {
  // The zero fill makes a short text erase the rest of a longer one before it. A text of 16 bytes
  // or more is cut to 16 and has no terminator in the registers, and a null text clears the whole
  // area.
  uint8_t b[2 * kTextWords] = {};
  if (text != nullptr) std::memcpy(b, text, strnlen(text, sizeof b));
  lw.writeShareMem(ownLwAddr(static_cast<uint32_t>(at), kTextWords), b);
}
}  // namespace

void VLwObj::setNumInputMaxTxt(const char* text) { putText(*this, kLwNumMaxText, text); }
void VLwObj::setNumInputMinTxt(const char* text) { putText(*this, kLwNumMinText, text); }

void VLwObj::resetNumInputVal() {
  setNumInputMaxVal(0);
  setNumInputMinVal(0);
  putText(*this, kLwNumMaxText, nullptr);
  putText(*this, kLwNumMinText, nullptr);
}

void VLwObj::initPlcChgReg() {
  const uint16_t w = kNoWindow;
  const uint16_t z = 0;
  writeLwDat(kLwOffsetWin, &w);
  writeLwDat(kLwOffsetValue, &z);
}

// Reads two consecutive words starting at the window word, so the caller's buffer must hold 4
// bytes.
int VLwObj::getPlcAddrChgInf(void* record4) const {
  return readShareMem(ownLwAddr(kLwOffsetWin, 2), record4);
}

int VLwObj::getLibTxtLang() const {
  // The word is unsigned: a value from 32768 up must not come back as a negative index.
  const int lang = static_cast<uint16_t>(readLwDat(kLwLanguage));
  // An index at or past the number of languages falls back to language 0, and so does every index
  // when that number is 0.
  return lang < glob_append_info.u16At(kAppendLanguages) ? lang : 0;
}

void VLwObj::setRpOperMarks(const void* data) {
  if (data == nullptr) return;
  // Only the low four bits of the first byte count; they replace all four marks at once.
  const uint8_t bits = static_cast<uint8_t>(*static_cast<const uint8_t*>(data) & 0x0F);
  writeLBDat(kLbRecipeDownload, &bits, 4);
}

void VLwObj::setSpellPages(int n) {
  const int16_t v = static_cast<int16_t>(n);
  writeLwDat(kLwPinyinPage, &v);
}

void VLwObj::setBaseWinNum(int n) {
  const int16_t v = static_cast<int16_t>(n);
  writeLwDat(kLwBaseWin, &v);
}

void VLwObj::setHmiVersionInf() {
  // The order is part of the register layout: each date fills two words, so name i lands at
  // kLwFileDates + 2 * i.
  const char* names[3] = {"servo", "gui", "datahub"};
  for (int i = 0; i < 3; ++i) {
    const uint32_t date = GetFileInf(names[i]).date;
    write2LwDat(kLwFileDates + 2 * i, &date);
  }
  const uint32_t size = GetFileInf("gui").size;
  write2LwDat(kLwGuiFileSize, &size);
}

void VLwObj::init() {
  // Both ends of the range belong to it, hence the 1 added to the difference; the same holds for
  // the two ranges cleared further down.
  setLBDat(kLbStartFirst, kLbStartLast - kLbStartFirst + 1);
  for (int b : {kLbReboot, kLbPrintError, kLbGradeRefused, kLbBatteryLow}) clrLBDat(b, 1);
  setLBDat(kLbWakeOnly, 1);
  setLBDat(kLbEntryInterlock, 1);
  resetNumInputVal();
  setMsgMode(0);
  setMsgPenWidth(1);
  setMsgPenColor(127);
  setSafeGrade();
  initPlcChgReg();
  const int model = panelModel();
  if (hasPwmDegrees(model)) {
    setCurBkLightDegree();
    setCurContrastDegree();
  }
  if (model >= 90 && model <= 109) {
    // The stored volume is moved up by 50 for the register, so a failed SRAM read, which counts as
    // 0, shows as 50.
    const uint16_t vol = static_cast<uint16_t>(sramU16(SramMap::kAudioVolume) + 50);
    writeLwDat(kLwVolume, &vol);
  }
  clrLBDat(kLbEntryPlaceFirst, kLbEntryPlaceLast - kLbEntryPlaceFirst + 1);
  clrLBDat(kLbEntryPlaceExFirst, kLbEntryPlaceExLast - kLbEntryPlaceExFirst + 1);
  clrLBDat(kLbTrendWatch, 1);
  const uint16_t lang = glob_append_info.u16At(kAppendLanguage);
  writeLwDat(kLwLanguage, &lang);
  setHmiVersionInf();
  const uint16_t zero = 0;
  writeLwDat(kLwProfibus, &zero);
  writeLwDat(kLwPixrelayStatus, &zero);
  for (int i = 0; i < 3; ++i) {
    // Each project time value is 32 bits wide in the project data, but only its low 16 bits fit
    // the word.
    const uint16_t t = static_cast<uint16_t>(glob_append_info.u32At(kAppendProjectTime + 4 * i));
    writeLwDat(kLwProjectTime + i, &t);
  }
  const uint16_t print = kPrintParamStart;
  writeLwDat(kLwPrintParam + 1, &print);
  if (glob_start_area.formatVersion() > kFormatWithOptions) {
    const uint32_t opt = glob_append_info.u32At(kAppendOptions);
    // The option bits can only switch these registers on; an option of 0 leaves the register as it
    // was.
    if (opt & 1) setLBDat(kLbScreenTurn, 1);
    if (opt & 2) setLBDat(kLbVideoStandard, 1);
  }
}
