// One idle turn of the system-register poll (nothing set, every switch as last acted on) beside the
// same number of bare VLwObj reads of the registers it looks at, and beside as many P/V pairs of the
// shared semaphore. The main loop turns every 10 ms; the poll is its first work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VPollTargets.h"
#include "shared/sharemem.h"
#include "tools/board/board_tool.h"

namespace {

// What one idle turn reads, in its order: true an LB bit (a 1-bit read), false an LW word; a
// 32-bit pair counts as one access, a block of a mask as one.
struct Read {
  bool bit;
  int n;
  int count = 1;  // bits of an LB read; 2 for a 32-bit pair
};
const std::vector<Read> kIdleReads = {
    {true, sysreg::kLbReboot},
    {true, sysreg::kLbHideFastWin, 4},
    {true, sysreg::kLbLightStepFirst, 4},
    {true, sysreg::kLbStoreNetSettings},
    {true, sysreg::kLbStoreSettings},
    {false, sysreg::kLwLanguage},
    {true, sysreg::kLbTtfReady},
    {false, sysreg::kLwPinyinPage},
    {true, sysreg::kLbPinyin},
    {false, sysreg::kLwOffsetWin, 2},
    {false, sysreg::kLwCaretPage},
    {true, sysreg::kLbBeep1, 2},
    {true, sysreg::kLbClearRecipe},
    {true, sysreg::kLbSkipDeadPlcs},
    {true, sysreg::kLbRestartBaseOrder},
    {true, sysreg::kLbRestartAllOrder},
    {false, sysreg::kLwPlcMask},  // the three working areas of the PLC mask
    {false, sysreg::kLwPanelMask},
    {false, sysreg::kLwPlcIdTable},
    {false, sysreg::kLwPadMode},
    {false, sysreg::kLwPadWidth},
    {false, sysreg::kLwPadColour},
    {false, sysreg::kLwGradeCeiling},
    {false, sysreg::kLwSetGrade},
    {false, sysreg::kLwBacklightDegree},
    {false, sysreg::kLwContrastDegree},
    {false, sysreg::kLwVolume},
    {true, sysreg::kLbCopyJob},
    {true, sysreg::kLbFolderTree},
    {false, sysreg::kLwFileCommand},
    {false, sysreg::kLwProfibus},
    {false, sysreg::kLwPixrelayStatus},
    {false, sysreg::kLwWatchedNotify + 1},
    {true, sysreg::kLbRaiseMsg32},
    {true, sysreg::kLbTextAlpha},
    {true, sysreg::kLbScreenTurn},
    {true, sysreg::kLbVideoStandard},
    {true, sysreg::kLbGpioIn0},
    {true, sysreg::kLbGpioIn57},
    {true, sysreg::kLbGpioOut54},
    {true, sysreg::kLbGpioOut85},
    {true, sysreg::kLbLogin, 5},
    {true, sysreg::kLbWebView},
    {true, sysreg::kLbWebGif},
    {true, sysreg::kLbClearDiskFirst, 3},
    {false, sysreg::kLwMsgMask, 2},  // the mask's block, one access
};

std::string g_root;

// A simulated board with the launcher's segment and semaphore, mapped into VLwObj.
struct Board {
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> att;
  bool ok = false;

  Board() {
    board_tool::BoardSpec model;
    if (!board_tool::makeBoard(g_root + "/board", model)) return;
    shmid = ShareMemSeg::createSegment(0600);
    semid = ShareMemSem::create(0600);
    if (shmid < 0 || semid < 0) return;
    att = ShareMemAttach::attach(shmid);
    if (!att || !ShareMemSeg::format(att->bytes())) return;
    if (VInComObj::loadEeHwInfo() != 1) return;
    system_info.colorBits = 16;
    VLwObj::Instance().setSignal(new VSignal(semid));
    VLwObj::Instance().mapShareMem(att->bytes().data());
    // A first turn acts on what differs from the start; later turns are idle.
    VLwObj::Instance().disposeLocalData();
    ok = VLwObj::Instance().mapped();
  }
  ~Board() {
    VLwObj::Instance().mapShareMem(nullptr);
    att.reset();
    if (shmid >= 0) ShareMemSeg::removeSegment(shmid);
    if (semid >= 0) ShareMemSem::remove(semid);
  }
};

Board& board() {
  static Board b;
  return b;
}

void BM_IdlePollTurn(benchmark::State& state) {
  if (!board().ok) return state.SkipWithError("no board");
  VLwObj& lw = VLwObj::Instance();
  for (auto _ : state) lw.disposeLocalData();
  state.counters["accesses"] = static_cast<double>(kIdleReads.size());
}

void BM_BareReadsOfTheTurn(benchmark::State& state) {
  if (!board().ok) return state.SkipWithError("no board");
  VLwObj& lw = VLwObj::Instance();
  for (auto _ : state) {
    for (const Read& r : kIdleReads) {
      if (r.bit)
        benchmark::DoNotOptimize(lw.readLBDat(r.n, r.count));
      else if (r.count == 2)
        benchmark::DoNotOptimize(lw.read2LwDat(r.n));
      else
        benchmark::DoNotOptimize(lw.readLwDat(r.n));
    }
  }
}

void BM_BarePVPairsOfTheTurn(benchmark::State& state) {
  if (!board().ok) return state.SkipWithError("no board");
  VSignal* sem = VLwObj::Instance().signal();
  for (auto _ : state) {
    for (size_t i = 0; i < kIdleReads.size(); ++i) {
      sem->wait();
      sem->release();
    }
  }
}

BENCHMARK(BM_IdlePollTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReadsOfTheTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePVPairsOfTheTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/bench_poll.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return 1;
  g_root = dir;
  // Before any path of the board is asked for: the platform layer reads it once.
  ::setenv("PANEL_ROOT", (g_root + "/board").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_root);
  return 0;
}
