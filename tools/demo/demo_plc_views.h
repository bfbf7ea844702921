// The demo's screen "PLC views", reached through the screens menu: the panel's clock (year-month-day,
// weekday, hours and minutes); a logged switch inverting PLC bit 0 with a touch trigger on PLC bit 5
// across it that taps it on a rising edge and resets the bit; a 64 x 32 bitmap of PLC words 21000
// on, redrawn every 10 ticks; a grid of four cells writing the touched cell's index into PLC word
// 2100; and a rectangle that PLC words 2101 and 2102 place. Shared by the demo writer and the tests
// that drive the screen through the real programs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/plc_views.h"

namespace demo::plc_views {

inline constexpr uint16_t kWin = 85;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey-blue: the labels read on it
inline constexpr uint32_t kPaper = 0xFFFF, kInk = 0x0010;

// The clock.
inline constexpr int kClockX = 40, kClockY = 50, kClockW = 320, kClockH = 30;
inline constexpr int kClockTextInset = 4;
// The clock's font; the end-to-end test draws it in the bitmap font it installs.
inline pb::RecordFont clockFont = {kInk | (1u << 24), 14, 0, 0};

// The switch and the touch trigger across its middle row (one pixel high: nothing of it shows).
inline constexpr int kSwitchX = 40, kSwitchY = 140, kSwitchW = 80, kSwitchH = 40;
inline constexpr char16_t kSwitchLogText[] = u"Pump by trigger";
inline constexpr uint32_t kSwitchBit = 0, kTriggerBit = 5;
inline constexpr uint16_t kSwitchOff = 0x8410, kSwitchOn = 0x07E0;

// The bitmap.
inline constexpr int kBitmapX = 420, kBitmapY = 140, kBitmapW = 64, kBitmapH = 32;
inline constexpr uint32_t kBitmapPlc = 21000;  // 4 words a row, 128 words
inline constexpr int kBitmapPeriod = 10;
inline constexpr uint32_t kBitmapInk = 0x001F;

// The grid.
inline constexpr int kGridX = 40, kGridY = 250, kGridW = 240, kGridH = 40, kGridCells = 4;
inline constexpr uint32_t kGridPlc = 2100;
inline constexpr uint32_t kGridBack = 0xFFFF, kGridSelection = 0xFFE0, kGridLines = 0x0010;

// The rectangle.
inline constexpr int kRectX = 420, kRectY = 250, kRectW = 40, kRectH = 30;
inline constexpr uint32_t kRectPlc = 2101;  // x, then y in 2102
inline constexpr uint32_t kRectPen = 0x0010, kRectFill = 0xF800;

inline VRegAddr plcWords(uint32_t address, int16_t count) {
  VRegAddr a = plcWord(address);
  a.count = count;
  return a;
}

// A face of one state: a filled rectangle of the component's size.
inline pb::WordModeFace paperFace(int x, int y, int w, int h, const VRegAddr& reg, uint32_t colour) {
  pb::WordModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + w - 1);
  f.bottom = static_cast<int16_t>(y + h - 1);
  f.reg = reg;
  f.states = 1;
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, colour);
  s.brushStyle = 1;
  s.brushFore = s.brushBack = colour;
  f.vectmaps = {{s}};
  return f;
}

inline pb::DateTimeDesc clock() {
  pb::DateTimeDesc d;
  d.face = paperFace(kClockX, kClockY, kClockW, kClockH, lwWord(2190), kPaper);
  d.textRect = {kClockTextInset, kClockTextInset, kClockW - 1 - kClockTextInset,
                kClockH - 1 - kClockTextInset};
  d.font = clockFont;
  d.dateMode = 3;
  d.separator = '-';
  d.timeMode = 2;
  d.options = 0x1 | 0x8;  // four-digit year, weekday
  return d;
}

