// Raster operations and blits on 800 x 480 RGB565 memories (and a few on 8-bit ones), each beside
// the pixman call that does the same work, the plain memset / memcpy of the same bytes and, for the
// blends, a plain loop over the pixels one at a time. Every benchmark reports pixels a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/bitblt.h"

#ifdef BENCH_WITH_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kW = 800, kH = 480;

struct Screens {
  VMemory src{kW, kH, 16};
  VMemory dst{kW, kH, 16};
  VMemory mask{kW, kH, 8};  // a horizontal ramp with fully clear and fully set runs
  VMemory src8{kW, kH, 8};
  VMemory dst8{kW, kH, 8};
  Screens() {
    system_info.colorBits = 16;
    drawObj.pen.colour = 0xF81F;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        src.setMemPixel(x, y, (x * 37 + y * 11) & 0xFFFF);
        dst.setMemPixel(x, y, (x * 5 + y * 91) & 0xFFFF);
        const int a = (x + y) % 320;
        mask.setMemPixel(x, y, a < 32 ? 0 : a > 288 ? 255 : a - 32);
        src8.setMemPixel(x, y, (x * 37 + y * 11) % 251);  // now and then the transparent 0
        dst8.setMemPixel(x, y, x * 5 + y * 91);
      }
    }
  }
};

Screens& screens() {
  static Screens s;
  return s;
}

void rate(benchmark::State& state, int w, int h) {
  state.counters["Pix"] = benchmark::Counter(
      static_cast<double>(w) * h * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- fills -----------------------------------------------------------------------------------------

// The memory filled as a block of rows (as a plain brush fills a rectangle), and the same bytes by
// one memset.
void fillRows(benchmark::State& state, VMemory& d, uint32_t colour) {
  for (auto _ : state) {
    d.fillMemBlock(0, 0, kW, kH, colour);
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}

void fillAll(benchmark::State& state, VMemory& d) {
  for (auto _ : state) {
    std::memset(d.data, 0x34, d.bufferBytes());
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}

void BM_Fill_VMemory(benchmark::State& state) { fillRows(state, screens().dst, 0x1234); }
void BM_Fill_memset(benchmark::State& state) { fillAll(state, screens().dst); }
void BM_Fill_VMemory8(benchmark::State& state) { fillRows(state, screens().dst8, 0x34); }
void BM_Fill_memset8(benchmark::State& state) { fillAll(state, screens().dst8); }
BENCHMARK(BM_Fill_VMemory);
BENCHMARK(BM_Fill_memset);
BENCHMARK(BM_Fill_VMemory8);
BENCHMARK(BM_Fill_memset8);

// ---- copies and raster operations ------------------------------------------------------------------

void BM_Blt(benchmark::State& state) {
  const int rop = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
  const int w = side == 0 ? kW : side, h = side == 0 ? kH : side;
  Screens& s = screens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bitBlt(s.src, s.dst, {0, 0}, {0, 0}, w, h, rop, nullptr));
    benchmark::ClobberMemory();
  }
  rate(state, w, h);
}
// (rop, block side; 0 = the whole screen)
BENCHMARK(BM_Blt)
    ->ArgNames({"rop", "side"})
    ->Args({0, 0})
    ->Args({0, 64})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({30, 0})
    ->Args({50, 0});

void BM_Blt8(benchmark::State& state) {
  const int rop = static_cast<int>(state.range(0));
  Screens& s = screens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bitBlt(s.src8, s.dst8, {0, 0}, {0, 0}, kW, kH, rop, nullptr));
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Blt8)->ArgName("rop")->Arg(1)->Arg(50);

void BM_Copy_memcpyRows8(benchmark::State& state) {
  Screens& s = screens();
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y)
      std::memcpy(s.dst8.data + y * s.dst8.rowBytes, s.src8.data + y * s.src8.rowBytes, kW);
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Copy_memcpyRows8);

