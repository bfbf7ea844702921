// The demo's further screens. The MORE key of the base screen opens the screens menu, which holds a
// key for each screen of `moreScreens()`; every screen gets a BACK key to the menu at its top right.
// Each screen has a header of its own, written with demo_screen_parts.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_accounts.h"
#include "tools/demo/demo_alarm_views.h"
#include "tools/demo/demo_bars.h"
#include "tools/demo/demo_browser.h"
#include "tools/demo/demo_charts.h"
#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_lists.h"
#include "tools/demo/demo_meters.h"
#include "tools/demo/demo_motion.h"
#include "tools/demo/demo_notes.h"
#include "tools/demo/demo_pad.h"
#include "tools/demo/demo_pinyin.h"
#include "tools/demo/demo_plc_control.h"
#include "tools/demo/demo_plc_views.h"
#include "tools/demo/demo_recipe.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_screens.h"
#include "tools/demo/demo_shapes.h"
#include "tools/demo/demo_tables.h"
#include "tools/demo/demo_timers.h"
#include "tools/demo/demo_trend.h"
#include "tools/demo/demo_video.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace demo {

namespace pb = project_builder;

// The screens menu.
inline constexpr uint16_t kMenuWin = 12;
inline constexpr uint32_t kMenuColour = 0xCE79;  // light grey: the labels' ink reads on it

// Every further screen, in menu order.
inline std::vector<MoreScreen> moreScreens() {
  return {
      {pinyin::kWin, u"PINYIN", u"pinyin input", pinyin::build, pinyin::labels},
      motion::screen(),
      bars::screen(),
      plc_control::screen(),
      meters::screen(),
      video::screen(),
      shapes::screen(),
      tables::screen(),
      accounts::screen(),
      notes::screen(),
      pad::screen(),
      lists::screen(),
      browser::screen(),
      charts::screen(),
      recipe::screen(),
      plc_views::screen(),
      timers::screen(),
      // After the PLC control screen: its lists are written again with the trend sampler.
      trend::screen(),
      alarm_views::screen(),
  };
}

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
