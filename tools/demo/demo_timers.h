// The demo's screen "Timers", reached through the screens menu: components that work unseen. A
// transfer timer copies PLC word 100 to LW 420 every 10 ticks, a macro timer runs the test macro
// (adding one to LW 440) every 10 ticks, and a timer of the window's closing adds one to LW 441
// each time the screen is left, each beside a numeric display; a direct window component shows
// window 20 (a small status window) while PLC bit 3 is 1, with a switch inverting the bit beside
// it; an indirect one shows the window LW 430 names, stepped through 0, 21 and 22 by a word switch,
// with its position register on LW 432-433 beside two displays (two timers of the window's opening
// put the component's corner there first, so that the window opens at its place). Windows 21 and
// 22 have a title bar to drag them by. Shared by the demo writer and the tests that drive the
// screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_motion.h"
#include "tools/demo/demo_notes.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_text_entry.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/macros.h"
#include "tools/projectbuilder/timers.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::timers {

namespace pb = project_builder;

inline constexpr uint16_t kWin = 60;
inline constexpr uint16_t kStatusWin = 20, kFirstWin = 21, kSecondWin = 22;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it

// The timers' registers.
inline constexpr uint32_t kSourcePlc = 100, kCopyLw = 420, kMacroLw = 440, kLeftLw = 441;
inline constexpr int32_t kCopyTicks = 10, kMacroTicks = 10;
// The counting macro: index 1 of the macro table, the test macro adding one to its inputs; its
// first input word (LW 1540, 0) chooses that, its first output takes the 1 that gives.
inline constexpr int kCounterMacro = 1;
inline constexpr uint32_t kMacroModeLw = 1540, kMacroSpareLw = 1541;

// The displays of the top row.
inline constexpr int kDispY = 40, kDispW = notes::kDigitDispW, kDispH = notes::kDispH;
inline constexpr int kCopyDispX = 40, kMacroDispX = 200, kLeftDispX = 360;

// The direct window on PLC bit 3 and the switch inverting it.
inline constexpr uint32_t kShowBit = 3;
inline constexpr int kKeyW = motion::kKeyW, kKeyH = motion::kKeyH;
inline constexpr int kSwitchX = 40, kSwitchY = 130;
inline constexpr int kWinCmpX = 160, kWinCmpW = 200, kWinCmpH = 80;
inline constexpr int kDirectY = 130;
inline constexpr uint16_t kSwitchOff = 0x8410, kSwitchOn = 0x07E0;

// The indirect window on LW 430, its word switch and its position register LW 432-433.
inline constexpr uint32_t kWinNoLw = 430, kPosLw = 432;
inline constexpr int kIndirectY = 270, kStepperX = 40;
inline constexpr int kPosDispX = 420, kPosDispY = 270;
inline constexpr uint32_t kSteps[3] = {0, kFirstWin, kSecondWin};
inline constexpr uint16_t kStepperColour = 0x39E7;

// The windows shown: a title bar over a body of their colour.
inline constexpr int kTitleH = 20;
inline constexpr uint32_t kStatusColour = 0x07FF, kFirstColour = 0xFFE0, kSecondColour = 0xFD20;

inline VRegAddr lwWords(uint32_t first, int16_t count) {
  VRegAddr a = lwWord(first);
  a.count = count;
  return a;
}

// A numeric display of five digits at (x, y), as the notes screen's.
inline pb::DigitEntryDesc display(int x, int y, const VRegAddr& reg) {
  return notes::digitDisplayAt(x, y, reg);
}

inline pb::TimerTimingDesc everyTicks(int32_t interval) {
  pb::TimerTimingDesc t;
  t.interval = interval;
  return t;
}

inline pb::DataTranTimerDesc copyTimer() {
  pb::DataTranTimerDesc d;
  d.timing = everyTicks(kCopyTicks);
  d.source = plcWord(kSourcePlc);
  d.dest = lwWord(kCopyLw);
  return d;
}

