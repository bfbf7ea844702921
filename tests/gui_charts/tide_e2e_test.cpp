// The history trend through the real programs: servo boots datahub and gui on a board of model 100
// with a project of this test whose base screen holds a history trend of a trend sampler of one
// PLC word (ten samples a page, every tick, held by LB 3100), and the demo's screen "Trend". The
// test writes the word into the simulated PLC's memory: the line shows the samples at the columns
// and rows the rules give, a step while sampling is held; with LB 9110 set a tap draws the cursor
// on the sample under it and writes its time and value to LW 9200-9205 and LW 9210; a double tap
// shows the whole store, a drag in it zooms and double taps go back the way they came. On the demo,
// the slider's word moves the trend's newest point.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawChart.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/history/VGrid.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_trend.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/trend_views.h"

namespace tide_e2e_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using gui_program_test::DemoRun;
using test_support::waitFor;

constexpr uint32_t kPaper = 0xFFFF, kGridBack = 0x0010, kGridInk = 0x4210, kPen = 0xFFE0, kCursor = 0xFFFF;
constexpr int kX = 40, kY = 60, kW = 400, kH = 200, kE = kW - 1;
constexpr int kDots = 10;
constexpr uint32_t kWordPlc = 3150, kHoldLb = 3100;
constexpr int kWatchLb = 9110, kSampleLw = 9200, kValuesLw = 9210;

pb::GraphChannelDesc channel() {
  pb::GraphChannelDesc c;
  c.highLimit1 = 100;
  c.pen = pb::ChartPen{1, 0, 1, kPen};
  c.style = pb::channelStyle(0, 0, 0);
  return c;
}

pb::SamplerDesc sampler() {
  pb::SamplerDesc s;
  s.block = demo::plcWord(kWordPlc);
  s.control = demo::lbBit(kHoldLb);
  s.control.count = 2;
  s.cycle = 1;
  s.pages = 1;
  s.dots = kDots;
  s.flags = pb::kSampCycleInTicks | pb::kSampTimes | pb::kSampControlReg;
  s.channels = {channel()};
  return s;
}

pb::HistoryTrendDesc trend() {
  pb::HistoryTrendDesc d;
  d.left = kX;
  d.top = kY;
  d.right = kX + kW - 1;
  d.bottom = kY + kH - 1;
  d.index = 0;
  d.chart.direction = 1;
  d.chart.grid = pb::GraphGridDesc{4, 8, pb::ChartPen{1, 0, 1, kGridInk}, kGridBack};
  d.chart.channels = {channel()};
  return d;
}

std::vector<pb::RawRecord> trendPanel(pb::Project& p) {
  demo::addPanelNetwork(p);
  p.formatVersion = 27;
  pb::BackgroundLists lists;
  lists.trendWriters = std::vector<pb::BackgroundLists::RecordWriter>{
      [](pb::FileLayout& f) { return pb::addSampler(f, sampler(), 27); }};
  pb::setBackgroundLists(p, lists);
  pb::WinRecordDesc base = demo::fullScreenWindow(kPaper);
  std::vector<pb::RawRecord> records;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<pb::RawRecord>* out = pass == 0 ? nullptr : &records;
    uint32_t at = 0;
    if (pass == 1) at = (*pb::chainEnd(p) + 3u) & ~3u;
    base.components.clear();
    base.components.push_back(demo::placedComponent(
        pb::kCmpHistoryTrend, &at, out,
        [](uint32_t a, uint32_t* e) { return pb::historyTrendRecords(a, trend(), 27, e); }));
    pb::setWindows(p, {std::nullopt, base});
  }
  p.setSetting32(pb::settings::kColorBits, demo::kColorBits);
  p.setSetting32(pb::settings::kBaseWinNo, 1);
  return records;
}

// The rules, apart from the component: the value row of v (0-100) upward over the height, and
// pos(k) of the time axis for n = 10.
int rowOf(int v) {
  int64_t c = v <= 0 ? 0 : int64_t{v} * kH / 100;
  if (v >= 100) c = kH;
  return static_cast<int>(std::clamp<int64_t>(kH - c - 1, 0, kH - 1));
}
int pos(int k) { return (k * kE + (kDots - 1) / 2) / (kDots - 1); }

