// Opening one of the demo's further screens as an operator does: the base screen's MORE key, then
// the screen's key in the screens menu; the screen counts as open when its colour shows at (20, 20).
#pragma once

#include <chrono>
#include <string>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"

namespace gui_program_test {

inline bool tapScreenAt(const DemoRun& demo, int x, int y, std::string* error) {
  return board_tool::feedTouch(demo.board.root(), board_tool::tapSamples(x, y, 1), error);
}

// After boot: waits for the base screen, then opens the further screen `win` (of colour `colour`).
inline bool openMoreScreen(const DemoRun& demo, uint16_t win, uint32_t colour, std::string* error) {
  using namespace std::chrono_literals;
  using test_support::waitFor;
  if (!demo.showsState(demo::kLampPlc0, 0, 20s)) return *error = "no base screen", false;
  if (!tapScreenAt(demo, demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2,
                   error))
    return false;
  if (!waitFor([&] { return demo.pixel(20, 20) == int(demo::kMenuColour); }, 10s))
    return *error = "no screens menu", false;
  const auto screens = demo::moreScreens();
  size_t i = 0;
  while (i < screens.size() && screens[i].window != win) ++i;
  if (i == screens.size()) return *error = "no menu key for window " + std::to_string(win), false;
  const demo::MenuPlace at = demo::menuKeyPlace(i);
  if (!tapScreenAt(demo, at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2, error)) return false;
  if (!waitFor([&] { return demo.pixel(20, 20) == int(colour); }, 10s))
    return *error = "window " + std::to_string(win) + " did not open", false;
  return true;
}

}  // namespace gui_program_test
