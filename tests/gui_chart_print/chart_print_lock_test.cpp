// The main loop and the chart printer draw side by side: for 10 s one thread paints a screen of
// broad red lines and TrueType texts turn after turn under the drawing lock, as the main loop does,
// while the sampling thread (the test's) takes samples whose chart printer prints a page of broad
// blue curves with TrueType value labels every 19 samples, the axis strip first. Every turn's screen and
// every page must equal its reference, drawn from the rules before the threads start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gui/graphics/VDrawLock.h"
#include "gui/graphics/VTtfInfo.h"
#include "tests/gui_chart_print/chart_print_env.h"
#include "tests/gui_graphics_ttf/ttf_fixture.h"

namespace chart_print_test {
namespace {

constexpr int kScreenW = 200, kScreenH = 100;
constexpr int kChartH = 64, kStep = 6, kDots = 20, kTrigAt = 5;
constexpr auto kRun = std::chrono::seconds(10);

// The value of the sample at position j of a page: pages of 20 share their boundary, so a period
// of 19 gives every page the same curve.
int valueAt(int j) { return 10 + (j % 19) * 4; }

// The y of a 0-100 value on a graph gh high for a pen w wide (upward).
int curveY(int v, int gh, int w) {
  const int c = v * gh / 100;
  return std::clamp(gh - c - 1, w / 2, std::max(gh - w / 2 - 1, w / 2));
}

void screen(VMemory& m) {
  m.fillMemBlock(0, 0, kScreenW, kScreenH, kWhite);
  drawObj.curMem = &m;
  drawObj.pen = VPen(1, 5, kRed);
  drawObj.drawLine(5, 5, 190, 90);
  drawObj.drawLine(5, 90, 190, 5);
  drawObj.pen = VPen(1, 7, kRed);
  drawObj.drawLine(100, 2, 100, 95);
  const char* texts[] = {"Turn after turn", "0123456789"};
  for (int i = 0; i < 2; ++i)
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(texts[i]), VFont(kRed, 1, 18),
                      VRect(10, 20 + 30 * i, 180, 24), -1, kTxtWesternOnly);
}

class DrawingSideBySide : public ChartPrintBoard {
 protected:
  void SetUp() override {
    ChartPrintBoard::SetUp();
    if (HasFatalFailure()) return;
    ttf_test::resetTtfState();
    ASSERT_TRUE(ttf_test::putFont(1));
    VTtfInfo::InitTtfs(nullptr);
    ASSERT_TRUE(VTtfInfo::Instance().ready());
  }
  void TearDown() override {
    ttf_test::resetTtfState();
    ChartPrintBoard::TearDown();
  }
};

TEST_F(DrawingSideBySide, BothOutputsMatchTheirReferences) {
  pb::SamplerDesc s = trend(kDots);
  s.channels[0].pen = pb::ChartPen{1, 0, 3, kBlue};
  pb::ChartPrintDesc d =
      printDesc(cp::pageMode(1) | cp::kAxes | cp::kTrigMarks | cp::kTrigValue, kChartH, kStep);
  d.axisPen = pb::ChartPen{1, 0, 3, kBlue};
  d.trigPen = pb::ChartPen{1, 0, 2, kBlue};
  d.trigFont = pb::RecordFont{kBlue | (1u << 24), 14, 0, 0};
  load(s, d);
  ASSERT_NE(printer(), nullptr);

  // The references, before any thread draws.
  VMemory screenRef(kScreenW, kScreenH, 16);
  screen(screenRef);
  const int gw = kStep * (kDots - 1), gh = kChartH, gb = gh - 1;
  const VFont tf(kBlue, 1, 14);
  const VRect valueArea(0, 0, 8 * digitW(tf), fontH(tf));
  ASSERT_GT(valueArea.width(), 0) << "the TrueType font measures nothing";
  // One page's drawing moved by dx: the axis, the curve and the marks.
  const auto drawPage = [&](VMemory& m, int dx, bool first) {
    drawObj.curMem = &m;
    drawObj.pen = VPen(1, 3, kBlue);
    drawObj.drawLine(dx, gb, dx + gw - 1, gb);
    for (int i = 1; i < kDots; ++i) drawObj.drawLine(dx + i * kStep, gb, dx + i * kStep, gb - 6);
    for (int j = 1; j < kDots; ++j)
      drawObj.drawLine(dx + (j - 1) * kStep, curveY(valueAt(j - 1), gh, 3), dx + j * kStep,
                       curveY(valueAt(j), gh, 3));
    // The marks newest first: the change at position 5, then the first read at 0 (page 1 only).
    for (int pos : {kTrigAt, 0}) {
      if (pos == 0 && !first) continue;
      const int x = dx + pos * kStep;
      drawObj.curMem = &m;
      drawObj.pen = VPen(1, 2, kBlue);
      drawObj.drawLine(x, 0, x, gb);
      const std::string v = std::to_string(valueAt(pos));
      dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(v.c_str()), tf,
                        VRect(x, 0, valueArea.width(), valueArea.height()), -1, kTxtWesternOnly);
    }
  };
  // What a page drew past its end (the broad pens' last tick and segment) opens the next one.
  const int imageW = printer()->chart.width;
  const auto page = [&](bool first) {
    VMemory m = white(imageW, kChartH);
    if (!first) drawPage(m, -gw, false);
    drawPage(m, 0, first);
    return turned(m, gw, kChartH);
  };
  const VMemory firstRef = page(true), laterRef = page(false);
  // The strip before the first page: the axis and four divisions, no labels.
  VMemory stripRef = white(8, kChartH);
  drawObj.curMem = &stripRef;
  drawObj.pen = VPen(1, 3, kBlue);
  drawObj.drawLine(7, 0, 7, gb);
  for (int i = 0; i <= 4; ++i) drawObj.drawLine(7, i * (gh / 4), 1, i * (gh / 4));
  stripRef = turned(stripRef, 8, kChartH);

