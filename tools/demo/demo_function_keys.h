// The demo's function keys in the right column of its base screen: a switch to the settings screen
// (grade 3), the same screen as a pop-up, a plain pop-up with its close key, a screen print, a
// screen capture onto USB disk 1, and the entry of the grade password. The settings screen has a key back to
// the base screen and a close key for when it is open as a pop-up. Shared by the demo writer and the tests
// that drive the demo through the real programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace demo {

inline constexpr int kKeyW = 80, kKeyH = 40;
// The printer of the demo, and PRINT's parameter: the screen at the printer's own magnification
// (scale 10 in byte 2) with the window backgrounds (group 0x20).
inline constexpr int32_t kDemoPrinterModel = 5;
inline constexpr int32_t kPrintAtScale10 = 10 << 16 | 0x20;
struct KeyPlace {
  int x, y;
  int cx() const { return x + kKeyW / 2; }
  int cy() const { return y + kKeyH / 2; }
};
// On the base screen.
inline constexpr KeyPlace kKeySettings{680, 40}, kKeySettingsPopUp{680, 95}, kKeyPopUp{680, 150},
    kKeyPrint{680, 205}, kKeyCapture{680, 260}, kKeyMore{680, 315};
// The password entry (LW 9040-9041, four hidden digits), typed on the keyboard.
inline constexpr KeyPlace kPasswordEntry{680, 370};
inline constexpr uint16_t kEntryColour = 0x4208;
// On the settings screen.
inline constexpr KeyPlace kKeyBack{680, 40}, kKeyCloseSettings{680, 95};

// The settings screen: the whole screen, grade 3.
inline constexpr uint16_t kSettingsWin = 10;
inline constexpr uint8_t kSettingsGrade = 3;
inline constexpr uint32_t kSettingsColour = 0x8410;
// The pop-up and its close key (window coordinates).
inline constexpr uint16_t kPopUpWin = 11;
inline constexpr int kPopUpX = 240, kPopUpY = 120, kPopUpW = 320, kPopUpH = 160;
inline constexpr uint32_t kPopUpColour = 0xFFE0;
inline constexpr KeyPlace kKeyClosePopUp{kPopUpW - kKeyW - 10, 10};
// The grade-3 password (LW 9040-9041); no digit twice in a row, which the keyboard reader would
// take for one held key.
inline constexpr uint32_t kGrade3Password = 2468;
// Settings block words: the grade count and grade 3's password, the capture medium.
inline constexpr size_t kGradeCountWord = 256, kGrade3PasswordWord = 260, kCaptureMediumWord = 364;
inline constexpr int32_t kCaptureOnUsb1 = 2;
// The face colours of the keys: released and pressed.
inline constexpr uint16_t kKeyColour = kMenuKeyColour, kKeyPressedColour = kMenuKeyPressedColour;

// The keys of the numeric entry's keypad window (window coordinates), row by row.
inline constexpr int kKeypadCols = 4, kKeypadRows = 3;
inline constexpr int kKeypadKeyW = 44, kKeypadKeyH = 32, kKeypadMargin = 6, kKeypadGap = 5;
inline constexpr char kKeypadChars[] = "1234567890.\r";
// A keypad key's place in the keypad window.
inline KeyPlace keypadKey(char c) {
  const int i = static_cast<int>(std::string_view(kKeypadChars).find(c));
  return KeyPlace{kKeypadMargin + (i % kKeypadCols) * (kKeypadKeyW + kKeypadGap),
                  kKeypadMargin + (i / kKeypadCols) * (kKeypadKeyH + kKeypadGap)};
}

// The panel keys that step the numeric entry, bound by the base screen's key table (one invisible
// key-table key each): Prev and Next move the caret (the first Next gives the entry the focus), Up
// steps the digit under it, Enter ends the input.
inline constexpr uint8_t kPanelPrevCode = 11, kPanelNextCode = 12, kPanelEnterCode = 13, kPanelUpCode = 14;
// The window operations of the key table.
inline constexpr int32_t kKeyFuncPrev = 1, kKeyFuncNext = 2, kKeyFuncExe = 3, kKeyFuncUp = 5;

