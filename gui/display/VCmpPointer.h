// The pointer meter: a register value as a needle on a dial, over coloured range bands and an arc
// scale with numeric labels, with a hub at the centre. Minimum and maximum, and the two band
// limits, come from the record or from registers. The dial has no background: it is drawn over
// transparent pixels, so the window shows through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/display/VScalePart.h"

// The meter's own 20 bytes behind the main register.
struct PointerRecord {
  static constexpr size_t kSize = 20;
  static constexpr uint32_t kStraight = 0;  // any other style is a kite
  static constexpr uint32_t kKiteAutoHub = 1;

  uint32_t style = kStraight;
  int16_t startAngle = 0;
  int16_t endAngle = 0;
  VColor colour = 0;  // needle, and hub unless the hub record sets one
  int32_t minimum = 0;
  int32_t maximum = 0;

  static PointerRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

// The range bands (48 bytes, behind a file offset).
struct PointerRangeRecord {
  static constexpr size_t kSize = 48;
  static constexpr uint32_t kBands = 0x1;
  static constexpr uint32_t kLimitsFromRegister = 0x2;
  static constexpr int kRegisterAt = 32;

  uint32_t flags = 0;
  int32_t upperLimit = 0;
  int32_t lowerLimit = 0;
  int32_t bandWidth = 0;
  int32_t outerRadius = 0;
  VColor highColour = 0;
  VColor lowColour = 0;
  VColor normalColour = 0;
  VRegAddr limitRegister;

  static PointerRangeRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

// Needle length and hub (16 bytes, behind a file offset).
struct PointerHubRecord {
  static constexpr size_t kSize = 16;
  static constexpr uint32_t kOwnHub = 0x10;

  uint32_t flags = 0;
  int32_t length = 0;  // below 1: the radius
  int32_t diameter = 0;
  VColor colour = 0;

  static PointerHubRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

class VCmpPointer : public VCmpMessage {
 public:
  static constexpr int kGroupLimit = 8;      // minimum and maximum
  static constexpr int kGroupBandLimit = 9;  // lower and upper band limit
  static constexpr uint32_t kLimitsFromRegister = 0x1;
  static constexpr int kPointerAt = 24, kControlAt = 44, kLimitFlagsAt = 52, kLimitAt = 56, kRecordsAt = 72;
  static constexpr int kControlAbove = 24;  // display controls, limit flags and limit register
  static constexpr int kRecordsAbove = 25;  // scale, labels, bands and hub
  static constexpr int kPrintGroup = 2;
  static constexpr int kAutoHub = 8;

  explicit VCmpPointer(int recordOffset);
  ~VCmpPointer() override = default;

  // Limits, then the main value: 0 when a limit register cannot be read (the value is not read
  // either), else 1.
  int isRefreshCmp() override;
  // The whole meter. 1.
  int update() override;

  // 0 a limit register read failed, 1 nothing changed, 2 a pair changed (redraw set).
  int getLimits();
  // The angle of a value from the start angle: 0 .. sweep.
  int calPos(int64_t value) const;
  int sweep() const;
  // Each 1 when it drew, 0 when switched off.
  int drawRange();
  int drawScale();
  int drawCore(const VRect& hubRect);

  VPoint centre() const { return VPoint((frame.width() - 1) / 2, (frame.height() - 1) / 2); }
  int radius() const;
  int handLength() const;
  int coreWidth() const;
  VColor coreColor() const;
  int formatVersion() const { return version_; }

  PointerRecord pointer;
  uint32_t limitFlags = 0;
  VScale scale;
  VScaleTxt labels;
  PointerRangeRecord range;
  PointerHubRecord hub;
  // What the needle and the bands follow; 64 bits, so that a maximum one above the largest value
  // fits.
  int64_t minimum = 0, maximum = 0, lowerBand = 0, upperBand = 0;

 private:
  int version_ = 0;
};

// The point at distance d from c at angle a, each coordinate rounded as the dial rounds:
// c + (VCos(a) x d + 32768) / 65536 (and VSin for y), dividing toward zero.
VPoint dialPoint(const VPoint& c, int a, int64_t d);
