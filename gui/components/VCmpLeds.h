// The task bar's status lamps: small squares side by side in the task bar's LED strip, built by
// that window without a record. The touch lamp shows the outcome of the last touch, the load lamp
// the main loop's load as a rising column, the alarm lamp the share of the alarms that are active
// likewise; each carries its letter and sets a local bit when pressed.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBase.h"

// What the three lamps share: the letter and the local bit.
class VCmpLedBase : public VCmpBase {
 public:
  // 8 x 16 one-bit glyphs of the letters, a byte a row from the top, bit 0 the leftmost pixel.
  static constexpr int kGlyphBytes = 16;
  static const uint8_t char16_T[kGlyphBytes];
  static const uint8_t char16_P[kGlyphBytes];
  static const uint8_t char16_A[kGlyphBytes];

  // Sets the lamp's local bit; the press is not taken (0).
  int dealButtonDown() override;

 protected:
  VCmpLedBase(int pressedBit, const uint8_t* glyph);
  // The memory cleared as the drawing target.
  void beginDrawing();
  // The letter in colour 1 in the 8 x 16 cell at the lamp's centre.
  void drawLetter();
  // The column of `level` pixels rising from the bottom, an eighth of the width left free at
  // each side, in colour c.
  void drawColumn(int level, uint32_t c);

 private:
  int pressedBit_;
  const uint8_t* glyph_;
};

class VCmpCPULed : public VCmpLedBase {
 public:
  VCmpCPULed();

  int isRefreshCmp() override;  // redraws when sysCpuRate changed; 1
  int update() override;

  // The mean working time of a main-loop turn in milliseconds (the sleep left out), taken over about
  // one second of working time and capped at 100; 0 until the first second has been worked.
  inline static int32_t sysCpuRate = 0;

  // Once per turn with the turn's working time in whole milliseconds: the time is counted against
  // a budget of 1,000 ms; the turn that uses the budget up sets sysCpuRate to (sum + t) /
  // (turns + 1), limited to 0-100, and starts the next budget.
  static void updateCpuRate(int t);
  // A fresh budget (tests; the program never does this).
  static void resetCpuRate();

  int32_t shownRate = -1;
};

class VCmpTouchLed : public VCmpLedBase {
 public:
  VCmpTouchLed();

  // Redraws when touchState changed to another value than 0; 1.
  int isRefreshCmp() override;
  int update() override { return dispTouchState(); }
  // The circle filled by the lowest outcome bit of the shown outcome (none: no fill), outlined.
  int dispTouchState();

  // The last touch signal: 1 a component took the press, 2 it was refused, 4 nothing took it;
  // 8 at start.
  inline static int32_t touchState = 8;

  int32_t shownState = 0;
};

class VCmpAlarmLed : public VCmpLedBase {
 public:
  VCmpAlarmLed();

  int isRefreshCmp() override;  // redraws when the share changed; 1
  int update() override;

  // The share of the defined alarms that are active, a 16.16 fraction rounded; 0 without alarms.
  static uint32_t alarmShare();
  // The active and the defined alarm counts; set by the alarms' floor (none: no alarms).
  inline static const uint32_t* activeAlarms = nullptr;
  inline static const uint32_t* definedAlarms = nullptr;

  uint32_t shownShare = 0;
};
