// Main-loop turns while a recipe button copies 2,000 PLC words into the recipe words, one request
// of 32 words a turn, against the real datahub and the simulated PLC driver on a simulated board,
// beside the same turns with no copy running. A turn here is what the main loop runs for the
// button: the system-register poll's recipe step and the window's scan, timed without the 10 ms
// sleep that follows each turn (slept as the loop sleeps). Each case is one copy (or 100 idle
// turns) with manual time; the counters give the median and the maximum turn in microseconds and,
// for the copy, its duration in milliseconds, sleeps included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpRP.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/screen/VPollTargets.h"
#include "gui/screen/VWindow.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_screen/window_env.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/recipes.h"
#include "tools/projectbuilder/windows.h"

namespace {

namespace pb = project_builder;
using Clock = std::chrono::steady_clock;

constexpr int kServerId = 1;
constexpr int16_t kWords = 2000;
constexpr int kPlcType = 3;

// The board with the segment mapped, the simulated driver behind the real datahub on port 0 (32
// words a request), this panel's server reached through the IP map, and window 1 holding an
// upload button over PLC words 0-1999 into RWI 0-1999.
struct Panel {
  test_support::LauncherBoard board;
  pid_t datahub = -1;
  VManageWindow win;
  VCmpRP* button = nullptr;
  std::string error;

  bool open() {
    test_support::LauncherOptions o;
    o.board.model = 24;  // an SRAM that holds 2,000 recipe words
    sim_plc::Control quiet;
    quiet.log = false;
    o.plc = quiet;
    o.ports = {datahub_it::simPlcPort(0)};
    if (!board.setUp(o, &error)) return false;
    sim_plc::SimPlc plc(board.root());
    std::vector<uint16_t> words;
    for (int i = 0; i < kWords; ++i) words.push_back(static_cast<uint16_t>(i));
    if (!plc.install(SIM_PLC_DRIVER, 0, true) || !plc.write_words(0, 1, kPlcType, 0, words)) {
      error = "driver";
      return false;
    }
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = kServerId;
    eeHwInfo = HwInfoBlock{};
    VInComObj::loadEeHwInfo();
    VLwObj::Instance().setSignal(new VSignal(board.semid()));
    if (VLwObj::Instance().mapShareMem(board.seg().bytes().data()) != 1) {
      error = "segment";
      return false;
    }
    VHashFrm::initHashArray();
    screen_test::resetWindowGlobals();
    glob_com_info.clear();
    glob_com_info.push_back(VComInfo(datahub_it::simPlcPort(0)));
    datahub = datahub_it::startDatahub(board, 0);
    if (datahub <= 0 || !datahub_it::listens(board)) {
      error = "datahub";
      return false;
    }
    IpMapFileRow row;
    row.serverId = kServerId;
    row.port = board.datahubPort();
    row.ipv4 = 0x7F000001;
    std::vector<uint8_t> seg(4 + IpMapFileRow::kSize);
    byteio::put_u32le(seg.data(), 1);
    row.encode(seg.data() + 4);
    if (VIpMapTable::loadTable(seg) != 1) {
      error = "IP map";
      return false;
    }
    pollTargets = defaultPollTargets();
    return openWindow();
  }

  bool openWindow() {
    pb::RecipeButtonDesc d;
    d.face.right = 79;
    d.face.bottom = 39;
    d.face.reg.serverId = kServerId;
    d.face.reg.station = 1;
    d.face.reg.addrUnit = 2;
    d.face.reg.elemBytes = 2;
    d.face.reg.regType = kPlcType;
    d.face.reg.count = kWords;
    d.face.texts = {u"UP", u"UP"};
    pb::Project p;
    p.formatVersion = 26;
    pb::WinRecordDesc w;
    w.right = 199;
    w.bottom = 99;
    w.components.push_back({0x308, {}, 0});
    pb::setWindows(p, {std::nullopt, w});
    const uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
    w.components[0].rawOffset = static_cast<int32_t>(at);
    const auto records = pb::recipeButtonRecords(at, d, 26);
    pb::setWindows(p, {std::nullopt, w});
    const auto file = pb::buildWithRecords(p, records);
    if (!file) return false;
    const std::string path = board.path("work/HMI0.hmi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    pfile = std::fopen(path.c_str(), "rb");
    if (pfile == nullptr) return false;
    screen_test::applyChain(*file);
    VManageWindow::cmpFactory = VCmpFactory::build;
    if (win.open(1) != 1) return false;
    button = dynamic_cast<VCmpRP*>(VCmpBase::fromNode(win.cmpList.next));
    if (button == nullptr) error = "no recipe button";
    return button != nullptr;
  }

  ~Panel() {
    win.close();
    VManageWindow::cmpFactory = nullptr;
    VIpMapTable::freeTable();
    if (datahub > 0) board.stopProgram(datahub);
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VLwObj::Instance().mapShareMem(nullptr);
    KvHmiObj.image.freeMem();
    glob_com_info.clear();
  }

  // One turn: the poll's recipe step and the window's scan, its time in microseconds; then the
  // loop's sleep.
  double turn() {
    const auto t0 = Clock::now();
    timer_info.fetch_add(1);
    VLwObj::Instance().disposeRecipeMarks();
    win.scaning();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ::usleep(10000);
    return us;
  }
  int busy() const { return VLwObj::Instance().readLBDat(9012, 1); }
};

Panel& panel() {
  static Panel p;
  static const bool ok = p.open();
  if (!ok && p.error.empty()) p.error = "set-up";
  return p;
}

void report(benchmark::State& state, std::vector<double> turns) {
  std::sort(turns.begin(), turns.end());
  state.counters["turn_us_median"] = turns[turns.size() / 2];
  state.counters["turn_us_max"] = turns.back();
  state.counters["turns"] = static_cast<double>(turns.size());
}

// A copy from the press until the poll has cleared its marks.
void BM_TurnsDuringCopy(benchmark::State& state) {
  Panel& p = panel();
  if (p.button == nullptr) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> turns;
  double copyMs = 0;
  for (auto _ : state) {
    p.turn();
    const auto t0 = Clock::now();
    int beep = 0;
    p.button->buttonDowningCmp(beep);
    p.button->buttonUpingCmp();
    for (int i = 0; i < 10000; ++i) {
      turns.push_back(p.turn());
      if (!p.button->copying() && p.busy() == 0) break;
    }
    const auto d = Clock::now() - t0;
    copyMs = std::chrono::duration<double, std::milli>(d).count();
    state.SetIterationTime(std::chrono::duration<double>(d).count());
  }
  report(state, turns);
  state.counters["copy_ms"] = copyMs;
}
BENCHMARK(BM_TurnsDuringCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// As many turns with nothing to copy.
void BM_IdleTurns(benchmark::State& state) {
  Panel& p = panel();
  if (p.button == nullptr) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> turns;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) turns.push_back(p.turn());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  report(state, turns);
}
BENCHMARK(BM_IdleTurns)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
