// The demo's screen "Motion", reached through the screens menu: lamps whose text runs through them
// and pictures that move with registers. A bit scroll lamp on PLC bit 0 ("STOPPED", "RUNNING",
// leftwards 4 pixels a tick); a word scroll lamp on LW 400 with three state texts and a word switch
// stepping it; a moving picture whose place is LW 410 (0-100 onto 0-600 pixels right of its origin,
// its state word LW 409 before it) with word set buttons adding and taking 10; an animated picture
// on a path of four points chosen by LW 411 (its state word LW 410 before it), stepped 0-3 by a
// word switch; a loop timer that, while the switch on LB 1500 is on, runs LW 410 up and down
// between 0 and 100 by 5 every tick, so that the moving picture slides to and fro. Shared by the
// demo writer and the tests that drive the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/motion.h"
#include "tools/projectbuilder/timers.h"
#include "tools/projectbuilder/vectmaps.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::motion {

inline constexpr uint16_t kWin = 50;
inline constexpr uint32_t kColour = 0xE71C;  // light grey: the labels read on it
inline constexpr uint32_t kTextColour = 0xFFFF | (1u << 24);
inline constexpr int16_t kTextHeight = 16;

// The bit scroll lamp: state 0 "STOPPED", state 1 "RUNNING".
inline constexpr int kLampX = 40, kLampY = 40, kLampW = 200, kLampH = 40;
inline constexpr uint16_t kLampFaces[2] = {0x4208, 0x0400};
inline constexpr pb::ScrollSettings kLampScroll{1, 4, 1};

// The word scroll lamp on LW 400 (states 0, 1, 2) and the switch that steps it.
inline constexpr uint32_t kStateLw = 400;
inline constexpr int kWordLampX = 300;
inline constexpr uint16_t kStateFaces[3] = {0x001F, 0xA000, 0x0410};
inline constexpr pb::ScrollSettings kWordLampScroll{0, 2, 1};

inline constexpr int kKeyW = 80, kKeyH = 40, kKeysY = 130;
inline constexpr int kAddX = 40, kSubX = 140, kStateSwitchX = 300;
inline constexpr uint16_t kKeyColour = 0x39E7, kKeyPressedColour = 0xF800;

// The moving picture: LW 409 its state, LW 410 its place.
inline constexpr uint32_t kMoveStateLw = 409, kMoveLw = 410;
inline constexpr int kMoveX = 40, kMoveY = 220, kMoveW = 80, kMoveH = 40;
inline constexpr int32_t kMoveMax = 100, kMovePixels = 600, kMoveStep = 10;
inline constexpr uint16_t kMoveColour = 0xF81F;

// The animated picture: LW 410 its state, LW 411 its point; the switch steps LW 411 0-3.
inline constexpr uint32_t kPointLw = 411;
inline constexpr int kPathY = 320, kAnimW = 60, kAnimH = 40;
inline constexpr int kPathX[4] = {440, 530, 620, 710};
inline constexpr uint16_t kAnimColour = 0xFD20;
inline constexpr int kPointSwitchX = 40;

// The loop timer on LW 410 (mode set 4: step 5 between 0 and 100, every tick) while LB 1500 is 1,
// and the switch that inverts LB 1500.
inline constexpr uint32_t kLoopLb = 1500;
inline constexpr int kLoopSwitchX = 440;
inline constexpr int32_t kLoopStep = 5;
inline constexpr uint16_t kLoopOff = 0x8410, kLoopOn = 0x07E0;

inline VRegAddr lwWords(uint32_t first, int16_t count) {
  VRegAddr a = lwWord(first);
  a.count = count;
  return a;
}

inline pb::ShapeDesc filledRect(int w, int h, uint32_t colour) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, colour);
  s.brushStyle = 1;
  s.brushFore = colour;
  return s;
}

