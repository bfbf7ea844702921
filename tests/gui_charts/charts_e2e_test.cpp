// Charts through the real programs: servo boots datahub and gui on a board of model 100 with a
// project of this test whose base screen holds an oscillograph of two LW channels (every tick,
// newest at the right edge, a 4 x 5 grid, hold and clear bits LB 300-301) and an X/Y trend on a
// diagram sampler of LW 310-319. A ramp written into LW 300-301 puts the newest points at the
// right edge where the mapping rules place them and draws the line in the pen colours; the clear
// bit empties the chart; a window opened again starts empty; the X/Y trend shows its record as
// the rules draw it. The demo's screen "Charts" through the screens menu: a tap adding 10 to LW 3000
// moves the newest point of its first channel up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/graphics/VDrawChart.h"
#include "gui/history/VGrid.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/charts.h"
#include "tools/projectbuilder/samplers.h"

namespace chart_e2e_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using gui_program_test::DemoRun;
using test_support::waitFor;

constexpr uint32_t kPaper = 0xFFFF, kGridBack = 0xE71C, kGridInk = 0x8410, kPen0 = 0xF800, kPen1 = 0x001F,
                   kTrendPen0 = 0x07E0, kTrendPen1 = 0xF81F;
constexpr int kOscX = 40, kOscY = 60, kOscW = 400, kOscH = 200, kDots = 20;
constexpr int kTrendX = 460, kTrendY = 60, kTrendW = 300, kTrendH = 200, kTrendDots = 5;
constexpr int kKeyX = 40, kKeyY = 400, kKeyW = 80, kKeyH = 40;
constexpr uint32_t kRampLw = 300, kControlLb = 300, kTrendLw = 310;
constexpr int32_t kHigh = 1000;

pb::GraphChannelDesc channel(uint32_t colour) {
  pb::GraphChannelDesc c;
  c.dataType = 0;
  c.highLimit1 = kHigh;
  c.pen = pb::ChartPen{1, 0, 1, colour};
  c.style = pb::channelStyle(0, 0, 0);
  return c;
}
pb::GraphGridDesc grid() {
  pb::GraphGridDesc g;
  g.rows = 4;
  g.cols = 5;
  g.pen = pb::ChartPen{1, 0, 1, kGridInk};
  g.background = kGridBack;
  return g;
}
VRegAddr lwWords(uint32_t a, int16_t n) {
  VRegAddr r = demo::lwWord(a);
  r.count = n;
  return r;
}

pb::OscillographDesc oscillograph() {
  pb::OscillographDesc d;
  d.left = kOscX;
  d.top = kOscY;
  d.right = kOscX + kOscW - 1;
  d.bottom = kOscY + kOscH - 1;
  d.block = lwWords(kRampLw, 2);
  d.control = demo::lbBit(kControlLb);
  d.control.count = 2;
  d.cycle = 1;
  d.pages = 1;
  d.dots = kDots;
  d.flags = pb::kSampCycleInTicks | pb::kSampControlReg;
  d.chart.direction = 1;
  d.chart.grid = grid();
  d.chart.channels = {channel(kPen0), channel(kPen1)};
  return d;
}

pb::SamplerDesc trendSampler() {
  pb::SamplerDesc s;
  s.block = lwWords(kTrendLw, 2 * kTrendDots);
  s.cycle = 2;
  s.pages = 2;
  s.dots = kTrendDots;
  s.flags = pb::kSampCycleInTicks;
  s.channels = {channel(kTrendPen0), channel(kTrendPen1)};
  return s;
}

pb::XYChartDesc trendChart() {
  pb::XYChartDesc d;
  d.left = kTrendX;
  d.top = kTrendY;
  d.right = kTrendX + kTrendW - 1;
  d.bottom = kTrendY + kTrendH - 1;
  d.index = 0;
  d.chart.direction = 1;
  d.chart.grid = grid();
  d.chart.channels = {channel(kTrendPen0), channel(kTrendPen1)};
  return d;
}