// The normal view of ten items, the newest `newer` at `b`, the others at `a`: the newest at the
// right edge, item i at E - pos(i).
VMemory normalView(int a, int b, int newer) {
  VMemory m(kW, kH + 4, 16);
  m.clrMemory();
  VGrid g;
  g.rows = 4;
  g.cols = 8;
  g.pen = VPen(1, 1, kGridInk);
  g.background = kGridBack;
  g.draw(m);
  for (int i = 1; i < kDots; ++i)
    drawLinkSegment(drawObj, m, VPoint(kE - pos(i - 1), rowOf(i - 1 < newer ? b : a)),
                    VPoint(kE - pos(i), rowOf(i < newer ? b : a)), 0, VPen(1, 1, kPen));
  return m;
}
// A snapshot view: the values oldest first, spread over the width on a cleared image, which lets
// the window's colour through (a component's 0 pixels are not painted).
VMemory snapshotView(const std::vector<int>& values) {
  VMemory m(kW, kH + 4, 16);
  drawObj.curMem = &m;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kPaper, kPaper);
  drawRect(drawObj, 0, 0, kW, kH + 4);
  drawObj.curMem = nullptr;
  const int n = static_cast<int>(values.size());
  for (int t = 1; t < n; ++t)
    drawLinkSegment(drawObj, m, VPoint((kE * (t - 1) + (n - 1) / 2) / (n - 1), rowOf(values[t - 1])),
                    VPoint((kE * t + (n - 1) / 2) / (n - 1), rowOf(values[t])), 0, VPen(1, 1, kPen));
  return m;
}
void cursorAt(VMemory& m, int x) {
  drawObj.curMem = &m;
  drawObj.pen = VPen(3, 1, kCursor);
  drawObj.drawLine(x, 0, x, kH - 2);
  drawObj.curMem = nullptr;
}

class TideEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.panelWriter = trendPanel;
    std::string error;
    ASSERT_TRUE(
        run_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    const bool shown = waitFor([&] { return run_.pixel(kX + 5, kY + 5) == int(kGridBack); }, 20s);
    if (!shown) dump("tide_not_shown");
    ASSERT_TRUE(shown) << run_.console();
  }
  void TearDown() override { run_.end(); }

  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(run_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  void setWord(int v) {
    ASSERT_TRUE(run_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, kWordPlc,
                                      {static_cast<uint16_t>(v)}));
  }
  void touch(const std::vector<board_tool::TouchSample>& s) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(run_.board.root(), s, &error)) << error;
  }
  bool screenShows(const VMemory& m) const {
    const auto s = run_.screen();
    if (s.empty()) return false;
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c)
        if (s[static_cast<size_t>((kY + r) * demo::kScreenW + kX + c)] != m.getMemPixel(c, r)) return false;
    return true;
  }
  // Waits for the trend to show m; the screen kept either way.
  bool shows(const VMemory& m, const std::string& name) {
    const bool ok = waitFor([&] { return screenShows(m); }, 20s);
    dump(ok ? name : name + "_missed");
    return ok;
  }

  DemoRun run_;
};

TEST_F(TideEndToEnd, TheSamplesTheCursorAndTheViewsStandWhereTheRulesPlaceThem) {
  // A level line at 30, then a step to 70 held by the control bit: some newest items at 70.
  setWord(30);
  ASSERT_TRUE(shows(normalView(30, 30, 0), "tide_level_30")) << run_.console();
  setWord(70);
  ASSERT_TRUE(waitFor([&] { return run_.pixel(kX + kE, kY + rowOf(70)) == int(kPen); }, 20s))
      << run_.console();
  run_.panel->setLb(kHoldLb, true);
  int step = -1;
  ASSERT_TRUE(waitFor(
      [&] {
        for (int k = 1; k < kDots; ++k)
          if (screenShows(normalView(30, 70, k))) {
            step = k;
            return true;
          }
        return false;
      },
      20s))
      << run_.console();
  dump("tide_step");
  const VMemory stepView = normalView(30, 70, step);

  // The cursor on item 2 back from the newest; its sample's value and time in the system words.
  run_.panel->setLb(kWatchLb, true);
  const int x = kE - pos(2);
  touch(board_tool::tapSamples(kX + x, kY + kH / 2, 1));
  VMemory withCursor = normalView(30, 70, step);
  cursorAt(withCursor, pos(kDots - 1 - 2));
  ASSERT_TRUE(shows(withCursor, "tide_cursor")) << run_.console();
  EXPECT_EQ(run_.panel->lw(kValuesLw, 1)[0], 2 < step ? 70 : 30);
  const std::vector<uint16_t> t = run_.panel->lw(kSampleLw, 6);
  std::tm when{};
  when.tm_sec = t[0];
  when.tm_min = t[1];
  when.tm_hour = t[2];
  when.tm_mday = t[3];
  when.tm_mon = t[4] - 1;
  when.tm_year = t[5] - 1900;
  when.tm_isdst = -1;
  const std::time_t sampled = std::mktime(&when);
  // A sample of this run: between the boot and now, by the board's clock.
  EXPECT_LE(std::abs(static_cast<long long>(std::difftime(std::time(nullptr), sampled))), 3600LL)
      << t[5] << "-" << t[4] << "-" << t[3] << " " << t[2] << ":" << t[1] << ":" << t[0];

  // A double tap: the whole store of ten items, oldest first, on a cleared chart.
  std::vector<board_tool::TouchSample> twice = board_tool::tapSamples(kX + 100, kY + kH / 2, 1);
  for (const auto& s : board_tool::tapSamples(kX + 100, kY + kH / 2, 10)) twice.push_back(s);
  touch(twice);
  std::vector<int> store;
  for (int i = kDots - 1; i >= 0; --i) store.push_back(i < step ? 70 : 30);
  ASSERT_TRUE(shows(snapshotView(store), "tide_shrink")) << run_.console();
  // A drag over shrink items 2 .. 7: those six zoomed.
  const int from = (2 * kE + 4) / 9, to = (7 * kE + 4) / 9;
  // The press first: once its cursor is drawn the panel follows the drag, then the moves and the
  // release.
  std::vector<board_tool::TouchSample> drag =
      board_tool::dragSamples(kX + from, kY + kH / 2, kX + to, kY + kH / 2, 8, 100);
  touch({drag.front(), drag.front()});
  VMemory pressed = snapshotView(store);
  cursorAt(pressed, from);
  ASSERT_TRUE(shows(pressed, "tide_shrink_pressed")) << run_.console();
  touch(std::vector<board_tool::TouchSample>(drag.begin() + 1, drag.end()));
  const std::vector<int> part(store.begin() + 2, store.begin() + 8);
  ASSERT_TRUE(shows(snapshotView(part), "tide_zoom")) << run_.console();
  // Double taps: back to the whole store, then to the normal view.
  std::vector<board_tool::TouchSample> again = board_tool::tapSamples(kX + 100, kY + kH / 2, 200);
  for (const auto& s : board_tool::tapSamples(kX + 100, kY + kH / 2, 210)) again.push_back(s);
  touch(again);
  ASSERT_TRUE(shows(snapshotView(store), "tide_shrink_again")) << run_.console();
  std::vector<board_tool::TouchSample> back = board_tool::tapSamples(kX + 100, kY + kH / 2, 300);
  for (const auto& s : board_tool::tapSamples(kX + 100, kY + kH / 2, 310)) back.push_back(s);
  touch(back);
  ASSERT_TRUE(shows(stepView, "tide_normal_again")) << run_.console();
}

