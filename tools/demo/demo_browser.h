// The demo's screen "Files", reached through the screens menu: keys that open the file browser (the
// window of settings word 53) on its package or recipe filter, and a switch of LB 9152 that makes
// the browser's folder part a tree when it next opens. The browser shows the SD card and USB disks
// under "/disk/"; the chosen folder, file and project are in LW 9300, LW 9332 and LW 9365. Shared
// by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_pinyin.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/lists.h"

namespace demo::browser {

inline constexpr uint16_t kWin = 80;
inline constexpr uint16_t kBrowserWin = 81;  // settings word 53
inline constexpr int kBrowserSetting = 53;
inline constexpr uint32_t kColour = 0xE71C;         // light grey: the labels read on it
inline constexpr uint32_t kBrowserColour = 0xF79E;  // the browser window, near white
inline constexpr uint32_t kTreeLb = 9152;
inline constexpr int32_t kPackagesKey = 1329, kRecipesKey = 1331;
inline constexpr uint32_t kMainLw = 2000;  // the record's main register

// The screen's keys and switch.
inline constexpr int kKeyY = 100, kKeyW = 120, kKeyH = 40;
inline constexpr int kPackagesX = 60, kRecipesX = 240, kTreeX = 420;

// The browser window below the BACK key, the browser over most of it, its CLOSE key at the right.
inline constexpr int kBrowserX = 20, kBrowserY = 90, kBrowserW = 760, kBrowserH = 350;
inline constexpr int kListX = 10, kListY = 10, kListW = 620, kListH = 290;  // in the window
inline constexpr int kCloseX = 660, kCloseY = 10;
inline constexpr int16_t kFontHeight = 12;  // points: a line of 16 pixels or so
// Near black in TrueType font 1: colour 0 is the transparent one.
inline constexpr uint32_t kFontColour = 0x0001 | (1u << 24);

inline pb::FileBrowserDesc browserDesc() {
  pb::FileBrowserDesc d;
  d.left = kListX;
  d.top = kListY;
  d.right = kListX + kListW - 1;
  d.bottom = kListY + kListH - 1;
  d.reg = lwWord(kMainLw);  // not read by the lists
  d.fontColour = kFontColour;
  d.fontHeight = kFontHeight;
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kPackagesX, kKeyY, kKeyW, kKeyH, u"file browser: packages\rfunction 1329"),
      labelBelow(kRecipesX, kKeyY, kKeyW, kKeyH, u"file browser: recipes\rfunction 1331"),
      labelBelow(kTreeX, kKeyY, pinyin::kKeyW, pinyin::kKeyH, u"folders as a tree\rLB 9152"),
  };
}
inline std::vector<Label> browserLabels() {
  return {
      labelBelow(kListX, kListY, kListW, kListH, u"folders, files, projects\rLW 9300, 9332, 9365"),
      labelBelow(kCloseX, kCloseY, kMenuKeyW, kMenuKeyH, u"close\rfunction 518"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  p.setSetting32(kBrowserSetting * 4, kBrowserWin);
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(
      functionKey(v, kPackagesX, kKeyY, kKeyW, kKeyH, kPackagesKey, 0, u"PACKAGES", next, records));
  w.components.push_back(
      functionKey(v, kRecipesX, kKeyY, kKeyW, kKeyH, kRecipesKey, 0, u"RECIPES", next, records));
  pb::BitSwitchDesc sw;
  sw.face =
      pinyin::keyFace(kTreeX, kKeyY, lbBit(kTreeLb), pinyin::kOffFace, pinyin::kOnFace, u"LIST", u"TREE");
  sw.write = lbBit(kTreeLb);
  sw.mode = 2;  // inverts
  w.components.push_back(placedComponent(0x303, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::bitSwitchRecords(at, sw, v, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));

  pb::WinRecordDesc b;
  b.left = kBrowserX;
  b.top = kBrowserY;
  b.right = kBrowserX + kBrowserW - 1;
  b.bottom = kBrowserY + kBrowserH - 1;
  b.brushStyle = 1;
  b.brushFore = b.brushBack = kBrowserColour;
  const pb::FileBrowserDesc d = browserDesc();
  b.components.push_back(placedComponent(0x30d, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::fileBrowserRecords(at, d, v, end);
  }));
  b.components.push_back(
      functionKey(v, kCloseX, kCloseY, kMenuKeyW, kMenuKeyH, 518, 0, u"CLOSE", next, records));
  for (auto& l : labelComponents(browserLabels())) b.components.push_back(std::move(l));
  return {{kWin, std::move(w)}, {kBrowserWin, std::move(b)}};
}

inline MoreScreen screen() { return {kWin, u"FILES", u"file browser", build, labels}; }

}  // namespace demo::browser