std::vector<pb::RawRecord> chartsPanel(pb::Project& p) {
  demo::addPanelNetwork(p);
  p.formatVersion = 27;
  pb::BackgroundLists lists;
  lists.diagramWriters = std::vector<pb::BackgroundLists::RecordWriter>{
      [](pb::FileLayout& f) { return pb::addSampler(f, trendSampler(), 27); }};
  pb::setBackgroundLists(p, lists);
  pb::WinRecordDesc base = demo::fullScreenWindow(kPaper);
  pb::WinRecordDesc other = demo::fullScreenWindow(kPaper);
  std::vector<pb::RawRecord> records;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<pb::RawRecord>* out = pass == 0 ? nullptr : &records;
    uint32_t at = 0;
    if (pass == 1) at = (*pb::chainEnd(p) + 3u) & ~3u;
    base.components.clear();
    other.components.clear();
    base.components.push_back(demo::placedComponent(
        pb::kCmpOscillograph, &at, out,
        [](uint32_t a, uint32_t* e) { return pb::oscillographRecords(a, oscillograph(), 27, e); }));
    base.components.push_back(demo::placedComponent(pb::kCmpTrendXY, &at, out, [](uint32_t a, uint32_t* e) {
      return pb::xyChartRecords(a, trendChart(), 1, 27, e);
    }));
    base.components.push_back(demo::functionKey(27, kKeyX, kKeyY, kKeyW, kKeyH, 513, 2, u"AWAY", &at, out));
    other.components.push_back(demo::functionKey(27, kKeyX, kKeyY, kKeyW, kKeyH, 513, 1, u"BACK", &at, out));
    pb::setWindows(p, {std::nullopt, base, other});
  }
  p.setSetting32(pb::settings::kColorBits, demo::kColorBits);
  p.setSetting32(pb::settings::kBaseWinNo, 1);
  return records;
}

// The rules, apart from the component: the value coordinate of v upward over span pixels.
int valueAt(int v, int span) {
  int64_t c = v <= 0 ? 0 : int64_t{v} * span / kHigh;
  if (v >= kHigh) c = span;
  c = span - c - 1;
  return static_cast<int>(std::clamp<int64_t>(c, 0, span - 1));
}
int timeAt(int k, int e, int n) { return (k * e + (n - 1) / 2) / (n - 1); }

class ChartsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.panelWriter = chartsPanel;
    std::string error;
    ASSERT_TRUE(
        run_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    // Inside the grid's border line.
    const bool shown = waitFor([&] { return run_.pixel(kOscX + 5, kOscY + 5) == int(kGridBack); }, 20s);
    if (!shown) dump("charts_not_shown");
    ASSERT_TRUE(shown) << run_.pixel(kOscX, kOscY) << "\n" << run_.console();
  }
  void TearDown() override { run_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(run_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(run_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  void setRamp(int v) {
    run_.panel->setLw(kRampLw, static_cast<uint16_t>(v));
    run_.panel->setLw(kRampLw + 1, static_cast<uint16_t>(kHigh - v));
  }
  // Whether the screen area at (x, y) of w x h holds what m holds.
  bool screenShows(const VMemory& m, int x, int y, int w, int h) const {
    const auto s = run_.screen();
    if (s.empty()) return false;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (s[static_cast<size_t>((y + r) * demo::kScreenW + x + c)] != m.getMemPixel(c, r)) return false;
    return true;
  }
  static VMemory gridOnly(int w, int h) {
    VMemory m(w, h + 4, 16);
    m.clrMemory();
    VGrid g;
    g.rows = 4;
    g.cols = 5;
    g.pen = VPen(1, 1, kGridInk);
    g.background = kGridBack;
    g.draw(m);
    return m;
  }
  // The newest points of both channels on the oscillograph's right edge.
  bool newestAt(int v) const {
    const int x = kOscX + kOscW - 1;
    return run_.pixel(x, kOscY + valueAt(v, kOscH)) == int(kPen0) &&
           run_.pixel(x, kOscY + valueAt(kHigh - v, kOscH)) == int(kPen1);
  }
  // A level line of both channels across the whole chart (every item at v).
  bool levelAcross(int v) const {
    for (int x : {kOscX + 1, kOscX + kOscW / 2, kOscX + kOscW - 2})
      if (run_.pixel(x, kOscY + valueAt(v, kOscH)) != int(kPen0) ||
          run_.pixel(x, kOscY + valueAt(kHigh - v, kOscH)) != int(kPen1))
        return false;
    return true;
  }

  DemoRun run_;
};

TEST_F(ChartsEndToEnd, ARampReachesTheRightEdgeWhereTheRulesPlaceIt) {
  // Never 500, where both pens meet.
  for (int v : {100, 300, 700, 900}) {
    setRamp(v);
    const bool at = waitFor([&] { return newestAt(v); }, 10s);
    if (!at) dump("charts_ramp_missed");
    ASSERT_TRUE(at) << "value " << v << "\n" << run_.console();
  }
  dump("charts_ramp");
  // Held long enough, the line is level across the chart in both pens.
  ASSERT_TRUE(waitFor([&] { return levelAcross(900); }, 20s)) << run_.console();
  dump("charts_level");
}

TEST_F(ChartsEndToEnd, TheClearBitEmptiesTheChartAndAWindowOpenedAgainStartsEmpty) {
  setRamp(300);
  ASSERT_TRUE(waitFor([&] { return levelAcross(300); }, 20s)) << run_.console();
  // Hold, then clear: only the grid is left, and the clear bit goes back to 0.
  run_.panel->setLb(kControlLb, true);
  run_.panel->setLb(kControlLb + 1, true);
  const VMemory empty = gridOnly(kOscW, kOscH);
  ASSERT_TRUE(waitFor([&] { return screenShows(empty, kOscX, kOscY, kOscW, kOscH); }, 10s)) << run_.console();
  EXPECT_TRUE(waitFor([&] { return !run_.panel->lb(kControlLb + 1); }, 10s));
  dump("charts_cleared");
  // Samples again, then away and back while held: the chart opened again holds nothing.
  run_.panel->setLb(kControlLb, false);
  ASSERT_TRUE(waitFor([&] { return newestAt(300); }, 10s)) << run_.console();
  run_.panel->setLb(kControlLb, true);
  tapAt(kKeyX + kKeyW / 2, kKeyY + kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return run_.pixel(kOscX, kOscY) == int(kPaper); }, 10s)) << run_.console();
  tapAt(kKeyX + kKeyW / 2, kKeyY + kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return screenShows(empty, kOscX, kOscY, kOscW, kOscH); }, 10s)) << run_.console();
  dump("charts_reopened");
  run_.panel->setLb(kControlLb, false);
  ASSERT_TRUE(waitFor([&] { return newestAt(300); }, 10s)) << run_.console();
}

