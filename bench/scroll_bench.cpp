// The running text of a 200 x 24 scroll lamp: one step and the paint of the window it moved
// (scroll, then scrollDisp over the lamp's rectangle), side by side with drawing the lamp's text
// again into an image of its size (VText::output), which is what the lamp would do per step if
// it did not keep the text rendered. DejaVuSans through the TrueType service, one bit a pixel.
#include <benchmark/benchmark.h>
#include <string>

#include "bench/ttf_font.h"

#include "gui/components/VCmpBase.h"
#include "gui/components/VScrollItem.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"

namespace {

constexpr int kW = 200, kH = 24;
constexpr int kFontNo = BenchTtfFont::kFontNo;
constexpr char16_t kText[] = u"LINE 3 RUNNING 1250 PCS";

struct Lamp : VCmpBase {
  Lamp() : VCmpBase(static_cast<VWinIf*>(nullptr)) {
    frame = VRect(0, 0, kW, kH);
    localRect = frame;
    image.init(kW, kH + kImageSpareRows, 16, 0);
  }
};

// Pixels of a memory that are not 0: the text drawn (a counter beside the times).
double ink(const VMemory& m) {
  int n = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) n += m.getMemPixel(x, y) != 0 ? 1 : 0;
  return n;
}

VLabeltext& lampText() {
  static VLabeltext t;
  static const bool made = [] {
    t.rect = VRect(0, 0, kW, kH);
    t.font = VFont(0xFFFF, kFontNo, 14);
    std::u16string s(kText);
    t.str.setText(reinterpret_cast<const uint16_t*>(s.data()), static_cast<int>(s.size()));
    return true;
  }();
  (void)made;
  return t;
}

void BM_ScrollStep(benchmark::State& state) {
  Lamp lamp;
  VScrollItem item(0, &lamp);
  item.direction = VScrollItem::kLeft;
  item.step = 4;
  VLabeltext& t = lampText();
  item.ready(&t, lamp.image);
  VMemory target(kW, kH, 16);
  for (auto _ : state) {
    item.scroll(&t);
    item.scrollDisp(target, lamp.frame, &t);
  }
  target.clrMemory();
  item.scrollDisp(target, lamp.frame, &t);
  state.counters["ink"] = ink(target);
}

void BM_RenderText(benchmark::State& state) {
  VLabeltext& t = lampText();
  VMemory image(kW, kH, 16);
  VMemory* const keep = drawObj.curMem;
  drawObj.curMem = &image;
  for (auto _ : state) t.output(VRect(0, 0, kW, kH), 0, 0, 1);
  drawObj.curMem = keep;
  state.counters["ink"] = ink(image);
}

BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const BenchTtfFont font("scroll_bench");
  if (!font.ok()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
