// The demo's text entry: a name of 8 PLC words (16 characters) from word 200 of station 1 on device
// port 0, as a machine keeps its recipe or batch name, typed left aligned in TrueType font 1, with
// its keypad window (window 5) popping up centred at the top of the screen. Shared by the demo
// writer and the tests that drive the demo through the real programs.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/vregaddr_codec.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/text_entries.h"
#include "tools/projectbuilder/vectmaps.h"
#include "tools/projectbuilder/windows.h"

namespace demo {

inline constexpr int kTextEntryX = 220, kTextEntryY = 280, kTextEntryW = 180, kTextEntryH = 40;
inline constexpr int kTextEditInset = 4;
inline constexpr uint32_t kTextWord = 200;
inline constexpr int16_t kTextWords = 8;
// The field: white with a dark frame; pressed (taking input) pale yellow.
inline constexpr uint16_t kTextField = 0xFFFF, kTextFieldPressed = 0xFFF0, kTextFrame = 0x2104;
// Navy: colour 0 is the transparent colour of the edit image.
inline constexpr uint32_t kTextInk = 0x0010 | (1u << 24);  // TrueType font 1
inline constexpr int16_t kTextInkHeight = 20;

inline constexpr uint16_t kTextKeypadWin = 5;
inline constexpr int kTextKeypadW = 360, kTextKeypadH = 100;
inline constexpr uint16_t kTextKeypadColour = 0x5AEB;
// Placement: centred across the screen (1), at its top edge (0).
inline constexpr int32_t kTextKeypadH0 = 1, kTextKeypadV0 = 0;
// Where the keypad window lands on the 800 x 480 screen.
inline constexpr int kTextKeypadLeft = (0 + kScreenW - 1) / 2 - kTextKeypadW / 2, kTextKeypadTop = 0;

// A text entry of w x h at (x, y) on reg: white with a dark frame, pale yellow while pressed, its edit
// area kTextEditInset in from the edges.
inline project_builder::TextEntryDesc textEntryAt(int x, int y, int w, int h, const VRegAddr& reg) {
  namespace pb = project_builder;
  pb::TextEntryDesc d;
  pb::BitModeFace& f = d.entry.face;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + w - 1);
  f.bottom = static_cast<int16_t>(y + h - 1);
  f.reg = reg;
  f.texts = {std::nullopt, std::nullopt};
  for (uint16_t fill : {kTextField, kTextFieldPressed}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, kTextFrame);
    s.penWidth = 2;
    s.brushStyle = 1;
    s.brushFore = fill;
    f.vectmaps.push_back({s});
  }
  d.entry.editLeft = kTextEditInset;
  d.entry.editTop = kTextEditInset;
  d.entry.editRight = static_cast<int16_t>(w - 1 - kTextEditInset);
  d.entry.editBottom = static_cast<int16_t>(h - 1 - kTextEditInset);
  return d;
}

// The entry on its register (the demo's PLC words, kTextWords of them from kTextWord).
inline project_builder::TextEntryDesc textEntryDesc(const VRegAddr& reg) {
  namespace pb = project_builder;
  pb::TextEntryDesc d = textEntryAt(kTextEntryX, kTextEntryY, kTextEntryW, kTextEntryH, reg);
  d.entry.keypad = pb::KeypadDesc{1, kTextKeypadWin, kTextKeypadH0, kTextKeypadV0};
  d.fontColour = kTextInk;
  d.fontHeight = kTextInkHeight;
  d.align = 0;
  return d;
}

// The keypad window as recorded (placed on the screen by the entry's keypad record).
inline project_builder::WinRecordDesc textKeypadWindow() {
  project_builder::WinRecordDesc w;
  w.right = kTextKeypadW - 1;
  w.bottom = kTextKeypadH - 1;
  w.brushStyle = 1;
  w.brushFore = w.brushBack = kTextKeypadColour;
  w.frameColour = kTextFrame;
  w.frameByte = 2;
  return w;
}

}  // namespace demo
