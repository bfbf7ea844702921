// The screen's copies to the frame buffer on 800 x 480 at 16 bits: the whole screen and 31
// rectangles of 40 x 20 (the most the dirty list holds apart; 32 collapse into the whole screen),
// each beside memcpy of the same bytes; a full turn's update and paint over a full-screen window;
// the half-turned and the vertical copy of the whole screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"

namespace {

constexpr int kW = 800, kH = 480, kRects = 31, kRectW = 40, kRectH = 20;

struct Screen {
  VKvWidget dev;
  VManageWindow win;
  Screen(int w, int h) {
    VSysHeapRecord::init();
    system_info.lcdWidth = w;
    system_info.lcdHeight = h;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    VKvHmiScr& s = KvHmiObj;
    s.curWinList = &s.manageWinTrees[0];
    s.frame = VRect(0, 0, w, h);
    s.localRect = s.frame;
    s.image.init(w, h, 16, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.image.setMemPixel(x, y, (x * 37 + y * 11) & 0xFFFF);
    dev.image.init(kW, kH, 16, 0);
    s.scrFlags = 0;
  }
  ~Screen() {
    win.sibling.unlink();
    KvHmiObj.image.freeMem();
  }
  // A full-screen window with a solid brush at the top of the current list.
  void addWindow() {
    win.frame = VRect(0, 0, kW, kH);
    win.localRect = win.frame;
    win.header.brush = VBrush(1, 0x3186, 0x3186);
    win.initObjMem();
    KvHmiObj.curWinList->addBack(&win.sibling);
  }
  // The 31 rectangles as the dirty list holds them (built once: the copy is measured).
  static const VKvHmiScr::DirtyRects& rects() {
    static const VKvHmiScr::DirtyRects list = [] {
      KvHmiObj.ScreenDirtyRects.count = 0;
      for (int i = 0; i < kRects; ++i)
        KvHmiObj.appendInvalidRect(VRect(100 * (i % 8), 60 * (i / 8), kRectW, kRectH));
      return KvHmiObj.ScreenDirtyRects;
    }();
    return list;
  }
};

void BM_CopyToSys_WholeScreen(benchmark::State& state) {
  Screen s(kW, kH);
  for (auto _ : state) {
    KvHmiObj.invalidateAll();
    KvHmiObj.copyToSys(&s.dev);
    benchmark::DoNotOptimize(s.dev.image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_CopyToSys_WholeScreen);

void BM_Memcpy_WholeScreen(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kW) * kH * 2, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy_WholeScreen);

void BM_CopyToSys_31Rects(benchmark::State& state) {
  Screen s(kW, kH);
  if (Screen::rects().count != kRects) state.SkipWithError("the rectangles were joined");
  for (auto _ : state) {
    KvHmiObj.ScreenDirtyRects = Screen::rects();
    KvHmiObj.copyToSys(&s.dev);
    benchmark::DoNotOptimize(s.dev.image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRects * kRectW * kRectH * 2);
}
BENCHMARK(BM_CopyToSys_31Rects);

// The same rows of the same rectangles.
void BM_Memcpy_31Rects(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kW) * kH * 2, 1), b(a.size());
  for (auto _ : state) {
    for (int i = 0; i < kRects; ++i) {
      const size_t x = size_t(100 * (i % 8)), y = size_t(60 * (i / 8));
      for (size_t r = 0; r < kRectH; ++r) {
        const size_t at = ((y + r) * kW + x) * 2;
        std::memcpy(b.data() + at, a.data() + at, kRectW * 2);
      }
    }
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRects * kRectW * kRectH * 2);
}
BENCHMARK(BM_Memcpy_31Rects);

// A whole turn's painting: the window repaired whole, the screen cleared, the window painted into
// it and the screen copied.
void BM_UpdateAndPaint_FullTurn(benchmark::State& state) {
  Screen s(kW, kH);
  s.addWindow();
  for (auto _ : state) {
    s.win.invalidCount = VManageWindow::kInvalidMax;
    KvHmiObj.invalidateAll();
    KvHmiObj.update();
    KvHmiObj.paint(&s.dev);
    benchmark::DoNotOptimize(s.dev.image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_UpdateAndPaint_FullTurn);

void BM_FlipToSys_WholeScreen(benchmark::State& state) {
  Screen s(kW, kH);
  for (auto _ : state) {
    KvHmiObj.invalidateAll();
    KvHmiObj.flipToSys(&s.dev);
    benchmark::DoNotOptimize(s.dev.image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_FlipToSys_WholeScreen);

// The project draws 480 x 800 on the 800 x 480 panel.
void BM_CopyToVertSys_WholeScreen(benchmark::State& state) {
  Screen s(kH, kW);
  for (auto _ : state) {
    KvHmiObj.invalidateAll();
    KvHmiObj.copyToVertSys(&s.dev);
    benchmark::DoNotOptimize(s.dev.image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_CopyToVertSys_WholeScreen);

}  // namespace
