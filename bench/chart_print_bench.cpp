// Chart printing: the drawing of one page of the end-to-end project (a trend sampler of one local
// word, pages of 20 samples 4 pixels apart on a chart 120 high, axes, Y labels, time marks every 5
// samples and trigger marks with time, value and description), and main-loop turns on a simulated
// board while a sampling thread prints a page every 20 samples, beside the same turns without a
// chart printer and turns that take and release the drawing lock with nobody else at it. A turn
// is the full update and paint of an 800 x 480 screen under a full-screen window, taken under the
// drawing lock as the main loop takes it, followed by the loop's 10 ms sleep; the counters give
// the median and the maximum turn in microseconds, and the pages printed meanwhile.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawLock.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VDiagramObj.h"
#include "gui/history/VGraphPrint.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VPrintItem.h"
#include "shared/byteio.h"
#include "tests/gui_screen/window_env.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/chart_prints.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/samplers.h"

namespace {

namespace pb = project_builder;
namespace cp = project_builder::chart_print;
using Clock = std::chrono::steady_clock;

constexpr int kW = 800, kH = 480, kDots = 20, kTurns = 300;
constexpr uint32_t kChannelLw = 3310, kTrigLw = 3311;

// The board with the segment mapped, the project of the end-to-end test read as the start-up reads
// it (fonts, settings, the sampler with or without its chart print record), and the screen.
struct Panel {
  test_support::LauncherBoard board;
  VKvWidget dev;
  VManageWindow win;
  std::string error;

  bool open() {
    test_support::LauncherOptions o;
    if (!board.setUp(o, &error)) return false;
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = 1;
    eeHwInfo = HwInfoBlock{};
    VInComObj::loadEeHwInfo();
    VLwObj::Instance().setSignal(new VSignal(board.semid()));
    if (VLwObj::Instance().mapShareMem(board.seg().bytes().data()) != 1) {
      error = "segment";
      return false;
    }
    VSysHeapRecord::init();
    VHashFrm::initHashArray();
    screen_test::resetWindowGlobals();
    if (tempHeapObj.capacity() == 0) tempHeapObj.create(VTempHeap::sizeFor(0));
    system_info.lcdWidth = kW;
    system_info.lcdHeight = kH;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    VKvHmiScr& s = KvHmiObj;
    s.curWinList = &s.manageWinTrees[0];
    s.frame = VRect(0, 0, kW, kH);
    s.localRect = s.frame;
    s.image.init(kW, kH, 16, 0);
    s.scrFlags = 0;
    dev.image.init(kW, kH, 16, 0);
    win.frame = VRect(0, 0, kW, kH);
    win.localRect = win.frame;
    win.header.brush = VBrush(1, 0x3186, 0x3186);
    win.initObjMem();
    s.curWinList->addBack(&win.sibling);
    return true;
  }

  ~Panel() {
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    VBkCmpLists::clear();
    win.sibling.unlink();
    KvHmiObj.image.freeMem();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VLwObj::Instance().mapShareMem(nullptr);
  }

