// The demo's further screens. The MORE key of the base screen opens the screens menu, which holds a
// key for each screen of `moreScreens()`; every screen gets a BACK key to the menu at its top right.
// A screen lays out its components in both passes of the demo writer: first with no records (the
// layout pass, offsets not yet known), then writing its records from *next.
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

// The screens menu, and the BACK key that every further screen has at its top right (the column of
// the base screen's keys, which stays free on those screens).
inline constexpr uint16_t kMenuWin = 12;
inline constexpr uint32_t kMenuColour = 0xCE79;  // light grey: the labels' ink reads on it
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

// Every further screen, in menu order.
inline std::vector<MoreScreen> moreScreens() { return {}; }

// The menu's key places: two columns under each other, then a third below the BACK key.
inline constexpr int kMenuRows = 8, kMenuRowStep = 50, kMenuTop = 40;
inline constexpr int kMenuColumnX[] = {150, 410, 680};
struct MenuPlace {
  int x, y;
};
inline MenuPlace menuKeyPlace(size_t i) {
  const size_t col = i / kMenuRows, row = i % kMenuRows;
  if (col < 2) return {kMenuColumnX[col], kMenuTop + static_cast<int>(row) * kMenuRowStep};
  const size_t r = (i - 2 * kMenuRows) + 1;  // under the BACK key
  return {kMenuColumnX[2], kMenuTop + static_cast<int>(r) * kMenuRowStep};
}
inline constexpr size_t kMenuPlaces = 3 * kMenuRows - 1;

inline Label backLabel() { return labelLeft(kBackX, kBackY, kMenuKeyW, kMenuKeyH, u"back to the menu"); }
// The labels of the menu: BACK (to the base screen), then a label left of each screen's key.
inline std::vector<Label> menuLabels() {
  std::vector<Label> out{labelLeft(kBackX, kBackY, kMenuKeyW, kMenuKeyH, u"back to base screen")};
  const auto screens = moreScreens();
  for (size_t i = 0; i < screens.size(); ++i) {
    const MenuPlace at = menuKeyPlace(i);
    out.push_back(labelLeft(at.x, at.y, kMenuKeyW, kMenuKeyH, screens[i].label));
  }
  return out;
}

// The menu window and every further screen with its BACK key, records written when `records` is given.
inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> addMoreScreens(
    pb::Project& p, uint32_t* next, std::vector<pb::RawRecord>* records) {
  std::vector<std::pair<uint16_t, pb::WinRecordDesc>> out;
  const auto screens = moreScreens();
  static_assert(kMenuPlaces >= 16);
  pb::WinRecordDesc menu = fullScreenWindow(kMenuColour);
  // 514 switches to the start screen; a screen's BACK switches to the menu.
  menu.components.push_back(
      functionKey(p.formatVersion, kBackX, kBackY, kMenuKeyW, kMenuKeyH, 514, 0, u"BACK", next, records));
  for (size_t i = 0; i < screens.size() && i < kMenuPlaces; ++i) {
    const MenuPlace at = menuKeyPlace(i);
    menu.components.push_back(functionKey(p.formatVersion, at.x, at.y, kMenuKeyW, kMenuKeyH, 513,
                                          screens[i].window, screens[i].key, next, records));
  }
  for (auto& l : labelComponents(menuLabels())) menu.components.push_back(std::move(l));
  out.emplace_back(kMenuWin, std::move(menu));
  for (const MoreScreen& s : screens) {
    auto windows = s.build(p, next, records);
    if (windows.empty()) continue;
    pb::WinRecordDesc& screen = windows.front().second;
    screen.components.push_back(functionKey(p.formatVersion, kBackX, kBackY, kMenuKeyW, kMenuKeyH, 513,
                                            kMenuWin, u"BACK", next, records));
    for (auto& l : labelComponents({backLabel()})) screen.components.push_back(std::move(l));
    for (auto& w : windows) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace demo
