// The demo's screen "Recipe", reached through the screens menu: a numeric entry of the recipe index
// (LW 9000), numeric entries of PLC words 100-109 and numeric displays of the recipe words RWI 0-9
// at that index; an upload button ("TO RWI") copies PLC words 100-199 into RWI 0-99, a download
// button ("TO PLC") copies them back. A data-transfer button copies PLC words 100-103 into LW
// 1410-1413 (LW 500-503 hold the base screen's macro words), shown beside displays of both; a
// second one copies them into LW 1400-1403 when LB 120 turns on and resets the bit, which a switch
// sets. Shared by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_screens.h"
#include "tools/demo/demo_text_entry.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/recipes.h"

namespace demo::recipe {

namespace pb = project_builder;

inline constexpr uint16_t kWin = 55;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it

// The recipe block: PLC words 100-199 and RWI words 0-99 at the index of LW 9000.
inline constexpr uint32_t kIndexLw = 9000;
inline constexpr uint32_t kPlcFirst = 100;
inline constexpr int16_t kBlockWords = 100;
inline constexpr uint8_t kRwiType = 251;
// The transfers: PLC words 100-103 into LW 1410-1413 on a press, into LW 1400-1403 on LB 120.
inline constexpr int16_t kCopyWords = 4;
inline constexpr uint32_t kCopyLw = 1410, kTriggerCopyLw = 1400, kTriggerLb = 120;
inline constexpr uint32_t kRisingWithReset = 0x4 | 0x10000;

// Row 1: the index entry and the two recipe buttons.
inline constexpr int kRow1 = 40, kButtonW = 100, kButtonH = 40;
inline constexpr int kIndexX = 40, kIndexW = 100, kUploadX = 200, kDownloadX = 340;
// Rows 2 and 3: ten entries of PLC words 100-109, ten displays of RWI 0-9.
inline constexpr int kRow2 = 120, kRow3 = 200, kCellX = 40, kCellStep = 72, kCellW = 52, kCellH = 32;
inline constexpr int kCells = 10;
// Row 4: the transfer button, displays of LW 1410-1413 and of PLC words 100-103.
inline constexpr int kRow4 = 280, kCopyX = 40, kCopyLwX = 184, kCopyPlcX = 472;
// Row 5: the switch on LB 120, the triggered transfer button, displays of LW 1400-1403.
inline constexpr int kRow5 = 370, kSwitchX = 40, kTriggerX = 184, kTriggerLwX = 328;

inline constexpr uint32_t kInk = kTextInk;
inline constexpr int16_t kInkHeight = 16, kCellInkHeight = 12;  // five digits fit a cell
inline constexpr uint16_t kSwitchOff = 0x7BEF, kSwitchOn = 0x07E0;

inline int cellX(int i) { return kCellX + i * kCellStep; }

inline VRegAddr plcBlock(uint32_t first, int16_t count) {
  VRegAddr a = plcWord(first);
  a.count = count;
  return a;
}
inline VRegAddr lwBlock(uint32_t first, int16_t count) {
  VRegAddr a = lwWord(first);
  a.count = count;
  return a;
}
inline VRegAddr rwiWord(uint32_t word) {
  VRegAddr a = lwWord(word);
  a.regType = kRwiType;
  return a;
}

// A numeric field of w x h at (x, y) on reg: 5 digits, right aligned; an entry takes the base
// screen's numeric keypad.
inline pb::DigitEntryDesc numberField(int x, int y, int w, int h, const VRegAddr& reg, bool entry) {
  pb::DigitEntryDesc d;
  d.entry = textEntryAt(x, y, w, h, reg).entry;
  if (entry) d.entry.keypad = pb::KeypadDesc{1, kNumKeypadWin, 1, 1};
  d.trait.type = 0;
  d.trait.intDigits = 5;
  d.trait.fracDigits = 0;
  d.trait.hs = 65535;
  d.trait.ls = 0;
  d.trait.fontColour = kInk;
  d.trait.fontHeight = w < kIndexW ? kCellInkHeight : kInkHeight;
  d.trait.align = 1;
  d.upperColour = d.lowerColour = kInk & 0xFFFF;
  return d;
}

// A key face of w x h at (x, y) on reg: the menu keys' colours, `text` on it.
inline pb::BitModeFace keyFace(int x, int y, const VRegAddr& reg, const std::u16string& text) {
  pb::BitModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + kButtonW - 1);
  f.bottom = static_cast<int16_t>(y + kButtonH - 1);
  f.reg = reg;
  for (uint16_t c : {kMenuKeyColour, kMenuKeyPressedColour}) {
    pb::ShapeDesc r = pb::shapeDesc(pb::kShapeRect, 0, 0, kButtonW - 1, kButtonH - 1, c);
    r.brushStyle = 1;
    r.brushFore = c;
    f.vectmaps.push_back({r});
  }
  f.texts = {text, text};
  f.textColour = 0xFFFF | (1u << 24);
  f.textHeight = 16;
  return f;
}

inline pb::RecipeButtonDesc recipeButton(int x, uint8_t direction, const std::u16string& text) {
  pb::RecipeButtonDesc d;
  d.face = keyFace(x, kRow1, plcBlock(kPlcFirst, kBlockWords), text);
  d.direction = direction;
  d.space = 0;  // RWI
  return d;
}
inline pb::RecipeButtonDesc uploadButton() { return recipeButton(kUploadX, 0, u"TO RWI"); }
inline pb::RecipeButtonDesc downloadButton() { return recipeButton(kDownloadX, 1, u"TO PLC"); }