// The whole screen's rows lie back to back: one memcpy.
void BM_Copy_memcpyWhole(benchmark::State& state) {
  Screens& s = screens();
  for (auto _ : state) {
    std::memcpy(s.dst.data, s.src.data, s.dst.bufferBytes());
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Copy_memcpyWhole);

void BM_Copy_memcpyRows(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int w = side == 0 ? kW : side, h = side == 0 ? kH : side;
  Screens& s = screens();
  for (auto _ : state) {
    for (int y = 0; y < h; ++y)
      std::memcpy(s.dst.data + y * s.dst.rowBytes, s.src.data + y * s.src.rowBytes, w * 2u);
    benchmark::ClobberMemory();
  }
  rate(state, w, h);
}
BENCHMARK(BM_Copy_memcpyRows)->ArgName("side")->Arg(0)->Arg(64);

// 40 blocks of 64 x 64 spread over the screen, each copied to the same place: a block that is not
// the one just copied, as a screen's changed components are.
constexpr int kBlocks = 40, kBlockSide = 64;
struct Block {
  int x, y;
};
const std::vector<Block>& scatteredBlocks() {
  static const std::vector<Block> blocks = [] {
    std::vector<Block> b;
    for (int i = 0; i < kBlocks; ++i)
      b.push_back({(i * 173 + 7) % (kW - kBlockSide), (i * 97 + 3) % (kH - kBlockSide)});
    return b;
  }();
  return blocks;
}

void BM_BltScattered64(benchmark::State& state) {
  Screens& s = screens();
  for (auto _ : state) {
    for (const Block& b : scatteredBlocks())
      benchmark::DoNotOptimize(
          bitBlt(s.src, s.dst, {b.x, b.y}, {b.x, b.y}, kBlockSide, kBlockSide, RopCopy, nullptr));
    benchmark::ClobberMemory();
  }
  rate(state, kBlockSide, kBlockSide * kBlocks);
}
BENCHMARK(BM_BltScattered64);

void BM_Copy_memcpyRowsScattered64(benchmark::State& state) {
  Screens& s = screens();
  for (auto _ : state) {
    for (const Block& b : scatteredBlocks())
      for (int y = b.y; y < b.y + kBlockSide; ++y)
        std::memcpy(s.dst.data + y * s.dst.rowBytes + 2 * b.x, s.src.data + y * s.src.rowBytes + 2 * b.x,
                    kBlockSide * 2u);
    benchmark::ClobberMemory();
  }
  rate(state, kBlockSide, kBlockSide * kBlocks);
}
BENCHMARK(BM_Copy_memcpyRowsScattered64);

// ---- blends: a plain loop ------------------------------------------------------------------------

// One pixel at a time, as a caller without vector code writes it: the compiler is kept from
// widening the loop.
#if defined(__clang__)
#define BENCH_SCALAR
#define BENCH_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define BENCH_SCALAR __attribute__((optimize("no-tree-vectorize")))
#define BENCH_SCALAR_LOOP
#endif

// Keeps `keep` percent of the destination, per component expanded to 8 bits, rounded. Half and
// half is, after the rounding, the mean of each field rounded down: the bits both have plus half
// of those only one has, with no carry across a field.
BENCH_SCALAR void blendScalar(const VMemory& src, VMemory& dst, int keep) {
  if (keep == 50) {
    for (int y = 0; y < kH; ++y) {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(src.data + y * src.rowBytes);
      uint16_t* d = reinterpret_cast<uint16_t*>(dst.data + y * dst.rowBytes);
      BENCH_SCALAR_LOOP
      for (int x = 0; x < kW; ++x)
        d[x] = static_cast<uint16_t>((d[x] & s[x]) + (((d[x] ^ s[x]) & 0xF7DE) >> 1));
    }
    return;
  }
  const int take = 100 - keep;
  for (int y = 0; y < kH; ++y) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src.data + y * src.rowBytes);
    uint16_t* d = reinterpret_cast<uint16_t*>(dst.data + y * dst.rowBytes);
    BENCH_SCALAR_LOOP
    for (int x = 0; x < kW; ++x) {
      const int dv = d[x], sv = s[x];
      const int r = ((dv >> 8 & 0xF8) * keep + (sv >> 8 & 0xF8) * take + 50) / 100;
      const int g = ((dv >> 3 & 0xFC) * keep + (sv >> 3 & 0xFC) * take + 50) / 100;
      const int b = ((dv << 3 & 0xF8) * keep + (sv << 3 & 0xF8) * take + 50) / 100;
      d[x] = static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    }
  }
}

