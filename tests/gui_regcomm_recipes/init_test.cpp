// Start values of the system registers and the pad and entry accessors.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/regcomm/VLwObj.h"
#include "gui/regcomm/VSafeGrade.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"

namespace recipe_test {
namespace {

template <int Model>
class InitBoard : public RecipeBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = Model;
    return o;
  }
  void SetUp() override {
    RecipeBoard::SetUp();
    if (HasFatalFailure()) return;
    glob_append_info = AppendGlobInfo{};
    glob_start_area = VStartArea{};
    globSafeGrade = 0;
  }
  void putU16(size_t off, uint16_t v) { putSram(off, le16(v)); }
  int lwWord(int n) { return static_cast<int16_t>(lwArea()[2 * n] | (lwArea()[2 * n + 1] << 8)); }
  uint32_t lwLong(int n) {
    return static_cast<uint32_t>(static_cast<uint16_t>(lwWord(n))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(lwWord(n + 1))) << 16);
  }
  int lb(int n) { return (lbArea()[n / 8] >> (n % 8)) & 1; }
  void setLw(int n, uint16_t v) {
    lwArea()[2 * n] = static_cast<uint8_t>(v);
    lwArea()[2 * n + 1] = static_cast<uint8_t>(v >> 8);
  }
  void backlight(uint16_t mn, uint16_t mx, uint16_t cur) {
    putU16(60, mn);
    putU16(62, mx);
    putU16(64, cur);
  }
};

using Model16 = InitBoard<16>;
using Model33 = InitBoard<33>;
using Model90 = InitBoard<90>;

TEST_F(Model16, BacklightDegreeUnclamped) {
  struct Case {
    uint16_t mn, mx, cur;
    int degree;
  };
  for (const Case& c : std::vector<Case>{{10, 74, 42, 16}, {10, 74, 0, -4}, {10, 10, 50, 0}, {0, 3, 3, 32}}) {
    backlight(c.mn, c.mx, c.cur);
    lw().init();
    EXPECT_EQ(lwWord(9140), c.degree) << c.mn << "/" << c.mx << "/" << c.cur;
  }
}

TEST_F(Model33, DegreesLeftAlone) {
  backlight(10, 74, 42);
  setLw(9140, 7);
  lw().init();
  EXPECT_EQ(lwWord(9140), 7);
}

TEST_F(Model90, VolumeAndOptionsByFormat) {
  struct Case {
    uint16_t stored;
    int volume;
  };
  for (const Case& c : std::vector<Case>{{65486, 0}, {50, 100}}) {
    putU16(72, c.stored);
    lw().init();
    EXPECT_EQ(lwWord(9464), c.volume) << c.stored;
  }
  glob_append_info.setU32(4 * 86, 3);
  glob_start_area.words[2] = 25;
  lw().init();
  EXPECT_EQ(lb(9163), 0);
  EXPECT_EQ(lb(9164), 0);
  glob_start_area.words[2] = 26;
  lw().init();
  EXPECT_EQ(lb(9163), 1);
  EXPECT_EQ(lb(9164), 1);
}

TEST_F(Model16, FixedValuesGradeAndVersions) {
  globSafeGrade = 2;
  glob_append_info.setU16(28, 3);
  glob_append_info.setU32(4 * 81, 0x12345);
  // servo and gui with known dates, no datahub.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 12;
  const time_t when = std::mktime(&t);
  for (const char* name : {"servo", "gui"}) {
    const std::string p = board_.path(std::string("work/") + name);
    std::ofstream(p) << std::string(name == std::string("gui") ? 1234 : 10, 'x');
    const timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
  }
  lw().init();
  for (int b = 9000; b <= 9009; ++b) EXPECT_EQ(lb(b), 1) << b;
  EXPECT_EQ(lb(9020), 1);
  EXPECT_EQ(lb(9030), 1);
  EXPECT_EQ(lb(9051), 1);
  EXPECT_EQ(lwWord(9007), 1);
  EXPECT_EQ(lwLong(9008), 127u);
  for (int w : {9042, 9043, 9044}) EXPECT_EQ(lwWord(w), 2) << w;
  EXPECT_EQ(static_cast<uint16_t>(lwWord(9100)), 65535);
  EXPECT_EQ(lwWord(9130), 3);
  EXPECT_EQ(lwWord(9091), 0x2345);
  EXPECT_EQ(lwWord(9055), 10);
  EXPECT_EQ(lwLong(9094), 20240517u);
  EXPECT_EQ(lwLong(9096), 20240517u);
  EXPECT_EQ(lwLong(9098), 0u);
  EXPECT_EQ(lwLong(9088), 1234u);

  lw().setMsgMode(4);
  EXPECT_EQ(lb(9020), 0);
  EXPECT_EQ(lb(9021), 1);
  EXPECT_EQ(lb(9022), 0);
  EXPECT_EQ(lwWord(9006), 4);
  lw().setMsgPenWidth(9);
  for (int b = 9030; b <= 9037; ++b) EXPECT_EQ(lb(b), 0) << b;
  lw().setMsgPenWidth(8);
  EXPECT_EQ(lb(9037), 1);
  lw().setNumInputMaxVal(-5);
  lw().setNumInputMaxTxt("12345678901234567890");
  EXPECT_EQ(lwLong(9002), 0xFFFFFFFBu);
  EXPECT_EQ(lwArea()[2 * 9180 + 15], '6');
  lw().resetNumInputVal();
  EXPECT_EQ(lwLong(9002), 0u);
  EXPECT_EQ(lwArea()[2 * 9180 + 15], 0);
}

}  // namespace
}  // namespace recipe_test
