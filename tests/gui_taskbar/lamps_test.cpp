// The task bar's three lamps as the LED strip builds them: the touch lamp's circle filled by the
// last touch outcome, the load and alarm lamps' columns, each with its letter in the centre; the
// pictures compared with references drawn here from the glyph bytes and the rules, each kept as a
// PNG; the figures they show and the bits their presses set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/base/VGlobInfo.h"
#include "gui/components/VCmpLeds.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/history/VAlarmObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VWinKinds.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/support/lamp_glyphs.h"
#include "tests/support/png_picture.h"

namespace {

constexpr int kSide = 36;  // the bar's height, the side of a lamp
// Words 3-8 of the task-bar settings.
constexpr uint32_t kFill4 = 0xFFE0, kFill2 = 0xF800, kFill1 = 0x07E0, kOutline = 0xFFFF, kLoad = 0x07FF,
                   kAlarm = 0xF81F;

using test_support::kGlyphA;
using test_support::kGlyphP;
using test_support::kGlyphT;

class TaskBarLamps : public bitmode_test::BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    keptBar_ = taskbar_info;
    taskbar_info = VTaskbarInfo{};
    taskbar_info.flags =
        VTaskbarInfo::kBarOn | VTaskbarInfo::kTouchLed | VTaskbarInfo::kCpuLed | VTaskbarInfo::kAlarmLed;
    taskbar_info.barHeight = kSide;
    const uint32_t colours[VTaskbarInfo::kLampColours] = {kFill4, kFill2, kFill1, kOutline, kLoad, kAlarm};
    std::copy(std::begin(colours), std::end(colours), taskbar_info.lampColours);
    VCmpTouchLed::touchState = 8;
    VCmpCPULed::sysCpuRate = 0;
    VCmpCPULed::resetCpuRate();
    VAlarmObj::alarm_amount = 0;
    VAlarmObj::curAlarmItems = 0;
    ASSERT_EQ(VTaskLedMWin::Instance().open(-1), 1);
    int i = 0;
    for (VListHead* n = VTaskLedMWin::Instance().cmpList.next; n != &VTaskLedMWin::Instance().cmpList;
         n = n->next)
      lamps_[i++] = VCmpBase::fromNode(n);
    ASSERT_EQ(i, 3);
  }
  void TearDown() override {
    VTaskLedMWin::Instance().destroy();
    taskbar_info = keptBar_;
    VCmpTouchLed::touchState = 8;
    VCmpCPULed::sysCpuRate = 0;
    VCmpCPULed::resetCpuRate();
    VAlarmObj::alarm_amount = 0;
    VAlarmObj::curAlarmItems = 0;
    BitEnv::TearDown();
  }
  VCmpTouchLed* touch() const { return dynamic_cast<VCmpTouchLed*>(lamps_[0]); }
  VCmpCPULed* load() const { return dynamic_cast<VCmpCPULed*>(lamps_[1]); }
  VCmpAlarmLed* alarm() const { return dynamic_cast<VCmpAlarmLed*>(lamps_[2]); }

  // A lamp's picture as the rules draw it: a cleared square, the touch lamp's circle of the lamp's
  // width from its top-left corner (outline, and the fill when given) or a column of `level`
  // rising from the bottom with an eighth of the width free at each side, then the letter in
  // colour 1 from (W / 2 - 4, H / 2 - 8).
  static VMemory reference(const uint8_t* glyph, int circleFill, int level, uint32_t columnColour) {
    VMemory m(kSide, kSide + VCmpBase::kImageSpareRows, 16);
    m.clrMemory();
    if (circleFill >= -1) {
      VDraw d;
      d.curMem = &m;
      d.pen = VPen(1, 1, kOutline);
      d.brush = circleFill < 0 ? VBrush(0, 0, 0) : VBrush(1, uint32_t(circleFill), uint32_t(circleFill));
      drawCircle(d, 0, 0, kSide, VRect::Zero(), 0);
    }
    for (int y = kSide - level; y < kSide; ++y)
      for (int x = kSide / 8; x < kSide - kSide / 8; ++x) m.setMemPixel(x, y, columnColour);
    test_support::forGlyphPixels(glyph, kSide / 2 - 4, kSide / 2 - 8,
                                 [&](int x, int y) { m.setMemPixel(x, y, 1); });
    return m;
  }
  static void keep(const VMemory& m, const std::string& name) {
    test_support::Picture p;
    p.width = kSide;
    p.height = kSide;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const auto c = test_support::rgbOf565(static_cast<uint16_t>(m.getMemPixel(x, y)));
        p.rgb.insert(p.rgb.end(), c.begin(), c.end());
      }
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", p));
  }
  // The first differing pixel, empty when the lamp shows the reference; both kept.
  static std::string compare(const VCmpBase* c, const VMemory& want, const std::string& name) {
    keep(c->image, name);
    keep(want, name + "_reference");
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (c->image.getMemPixel(x, y) != want.getMemPixel(x, y))
          return "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                 std::to_string(uint32_t(c->image.getMemPixel(x, y))) + " want " +
                 std::to_string(uint32_t(want.getMemPixel(x, y)));
    return {};
  }
  // One scan of the strip; true when the lamp was redrawn.
  static bool scan(VCmpBase* c) {
    const VColor kept = c->image.getMemPixel(0, kSide - 1);
    c->image.setMemPixel(0, kSide - 1, 0x1234);  // a redraw clears it
    c->scaning();
    if (c->image.getMemPixel(0, kSide - 1) != 0x1234) return true;
    c->image.setMemPixel(0, kSide - 1, kept);
    return false;
  }

  VCmpBase* lamps_[3] = {};
  VTaskbarInfo keptBar_;
};