TEST_F(ChartsEndToEnd, TheTrendOfADiagramSamplerShowsItsRecord) {
  // Channel-major: five values of channel 0, then five of channel 1.
  const int values[2][kTrendDots] = {{0, 250, 500, 750, 1000}, {900, 100, 800, 200, 700}};
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kTrendDots; ++k)
      run_.panel->setLw(static_cast<int>(kTrendLw + kTrendDots * c + k), static_cast<uint16_t>(values[c][k]));
  VMemory want = gridOnly(kTrendW, kTrendH);
  for (int c = 0; c < 2; ++c)
    for (int k = 1; k < kTrendDots; ++k)
      drawLinkSegment(drawObj, want,
                      VPoint(timeAt(k - 1, kTrendW - 1, kTrendDots), valueAt(values[c][k - 1], kTrendH)),
                      VPoint(timeAt(k, kTrendW - 1, kTrendDots), valueAt(values[c][k], kTrendH)), 0,
                      VPen(1, 1, c == 0 ? kTrendPen0 : kTrendPen1));
  ASSERT_TRUE(waitFor([&] { return screenShows(want, kTrendX, kTrendY, kTrendW, kTrendH); }, 10s))
      << run_.console();
  dump("charts_trend_xy");
}

namespace ch = demo::charts;

class DemoChartsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    tapAt(demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 10s))
        << demo_.console();
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != ch::kWin) ++i;
    ASSERT_LT(i, screens.size());
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    tapAt(at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(ch::kColour); }, 10s)) << demo_.console();
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }
  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  // The first channel level at value v of 0-100 next to the right edge (a pen of width 2).
  bool newestAt(int v) const {
    int64_t c = int64_t{v} * ch::kOscH / 100;
    if (v >= 100) c = ch::kOscH;
    const int y = static_cast<int>(std::clamp<int64_t>(ch::kOscH - c - 1, 1, ch::kOscH - 2));
    return demo_.pixel(ch::kOscX + ch::kOscW - 4, ch::kOscY + y) == int(ch::kPenA);
  }
  DemoRun demo_;
};

TEST_F(DemoChartsEndToEnd, ATapAddingTenMovesTheNewestPointUp) {
  demo_.panel->setLw(ch::kWordA, 0);
  demo_.panel->setLw(ch::kWordB, 50);  // the second pen apart from the first
  ASSERT_TRUE(waitFor([&] { return newestAt(0); }, 10s)) << demo_.console();
  for (int v = 10; v <= 30; v += 10) {
    tapAt(ch::kAddAX + demo::motion::kKeyW / 2, ch::kKeysY + demo::motion::kKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.panel->lw(ch::kWordA, 1)[0] == v; }, 10s)) << demo_.console();
    ASSERT_TRUE(waitFor([&] { return newestAt(v); }, 10s)) << "value " << v << "\n" << demo_.console();
  }
  std::string error;
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                          std::string(SCREEN_DUMP_DIR) + "/demo_charts.png", &error))
      << error;
}

}  // namespace
}  // namespace chart_e2e_test