inline pb::DataTranButtonDesc copyButton() {
  pb::DataTranButtonDesc d;
  d.face = keyFace(kCopyX, kRow4, plcBlock(kPlcFirst, kCopyWords), u"COPY");
  d.dest = lwBlock(kCopyLw, kCopyWords);
  return d;
}
inline pb::DataTranButtonDesc triggeredCopy() {
  pb::DataTranButtonDesc d;
  d.face = keyFace(kTriggerX, kRow5, plcBlock(kPlcFirst, kCopyWords), u"COPY LB");
  d.options = kRisingWithReset;
  d.dest = lwBlock(kTriggerCopyLw, kCopyWords);
  d.trigger = lbBit(kTriggerLb);
  return d;
}
// Sets LB 120 and shows it.
inline pb::BitSwitchDesc triggerSwitch() {
  pb::BitSwitchDesc d;
  d.face = keyFace(kSwitchX, kRow5, lbBit(kTriggerLb), u"LB 120");
  d.face.vectmaps.clear();
  for (uint16_t c : {kSwitchOff, kSwitchOn}) {
    pb::ShapeDesc r = pb::shapeDesc(pb::kShapeRect, 0, 0, kButtonW - 1, kButtonH - 1, c);
    r.brushStyle = 1;
    r.brushFore = c;
    d.face.vectmaps.push_back({r});
  }
  d.write = lbBit(kTriggerLb);
  d.mode = 0;  // set
  return d;
}

inline std::u16string number(uint32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

inline std::vector<Label> labels() {
  std::vector<Label> out = {
      labelBelow(kIndexX, kRow1, kIndexW, kButtonH, u"recipe index\rLW 9000"),
      labelBelow(kUploadX, kRow1, kButtonW, kButtonH, u"PLC 100-199\rinto RWI 0-99"),
      labelBelow(kDownloadX, kRow1, kButtonW, kButtonH, u"RWI 0-99\rinto PLC 100-199"),
  };
  for (int i = 0; i < kCells; ++i)
    out.push_back(labelBelow(cellX(i), kRow2, kCellW, kCellH, u"PLC\r" + number(kPlcFirst + i)));
  for (int i = 0; i < kCells; ++i)
    out.push_back(labelBelow(cellX(i), kRow3, kCellW, kCellH, u"RWI\r" + number(i)));
  out.push_back(labelBelow(kCopyX, kRow4, kButtonW, kButtonH, u"PLC 100-103\rinto LW 1410-1413"));
  for (int i = 0; i < kCopyWords; ++i)
    out.push_back(labelBelow(kCopyLwX + i * kCellStep, kRow4, kCellW, kCellH, u"LW\r" + number(kCopyLw + i)));
  for (int i = 0; i < kCopyWords; ++i)
    out.push_back(
        labelBelow(kCopyPlcX + i * kCellStep, kRow4, kCellW, kCellH, u"PLC\r" + number(kPlcFirst + i)));
  out.push_back(labelBelow(kSwitchX, kRow5, kButtonW, kButtonH, u"switch\rsets LB 120"));
  out.push_back(labelBelow(kTriggerX, kRow5, kButtonW, kButtonH, u"on LB 120: into\rLW 1400-1403"));
  for (int i = 0; i < kCopyWords; ++i)
    out.push_back(
        labelBelow(kTriggerLwX + i * kCellStep, kRow5, kCellW, kCellH, u"LW\r" + number(kTriggerCopyLw + i)));
  return out;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  auto field = [&](int x, int y, int wd, int h, const VRegAddr& reg, bool entry) {
    const pb::DigitEntryDesc d = numberField(x, y, wd, h, reg, entry);
    add(entry ? 0x306 : 0x203,
        [&](uint32_t at, uint32_t* end) { return pb::digitEntryRecords(at, d, v, end); });
  };
  field(kIndexX, kRow1, kIndexW, kButtonH, lwWord(kIndexLw), true);
  for (const pb::RecipeButtonDesc& d : {uploadButton(), downloadButton()})
    add(0x308, [&](uint32_t at, uint32_t* end) { return pb::recipeButtonRecords(at, d, v, end); });
  for (int i = 0; i < kCells; ++i) field(cellX(i), kRow2, kCellW, kCellH, plcWord(kPlcFirst + i), true);
  for (int i = 0; i < kCells; ++i) field(cellX(i), kRow3, kCellW, kCellH, rwiWord(i), false);
  add(0x30e, [&](uint32_t at, uint32_t* end) { return pb::dataTranButtonRecords(at, copyButton(), v, end); });
  for (int i = 0; i < kCopyWords; ++i)
    field(kCopyLwX + i * kCellStep, kRow4, kCellW, kCellH, lwWord(kCopyLw + i), false);
  for (int i = 0; i < kCopyWords; ++i)
    field(kCopyPlcX + i * kCellStep, kRow4, kCellW, kCellH, plcWord(kPlcFirst + i), false);
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, triggerSwitch(), v, end); });
  add(0x30e,
      [&](uint32_t at, uint32_t* end) { return pb::dataTranButtonRecords(at, triggeredCopy(), v, end); });
  for (int i = 0; i < kCopyWords; ++i)
    field(kTriggerLwX + i * kCellStep, kRow5, kCellW, kCellH, lwWord(kTriggerCopyLw + i), false);
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"RECIPE", u"recipes and transfers", build, labels}; }

}  // namespace demo::recipe
