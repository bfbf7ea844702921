// The main loop's cost of scanning one window of 200 register-bound components whose values do not
// change (the block read of the row finding no new answer, every component's scan: visibility,
// enable, value compare, offsets), side by side with a loop that only reads the same 200 slots from
// the row.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/screen/VWindow.h"

namespace {

constexpr int kServerId = 1;
constexpr int kCmps = 200;

struct WordCmp : VCmpMessage {
  WordCmp(VManageWindow* w, uint32_t address) {
    parent = w;
    frame = VRect(0, 0, 20, 10);
    localRect = VRect(0, 0, 20, 10);
    VRegAddr a;
    a.serverId = kServerId;
    a.devicePort = 2;
    a.station = 1;
    a.addrUnit = 2;
    a.elemBytes = 2;
    a.regType = 3;
    a.address = address;
    a.count = 1;
    delete regs[kGroupMain].part;
    regs[kGroupMain].part = new VCommParts(a, 1);
  }
};

struct ScanWindow {
  VManageWindow win;
  std::vector<const VCommParts*> parts;

  ScanWindow() {
    win.header.winNo = 7;
    for (int i = 0; i < kCmps; ++i) {
      auto* c = new WordCmp(&win, static_cast<uint32_t>(i));
      c->insert(&win.cmpList);
      parts.push_back(c->theReg());
    }
    win.initWinComBuf();
    // Every slot holds a valid value; the first scan takes them, later ones see no change.
    for (const VCommParts* p : parts) p->row->getObjBuf(p->slot)[0] = 1;
    win.scaning();
  }
};

void BM_windowScan_200(benchmark::State& state) {
  ScanWindow s;
  for (auto _ : state) benchmark::DoNotOptimize(s.win.scaning());
  state.counters["rows"] = static_cast<double>(s.win.rowCount);
}

void BM_readSlots_200(benchmark::State& state) {
  ScanWindow s;
  for (auto _ : state) {
    int sum = 0;
    for (const VCommParts* p : s.parts) {
      uint8_t v[2];
      sum += p->readFromComBuf(v) + v[0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_windowScan_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_readSlots_200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  local_ip_info.ownId = kServerId;
  VHashFrm::initHashArray();
  VPLCErrInfo::resetPlcInfos();
  tempHeapObj.create(131072);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VComBase::FreeAllItems();
  return 0;
}