void BM_Blend_scalarLoop(benchmark::State& state) {
  const int keep = static_cast<int>(state.range(0));
  Screens& s = screens();
  // The same pixels as the raster operation, or it is no reference.
  VMemory ours(kW, kH, 16), plain(kW, kH, 16);
  std::memcpy(ours.data, s.dst.data, s.dst.bufferBytes());
  std::memcpy(plain.data, s.dst.data, s.dst.bufferBytes());
  bitBlt(s.src, ours, {0, 0}, {0, 0}, kW, kH, keep, nullptr);
  blendScalar(s.src, plain, keep);
  if (std::memcmp(ours.data, plain.data, ours.bufferBytes()) != 0) {
    for (auto _ : state) {
      state.SkipWithError("the plain loop blends otherwise than the raster operation");
      break;
    }
    return;
  }
  for (auto _ : state) {
    blendScalar(s.src, s.dst, keep);
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Blend_scalarLoop)->ArgName("keep")->Arg(30)->Arg(50);

void BM_Mask(benchmark::State& state) {
  const int rop = static_cast<int>(state.range(0));
  Screens& s = screens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bitBlt(s.src, s.dst, {0, 0}, {0, 0}, kW, kH, rop, &s.mask));
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Mask)->ArgName("rop")->Arg(200)->Arg(201);

#ifdef BENCH_WITH_PIXMAN

uint32_t* words(VMemory& m) { return reinterpret_cast<uint32_t*>(m.data); }

void BM_Fill_pixman(benchmark::State& state) {
  VMemory& d = screens().dst;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pixman_fill(words(d), d.rowBytes / 4, 16, 0, 0, kW, kH, 0x1234));
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}
BENCHMARK(BM_Fill_pixman);

void BM_Copy_pixmanBlt(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int w = side == 0 ? kW : side, h = side == 0 ? kH : side;
  Screens& s = screens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(pixman_blt(words(s.src), words(s.dst), s.src.rowBytes / 4, s.dst.rowBytes / 4,
                                        16, 16, 0, 0, 0, 0, w, h));
    benchmark::ClobberMemory();
  }
  rate(state, w, h);
}
BENCHMARK(BM_Copy_pixmanBlt)->ArgName("side")->Arg(0)->Arg(64);

void BM_Copy_pixmanBltScattered64(benchmark::State& state) {
  Screens& s = screens();
  for (auto _ : state) {
    for (const Block& b : scatteredBlocks())
      benchmark::DoNotOptimize(pixman_blt(words(s.src), words(s.dst), s.src.rowBytes / 4, s.dst.rowBytes / 4,
                                          16, 16, b.x, b.y, b.x, b.y, kBlockSide, kBlockSide));
    benchmark::ClobberMemory();
  }
  rate(state, kBlockSide, kBlockSide * kBlocks);
}
BENCHMARK(BM_Copy_pixmanBltScattered64);

struct PixmanImages {
  pixman_image_t* src;
  pixman_image_t* dst;
  pixman_image_t* mask;
  pixman_image_t* half;  // solid 50 % alpha
  pixman_image_t* pen;   // solid pen colour
  explicit PixmanImages(Screens& s) {
    src = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, words(s.src), s.src.rowBytes);
    dst = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, words(s.dst), s.dst.rowBytes);
    mask = pixman_image_create_bits(PIXMAN_a8, kW, kH, words(s.mask), s.mask.rowBytes);
    const pixman_color_t halfAlpha = {0, 0, 0, 0x8000};
    half = pixman_image_create_solid_fill(&halfAlpha);
    const pixman_color_t magenta = {0xFFFF, 0, 0xFFFF, 0xFFFF};
    pen = pixman_image_create_solid_fill(&magenta);
  }
  ~PixmanImages() {
    for (pixman_image_t* i : {src, dst, mask, half, pen}) pixman_image_unref(i);
  }
};

void composite(benchmark::State& state, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dst) {
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  rate(state, kW, kH);
}

void BM_Blend50_pixmanOverHalfMask(benchmark::State& state) {
  PixmanImages p(screens());
  composite(state, p.src, p.half, p.dst);
}
BENCHMARK(BM_Blend50_pixmanOverHalfMask);

void BM_Mask200_pixmanOverSolid(benchmark::State& state) {
  PixmanImages p(screens());
  composite(state, p.pen, p.mask, p.dst);
}
BENCHMARK(BM_Mask200_pixmanOverSolid);

void BM_Mask201_pixmanOverSource(benchmark::State& state) {
  PixmanImages p(screens());
  composite(state, p.src, p.mask, p.dst);
}
BENCHMARK(BM_Mask201_pixmanOverSource);

#endif

}  // namespace