// The labels left of the base screen's keys and the password entry.
inline std::vector<Label> keyLabels() {
  auto left = [](const KeyPlace& at, const char16_t* text) {
    return labelLeft(at.x, at.y, kKeyW, kKeyH, text);
  };
  return {left(kKeySettings, u"settings, grade 3"), left(kKeySettingsPopUp, u"settings as pop-up"),
          left(kKeyPopUp, u"opens a pop-up"),       left(kKeyPrint, u"prints the screen"),
          left(kKeyCapture, u"screen to USB disk"), left(kKeyMore, u"menu of more screens"),
          left(kPasswordEntry, u"grade password")};
}
// The labels of the settings screen's keys and of the pop-up's close key.
inline std::vector<Label> settingsLabels() {
  return {labelLeft(kKeyBack.x, kKeyBack.y, kKeyW, kKeyH, u"back to base screen"),
          labelLeft(kKeyCloseSettings.x, kKeyCloseSettings.y, kKeyW, kKeyH, u"closes the pop-up")};
}
inline std::vector<Label> popUpLabels() {
  return {labelLeft(kKeyClosePopUp.x, kKeyClosePopUp.y, kKeyW, kKeyH, u"closes this pop-up")};
}

struct FunctionKeys {
  std::vector<project_builder::WinComponent> base;    // into the base screen
  std::vector<project_builder::WinComponent> keypad;  // into the numeric entry's keypad window
  std::vector<std::pair<uint16_t, project_builder::WinRecordDesc>> windows;
};

