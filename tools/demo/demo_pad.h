// The demo's screen "Pad", reached through the screens menu: a drawing pad of 300 x 200 on a white
// background in a dark frame, and function keys for its pen (pen, eraser, area clear; widths 1 and
// 5; red and blue) and for clearing it (codes 1025-1028). Shared by the demo writer and the tests
// that drive the screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/notes.h"

namespace demo::pad {

namespace pb = project_builder;

inline constexpr uint16_t kWin = 46;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it

inline constexpr int kPadX = 40, kPadY = 40, kPadW = 300, kPadH = 200;
inline constexpr uint16_t kPadBack = 0xFFFF, kPadFrame = 0x2104;
inline constexpr int32_t kPadFrameWidth = 2;
inline constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

struct Key {
  int x, y;
  int32_t code, param;
  const char16_t* face;
  const char16_t* label;
};
inline constexpr int kKeyX[2] = {360, 462}, kKeyY[4] = {40, 120, 200, 280};
inline constexpr Key kKeys[8] = {
    {kKeyX[0], kKeyY[0], 1025, 0, u"PEN", u"pen\rLW 9006 = 0"},
    {kKeyX[1], kKeyY[0], 1025, 1, u"ERASE", u"eraser\rLW 9006 = 1"},
    {kKeyX[0], kKeyY[1], 1025, 2, u"AREA", u"area clear\rLW 9006 = 2"},
    {kKeyX[1], kKeyY[1], 1028, 0, u"CLEAR", u"clears the pad"},
    {kKeyX[0], kKeyY[2], 1026, 1, u"W 1", u"pen width 1\rLW 9007"},
    {kKeyX[1], kKeyY[2], 1026, 5, u"W 5", u"pen width 5\rLW 9007"},
    {kKeyX[0], kKeyY[3], 1027, kRed, u"RED", u"red pen\rLW 9008"},
    {kKeyX[1], kKeyY[3], 1027, kBlue, u"BLUE", u"blue pen\rLW 9008"},
};
// The keys by what they do.
inline const Key& key(int32_t code, int32_t param) {
  for (const Key& k : kKeys)
    if (k.code == code && k.param == param) return k;
  return kKeys[0];
}

inline pb::DrawingPadDesc padDesc() {
  pb::DrawingPadDesc d;
  d.left = kPadX;
  d.top = kPadY;
  d.right = kPadX + kPadW - 1;
  d.bottom = kPadY + kPadH - 1;
  d.brushStyle = 1;
  d.brushFore = d.brushBack = kPadBack;
  d.frameWidth = kPadFrameWidth;
  d.frameColour = kPadFrame;
  return d;
}

inline std::vector<Label> labels() {
  std::vector<Label> out{labelBelow(kPadX, kPadY, kPadW, kPadH, u"drawing pad\rLW 9006-9008")};
  for (const Key& k : kKeys) out.push_back(labelBelow(k.x, k.y, kMenuKeyW, kMenuKeyH, k.label));
  return out;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(0x30a, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::drawingPadRecords(at, padDesc(), end);
  }));
  for (const Key& k : kKeys)
    w.components.push_back(
        functionKey(v, k.x, k.y, kMenuKeyW, kMenuKeyH, k.code, k.param, k.face, next, records));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"PAD", u"drawing pad", build, labels}; }

}  // namespace demo::pad