TEST_F(TaskBarLamps, TheStripHoldsTheThreeSquaresSideBySide) {
  ASSERT_NE(touch(), nullptr);
  ASSERT_NE(load(), nullptr);
  ASSERT_NE(alarm(), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lamps_[i]->frame, VRect(i * kSide, 0, kSide, kSide));
    EXPECT_EQ(lamps_[i]->printMask, 1u);
    EXPECT_NE(lamps_[i]->image.data, nullptr);
  }
}

TEST_F(TaskBarLamps, TheTouchLampFillsItsCircleByTheLowestOutcomeBit) {
  struct Case {
    int32_t state;
    int fill;  // -1 none
    bool redrawn;
  } cases[] = {{8, -1, true},           {4, int(kFill4), true}, {2, int(kFill2), true},
               {1, int(kFill1), true},  {6, int(kFill2), true}, {3, int(kFill1), true},
               {0, int(kFill1), false}, {3, int(kFill1), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    VCmpTouchLed::touchState = c.state;
    EXPECT_EQ(scan(touch()), c.redrawn);
    EXPECT_EQ(compare(touch(), reference(kGlyphT, c.fill, 0, 0), "touch_lamp_" + std::to_string(c.state)),
              "");
  }
}

TEST_F(TaskBarLamps, TheLoadLampsColumnRisesWithTheLoad) {
  struct Case {
    int32_t rate;
    int level;
  } cases[] = {{0, 0}, {25, 9}, {50, 18}, {99, 35}, {100, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    VCmpCPULed::sysCpuRate = c.rate;
    EXPECT_TRUE(scan(load()));
    EXPECT_EQ(compare(load(), reference(kGlyphP, -2, c.level, kLoad), "load_lamp_" + std::to_string(c.rate)),
              "");
    EXPECT_FALSE(scan(load())) << "the same load is not drawn again";
  }
}

TEST_F(TaskBarLamps, TurnsOfTwentyFiveMillisecondsShowAQuarterAfterASecond) {
  EXPECT_TRUE(scan(load()));
  for (int i = 0; i < 39; ++i) VCmpCPULed::updateCpuRate(25);
  EXPECT_FALSE(scan(load())) << "975 ms: the second is not worked yet";
  VCmpCPULed::updateCpuRate(25);
  EXPECT_EQ(VCmpCPULed::sysCpuRate, 25);
  EXPECT_TRUE(scan(load()));
  EXPECT_EQ(compare(load(), reference(kGlyphP, -2, 9, kLoad), "load_lamp_turns_of_25ms"), "");
}

TEST_F(TaskBarLamps, TheAlarmLampsColumnIsTheShareOfActiveAlarms) {
  struct Case {
    uint32_t active, defined;
    int level;
  } cases[] = {{0, 0, 0}, {5, 0, 0}, {3, 4, 27}, {1, 3, 12}, {4, 4, 36}, {0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.active) + " of " + std::to_string(c.defined));
    VAlarmObj::curAlarmItems = c.active;
    VAlarmObj::alarm_amount = c.defined;
    scan(alarm());
    EXPECT_EQ(compare(alarm(), reference(kGlyphA, -2, c.level, kAlarm),
                      "alarm_lamp_" + std::to_string(c.active) + "_of_" + std::to_string(c.defined)),
              "");
  }
}

TEST_F(TaskBarLamps, ALampSentBackToWaitingDrawsItsFigureAgain) {
  for (VCmpBase* c : lamps_) {
    EXPECT_TRUE(scan(c));
    EXPECT_FALSE(scan(c)) << "nothing new";
    c->swLibText();  // the language switch: every component waits for its first value
    EXPECT_TRUE(scan(c));
  }
  EXPECT_EQ(compare(alarm(), reference(kGlyphA, -2, 0, kAlarm), "alarm_lamp_after_waiting"), "");
}

TEST_F(TaskBarLamps, APressSetsTheLampsBitAndIsNotTaken) {
  const int bits[3] = {sysreg::kLbTouchLedPressed, sysreg::kLbCpuLedPressed, sysreg::kLbAlarmLedPressed};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(bits[i]);
    lw().clrLBDat(bits[i], 1);
    EXPECT_EQ(lamps_[i]->dealButtonDown(), 0);
    EXPECT_EQ(lb(bits[i]), 1);
    for (int j = 0; j < 3; ++j)
      if (j != i) {
        EXPECT_EQ(lb(bits[j]), 0);
      }
    lw().clrLBDat(bits[i], 1);
  }
}

TEST_F(TaskBarLamps, OnlyTheSelectedLampsAreBuilt) {
  taskbar_info.flags = VTaskbarInfo::kBarOn | VTaskbarInfo::kAlarmLed;
  ASSERT_EQ(VTaskLedMWin::Instance().open(-1), 1);
  const VListHead* n = VTaskLedMWin::Instance().cmpList.next;
  ASSERT_NE(n, &VTaskLedMWin::Instance().cmpList);
  EXPECT_NE(dynamic_cast<VCmpAlarmLed*>(VCmpBase::fromNode(n)), nullptr);
  EXPECT_EQ(VCmpBase::fromNode(n)->frame, VRect(0, 0, kSide, kSide));
  EXPECT_EQ(n->next, &VTaskLedMWin::Instance().cmpList);
}

}  // namespace