namespace tr = demo::trend;

TEST(DemoTideEndToEnd, TheSlidersWordMovesTheNewestPointAndATapDrawsTheCursor) {
  DemoRun demo;
  std::string error;
  ASSERT_TRUE(
      demo.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
      << error;
  ASSERT_TRUE(demo.showsState(demo::kLampPlc0, 0, 20s)) << demo.console();
  ASSERT_TRUE(demo.openMoreScreen(tr::kWin, int(tr::kColour), &error)) << error << demo.console();
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  // The newest point at the right edge, for two values of the slider's word (a pen of width 2).
  auto newestAt = [&](int v) {
    int64_t c = int64_t{v} * tr::kTrendH / 100;
    if (v >= 100) c = tr::kTrendH;
    const int y = static_cast<int>(std::clamp<int64_t>(tr::kTrendH - c - 1, 1, tr::kTrendH - 2));
    return demo.pixel(tr::kTrendX + tr::kTrendW - 2, tr::kTrendY + y) == int(tr::kPen);
  };
  for (int v : {20, 80}) {
    ASSERT_TRUE(demo.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                      demo::meters::kSliderPlc, {static_cast<uint16_t>(v)}));
    ASSERT_TRUE(waitFor([&] { return newestAt(v); }, 20s)) << "value " << v << "\n" << demo.console();
  }
  // The watch switch, then a tap on the newest sample: its value in LW 9210, the cursor drawn.
  ASSERT_TRUE(board_tool::feedTouch(demo.board.root(),
                                    board_tool::tapSamples(tr::kSwitchX + 40, tr::kSwitchY + 20, 1), &error))
      << error;
  ASSERT_TRUE(waitFor([&] { return demo.panel->lb(tr::kWatchLb); }, 10s)) << demo.console();
  const int x = tr::kTrendX + tr::kTrendW - 1;
  ASSERT_TRUE(
      board_tool::feedTouch(demo.board.root(), board_tool::tapSamples(x, tr::kTrendY + 20, 100), &error))
      << error;
  ASSERT_TRUE(waitFor([&] { return demo.panel->lw(kValuesLw, 1)[0] == 80; }, 10s)) << demo.console();
  // The chart holds no white but the cursor's.
  auto cursorShown = [&] {
    for (int y = tr::kTrendY; y < tr::kTrendY + 20; ++y)
      if (demo.pixel(x, y) == int(kCursor)) return true;
    return false;
  };
  ASSERT_TRUE(waitFor(cursorShown, 10s)) << demo.console();
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo.board.root(), std::string(SCREEN_DUMP_DIR) + "/demo_trend.png",
                                          &error))
      << error;
}

}  // namespace
}  // namespace tide_e2e_test