// A word face at (x, y) of w x h on reg: a filled rectangle of each colour, with the texts given.
inline pb::WordModeFace wordFace(int x, int y, int w, int h, const VRegAddr& reg,
                                 const std::vector<uint16_t>& colours,
                                 std::vector<std::optional<std::u16string>> texts = {}) {
  pb::WordModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + w - 1);
  f.bottom = static_cast<int16_t>(y + h - 1);
  f.reg = reg;
  f.states = static_cast<uint16_t>(colours.size());
  for (uint16_t c : colours) f.vectmaps.push_back({filledRect(w, h, c)});
  f.texts = std::move(texts);
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  return f;
}

// A word switch at (x, y) stepping LW lw forward through the values 0 .. n-1, its face showing the
// value.
inline pb::WordSwitchDesc stepper(int x, int y, uint32_t lw, int n) {
  pb::WordSwitchDesc d;
  std::vector<std::optional<std::u16string>> texts;
  for (int i = 0; i < n; ++i) {
    d.values.push_back(static_cast<uint32_t>(i));
    texts.emplace_back(std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }
  d.face = wordFace(x, y, kKeyW, kKeyH, lwWord(lw), std::vector<uint16_t>(static_cast<size_t>(n), kKeyColour),
                    texts);
  d.write = lwWord(lw);
  d.mode = 0;
  return d;
}

// A word set button adding (mode 8, up to kMoveMax) or taking (mode 9, down to 0) kMoveStep, on
// LW 410 or the word given, at (x, y).
inline pb::WordSetDesc stepButton(int x, bool add, uint32_t lw = kMoveLw, int y = kKeysY) {
  pb::WordSetDesc d;
  pb::BitModeFace& f = d.face;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + kKeyW - 1);
  f.bottom = static_cast<int16_t>(y + kKeyH - 1);
  f.reg = lwWord(lw);
  f.vectmaps = {{filledRect(kKeyW, kKeyH, kKeyColour)}, {filledRect(kKeyW, kKeyH, kKeyPressedColour)}};
  const std::u16string text = add ? u"+10" : u"-10";
  f.texts = {text, text};
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  d.mode = add ? 8 : 9;
  d.p = {kMoveStep, add ? kMoveMax : 0, 0, 0};
  return d;
}

inline pb::BitScrollLampDesc bitLamp() {
  pb::BitScrollLampDesc d;
  pb::BitModeFace& f = d.face;
  f.left = kLampX;
  f.top = kLampY;
  f.right = kLampX + kLampW - 1;
  f.bottom = kLampY + kLampH - 1;
  f.reg = plcBit(0);
  f.vectmaps = {{filledRect(kLampW, kLampH, kLampFaces[0])}, {filledRect(kLampW, kLampH, kLampFaces[1])}};
  f.texts = {u"STOPPED", u"RUNNING"};
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  f.textAlign = 0;  // from the text image's left edge: its start enters first
  d.scroll = kLampScroll;
  return d;
}

inline pb::WordScrollLampDesc wordLamp() {
  pb::WordScrollLampDesc d;
  d.face = wordFace(kWordLampX, kLampY, kLampW, kLampH, lwWord(kStateLw),
                    {std::begin(kStateFaces), std::end(kStateFaces)}, {u"IDLE", u"FILLING", u"EMPTYING"});
  d.face.textAlign = 1;  // to the text image's right edge: moving right, its end enters first
  d.values = {0, 1, 2};
  d.scroll = kWordLampScroll;
  return d;
}

inline pb::MoveDesc movingPicture() {
  pb::MoveDesc d;
  d.face = wordFace(kMoveX, kMoveY, kMoveW, kMoveH, lwWords(kMoveStateLw, 2), {kMoveColour});
  d.mode = 3;
  d.x = {0, kMoveMax, 0, kMovePixels};
  return d;
}

inline pb::AnimateDesc animatedPicture() {
  pb::AnimateDesc d;
  d.face = wordFace(kPathX[0], kPathY, kAnimW, kAnimH, lwWords(kMoveLw, 2), {kAnimColour});
  for (int x : kPathX) d.points.push_back({static_cast<int16_t>(x), kPathY});
  return d;
}

