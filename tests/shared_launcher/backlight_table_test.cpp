// The backlight switch of every panel model, as the launcher switches it at start-up and the panel
// program on the operator's and the screen saver's demand.
#include <gtest/gtest.h>

#include "shared/panel_models.h"

namespace {

TEST(BackLightTable, LineAndPolarityByModel) {
  struct Case {
    int model, version, line, sign;
  } cases[] = {
      {0, 100, 14, 1},   {1, 100, 14, 0},   {6, 100, 14, 0},   {7, 100, 27, 0},   {10, 100, 27, 0},
      {11, 100, 14, 0},  {16, 100, 14, 1},  {18, 100, 14, 1},  {19, 100, 14, 0},  {24, 100, 14, 1},
      {25, 100, 14, 0},  {30, 100, 14, 1},  {32, 140, 14, 0},  {32, 141, 14, 1},  {34, 100, 27, 0},
      {35, 100, 27, 0},  {36, 100, 14, 1},  {43, 100, 14, 1},  {50, 100, 14, 1},  {52, 100, 14, 1},
      {58, 100, 14, 1},  {59, 100, 14, 0},  {76, 100, 14, 1},  {78, 100, 14, 1},  {89, 100, 14, 0},
      {90, 100, 89, 1},  {100, 100, 89, 1}, {109, 100, 89, 1}, {110, 100, 20, 1}, {111, 100, 20, 1},
      {112, 100, 78, 1}, {129, 100, 78, 1}, {130, 100, 0, 0},  {229, 100, 0, 0},  {230, 140, 14, 0},
      {230, 141, 14, 1}, {231, 100, 27, 0}, {232, 100, 14, 1}, {233, 100, 89, 1}, {234, 100, 89, 1},
      {235, 100, 0, 0},  {255, 100, 0, 0},  {-1, 100, 0, 0},   {256, 100, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel::backLightLine(c.model), c.line) << c.model;
    EXPECT_EQ(panel::backLightSign(c.model, c.version), c.sign) << c.model << " version " << c.version;
  }
  for (int m = 0; m < 256; ++m) EXPECT_EQ(panel::backLightByPwm(m), m == 25 || m == 26) << m;
}

}  // namespace