inline pb::MacroTimerDesc macroTimer() {
  pb::MacroTimerDesc d;
  d.timing = everyTicks(kMacroTicks);
  d.macro = (uint32_t{kCounterMacro} << 16);
  return d;
}

// A mode-set timer of the window's closing (mode 2) adding one to LW 441.
inline pb::ModeSetTimerDesc leftTimer() {
  pb::ModeSetTimerDesc d;
  d.timing.mode = 2;
  d.target = lwWord(kLeftLw);
  const int32_t w[5] = {2, 1, 32767, 0, 0};  // add one, back to 0 past 32767
  std::copy(std::begin(w), std::end(w), std::begin(d.words));
  return d;
}

// A mode-set timer that writes v to the word once, as the window opens.
inline pb::ModeSetTimerDesc setOnce(uint32_t lw, int32_t v) {
  pb::ModeSetTimerDesc d;
  d.timing.repeat = 1;
  d.target = lwWord(lw);
  d.words[1] = v;  // kind 0: the step is the value
  return d;
}

// The counting macro's record: the test macro with its mode word and LW 440 in, the spare word and
// LW 440 out.
inline pb::MacroRecord counterMacro(uint32_t code) {
  pb::MacroRecord m;
  m.code = code;
  m.in[2].size = 2;
  m.in[2].regs = {lwWord(kMacroModeLw), lwWord(kMacroLw)};
  m.out[2].size = 2;
  m.out[2].regs = {lwWord(kMacroSpareLw), lwWord(kMacroLw)};
  return m;
}

inline pb::BitSwitchDesc showSwitch() {
  return motion::invertSwitch(kSwitchX, kSwitchY, plcBit(kShowBit), kSwitchOff, kSwitchOn, u"OFF", u"ON");
}

inline pb::WordSwitchDesc windowStepper() {
  pb::WordSwitchDesc d;
  pb::WordModeFace& f = d.face;
  f.left = kStepperX;
  f.top = kIndirectY;
  f.right = kStepperX + kKeyW - 1;
  f.bottom = kIndirectY + kKeyH - 1;
  f.reg = lwWord(kWinNoLw);
  f.states = 3;
  for (uint32_t v : kSteps) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, kStepperColour);
    s.brushStyle = 1;
    s.brushFore = s.brushBack = kStepperColour;
    f.vectmaps.push_back({s});
    f.texts.emplace_back(v == 0 ? u"NONE" : v == kFirstWin ? u"WIN 21" : u"WIN 22");
    d.values.push_back(v);
  }
  f.textColour = 0xFFFF | (1u << 24);
  f.textHeight = 16;
  d.write = lwWord(kWinNoLw);
  return d;
}

inline pb::WindowCmpDesc windowCmp(int y, const VRegAddr& reg) {
  pb::WindowCmpDesc d;
  d.left = kWinCmpX;
  d.top = static_cast<int16_t>(y);
  d.right = kWinCmpX + kWinCmpW - 1;
  d.bottom = static_cast<int16_t>(y + kWinCmpH - 1);
  d.reg = reg;
  return d;
}
inline pb::WindowCmpDesc directWindow() {
  pb::WindowCmpDesc d = windowCmp(kDirectY, plcBit(kShowBit));
  d.winNo = kStatusWin;
  return d;
}
inline pb::WindowCmpDesc indirectWindow() {
  pb::WindowCmpDesc d = windowCmp(kIndirectY, lwWord(kWinNoLw));
  d.options = 1;
  d.position = lwWord(kPosLw);
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kCopyDispX, kDispY, kDispW, kDispH, u"PLC word 100 copied\rto LW 420, 10 ticks"),
      labelBelow(kMacroDispX, kDispY, kDispW, kDispH, u"macro timer counts\rLW 440, 10 ticks"),
      labelBelow(kLeftDispX, kDispY, kDispW, kDispH, u"LW 441: one more\reach time left"),
      labelBelow(kSwitchX, kSwitchY, kKeyW, kKeyH, u"switch\rPLC bit 3"),
      labelBelow(kWinCmpX, kDirectY, kWinCmpW, kWinCmpH, u"direct window: window 20\rwhile PLC bit 3 is 1"),
      labelBelow(kStepperX, kIndirectY, kKeyW, kKeyH, u"LW 430 steps\r0, 21, 22"),
      labelBelow(kWinCmpX, kIndirectY, kWinCmpW, kWinCmpH, u"indirect window: LW 430\rplace in LW 432-433"),
      labelBelow(kPosDispX, kPosDispY, kDispW, kDispH, u"window x\rLW 432"),
      labelBelow(kPosDispX + kDispW + 20, kPosDispY, kDispW, kDispH, u"window y\rLW 433"),
  };
}