  // The sampler (with its chart printer when `print`), read through the trend list.
  bool load(bool print) {
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    VBkCmpLists::clear();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    pb::Project p;
    p.formatVersion = 26;
    p.setSetting32(pb::settings::kColorBits, 16);
    pb::setFontLibrary(p, pb::demoFontLibrary());
    pb::setPrinter(p, 5, 0);
    pb::SamplerDesc s;
    s.block = ownLwAddr(kChannelLw, 1);
    s.block.serverId = 1;
    s.cycle = 1;
    s.flags = pb::kSampCycleInTicks;
    s.pages = 1;
    s.dots = kDots;
    pb::GraphChannelDesc c;
    c.highLimit1 = 100;
    c.pen = pb::ChartPen{1, 0, 1, 0x0001};
    s.channels.push_back(c);
    pb::RecordPlacer placer{(*pb::chainEnd(p) + 3u) & ~3u, {}};
    if (print) s.chartPrint = pb::placeChartPrint(placer, chartRecord(), 26);
    const int32_t at = pb::placeSampler(placer, s, 26);
    std::vector<uint8_t> list(8);
    byteio::put_u32le(list.data(), 1);
    byteio::put_u32le(list.data() + 4, static_cast<uint32_t>(at));
    const int32_t listAt = placer.place(list);
    const auto file = pb::buildWithRecords(p, placer.out);
    if (!file) return false;
    const std::string path = board.path("work/HMI0.hmi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    pfile = std::fopen(path.c_str(), "rb");
    if (pfile == nullptr) return false;
    screen_test::applyChain(*file);
    if (!test_support::readProjectFonts()) return false;
    VDiagramObj::initBkGraphList(listAt, 0);
    VBackCmpBase::initBkCmpComBuf();
    return VDiagramObj::BkTrendItems == 1 && (!print || sampler().printer != nullptr);
  }

  static pb::ChartPrintDesc chartRecord() {
    pb::ChartPrintDesc d;
    d.face.right = 39;
    d.face.bottom = 15;
    d.face.reg = ownLwAddr(kTrigLw, 1);
    d.face.reg.serverId = 1;
    d.face.states = 2;
    d.face.texts = {std::u16string(u"IDLE"), std::u16string(u"RUN")};
    d.face.textColour = 0x0001;
    d.flags = cp::pageMode(1) | cp::kAxes | cp::kTimeMarks | cp::kYLabels | cp::kTrigMarks | cp::kTrigTime |
              cp::kTrigValue | cp::kTrigDesc;
    d.chartHeight = 120;
    d.step = 4;
    d.timeMarkEvery = 5;
    d.yDivisions = 4;
    d.labelFont = pb::RecordFont{0x0001, 16, 0, 0};
    d.trigFont = pb::RecordFont{0x0001, 16, 0, 0};
    return d;
  }

  static VDiagramObj& sampler() { return *VDiagramObj::BkGraphObjList[0]; }
  // One sample as the sampling thread takes it, the batch refreshed before it.
  static void sample(int v) {
    const int16_t w = static_cast<int16_t>(v);
    VLwObj::Instance().writeLwDat(static_cast<int>(kChannelLw), &w);
    VBackCmpBase::bkCmpBlockComm();
    sampler().updateDatBuf(1, VComObj::kChanSampling, 1);
  }
  static int drain() {
    int n = 0;
    VPrintItem job;
    while (VPrintItem::takePrintRequest(VPrintItem::kChartQueue, &job) == 1) {
      job.freePrintDat();
      ++n;
    }
    return n;
  }
  // One main-loop turn under the drawing lock, its time in microseconds; then the loop's sleep.
  double turn(bool locked) {
    const auto t0 = Clock::now();
    if (locked) drawingLock.lock();
    win.invalidCount = VManageWindow::kInvalidMax;
    KvHmiObj.invalidateAll();
    KvHmiObj.update();
    KvHmiObj.paint(&dev);
    if (locked) drawingLock.unlock();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ::usleep(10000);
    return us;
  }
};

// Made on first use and ended by main before the statics it uses go (the board's own records).
std::unique_ptr<Panel> thePanel;

Panel& panel() {
  if (thePanel == nullptr) {
    thePanel = std::make_unique<Panel>();
    if (!thePanel->open() && thePanel->error.empty()) thePanel->error = "set-up";
  }
  return *thePanel;
}

// The page-closing sample of the end-to-end project: the page drawn, turned and queued.
void BM_PageDrawing(benchmark::State& state) {
  Panel& p = panel();
  if (!p.error.empty() || !p.load(true)) {
    state.SkipWithError(p.error.empty() ? "load" : p.error.c_str());
    return;
  }
  int v = 0;
  // The strip goes with the first page.
  for (int i = 0; i < kDots; ++i) Panel::sample(v++ % 100);
  Panel::drain();
  double us = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kDots - 2; ++i) Panel::sample(v++ % 100);
    Panel::drain();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    Panel::sample(v++ % 100);
    us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  state.counters["page_us"] = us / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (Panel::drain() == 0 || Panel::sampler().printer->pages < 2) state.SkipWithError("no page printed");
}
BENCHMARK(BM_PageDrawing)->Unit(benchmark::kMicrosecond);

void report(benchmark::State& state, std::vector<double> turns, int pages) {
  std::sort(turns.begin(), turns.end());
  state.counters["turn_us_median"] = turns[turns.size() / 2];
  state.counters["turn_us_max"] = turns.back();
  state.counters["pages"] = pages;
}

// Turns while the sampling thread samples every 10 ms: sampler 0 none, 1 without a chart printer,
// 2 with one (a page every 20 samples).
void BM_Turns(benchmark::State& state) {
  Panel& p = panel();
  const int mode = static_cast<int>(state.range(0));
  if (!p.error.empty() || (mode != 0 && !p.load(mode == 2))) {
    state.SkipWithError(p.error.empty() ? "load" : p.error.c_str());
    return;
  }
  std::vector<double> turns;
  int pages = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> printed{0};
    std::thread sampling;
    if (mode != 0)
      sampling = std::thread([&] {
        for (int v = 0; !stop.load(); ++v) {
          Panel::sample(v % 100);
          printed.fetch_add(Panel::drain());
          ::usleep(10000);
        }
      });
    const auto t0 = Clock::now();
    for (int i = 0; i < kTurns; ++i) turns.push_back(p.turn(true));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    stop.store(true);
    if (sampling.joinable()) sampling.join();
    pages += printed.load();
  }
  report(state, turns, pages);
}
BENCHMARK(BM_Turns)->Arg(0)->Arg(1)->Arg(2)->ArgName("sampler")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// The same turns without taking the lock: what the lock costs when nobody else holds it.
void BM_TurnsUnlocked(benchmark::State& state) {
  Panel& p = panel();
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> turns;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kTurns; ++i) turns.push_back(p.turn(false));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  report(state, turns, 0);
}
BENCHMARK(BM_TurnsUnlocked)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  thePanel.reset();
  return 0;
}