  std::atomic<bool> stop{false};
  std::atomic<int> turns{0}, wrongTurns{0};
  std::thread loop([&] {
    VMemory m(kScreenW, kScreenH, 16);
    const size_t bytes = static_cast<size_t>(m.rowBytes) * kScreenH;
    while (!stop.load()) {
      {
        VMutexLock drawing(drawingLock);
        screen(m);
      }
      if (std::memcmp(m.data, screenRef.data, bytes) != 0) wrongTurns.fetch_add(1);
      turns.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The sampling thread: samples, and the pages as the print thread takes them.
  int printed = 0, wrongPages = 0, trig = 0;
  const auto until = std::chrono::steady_clock::now() + kRun;
  for (int i = 1; std::chrono::steady_clock::now() < until || printed < 3; ++i) {
    // Position of sample i in its page; the boundary sample opens the next page at 0.
    const int pos = i <= kDots ? i - 1 : (i - kDots) % (kDots - 1);
    if (pos == kTrigAt) setLw(kTrigLw, trig ^= 1);
    sample(valueAt(pos));
    for (const Page& p : pages()) {
      const VMemory& want = printed == 0 ? stripRef : printed == 1 ? firstRef : laterRef;
      const size_t bytes = static_cast<size_t>(want.rowBytes) * want.height;
      if (p.w != want.width || p.h != want.height || std::memcmp(p.pixels.data, want.data, bytes) != 0) {
        if (wrongPages == 0) bar_test::keepPng(p.pixels, p.w, p.h, "side by side wrong page");
        ++wrongPages;
      }
      ++printed;
    }
  }
  stop.store(true);
  loop.join();
  bar_test::keepPng(laterRef, laterRef.width, laterRef.height, "side by side page");
  bar_test::keepPng(screenRef, kScreenW, kScreenH, "side by side screen");
  EXPECT_GT(turns.load(), 0);
  EXPECT_GE(printed, 3);
  EXPECT_EQ(wrongTurns.load(), 0) << "of " << turns.load() << " turns";
  EXPECT_EQ(wrongPages, 0) << "of " << printed << " pages";
}

}  // namespace
}  // namespace chart_print_test