inline pb::ModeSetTimerDesc loopTimer() {
  pb::ModeSetTimerDesc d;
  d.timing.mode = 3;  // while the trigger bit is 1
  d.timing.trigger = 1;
  d.timing.triggerReg = lbBit(kLoopLb);
  d.target = lwWord(kMoveLw);
  const int32_t w[5] = {4, kLoopStep, kMoveMax, 0, 1};
  std::copy(std::begin(w), std::end(w), std::begin(d.words));
  return d;
}

// A key of kKeyW x kKeyH at (x, y) inverting a bit, its face in two colours with a text each.
inline pb::BitSwitchDesc invertSwitch(int x, int y, const VRegAddr& bit, uint16_t offColour,
                                      uint16_t onColour, const std::u16string& offText,
                                      const std::u16string& onText) {
  pb::BitSwitchDesc d;
  pb::BitModeFace& f = d.face;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + kKeyW - 1);
  f.bottom = static_cast<int16_t>(y + kKeyH - 1);
  f.reg = bit;
  f.vectmaps = {{filledRect(kKeyW, kKeyH, offColour)}, {filledRect(kKeyW, kKeyH, onColour)}};
  f.texts = {offText, onText};
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  d.write = bit;
  d.mode = 2;  // invert
  return d;
}

inline pb::BitSwitchDesc loopSwitch() {
  return invertSwitch(kLoopSwitchX, kKeysY, lbBit(kLoopLb), kLoopOff, kLoopOn, u"LOOP", u"LOOP");
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kLampX, kLampY, kLampW, kLampH, u"bit scroll lamp\rPLC bit 0"),
      labelBelow(kWordLampX, kLampY, kLampW, kLampH, u"word scroll lamp\rLW 400: 0, 1, 2"),
      labelBelow(kAddX, kKeysY, kKeyW, kKeyH, u"adds 10\rto LW 410"),
      labelBelow(kSubX, kKeysY, kKeyW, kKeyH, u"takes 10\rfrom LW 410"),
      labelBelow(kStateSwitchX, kKeysY, kKeyW, kKeyH, u"word switch\rLW 400"),
      labelBelow(kLoopSwitchX, kKeysY, kKeyW, kKeyH, u"loops LW 410\rwhile LB 1500"),
      labelBelow(kMoveX, kMoveY, kMoveW, kMoveH, u"moves with\rLW 410: 0-100"),
      labelBelow(kPointSwitchX, kPathY, kKeyW, kKeyH, u"word switch\rLW 411"),
      labelBelow(kPathX[0], kPathY, kAnimW, kAnimH, u"path point\rLW 411"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  add(0x20a, [&](uint32_t at, uint32_t* end) { return pb::bitScrollLampRecords(at, bitLamp(), v, end); });
  add(0x209, [&](uint32_t at, uint32_t* end) { return pb::wordScrollLampRecords(at, wordLamp(), v, end); });
  for (const bool plus : {true, false})
    add(0x302, [&](uint32_t at, uint32_t* end) {
      return pb::wordSetRecords(at, stepButton(plus ? kAddX : kSubX, plus), v, end);
    });
  add(0x304, [&](uint32_t at, uint32_t* end) {
    return pb::wordSwitchRecords(at, stepper(kStateSwitchX, kKeysY, kStateLw, 3), v, end);
  });
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, loopSwitch(), v, end); });
  add(pb::kModeSetTimerCode,
      [&](uint32_t at, uint32_t* end) { return pb::modeSetTimerRecords(at, loopTimer(), end); });
  add(0x205, [&](uint32_t at, uint32_t* end) { return pb::moveRecords(at, movingPicture(), v, end); });
  add(0x304, [&](uint32_t at, uint32_t* end) {
    return pb::wordSwitchRecords(at, stepper(kPointSwitchX, kPathY, kPointLw, 4), v, end);
  });
  add(0x206, [&](uint32_t at, uint32_t* end) { return pb::animateRecords(at, animatedPicture(), v, end); });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"MOVE", u"scrolling and moving", build, labels}; }

}  // namespace demo::motion
