// A paint of 100 static shapes (ellipses, rounded rectangles and polylines of 72 x 40 over an
// 800 x 480 window, one dirty rectangle over it all): each drawn into a memory made for its paint
// and copied transparently; side by side with copying 100 images of the same size kept between
// paints, which is what the shapes would cost if each kept its image (and 100 x 72 x 44 x 2 bytes
// of memory with it).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpStatic.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/bitblt.h"

namespace {

constexpr int kScreenW = 800, kScreenH = 480, kW = 72, kH = 40, kShapes = 100;

struct Target : VKvWidget {
  Target() { image.init(kScreenW, kScreenH, 16, 0); }
  const VRect* getDirtyRect(int i) override { return i == 0 ? &all : nullptr; }
  VRect all{0, 0, kScreenW, kScreenH};
};

VRect placeOf(int i) { return VRect((i % 10) * 80, (i / 10) * 48, kW, kH); }

std::vector<std::unique_ptr<VCmpGraphic>> makeShapes() {
  system_info.colorBits = 16;
  VDraw::initPenTemplate();
  std::vector<std::unique_ptr<VCmpGraphic>> out;
  for (int i = 0; i < kShapes; ++i) {
    VCmpGraphic* g = nullptr;
    switch (i % 3) {
      case 0: {
        auto* e = new VCmpElips(0);
        e->brush = VBrush(1, 0x07E0, 0x07E0);
        g = e;
        break;
      }
      case 1: {
        auto* r = new VCmpRect(0);
        r->brush = VBrush(1, 0xFFE0, 0xFFE0);
        r->radius = 8;
        g = r;
        break;
      }
      default:
        g = new VCmpLinearScale(0);
        static_cast<VCmpLinearScale*>(g)->divisions = 8;
        break;
    }
    g->parent = nullptr;
    g->pen = VPen(1, 2, 0x001F);
    g->frame = placeOf(i);
    g->localRect = VRect(0, 0, kW, kH);
    out.emplace_back(g);
  }
  return out;
}

void BM_PaintShapes(benchmark::State& state) {
  auto shapes = makeShapes();
  Target target;
  for (auto _ : state) {
    for (auto& s : shapes) s->paint(&target);
    benchmark::DoNotOptimize(target.image.data);
  }
}
BENCHMARK(BM_PaintShapes);

void BM_CopyKeptImages(benchmark::State& state) {
  auto shapes = makeShapes();
  std::vector<VMemory> kept(kShapes);
  for (int i = 0; i < kShapes; ++i) {
    kept[static_cast<size_t>(i)].init(kW, kH + 4, 16, 0);
    kept[static_cast<size_t>(i)].clrMemory();
    VMemory* const t = drawObj.curMem;
    drawObj.curMem = &kept[static_cast<size_t>(i)];
    const VRect at = shapes[static_cast<size_t>(i)]->frame;
    shapes[static_cast<size_t>(i)]->frame = VRect(0, 0, kW, kH);
    shapes[static_cast<size_t>(i)]->display();
    shapes[static_cast<size_t>(i)]->frame = at;
    drawObj.curMem = t;
  }
  Target target;
  for (auto _ : state) {
    for (int i = 0; i < kShapes; ++i)
      bitBlt(kept[static_cast<size_t>(i)], target.image, VPoint(0, 0), placeOf(i).topLeft(), kW, kH,
             RopTransparent, nullptr);
    benchmark::DoNotOptimize(target.image.data);
  }
}
BENCHMARK(BM_CopyKeptImages);

}  // namespace

BENCHMARK_MAIN();
