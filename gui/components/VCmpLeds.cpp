/*
 * Keeps the figures of three lamps and turns them into pictures. Each scan, isRefreshCmp compares
 * a lamp's live static figure with the copy it last showed, stores the new one and marks the lamp
 * changed. Drawing then works from that stored copy, so a picture matches the figure that caused
 * it. Each drawing clears the image first and puts the letter on last, over the column or circle.
 */
#include "gui/components/VCmpLeds.h"

#include "gui/base/VGlobInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

namespace {

// The running budget of the load measurement. turns and sum cover only the turns before the one
// that uses the budget up; that last turn is added when the mean is taken.
struct CpuBudget {
  int32_t budget = 1000;
  int32_t turns = 0;
  int32_t sum = 0;
};
CpuBudget cpu;

// taskbar_info.lampColours, by word 3 on.
enum LampColour : int { kOutcome4, kOutcome2, kOutcome1, kTouchOutline, kLoadFill, kAlarmFill };

// The enum value is the index into lampColours, so the order of the enumerators must follow the
// order of the settings.
uint32_t lampColour(LampColour c) { return taskbar_info.lampColours[c]; }

// Component print group of the lamps.
constexpr uint32_t kPrintGroup = 1;

}  // namespace

const uint8_t VCmpLedBase::char16_T[kGlyphBytes] = {0x00, 0x00, 0x00, 0xFF, 0x18, 0x18, 0x18, 0x18,
                                                    0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x00, 0x00};
const uint8_t VCmpLedBase::char16_P[kGlyphBytes] = {0x00, 0x00, 0x00, 0x7E, 0xC6, 0xC6, 0xC6, 0xC6,
                                                    0x7E, 0x06, 0x06, 0x06, 0x06, 0x00, 0x00, 0x00};
const uint8_t VCmpLedBase::char16_A[kGlyphBytes] = {0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6,
                                                    0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00};

VCmpLedBase::VCmpLedBase(int pressedBit, const uint8_t* glyph) : pressedBit_(pressedBit), glyph_(glyph) {
  printMask = kPrintGroup;
  // Drawn on the first scan, whatever the figure; so is a lamp sent back to waiting (a language
  // switch).
  setRefreshState(kRefreshChanged);
}

int VCmpLedBase::dealButtonDown() {
  VLwObj::Instance().setLBDat(pressedBit_, 1);
  return 0;
}

void VCmpLedBase::beginDrawing() { readyToRedraw(); }

void VCmpLedBase::drawLetter() {
  const int w = localRect.width(), h = localRect.height();
  // Half the cell size is taken off the centre: a 32 x 32 lamp puts the letter's top left corner
  // at (12, 8).
  dispChar(drawObj, glyph_, VColor(1), VRect(w / 2 - 4, h / 2 - 8, 8, 16), 1);
}

void VCmpLedBase::drawColumn(int level, uint32_t c) {
  if (level <= 0) return;
  const int w = localRect.width(), h = localRect.height();
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, c, c);
  // The top edge moves up as the level grows. With a width of 30 and a height of 32, level 8 fills
  // x 3 to 26 and y 24 to 31.
  fillRect(drawObj, w / 8, h - level, w - 2 * (w / 8), level, VRect::Zero());
}

// ---- the load lamp ----

VCmpCPULed::VCmpCPULed() : VCmpLedBase(sysreg::kLbCpuLedPressed, char16_P) {}

// With turns of 20 ms, 49 turns leave a budget of 20 and a sum of 980; the 50th brings it to 0 and
// gives (980 + 20) / 50 = 20. A single turn of 1,500 ms ends the budget at once and is capped at
// 100.
void VCmpCPULed::updateCpuRate(int t) {
  cpu.budget -= t;
  if (cpu.budget > 0) {
    ++cpu.turns;
    cpu.sum += t;
    return;
  }
  // 64 bits: a turn of many seconds (a stopped debugger) must not wrap the sum.
  const int64_t rate = (int64_t{cpu.sum} + t) / (int64_t{cpu.turns} + 1);
  sysCpuRate = static_cast<int32_t>(rate < 0 ? 0 : (rate > 100 ? 100 : rate));
  cpu = CpuBudget{};
}

void VCmpCPULed::resetCpuRate() { cpu = CpuBudget{}; }

int VCmpCPULed::isRefreshCmp() {
  if (sysCpuRate != shownRate || refreshState() == kRefreshWait) {
    shownRate = sysCpuRate;
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpCPULed::update() {
  beginDrawing();
  // shownRate is -1 until the first scan, which draws as an empty column.
  const int rate = shownRate < 0 ? 0 : shownRate;
  // The division truncates: at a height of 40, a rate of 25 gives 10 pixels and a rate of 2 gives
  // none.
  drawColumn(localRect.height() * rate / 100, lampColour(kLoadFill));
  drawLetter();
  return 1;
}

// ---- the touch lamp ----

VCmpTouchLed::VCmpTouchLed() : VCmpLedBase(sysreg::kLbTouchLedPressed, char16_T) {}

int VCmpTouchLed::isRefreshCmp() {
  // A return to 0 is not shown.
  if (touchState != shownState && touchState != 0) {
    shownState = touchState;
    setRefreshState(kRefreshChanged);
  } else if (refreshState() == kRefreshWait) {
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpTouchLed::dispTouchState() {
  beginDrawing();
  drawObj.pen = VPen(1, 1, lampColour(kTouchOutline));
  // The lowest bit wins, so a state of 3 takes the colour of outcome 1. The starting state 8 has
  // none of these bits and leaves the circle unfilled.
  if (shownState & 1)
    drawObj.brush = VBrush(1, lampColour(kOutcome1), lampColour(kOutcome1));
  else if (shownState & 2)
    drawObj.brush = VBrush(1, lampColour(kOutcome2), lampColour(kOutcome2));
  else if (shownState & 4)
    drawObj.brush = VBrush(1, lampColour(kOutcome4), lampColour(kOutcome4));
  else
    drawObj.brush = VBrush(0, 0, 0);
  drawCircle(drawObj, 0, 0, localRect.width(), VRect::Zero(), 0);
  drawLetter();
  return 1;
}

// ---- the alarm lamp ----

VCmpAlarmLed::VCmpAlarmLed() : VCmpLedBase(sysreg::kLbAlarmLedPressed, char16_A) {}

uint32_t VCmpAlarmLed::alarmShare() {
  if (activeAlarms == nullptr || definedAlarms == nullptr || *definedAlarms == 0) return 0;
  const uint64_t defined = *definedAlarms;
  // Adding half the divisor rounds to nearest: 2 of 3 gives 131073 / 3 = 43691. The product needs
  // 64 bits, since 65,536 active alarms would already overflow 32.
  return static_cast<uint32_t>((uint64_t{*activeAlarms} * 65536 + defined / 2) / defined);
}

int VCmpAlarmLed::isRefreshCmp() {
  const uint32_t share = alarmShare();
  if (share != shownShare || refreshState() == kRefreshWait) {
    shownShare = share;
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpAlarmLed::update() {
  beginDrawing();
  // Rounded to the nearest pixel, unlike the load column: height 32 and share 43691 give 21.
  const int level = static_cast<int>((int64_t{localRect.height()} * shownShare + 32768) / 65536);
  drawColumn(level, lampColour(kAlarmFill));
  drawLetter();
  return 1;
}