// The keys, their windows and the settings they need. With `records` the key records are written
// from *next on (next left behind them), else the table entries point nowhere (the layout pass).
inline FunctionKeys addFunctionKeys(project_builder::Project& p, uint32_t* next,
                                    std::vector<project_builder::RawRecord>* records) {
  namespace pb = project_builder;
  p.setSetting32(kGradeCountWord, 4);
  p.setSetting32(kGrade3PasswordWord, static_cast<int32_t>(kGrade3Password));
  p.setSetting32(kCaptureMediumWord, kCaptureOnUsb1);
  // PRINT prints on the project's printer plug-in (scripts/run.sh installs it as this model).
  pb::setPrinter(p, kDemoPrinterModel, 0);
  // The component of a function key, its records written when `records` is given.
  auto place = [&](const pb::FunctionKeyDesc& d) {
    return placedComponent(0x305, next, records, [&](uint32_t at, uint32_t* end) {
      return pb::functionKeyRecords(at, d, p.formatVersion, end);
    });
  };
  auto sizedKey = [&](int x, int y, int w, int h, int32_t code, int32_t param, const std::u16string& label) {
    return functionKey(p.formatVersion, x, y, w, h, code, param, label, next, records);
  };
  auto key = [&](const KeyPlace& at, int32_t code, int32_t param, const char16_t* label) {
    return sizedKey(at.x, at.y, kKeyW, kKeyH, code, param, label);
  };
  auto passwordEntry = [&] {
    pb::DigitEntryDesc d;
    pb::BitModeFace& f = d.entry.face;
    f.left = static_cast<int16_t>(kPasswordEntry.x);
    f.top = static_cast<int16_t>(kPasswordEntry.y);
    f.right = static_cast<int16_t>(kPasswordEntry.x + kKeyW - 1);
    f.bottom = static_cast<int16_t>(kPasswordEntry.y + kKeyH - 1);
    f.reg.serverId = 1;
    f.reg.regType = 255;
    f.reg.addrUnit = 2;
    f.reg.elemBytes = 2;
    f.reg.address = 9040;
    f.reg.count = 2;
    pb::ShapeDesc r = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, kEntryColour);
    r.brushStyle = 1;
    r.brushFore = kEntryColour;
    f.vectmaps = {{r}, {r}};
    f.texts = {std::nullopt, std::nullopt};
    d.entry.editLeft = 4, d.entry.editTop = 4, d.entry.editRight = kKeyW - 5, d.entry.editBottom = kKeyH - 5;
    d.trait.type = 4;  // hidden digits
    d.trait.intDigits = 4;
    d.trait.hs = 9999;
    d.trait.ls = 0;
    d.trait.fontColour = 0xFFFF | (1u << 24);
    d.trait.fontHeight = 20;
    pb::WinComponent c{0x306, {}, 0};
    if (records != nullptr) {
      c.rawOffset = static_cast<int32_t>(*next);
      for (auto& rec : pb::digitEntryRecords(*next, d, p.formatVersion, next))
        records->push_back(std::move(rec));
    }
    return c;
  };
  FunctionKeys k;
  k.base = {key(kKeySettings, 513, kSettingsWin, u"SET"),
            key(kKeySettingsPopUp, 517, kSettingsWin, u"SET+"),
            key(kKeyPopUp, 517, kPopUpWin, u"POP"),
            key(kKeyPrint, 769, kPrintAtScale10, u"PRINT"),
            key(kKeyCapture, 770, 0, u"SHOT"),
            key(kKeyMore, 513, kMenuWin, u"MORE"),
            passwordEntry()};
  // The key table: 1 x 1 keys without a look in the top-left corner; a press does nothing.
  for (const auto& [code, func] : {std::pair<uint8_t, int32_t>{kPanelPrevCode, kKeyFuncPrev},
                                   {kPanelNextCode, kKeyFuncNext},
                                   {kPanelEnterCode, kKeyFuncExe},
                                   {kPanelUpCode, kKeyFuncUp}}) {
    pb::FunctionKeyDesc d;
    d.face.right = 0;
    d.face.bottom = 0;
    d.code = 1297;
    d.param = func << 8 | code;
    k.base.push_back(place(d));
  }
  pb::WinRecordDesc settings;
  settings.right = kScreenW - 1;
  settings.bottom = kScreenH - 1;
  settings.brushStyle = 1;
  settings.brushFore = settings.brushBack = kSettingsColour;
  settings.grade = kSettingsGrade;
  settings.components = {key(kKeyBack, 514, 0, u"BACK"), key(kKeyCloseSettings, 518, 0, u"CLOSE")};
  for (auto& l : labelComponents(settingsLabels())) settings.components.push_back(std::move(l));
  pb::WinRecordDesc pop;
  pop.left = kPopUpX;
  pop.top = kPopUpY;
  pop.right = kPopUpX + kPopUpW - 1;
  pop.bottom = kPopUpY + kPopUpH - 1;
  pop.brushStyle = 1;
  pop.brushFore = pop.brushBack = kPopUpColour;
  pop.components = {key(kKeyClosePopUp, 518, 0, u"CLOSE")};
  for (auto& l : labelComponents(popUpLabels())) pop.components.push_back(std::move(l));
  k.windows = {{kSettingsWin, settings}, {kPopUpWin, pop}};
  for (auto& w : addMoreScreens(p, next, records)) k.windows.push_back(std::move(w));
  // The numeric entry's keypad: character keys and Enter.
  for (int i = 0; i < kKeypadRows * kKeypadCols; ++i) {
    const char c = kKeypadChars[i];
    const int x = kKeypadMargin + (i % kKeypadCols) * (kKeypadKeyW + kKeypadGap);
    const int y = kKeypadMargin + (i / kKeypadCols) * (kKeypadKeyH + kKeypadGap);
    k.keypad.push_back(c == '\r' ? sizedKey(x, y, kKeypadKeyW, kKeypadKeyH, 257, 0, u"ENT")
                                 : sizedKey(x, y, kKeypadKeyW, kKeypadKeyH, 261, c, std::u16string(1, c)));
  }
  return k;
}

}  // namespace demo
