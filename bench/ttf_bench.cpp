// Glyphs per second through the TrueType service (loadOneChar into a memory, one bit a pixel onto a
// 16-bit memory and coverage onto an 8-bit alpha plane) against FreeType called straight through
// the same looked-up entry points into the same memory, on a face of its own: once as a careful
// caller does it (the size set once for the line of 64 glyphs) and once setting the size before
// every glyph. The careful caller stores a mono glyph's pixels through a pointer into each row and
// takes coverage through the same transparent copy as the service.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ttf_font.h"
#include "gui/graphics/VTtf.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/ttfintface.h"

namespace {

constexpr char kText[] = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHI";
static_assert(sizeof kText - 1 == 64);
constexpr int kFontNo = BenchTtfFont::kFontNo;
constexpr uint32_t kInk = 0xF800;

VMemory makeTarget(bool alpha) {
  VMemory m(800, 96, alpha ? 8 : 16);
  if (alpha) m.setAalpha();
  return m;
}

void BM_Engine(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  const VFont font(kInk, kFontNo, static_cast<int>(state.range(1)));
  VMemory m = makeTarget(alpha);
  VTtfInfo& t = VTtfInfo::Instance();
  for (auto _ : state) {
    int x = 0;
    for (int i = 0; i < 64; ++i) {
      VSize sizes[2];
      if (t.loadOneChar(m, font, static_cast<uint8_t>(kText[i]), VPoint(x % 700, 0), sizes) != 1) {
        state.SkipWithError("loadOneChar failed");
        return;
      }
      x += sizes[0].width;
    }
    benchmark::DoNotOptimize(m.getMemPixel(1, 1));
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

FT_Face directFace = nullptr;

// The same work without the service: size, index, load, render, and loadOneChar's copy.
void direct(benchmark::State& state, bool sizeEachGlyph) {
  const bool alpha = state.range(0) != 0;
  const int height = static_cast<int>(state.range(1));
  VMemory m = makeTarget(alpha);
  FT_Face face = directFace;
  auto* scratch = static_cast<uint8_t*>(std::malloc(VTtfInfo::kGlyphScratch));
  for (auto _ : state) {
    int x = 0;
    ops.setCharSize(face, 0, static_cast<FT_F26Dot6>(height) * 64, 96, 96);
    for (int i = 0; i < 64; ++i) {
      if (sizeEachGlyph) ops.setCharSize(face, 0, static_cast<FT_F26Dot6>(height) * 64, 96, 96);
      const FT_UInt index = ops.getCharIndex(face, static_cast<uint8_t>(kText[i]));
      ops.loadGlyph(face, index, 0);
      FT_GlyphSlot g = face->glyph;
      ops.renderGlyph(g, alpha ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
      const FT_Bitmap& bm = g->bitmap;
      const int rows = static_cast<int>(bm.rows);
      const int w = static_cast<int>(bm.width);
      const int pitch = std::abs(bm.pitch);
      if (bm.buffer != nullptr) std::memcpy(scratch, bm.buffer, static_cast<size_t>(rows) * pitch);
      const int x0 = x % 700 + g->bitmap_left;
      const int y0 = static_cast<int>(face->size->metrics.ascender / 64) - g->bitmap_top;
      if (alpha) {
        VMemory glyph(w, rows, scratch, 8);
        bitBlt(glyph, m, VPoint(0, 0), VPoint(x0, y0), w, rows, RopTransparent, nullptr);
      } else {
        // Only the columns and rows that lie in the memory.
        const int c0 = std::max(0, -x0), c1 = std::min({w, pitch * 8, m.width - x0});
        for (int y = std::max(0, -y0); y < rows && y0 + y < m.height; ++y) {
          const uint8_t* row = scratch + y * pitch;
          uint16_t* out = reinterpret_cast<uint16_t*>(m.data + (y0 + y) * m.rowBytes);
          for (int c = c0; c < c1; ++c)
            if (row[c / 8] & (0x80u >> (c & 7))) out[x0 + c] = static_cast<uint16_t>(kInk);
        }
      }
      x += static_cast<int>(g->advance.x / 64);
    }
    benchmark::DoNotOptimize(m.getMemPixel(1, 1));
  }
  std::free(scratch);
  state.SetItemsProcessed(state.iterations() * 64);
}

void BM_Direct(benchmark::State& state) { direct(state, false); }
void BM_DirectSizeEachGlyph(benchmark::State& state) { direct(state, true); }

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"aa", "h"});
  for (int aa : {0, 1})
    for (int h : {16, 32, 64}) b->Args({aa, h});
}

BENCHMARK(BM_Engine)->Apply(cases);
BENCHMARK(BM_Direct)->Apply(cases);
BENCHMARK(BM_DirectSizeEachGlyph)->Apply(cases);

}  // namespace

int main(int argc, char** argv) {
  const BenchTtfFont font("ttf_bench");
  if (!font.ok()) return 1;
  if (ops.newFace(info.library, "font_1.ttf", 0, &directFace) != 0) {
    std::fputs("ttf_bench: a second face could not be opened\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ops.doneFace(directFace);
  return 0;
}
