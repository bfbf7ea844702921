// The redraw of an 800-pixel-wide history trend: `update` of an 800 x 400 x 16 chart of 4 local-word
// channels over 800 display dots with a full store (the image cleared, the grid, the 4 x 800 links
// read out of the store under its mutex), with nodes off and on and link types 0 (lines) and 1
// (area under the line); beside the floor of a clear of the same image and VDraw::drawPolyline of
// the same 4 x 800 points into it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/history/VCmpTide.h"
#include "gui/history/VDiagramObj.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/trend_views.h"

namespace {

namespace pb = project_builder;

constexpr int kW = 800, kH = 400, kChannels = 4, kDots = 800;
constexpr uint32_t kLw = 3100;
constexpr uint32_t kPens[kChannels] = {0xF800, 0x07E0, 0x001F, 0xFFE0};

// A private segment and semaphore mapped into VLwObj.
struct Board {
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> att;

  Board() {
    shmid = ShareMemSeg::createSegment(0600);
    semid = ShareMemSem::create(0600);
    if (shmid < 0 || semid < 0) return;
    att = ShareMemAttach::attach(shmid);
    if (!att || !ShareMemSeg::format(att->bytes())) return;
    VLwObj::Instance().setSignal(new VSignal(semid));
    VLwObj::Instance().mapShareMem(att->bytes().data());
    glob_start_area.words[2] = 27;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  ~Board() {
    VDiagramObj::freeBkGraphList();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VLwObj::Instance().mapShareMem(nullptr);
    att.reset();
    if (shmid >= 0) ShareMemSeg::removeSegment(shmid);
    if (semid >= 0) ShareMemSem::remove(semid);
  }
  bool ok() const { return VLwObj::Instance().mapped(); }
};

Board& board() {
  static Board b;
  return b;
}

pb::GraphChannelDesc channel(int c, int nodes, int link) {
  pb::GraphChannelDesc d;
  d.highLimit1 = 1000;
  d.pen = pb::ChartPen{1, 0, 1, kPens[c]};
  d.style = pb::channelStyle(nodes != 0 ? 1 : 0, link, nodes != 0 ? 3 : 0);
  d.nodeColour = 0xFFFF;
  return d;
}

// Sample s of channel c: a saw of its own phase over 0-1000.
int valueOf(int c, int s) { return (s * 7 + c * 250) % 1000; }

// A project file of the sampler and the trend alone; the trend built from it, its store full.
struct Chart {
  VCmpTide* tide = nullptr;
  ~Chart() { delete tide; }
};

bool build(Chart& chart, int nodes, int link) {
  delete chart.tide;
  chart.tide = nullptr;
  VDiagramObj::freeBkGraphList();
  if (pfile != nullptr) std::fclose(pfile);
  pfile = nullptr;
  pb::SamplerDesc s;
  s.block = ownLwAddr(kLw, kChannels);
  s.cycle = 1;
  s.pages = 1;
  s.dots = kDots;
  s.flags = pb::kSampCycleInTicks;
  for (int c = 0; c < kChannels; ++c) s.channels.push_back(channel(c, nodes, link));
  pb::HistoryTrendDesc d;
  d.right = kW - 1;
  d.bottom = kH - 1;
  d.chart.direction = 1;
  d.chart.grid = pb::GraphGridDesc{4, 8, pb::ChartPen{1, 0, 1, 0x8410}, 0xFFFF};
  for (int c = 0; c < kChannels; ++c) d.chart.channels.push_back(channel(c, nodes, link));
  uint32_t end = 0;
  std::vector<pb::RawRecord> records = pb::historyTrendRecords(64, d, 27, &end);
  pb::RecordPlacer p{end, {}};
  const int32_t sampler = pb::placeSampler(p, s, 27);
  std::vector<uint8_t> list(8);
  byteio::put_u32le(list.data(), 1);
  byteio::put_u32le(list.data() + 4, static_cast<uint32_t>(sampler));
  const int32_t at = p.place(list);
  for (pb::RawRecord& r : p.out) records.push_back(std::move(r));
  std::vector<uint8_t> file(p.next);
  for (const pb::RawRecord& r : records) std::memcpy(file.data() + r.offset, r.bytes.data(), r.bytes.size());
  pfile = std::tmpfile();
  if (pfile == nullptr || std::fwrite(file.data(), 1, file.size(), pfile) != file.size()) return false;
  std::fflush(pfile);
  VDiagramObj::initBkGraphList(at, 0);
  if (VDiagramObj::BkTrendItems != 1) return false;
  VDiagramObj& o = *VDiagramObj::BkGraphObjList[0];
  for (int k = 0; k < kDots; ++k) {
    for (int c = 0; c < kChannels; ++c) {
      const uint16_t v = static_cast<uint16_t>(valueOf(c, k));
      VLwObj::Instance().writeLwDat(static_cast<int>(kLw) + c, &v);
    }
    if (o.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(o.countdown)) != 1) return false;
  }
  chart.tide = new VCmpTide(64);
  chart.tide->image.init(kW, kH + VCmpBase::kImageSpareRows, 16, 0);
  return chart.tide->sampler == &o && o.curDots() == kDots && chart.tide->nDispDot() == kDots;
}

void BM_TideUpdate(benchmark::State& state) {
  if (!board().ok()) return state.SkipWithError("no shared segment");
  Chart chart;
  if (!build(chart, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))))
    return state.SkipWithError("no chart");
  for (auto _ : state) {
    chart.tide->update();
    benchmark::DoNotOptimize(chart.tide->image.data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * kDots);
}
BENCHMARK(BM_TideUpdate)
    ->ArgNames({"nodes", "link"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The floor: the image cleared, then the 4 x 800 points as 4 polylines, where the chart puts them.
void BM_PolylineFloor(benchmark::State& state) {
  if (!board().ok()) return state.SkipWithError("no shared segment");
  VMemory m(kW, kH, 16);
  std::vector<VPoint> pts[kChannels];
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kDots; ++i) {
      const int x = kW - 1 - (i * (kW - 1) + (kDots - 1) / 2) / (kDots - 1);
      const int y = kH - 1 - valueOf(c, kDots - 1 - i) * kH / 1000;
      pts[c].push_back(VPoint(x, y));
    }
  for (auto _ : state) {
    m.clrMemory();
    drawObj.curMem = &m;
    for (int c = 0; c < kChannels; ++c) {
      drawObj.pen = VPen(1, 1, kPens[c]);
      drawObj.drawPolyline(pts[c].data(), kDots, false);
    }
    drawObj.curMem = nullptr;
    benchmark::DoNotOptimize(m.data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * kDots);
}
BENCHMARK(BM_PolylineFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
