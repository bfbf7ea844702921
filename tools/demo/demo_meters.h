// The demo's screen "Meters", reached through the screens menu: a pointer meter on PLC word 1800
// (0-100) with a kite needle, a scale of 11 ticks with labels and range bands whose limits come
// from PLC words 1802-1803. Shared by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/pointers.h"

namespace demo::meters {

inline constexpr uint16_t kWin = 70;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey: the labels read on it

// The meter: 220 x 220, 135 to 45 degrees, bands of 14 pixels inside a radius of 100.
inline constexpr int kMeterX = 60, kMeterY = 60, kMeterSize = 220;
inline constexpr uint32_t kMeterPlc = 1800, kBandsPlc = 1802;
inline constexpr int16_t kStart = 135, kEnd = 45;
inline constexpr int32_t kMinimum = 0, kMaximum = 100;
inline constexpr uint32_t kNeedle = 0x0010, kHub = 0x4208, kTickColour = 0x0841;
inline constexpr uint32_t kNormal = 0x07E0, kLowBand = 0xFFE0, kHighBand = 0xF800;
inline constexpr int kBandWidth = 14, kBandRadius = 100, kTicks = 11, kTickMain = 10, kTickSub = 5;
inline constexpr int kHubSize = 16, kNeedleLength = 80;

inline pb::PointerDesc meter() {
  pb::PointerDesc d;
  d.left = kMeterX;
  d.top = kMeterY;
  d.right = kMeterX + kMeterSize - 1;
  d.bottom = kMeterY + kMeterSize - 1;
  d.reg = plcWord(kMeterPlc);
  d.pointer = {2, kStart, kEnd, kNeedle, kMinimum, kMaximum};  // a kite
  d.scale = pb::ScaleDesc{0x1 | 0x2, kTickColour, kTicks, 1, kTickMain, kTickSub};
  d.labels = pb::ScaleTextDesc{1, kLabelInk, kLabelHeight, 0, 0, 0};  // the labels' TrueType font
  pb::PointerRange r;
  r.flags = 0x1 | 0x2;  // bands, their limits from the register
  r.lowerLimit = 30;
  r.upperLimit = 70;
  r.bandWidth = kBandWidth;
  r.outerRadius = kBandRadius;
  r.normalColour = kNormal;
  r.lowColour = kLowBand;
  r.highColour = kHighBand;
  r.limitRegister = plcWord(kBandsPlc);
  r.limitRegister.count = 2;
  d.range = r;
  d.hub = pb::PointerHub{0x10, kNeedleLength, kHubSize, kHub};
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kMeterX, kMeterY, kMeterSize, kMeterSize,
                 u"meter: PLC word 1800, 0-100\rbands from PLC words 1802-1803"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(0x207, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::pointerRecords(at, meter(), v, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"METER", u"meter and slider", build, labels}; }

}  // namespace demo::meters
