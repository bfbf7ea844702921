// The demo's screen "Bars", reached through the screens menu: a rightward bar on PLC word 1700
// (0-100) with a scale above it, red below 20 and orange above 80, blinking outside those limits;
// an upward bar on LW 1700 filled from its bias 50; an arc bar of 270 degrees on LW 1700; and word
// set buttons adding and taking 10 on LW 1700. Shared by the demo writer and the tests that drive
// the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_motion.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/bars.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::bars {

inline constexpr uint16_t kWin = 65;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey: the labels read on it

inline constexpr uint32_t kLevelPlc = 1700;  // PLC word of the rightward bar
inline constexpr uint32_t kLevelLw = 1700;   // the upward and the arc bar
inline constexpr uint32_t kFrameColour = 0x0841;

// The rightward bar and its scale above.
inline constexpr int kBarX = 80, kBarY = 90, kBarW = 300, kBarH = 40;
inline constexpr int32_t kLow = 20, kHigh = 80;
inline constexpr uint32_t kBarFill = 0x07E0, kBarBack = 0x4208, kBarBelow = 0xF800, kBarAbove = 0xFD20;
inline constexpr int kScaleTicks = 6, kScaleMain = 8, kScaleSub = 4;

// The upward bar from its bias.
inline constexpr int kBiasX = 440, kBiasY = 80, kBiasW = 80, kBiasH = 180;
inline constexpr int32_t kBias = 50;
inline constexpr uint32_t kBiasFill = 0x001F, kWhite = 0xFFFF;

// The arc bar: 135 to 45 degrees clockwise, a hole of half its size.
inline constexpr int kArcX = 590, kArcY = 100, kArcSize = 160;
inline constexpr int16_t kArcStart = 135, kArcEnd = 45;
inline constexpr uint32_t kArcFill = 0xFD20;

inline constexpr int kKeysY = 300, kAddX = 80, kSubX = 180;

inline pb::BarDesc bar(int x, int y, int w, int h, uint8_t direction, const VRegAddr& reg, uint32_t fill,
                       uint32_t back) {
  pb::BarDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.reg = reg;
  d.bar.direction = direction;
  d.bar.barColour = fill;
  d.bar.background = back;
  d.bar.frameColour = kFrameColour;
  d.bar.belowColour = fill;
  d.bar.aboveColour = fill;
  d.bar.lowerLimit = 0;
  d.bar.upperLimit = 100;
  d.bar.minimum = 0;
  d.bar.maximum = 100;
  d.shape = pb::BarShape{};
  return d;
}

inline pb::BarDesc levelBar() {
  pb::BarDesc d = bar(kBarX, kBarY, kBarW, kBarH, 3, plcWord(kLevelPlc), kBarFill, kBarBack);
  d.bar.flags = 0x4 | 0x8;  // blink above and below the limits
  d.bar.lowerLimit = kLow;
  d.bar.upperLimit = kHigh;
  d.bar.belowColour = kBarBelow;
  d.bar.aboveColour = kBarAbove;
  d.scale = pb::ScaleDesc{0x1 | 0x2 | (0 << 3), kFrameColour, kScaleTicks, 1, kScaleMain, kScaleSub};
  d.labels = pb::ScaleTextDesc{1, kLabelInk, kLabelHeight, 0, 0, 0};  // the labels' TrueType font
  return d;
}

inline pb::BarDesc biasBar() {
  pb::BarDesc d = bar(kBiasX, kBiasY, kBiasW, kBiasH, 0, lwWord(kLevelLw), kBiasFill, kWhite);
  d.shape->flags = 0x10;
  d.shape->bias = kBias;
  return d;
}

inline pb::BarDesc arcBar() {
  pb::BarDesc d = bar(kArcX, kArcY, kArcSize, kArcSize, 0, lwWord(kLevelLw), kArcFill, kWhite);
  d.shape->flags = 1;
  d.shape->startAngle = kArcStart;
  d.shape->endAngle = kArcEnd;
  d.shape->holeWidth = kArcSize / 2;
  d.shape->holeHeight = kArcSize / 2;
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kBarX, kBarY, kBarW, kBarH, u"bar: blinks below 20, above 80\rPLC word 1700, 0-100"),
      labelBelow(kBiasX, kBiasY, kBiasW, kBiasH, u"bar from 50\rLW 1700"),
      labelBelow(kArcX, kArcY, kArcSize, kArcSize, u"arc bar\rLW 1700, 0-100"),
      labelBelow(kAddX, kKeysY, motion::kKeyW, motion::kKeyH, u"adds 10\rto LW 1700"),
      labelBelow(kSubX, kKeysY, motion::kKeyW, motion::kKeyH, u"takes 10\rfrom LW 1700"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  for (const pb::BarDesc& d : {levelBar(), biasBar(), arcBar()})
    add(0x208, [&](uint32_t at, uint32_t* end) { return pb::barRecords(at, d, v, end); });
  for (const bool plus : {true, false})
    add(0x302, [&](uint32_t at, uint32_t* end) {
      return pb::wordSetRecords(at, motion::stepButton(plus ? kAddX : kSubX, plus, kLevelLw, kKeysY), v, end);
    });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"BARS", u"bar graphs", build, labels}; }

}  // namespace demo::bars
