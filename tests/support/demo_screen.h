// The demo project's start screen as the panel must show it, drawn here from the rules: the base
// screen's pattern inside its three frame rings from (0, 0), and over its foot the task bar's work
// window, client area and lamp strip in the bar colour, the lamps over the strip (the fast window
// starts minimised).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The demo's 800 x 480 RGB565 pixels, row by row; without the bar, the base screen alone. The
// lamps show no touch yet, no load and no active alarm.
std::vector<uint16_t> demoStartScreen(bool withBar = true);

// Lamp i (0 touch, 1 load, 2 alarm) of the demo's strip as the rules draw it, its side x side
// pixels row by row over the bar colour: the touch lamp's circle filled in `fill` (-1: not
// filled), the others' column `level` pixels high.
std::vector<uint16_t> demoLamp(int lamp, int fill, int level);

// The load lamp shows how long the panel's main loop works per turn, which no test decides: its
// square in `screen` is taken over from `reference`, so that a screen read from a board compares
// with the reference by everything else.
void loadLampAsIn(std::vector<uint16_t>& screen, const std::vector<uint16_t>& reference);

// Where the task bar's windows stand on the start screen (screen coordinates, edges inside).
struct DemoBarFrames {
  int workLeft, workRight, clientLeft, clientRight, lampsLeft, lampsRight, top, bottom;
};
DemoBarFrames demoBarFrames();

// The first width x height RGB565 pixels of the board's frame buffer (root/dev/fb0), from where
// board.conf's fb_start puts the visible screen.
std::vector<uint16_t> boardScreen(const std::string& root, int width, int height);

// The first differing pixel as "(x, y) got G, want W", or empty when both screens are equal.
std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int width);

}  // namespace test_support