inline pb::BitSwitchDesc switchDesc() {
  pb::BitSwitchDesc d;
  d.face.left = static_cast<int16_t>(kSwitchX);
  d.face.top = static_cast<int16_t>(kSwitchY);
  d.face.right = static_cast<int16_t>(kSwitchX + kSwitchW - 1);
  d.face.bottom = static_cast<int16_t>(kSwitchY + kSwitchH - 1);
  d.face.reg = plcBit(kSwitchBit);
  d.face.texts = {std::nullopt, std::nullopt};
  for (uint16_t c : {kSwitchOff, kSwitchOn}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kSwitchW - 1, kSwitchH - 1, c);
    s.brushStyle = 1;
    s.brushFore = s.brushBack = c;
    d.face.vectmaps.push_back({s});
  }
  d.write = plcBit(kSwitchBit);
  d.mode = 2;  // invert
  d.control.extended.emplace();
  d.control.extended->flags = 0x2000;  // the operation log
  d.control.logText = kSwitchLogText;
  return d;
}

inline pb::TouchTrigDesc trigger() {
  pb::TouchTrigDesc d;
  d.face.left = static_cast<int16_t>(kSwitchX);
  d.face.right = static_cast<int16_t>(kSwitchX + kSwitchW - 1);
  d.face.top = d.face.bottom = static_cast<int16_t>(kSwitchY + kSwitchH / 2);
  d.face.reg = plcBit(kTriggerBit);
  d.options = 0x1 | 0x4;  // rising edge, reset
  return d;
}

inline pb::DispMemDesc bitmap() {
  pb::DispMemDesc d;
  d.face = paperFace(kBitmapX, kBitmapY, kBitmapW, kBitmapH, plcWord(kBitmapPlc), kPaper);
  d.options = 0x8;  // every period
  d.period = kBitmapPeriod;
  d.colour = kBitmapInk;
  return d;
}

inline pb::TabGridDesc grid() {
  pb::TabGridDesc d;
  d.face.left = static_cast<int16_t>(kGridX);
  d.face.top = static_cast<int16_t>(kGridY);
  d.face.right = static_cast<int16_t>(kGridX + kGridW - 1);
  d.face.bottom = static_cast<int16_t>(kGridY + kGridH - 1);
  d.face.reg = plcWord(kGridPlc);
  d.write = plcWord(kGridPlc);
  d.options = 0x2;  // the column
  d.rows = 1;
  d.columns = kGridCells;
  d.background = kGridBack;
  d.selection = kGridSelection;
  d.grid = kGridLines;
  return d;
}

inline pb::DynGraphDesc rect() {
  pb::DynGraphDesc d;
  d.left = static_cast<int16_t>(kRectX);
  d.top = static_cast<int16_t>(kRectY);
  d.right = static_cast<int16_t>(kRectX + kRectW - 1);
  d.bottom = static_cast<int16_t>(kRectY + kRectH - 1);
  d.reg = lwWord(2191);
  d.options = 1 | 0x10;  // a rectangle with a position register
  d.position = plcWords(kRectPlc, 2);
  d.penColour = kRectPen;
  d.penWidth = 2;
  d.brushFore = d.brushBack = kRectFill;
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kClockX, kClockY, kClockW, kClockH,
                 u"clock 0x20b: battery SRAM clock\ryear-month-day, weekday, time"),
      labelBelow(kSwitchX, kSwitchY, kSwitchW, kSwitchH, u"switch PLC bit 0\rtrigger bit 5"),
      labelLeft(kBitmapX, kBitmapY, kBitmapW, kBitmapH, u"bitmap PLC 21000"),
      labelBelow(kGridX, kGridY, kGridW, kGridH,
                 u"tab grid 0x311, four cells\rwrites the cell to PLC word 2100"),
      labelLeft(kRectX, kRectY, kRectW, kRectH, u"rect x,y PLC 2101"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(0x20b, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::dateTimeRecords(at, clock(), v, end);
  }));
  w.components.push_back(placedComponent(0x303, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::bitSwitchRecords(at, switchDesc(), v, end);
  }));
  w.components.push_back(placedComponent(0x20c, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::touchTrigRecords(at, trigger(), v, end);
  }));
  w.components.push_back(placedComponent(0x20d, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::dispMemRecords(at, bitmap(), v, end);
  }));
  w.components.push_back(placedComponent(0x311, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::tabGridRecords(at, grid(), v, end);
  }));
  w.components.push_back(placedComponent(0x20e, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::dynGraphRecords(at, rect(), v, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"VIEWS", u"clock, trigger, bitmap, grid", build, labels}; }

}  // namespace demo::plc_views
