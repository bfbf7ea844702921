// The clock display: the panel's clock from its battery SRAM words as one line of text, a date in
// one of four orders, an optional weekday and the time of day in 24- or 12-hour form, over the
// background of its first state. The main register is in the record but never read.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/graphics/VFont.h"

class VCmpDateTimeDisp : public VCmpMultimode {
 public:
  static constexpr int kTypeCode = 0x20b;
  static constexpr int kTextBytes = 32;
  // The clock words in battery SRAM: second, minute, hour, day, month, year, weekday.
  static constexpr int kClockAt = 512;
  static constexpr int kClockWords = 7;
  static constexpr int kRebuildTicks = 4;
  // Options.
  static constexpr uint32_t kFourDigitYear = 0x1;
  static constexpr uint32_t kNoLeadingZero = 0x2;
  static constexpr uint32_t kTwelveHour = 0x4;
  static constexpr uint32_t kWeekday = 0x8;

  explicit VCmpDateTimeDisp(int recordOffset);
  ~VCmpDateTimeDisp() override = default;

  int update() override { return dispState(0); }
  // The state's background, then the text in the text rectangle.
  int dispState(int state) override;
  // The text rebuilt from the clock at most every 4 ticks; a changed text is redrawn. 1.
  int isRefreshCmp() override;

  // The text of the clock words by the modes: every field is formatted as it stands, the text cut
  // at kTextBytes - 1 characters (clock words after a battery loss hold anything).
  static void formatClock(const int16_t (&clock)[kClockWords], int32_t dateMode, int32_t timeMode,
                          uint32_t options, char separator, char (&out)[kTextBytes]);

  VRect textRect;  // component coordinates
  VFont font;
  int32_t dateMode = 0;
  int32_t timeMode = 0;
  uint32_t options = 0;
  int16_t separator = 0;
  uint16_t reserved = 0;
  char text[kTextBytes] = {};
};
