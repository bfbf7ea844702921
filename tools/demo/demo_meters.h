// The demo's screen "Meters", reached through the screens menu: a pointer meter on PLC word 1800
// (0-100) with a kite needle, a scale of 11 ticks with labels and range bands whose limits come
// from PLC words 1802-1803; and a horizontal slider with track and thumb pictures writing PLC word
// 1801, its range 0-100 from the record. Shared by the demo writer and the tests that drive the
// screen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/pointers.h"
#include "tools/projectbuilder/sliders.h"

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

// The slider: 300 x 40, its automatic thumb 18 wide, so 282 pixels of travel for 0-100.
inline constexpr int kSliderX = 360, kSliderY = 140, kSliderW = 300, kSliderH = 40;
inline constexpr int kThumbW = kSliderW / 16;
inline constexpr uint32_t kSliderPlc = 1801;
inline constexpr int32_t kSliderMinimum = 0, kSliderMaximum = 100;
inline constexpr uint16_t kTrackColour = 0x8410, kGrooveColour = 0x2104, kThumbColour = 0x001F,
                          kGripColour = 0xFFFF;

// A picture of w x h in one colour with a band of another: the track's groove along its middle,
// the thumb's grip line across it.
inline pb::Picture bandedPicture(int w, int h, uint16_t colour, uint16_t band, bool across) {
  pb::Picture p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  p.bpp = 16;
  const uint32_t row = pb::pictureRowBytes(static_cast<uint32_t>(w), 16);
  p.pixels.assign(row * static_cast<uint32_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inBand = across ? std::abs(y - h / 2) < 3 : std::abs(x - w / 2) < 2;
      const uint16_t c = inBand ? band : colour;
      p.pixels[y * row + 2 * x] = static_cast<uint8_t>(c & 0xFF);
      p.pixels[y * row + 2 * x + 1] = static_cast<uint8_t>(c >> 8);
    }
  return p;
}

inline pb::SliderDesc slider(int32_t trackPicture, int32_t thumbPicture) {
  pb::SliderDesc d;
  d.left = kSliderX;
  d.top = kSliderY;
  d.right = kSliderX + kSliderW - 1;
  d.bottom = kSliderY + kSliderH - 1;
  d.reg = plcWord(kSliderPlc);
  d.orientation = 0;
  d.trackPicture = trackPicture;
  d.thumbPicture = thumbPicture;
  d.flags = 0x1;  // the range from the record
  d.minimum = kSliderMinimum;
  d.maximum = kSliderMaximum;
  return d;
}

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
      labelBelow(kSliderX, kSliderY, kSliderW, kSliderH,
                 u"slider: drag and release\rwrites PLC word 1801, 0-100"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(0x207, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::pointerRecords(at, meter(), v, end);
  }));
  // The pictures first, in the records pass: their offsets are their numbers.
  int32_t pictures[2] = {0, 0};
  if (records != nullptr) {
    const pb::Picture pics[2] = {bandedPicture(kSliderW, kSliderH, kTrackColour, kGrooveColour, true),
                                 bandedPicture(kThumbW, kSliderH, kThumbColour, kGripColour, false)};
    for (int i = 0; i < 2; ++i) {
      pictures[i] = static_cast<int32_t>(*next);
      records->push_back({*next, pb::encodePicture(pics[i], 16)});
      *next = (*next + static_cast<uint32_t>(records->back().bytes.size()) + 3u) & ~3u;
    }
  }
  w.components.push_back(placedComponent(0x309, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::sliderRecords(at, slider(pictures[0], pictures[1]), v, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"METER", u"meter and slider", build, labels}; }

}  // namespace demo::meters