// A window shown by the components: its title bar (to drag it by) over its body.
inline pb::WinRecordDesc shownWindow(int32_t v, uint32_t colour, const std::u16string& title, uint32_t* next,
                                     std::vector<pb::RawRecord>* records) {
  pb::WinRecordDesc w;
  w.right = kWinCmpW - 1;
  w.bottom = kWinCmpH - 1;
  w.brushStyle = 1;
  w.brushFore = w.brushBack = colour;
  w.components.push_back(functionKey(v, 0, 0, kWinCmpW, kTitleH, 519, 0, title, next, records));
  return w;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  // The timers first: the corner of the indirect window is in its register before it opens.
  add(pb::kModeSetTimerCode, [&](uint32_t at, uint32_t* end) {
    return pb::modeSetTimerRecords(at, setOnce(kPosLw, kWinCmpX), end);
  });
  add(pb::kModeSetTimerCode, [&](uint32_t at, uint32_t* end) {
    return pb::modeSetTimerRecords(at, setOnce(kPosLw + 1, kIndirectY), end);
  });
  add(pb::kDataTranTimerCode,
      [&](uint32_t at, uint32_t* end) { return pb::dataTranTimerRecords(at, copyTimer(), end); });
  add(pb::kMacroTimerCode,
      [&](uint32_t at, uint32_t* end) { return pb::macroTimerRecords(at, macroTimer(), end); });
  add(pb::kModeSetTimerCode,
      [&](uint32_t at, uint32_t* end) { return pb::modeSetTimerRecords(at, leftTimer(), end); });
  const std::pair<int, uint32_t> displays[] = {
      {kCopyDispX, kCopyLw}, {kMacroDispX, kMacroLw}, {kLeftDispX, kLeftLw}};
  // Copied into the lambda by name: the clang that builds the fuzz tree cannot capture a structured binding.
  for (const auto& [dx, dlw] : displays)
    add(0x203, [&, x = dx, lw = dlw](uint32_t at, uint32_t* end) {
      return pb::digitEntryRecords(at, display(x, kDispY, lwWord(lw)), v, end);
    });
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, showSwitch(), v, end); });
  add(pb::kDirectWindowCode,
      [&](uint32_t at, uint32_t* end) { return pb::directWindowRecords(at, directWindow(), v, end); });
  add(0x304, [&](uint32_t at, uint32_t* end) { return pb::wordSwitchRecords(at, windowStepper(), v, end); });
  add(pb::kIndirectWindowCode,
      [&](uint32_t at, uint32_t* end) { return pb::indirectWindowRecords(at, indirectWindow(), v, end); });
  for (int i = 0; i < 2; ++i)
    add(0x203, [&](uint32_t at, uint32_t* end) {
      return pb::digitEntryRecords(at, display(kPosDispX + i * (kDispW + 20), kPosDispY, lwWord(kPosLw + i)),
                                   v, end);
    });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)},
          {kStatusWin, shownWindow(v, kStatusColour, u"STATUS 20", next, records)},
          {kFirstWin, shownWindow(v, kFirstColour, u"WINDOW 21", next, records)},
          {kSecondWin, shownWindow(v, kSecondColour, u"WINDOW 22", next, records)}};
}

inline MoreScreen screen() { return {kWin, u"TIMERS", u"timers and windows", build, labels}; }

}  // namespace demo::timers
