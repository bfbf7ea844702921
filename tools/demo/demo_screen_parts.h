// What a further screen of the demo is written with: its whole-screen window, its components in
// both passes of the demo writer (first with no records, the layout pass, offsets not yet known;
// then writing its records from *next), its function keys, and its entry in the screens menu. A
// screen's header includes this (demo_more.h includes the screens).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace demo {

namespace pb = project_builder;

// The BACK key that every further screen has at its top right (the column of the base screen's keys,
// which stays free on those screens).
inline constexpr int kBackX = 680, kBackY = 40;

// The face of a key: a filled rectangle, pressed in another colour, with a white 16-pixel text.
inline constexpr int kMenuKeyW = 80, kMenuKeyH = 40;
inline constexpr uint16_t kMenuKeyColour = 0x001F, kMenuKeyPressedColour = 0xF800;

// A component whose records `write(at, &end)` gives: written from *next when `records` is given,
// else (the layout pass) pointing nowhere.
template <class Write>
pb::WinComponent placedComponent(int32_t code, uint32_t* next, std::vector<pb::RawRecord>* records,
                                 Write write) {
  pb::WinComponent c{code, {}, 0};
  if (records != nullptr) {
    c.rawOffset = static_cast<int32_t>(*next);
    for (auto& r : write(*next, next)) records->push_back(std::move(r));
  }
  return c;
}

// A function key of w x h at (x, y) with a plain face and `label` on it.
inline pb::WinComponent functionKey(int32_t projectFormat, int x, int y, int w, int h, int32_t code,
                                    int32_t param, const std::u16string& label, uint32_t* next,
                                    std::vector<pb::RawRecord>* records) {
  pb::FunctionKeyDesc d;
  d.face.left = static_cast<int16_t>(x);
  d.face.top = static_cast<int16_t>(y);
  d.face.right = static_cast<int16_t>(x + w - 1);
  d.face.bottom = static_cast<int16_t>(y + h - 1);
  for (uint16_t c : {kMenuKeyColour, kMenuKeyPressedColour}) {
    pb::ShapeDesc r = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, c);
    r.brushStyle = 1;
    r.brushFore = c;
    d.face.vectmaps.push_back({r});
  }
  d.face.texts = {label, label};
  d.face.textColour = 0xFFFF | (1u << 24);
  d.face.textHeight = 16;
  d.code = code;
  d.param = param;
  return placedComponent(0x305, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::functionKeyRecords(at, d, projectFormat, end);
  });
}

// A whole-screen window in one colour.
inline pb::WinRecordDesc fullScreenWindow(uint32_t colour) {
  pb::WinRecordDesc w;
  w.right = kScreenW - 1;
  w.bottom = kScreenH - 1;
  w.brushStyle = 1;
  w.brushFore = w.brushBack = colour;
  return w;
}

// One of the further screens.
struct MoreScreen {
  uint16_t window;
  std::u16string key;    // the menu key's face, a few letters
  std::u16string label;  // beside the menu key: what the screen shows
  // The screen's window (its components and their labels; the BACK key is added to it) first, then
  // any windows of its own (keypads, pop-ups).
  std::vector<std::pair<uint16_t, pb::WinRecordDesc>> (*build)(pb::Project& p, uint32_t* next,
                                                               std::vector<pb::RawRecord>* records);
  std::vector<Label> (*labels)();  // the labels on the screen, as `build` adds them
};

}  // namespace demo
