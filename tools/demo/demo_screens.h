// The demo project's screens: a base screen with a patterned brush inside a frame of width 3, an
// empty common window, a fast-select window (it starts minimised) and the task bar with its three
// lamps. Shared by the demo writer and the tests that draw its start screen from the rules.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "shared/byteio.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/windows.h"

namespace demo {

// The panel the demo is drawn for: model 100, 800 x 480 at 16 bits.
inline constexpr int kScreenW = 800;
inline constexpr int kScreenH = 480;

inline constexpr int32_t kColorBits = 16;  // a colour project

inline constexpr uint16_t kBaseWin = 1;
inline constexpr uint16_t kCommonWin = 2;
inline constexpr uint16_t kFastWin = 3;

inline constexpr uint32_t kBaseBrushStyle = 5;  // a pattern cell
inline constexpr uint32_t kBaseFore = 0x2B5F;
inline constexpr uint32_t kBaseBack = 0xEF7D;
inline constexpr uint32_t kBaseFrame = 0x8000;
inline constexpr int kBaseFrameWidth = 3;

inline constexpr int kFastW = 240, kFastH = 90;

// The numeric entry's keypad window: 200 x 120, one colour (its record places it at (0, 0); the
// entry centres it).
inline constexpr uint16_t kNumKeypadWin = 4;
inline constexpr int kNumKeypadW = 200, kNumKeypadH = 120;
inline constexpr uint32_t kNumKeypadColour = 0x39E7;
inline constexpr uint32_t kFastColour = 0xFD20;

inline constexpr uint8_t kBarFlags = 0x1F;  // bar, touch, load and alarm lamps, fast window
inline constexpr uint8_t kBarSide = 0;      // work window left, lamps right
inline constexpr int kWorkW = 160;
inline constexpr int kBarH = 36;
inline constexpr uint32_t kBarColour = 0x4208;
inline constexpr int kLamps = 3;
// The lamps' colours (task-bar words 3-8): the touch lamp's fill for nothing taken, a refused and a
// taken touch, its outline, the load column, the alarm column.
inline constexpr uint32_t kLampColours[6] = {0xFFE0, 0xF800, 0x07E0, 0xFFFF, 0x07FF, 0xF81F};

// The windows and the task bar into p, with the settings words that name the start windows; the
// base screen holds `baseComponents`; `more` are further windows by number; the numeric entry's
// keypad window holds `keypadComponents`.
inline void addDemoScreens(project_builder::Project& p,
                           const std::vector<project_builder::WinComponent>& baseComponents = {},
                           const std::vector<std::pair<uint16_t, project_builder::WinRecordDesc>>& more = {},
                           const std::vector<project_builder::WinComponent>& keypadComponents = {}) {
  using project_builder::WinRecordDesc;
  WinRecordDesc base;
  base.right = kScreenW - 1;
  base.bottom = kScreenH - 1;
  base.brushStyle = kBaseBrushStyle;
  base.brushFore = kBaseFore;
  base.brushBack = kBaseBack;
  base.frameColour = kBaseFrame;
  base.frameByte = kBaseFrameWidth;
  base.components = baseComponents;
  WinRecordDesc common;
  common.right = kScreenW - 1;
  common.bottom = kScreenH - 1;
  WinRecordDesc fast;
  fast.right = kFastW - 1;
  fast.bottom = kFastH - 1;
  fast.brushStyle = 1;
  fast.brushFore = fast.brushBack = kFastColour;
  std::vector<std::optional<WinRecordDesc>> windows{std::nullopt, base, common, fast};
  // The numeric entry's keypad window.
  WinRecordDesc numKeypad;
  numKeypad.right = kNumKeypadW - 1;
  numKeypad.bottom = kNumKeypadH - 1;
  numKeypad.brushStyle = 1;
  numKeypad.brushFore = numKeypad.brushBack = kNumKeypadColour;
  numKeypad.components = keypadComponents;
  windows.push_back(numKeypad);
  for (const auto& [n, w] : more) {
    if (windows.size() <= n) windows.resize(n + 1u);
    windows[n] = w;
  }
  project_builder::setWindows(p, windows);
  p.setSetting32(project_builder::settings::kColorBits, kColorBits);
  p.setSetting32(project_builder::settings::kBaseWinNo, kBaseWin);
  p.setSetting32(project_builder::settings::kComWinNo, kCommonWin);
  p.setSetting32(project_builder::settings::kFastWinNo, kFastWin);
  p.taskbar.fill(0);
  p.taskbar[0] = kBarFlags;
  p.taskbar[2] = kBarSide;
  byteio::put_u16le(&p.taskbar[4], kWorkW);
  byteio::put_u16le(&p.taskbar[6], kBarH);
  byteio::put_u32le(&p.taskbar[8], kBarColour);
  for (size_t i = 0; i < std::size(kLampColours); ++i)
    byteio::put_u32le(&p.taskbar[12 + 4 * i], kLampColours[i]);
}

}  // namespace demo
