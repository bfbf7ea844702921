// The demo's screen "Notes", reached through the screens menu: displays that show registers and
// take no input. A numeric display of PLC word 100 (the word the base screen's word lamp and
// switch use), a numeric display of PLC word 101 (the held set button's word) scaled from 0-800
// onto 0.0-100.0 that blinks above its upper limit, and a text display of the pinyin letters
// typed so far (LW 9152-9167); a notepad of 4 lines of 20 bytes on LW 700-739, typed on the
// keyboard with its caret placed by touch or moved by four caret keys, Enter writing the words.
// Shared by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_text_entry.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/notes.h"
#include "tools/projectbuilder/text_entries.h"

namespace demo::notes {

namespace pb = project_builder;

inline constexpr uint16_t kWin = 45;
inline constexpr uint32_t kColour = 0xEF5D;  // light grey: the labels read on it

// The displays: white fields with a dark frame, as the text entries, their text navy.
inline constexpr int kDispY = 40, kDispH = 40, kDispInset = kTextEditInset;
inline constexpr int kWordDispX = 40, kScaledDispX = 200, kDigitDispW = 120;
inline constexpr int kLettersDispX = 40, kLettersDispY = 130, kLettersDispW = 340;
inline constexpr uint32_t kInk = kTextInk;
inline constexpr int16_t kInkHeight = kTextInkHeight;
// PLC word 101 from 0-800 onto 0.0-100.0 (display upper 1000 in tenths); above 800 it blinks red.
inline constexpr uint32_t kScaledFrom = 800, kScaledTo = 1000;
inline constexpr uint32_t kOverColour = 0xF800;
inline constexpr uint32_t kLettersLw = 9152;
inline constexpr int16_t kLettersWords = 16;

// The notepad: 4 lines of 20 bytes, all four visible in bands of 22 pixels, the font 16 high.
inline constexpr uint32_t kNoteLw = 700;
inline constexpr uint16_t kNoteLines = 4, kNoteLength = 20;
inline constexpr int kNoteX = 40, kNoteY = 230, kNoteW = 400, kNoteH = 96;
inline constexpr int16_t kNoteInkHeight = 16;
// The caret keys (function code 262): left, right, up, down, two by two right of the notepad.
inline constexpr int kCaretKeyX[2] = {470, 580}, kCaretKeyY[2] = {230, 310};
inline constexpr int32_t kCaretCode = 262;
struct CaretKey {
  int x, y;
  int32_t direction;  // 2 left, 3 right, 0 up, 1 down
  const char16_t* face;
  const char16_t* label;
};
inline constexpr CaretKey kCaretKeys[4] = {
    {kCaretKeyX[0], kCaretKeyY[0], 2, u"<", u"caret left"},
    {kCaretKeyX[1], kCaretKeyY[0], 3, u">", u"caret right"},
    {kCaretKeyX[0], kCaretKeyY[1], 0, u"UP", u"caret up"},
    {kCaretKeyX[1], kCaretKeyY[1], 1, u"DOWN", u"caret down"},
};

inline pb::NotepadDesc notepad() {
  VRegAddr reg = lwWord(kNoteLw);
  reg.count = kNoteLines * kNoteLength / 2;
  pb::NotepadDesc d;
  d.entry = textEntryAt(kNoteX, kNoteY, kNoteW, kNoteH, reg).entry;
  d.fontColour = kInk;
  d.fontHeight = kNoteInkHeight;
  d.options = uint32_t{kNoteLines} << 24;  // visible lines
  d.lines = kNoteLines;
  d.lineLength = kNoteLength;
  return d;
}

// A numeric display of five digits at (x, y).
inline pb::DigitEntryDesc digitDisplayAt(int x, int y, const VRegAddr& reg) {
  pb::DigitEntryDesc d;
  d.entry = textEntryAt(x, y, kDigitDispW, kDispH, reg).entry;
  d.trait.type = 0;
  d.trait.intDigits = 5;
  d.trait.fracDigits = 0;
  d.trait.hs = 32767;
  d.trait.ls = static_cast<uint32_t>(-32768);
  d.trait.fontColour = kInk;
  d.trait.fontHeight = kInkHeight;
  d.trait.align = 1;
  d.upperColour = d.lowerColour = kInk & 0xFFFF;
  return d;
}

inline pb::DigitEntryDesc digitDisplay(int x, const VRegAddr& reg) { return digitDisplayAt(x, kDispY, reg); }

// PLC word 100 as it stands.
inline pb::DigitEntryDesc wordDisplay() { return digitDisplay(kWordDispX, plcWord(kWordPlc)); }

// PLC word 101 scaled, one decimal, blinking in red above 100.0.
inline pb::DigitEntryDesc scaledDisplay() {
  pb::DigitEntryDesc d = digitDisplay(kScaledDispX, plcWord(kWordSetPlc));
  d.trait.scaled = 1;
  d.trait.intDigits = 3;
  d.trait.fracDigits = 1;
  d.trait.hs = kScaledFrom;
  d.trait.ls = 0;
  d.trait.hd = kScaledTo;
  d.trait.ld = 0;
  d.options = 0x2 | (1u << 24) | (1u << 28);  // upper blink; both display limits in tenths
  d.upperColour = kOverColour;
  return d;
}

inline pb::TextEntryDesc lettersDisplay() {
  VRegAddr reg = lwWord(kLettersLw);
  reg.count = kLettersWords;
  pb::TextEntryDesc d = textEntryAt(kLettersDispX, kLettersDispY, kLettersDispW, kDispH, reg);
  d.fontColour = kInk;
  d.fontHeight = kInkHeight;
  d.align = 0;
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kWordDispX, kDispY, kDigitDispW, kDispH, u"number display\rPLC word 100"),
      labelBelow(kScaledDispX, kDispY, kDigitDispW, kDispH, u"PLC word 101 scaled\rblinks above 100.0"),
      labelBelow(kLettersDispX, kLettersDispY, kLettersDispW, kDispH,
                 u"text display: pinyin letters\rLW 9152-9167"),
      labelBelow(kNoteX, kNoteY, kNoteW, kNoteH, u"notepad, 4 lines of 20 bytes\rLW 700-739"),
      labelBelow(kCaretKeys[0].x, kCaretKeys[0].y, kMenuKeyW, kMenuKeyH, kCaretKeys[0].label),
      labelBelow(kCaretKeys[1].x, kCaretKeys[1].y, kMenuKeyW, kMenuKeyH, kCaretKeys[1].label),
      labelBelow(kCaretKeys[2].x, kCaretKeys[2].y, kMenuKeyW, kMenuKeyH, kCaretKeys[2].label),
      labelBelow(kCaretKeys[3].x, kCaretKeys[3].y, kMenuKeyW, kMenuKeyH, kCaretKeys[3].label),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  for (const pb::DigitEntryDesc& d : {wordDisplay(), scaledDisplay()})
    add(0x203, [&](uint32_t at, uint32_t* end) { return pb::digitEntryRecords(at, d, v, end); });
  add(0x204, [&](uint32_t at, uint32_t* end) { return pb::textEntryRecords(at, lettersDisplay(), v, end); });
  add(0x30b, [&](uint32_t at, uint32_t* end) { return pb::notepadRecords(at, notepad(), v, end); });
  for (const CaretKey& k : kCaretKeys)
    w.components.push_back(
        functionKey(v, k.x, k.y, kMenuKeyW, kMenuKeyH, kCaretCode, k.direction, k.face, next, records));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"NOTES", u"displays and notes", build, labels}; }

}  // namespace demo::notes
