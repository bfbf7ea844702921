// A turn of the web snapshot thread on the 800 x 480 x 16 screen against the JPEG writer alone on
// the same memory: what the turn adds (the ring, the format choice, the new file, the link and the
// announcement) besides the picture itself. Both write into var/ of a board folder of their own.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VSnapshot.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWebView.h"

namespace {

constexpr int kW = 800, kH = 480;

std::string g_root;

void setUpScreen() {
  system_info.lcdWidth = kW;
  system_info.lcdHeight = kH;
  system_info.colorBits = 16;
  KvDispDev.frame = VRect(0, 0, kW, kH);
  KvDispDev.image.init(kW, kH, 16, 0);
  // A screen with some structure, so that the encoder has work like on a real screen.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      KvDispDev.image.setMemPixel(x, y, static_cast<uint32_t>((x / 40) * 0x0841 + (y / 30) * 0x1000));
  KvHmiObj.frame = KvDispDev.frame;
  KvHmiObj.scrFlags = VKvHmiScr::kScrWebView;
}

void BM_SnapshotTurn(benchmark::State& state) {
  const std::string hmi = g_root + "/var/hmi.jpg";
  for (auto _ : state) {
    dirtRectList.post(KvHmiObj.frame);
    benchmark::DoNotOptimize(webSnapshotTurn());
    state.PauseTiming();
    ::unlink(hmi.c_str());  // the web side's removal
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotTurn)->Unit(benchmark::kMillisecond);

void BM_WriteJpgSnapshot(benchmark::State& state) {
  const std::string name = g_root + "/var/alone.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(writeJpgSnapshot(name.c_str(), KvDispDev.image));
}
BENCHMARK(BM_WriteJpgSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/bench_web.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return 1;
  g_root = dir;
  std::filesystem::create_directories(g_root + "/var");
  // Before any path of the board is asked for: the platform layer reads it once.
  ::setenv("PANEL_ROOT", dir, 1);
  setUpScreen();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KvDispDev.image.freeMem();
  std::filesystem::remove_all(g_root);
  return 0;
}
