// The demo's pinyin screen: a text entry on LW 600-615 in the 16-pixel bitmap font (its Chinese
// drawn from "hzk16"), the pinyin switch LB 9100, and two word set buttons that page the
// candidates on LW 9150 by 8. A tap on the entry opens its letter keypad (26 letters, backspace,
// Esc and Enter); with pinyin on, the letters typed show their characters in the pinyin window
// at the screen's top left, and a touch on one puts it into the entry. Shared by the demo writer
// and the tests that drive the demo through the real programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_text_entry.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/text_entries.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::pinyin {

namespace pb = project_builder;

inline constexpr uint16_t kWin = 40, kKeypadWin = 41;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey-blue: the labels read on it

// The entry: 16 words, 32 bytes (16 Chinese characters).
inline constexpr uint32_t kTextLw = 600;
inline constexpr int16_t kTextWords = 16;
// The field's look is the base screen's text entry's (demo_text_entry.h).
inline constexpr int kEntryX = 40, kEntryY = 80, kEntryW = 320, kEntryH = 40, kEditInset = kTextEditInset;
inline constexpr uint32_t kInk = 0x0010;  // navy, the bitmap font (no TrueType number)
inline constexpr int16_t kInkHeight = 16;

// The switch and the paging buttons.
inline constexpr uint32_t kSwitchLb = 9100, kPageLw = 9150;
inline constexpr int kKeyW = 80, kKeyH = 40;
inline constexpr int kSwitchX = 400, kSwitchY = 80;
inline constexpr int kPageBackX = 400, kPageOnX = 500, kPageY = 160;
inline constexpr uint16_t kOffFace = 0x4208, kOnFace = 0x07E0, kPageFace = 0x001F, kPagePressed = 0xF800;
inline constexpr int32_t kPageStep = 8, kPageMax = 200;

// The letter keypad, at its recorded place below the components: three rows of keys.
inline constexpr int kPadKeyW = 40, kPadKeyH = 36, kPadGap = 4, kPadMargin = 6;
inline constexpr int kPadCols = 10, kPadRows = 3;
inline constexpr int kPadW = 2 * kPadMargin + kPadCols * (kPadKeyW + kPadGap) - kPadGap;
inline constexpr int kPadH = 2 * kPadMargin + kPadRows * (kPadKeyH + kPadGap) - kPadGap;
inline constexpr int kPadX = (kScreenW - kPadW) / 2, kPadY = 240;
inline constexpr uint16_t kPadColour = 0x5AEB;
// The keys row by row: the letters, then '<' backspace, '!' Esc and '\r' Enter.
inline constexpr std::string_view kPadKeys[kPadRows] = {"qwertyuiop", "asdfghjkl<", "zxcvbnm!\r"};

struct KeyPlace {
  int x, y;  // in the keypad window
  int w;
};
// A key's place in the keypad window; Enter is two keys wide.
inline KeyPlace padKey(char c) {
  for (int r = 0; r < kPadRows; ++r) {
    const size_t i = kPadKeys[r].find(c);
    if (i == std::string_view::npos) continue;
    const int x = kPadMargin + static_cast<int>(i) * (kPadKeyW + kPadGap);
    return {x, kPadMargin + r * (kPadKeyH + kPadGap), c == '\r' ? 2 * kPadKeyW + kPadGap : kPadKeyW};
  }
  return {0, 0, 0};
}

inline std::vector<Label> labels() {
  return {labelBelow(kEntryX, kEntryY, kEntryW, kEntryH, u"text entry with pinyin\rLW 600-615"),
          labelBelow(kSwitchX, kSwitchY, kKeyW, kKeyH, u"pinyin on/off\rLB 9100"),
          labelBelow(kPageBackX, kPageY, kKeyW, kKeyH, u"candidates -8\rLW 9150"),
          labelBelow(kPageOnX, kPageY, kKeyW, kKeyH, u"candidates +8\rLW 9150")};
}

inline pb::TextEntryDesc entryDesc() {
  VRegAddr reg = lwWord(kTextLw);
  reg.count = kTextWords;
  pb::TextEntryDesc d = textEntryAt(kEntryX, kEntryY, kEntryW, kEntryH, reg);
  // The keypad where its record puts it (placement 3: as recorded).
  d.entry.keypad = pb::KeypadDesc{1, kKeypadWin, 3, 3};
  d.fontColour = kInk;
  d.fontHeight = kInkHeight;
  d.align = 0;
  return d;
}

// A face of two filled states with a white text each.
inline pb::BitModeFace keyFace(int x, int y, const VRegAddr& reg, uint16_t off, uint16_t on,
                               const std::u16string& offText, const std::u16string& onText) {
  pb::BitModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + kKeyW - 1);
  f.bottom = static_cast<int16_t>(y + kKeyH - 1);
  f.reg = reg;
  for (uint16_t c : {off, on}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, c);
    s.brushStyle = 1;
    s.brushFore = c;
    f.vectmaps.push_back({s});
  }
  f.texts = {offText, onText};
  f.textColour = 0xFFFF | (1u << 24);
  f.textHeight = 16;
  return f;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc screen = fullScreenWindow(kColour);
  const pb::TextEntryDesc entry = entryDesc();
  screen.components.push_back(placedComponent(0x307, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::textEntryRecords(at, entry, v, end);
  }));
  pb::BitSwitchDesc sw;
  sw.face = keyFace(kSwitchX, kSwitchY, lbBit(kSwitchLb), kOffFace, kOnFace, u"OFF", u"ON");
  sw.write = lbBit(kSwitchLb);
  sw.mode = 2;  // inverts
  screen.components.push_back(placedComponent(0x303, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::bitSwitchRecords(at, sw, v, end);
  }));
  // Modes 8 and 9: add or take the step, bounded.
  for (const auto& [x, mode, bound, text] :
       {std::tuple{kPageBackX, uint16_t{9}, 0, u"-8"}, std::tuple{kPageOnX, uint16_t{8}, kPageMax, u"+8"}}) {
    pb::WordSetDesc set;
    set.face = keyFace(x, kPageY, lwWord(kPageLw), kPageFace, kPagePressed, text, text);
    set.mode = mode;
    set.p = {kPageStep, bound, 0, 0};
    screen.components.push_back(placedComponent(0x302, next, records, [&](uint32_t at, uint32_t* end) {
      return pb::wordSetRecords(at, set, v, end);
    }));
  }
  for (auto& l : labelComponents(labels())) screen.components.push_back(std::move(l));

  pb::WinRecordDesc pad;
  pad.left = kPadX;
  pad.top = kPadY;
  pad.right = kPadX + kPadW - 1;
  pad.bottom = kPadY + kPadH - 1;
  pad.brushStyle = 1;
  pad.brushFore = pad.brushBack = kPadColour;
  pad.frameColour = kTextFrame;
  pad.frameByte = 2;
  for (std::string_view row : kPadKeys)
    for (char c : row) {
      const KeyPlace at = padKey(c);
      const int32_t code = c == '<' ? 258 : c == '!' ? 260 : c == '\r' ? 257 : 261;
      const std::u16string face = c == '<'    ? u"BS"
                                  : c == '!'  ? u"ESC"
                                  : c == '\r' ? u"ENTER"
                                              : std::u16string(1, c);
      pad.components.push_back(
          functionKey(v, at.x, at.y, at.w, kPadKeyH, code, code == 261 ? c : 0, face, next, records));
    }
  return {{kWin, std::move(screen)}, {kKeypadWin, std::move(pad)}};
}

}  // namespace demo::pinyin
