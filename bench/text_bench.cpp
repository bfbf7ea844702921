// Bitmap text on an 800 x 480 RGB565 memory: glyphs per second through dispChar and through
// dispOneLineString (the demo font of the project builder, read from a project file as the run
// time reads it), each beside a plain loop stamping the same glyph bits at the same places. The
// glyphs are the demo font's, for the 64 characters of one line, in the 8 x 16 and 16 x 24 western
// fonts and the 16 x 16 oriental one.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/pixel_io.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/testcard/testcard.h"

namespace {

constexpr int kW = 800, kH = 480;
constexpr char kText[] = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHI";
static_assert(sizeof kText - 1 == 64);
constexpr uint32_t kInk = 0xFFE0;

// The glyphs of one line in one base font of the demo library: rows of rowBytes bytes, bit 0 the
// leftmost pixel, as dispChar takes them.
struct Glyphs {
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  std::vector<std::vector<uint8_t>> glyph;  // one per character of kText
};

// Library index 1 (8 x 16) and 2 (16 x 24) hold the characters under their codes; 3 (16 x 16,
// oriental) its few ideographs, taken in turn.
Glyphs glyphsOf(int index) {
  static const project_builder::FontLibrary lib = project_builder::demoFontLibrary();
  const project_builder::BaseFont& f = lib.baseFonts.at(index);
  Glyphs g;
  g.width = f.width;
  g.height = f.height;
  g.rowBytes = (f.width + 7) / 8;
  const size_t n = static_cast<size_t>(f.glyphBytes());
  const size_t count = n == 0 ? 0 : f.bytes.size() / n;
  for (int i = 0; i < 64; ++i) {
    size_t code = static_cast<uint8_t>(kText[i]);
    if (index == 3) code = project_builder::demoIdeographs()[static_cast<size_t>(i) % 8].glyph;
    std::vector<uint8_t> bits(n, 0);
    if (code < count) std::memcpy(bits.data(), f.bytes.data() + code * n, n);
    g.glyph.push_back(std::move(bits));
  }
  return g;
}

VMemory& screen() {
  static VMemory m(kW, kH, 16);
  return m;
}

// Where glyph i of the line goes: left to right, wrapping to the next band of rows.
VPoint placeOf(const Glyphs& g, int i) {
  const int perRow = kW / g.width;
  return VPoint((i % perRow) * g.width, (i / perRow) * g.height);
}

void rate(benchmark::State& state, int glyphs = 64) { state.SetItemsProcessed(state.iterations() * glyphs); }

void BM_dispChar(benchmark::State& state) {
  const Glyphs g = glyphsOf(static_cast<int>(state.range(0)));
  VDraw d;
  d.curMem = &screen();
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      const VPoint p = placeOf(g, i);
      dispChar(d, g.glyph[static_cast<size_t>(i)].data(), kInk, VRect(p.x, p.y, g.width, g.height),
               g.rowBytes);
    }
    benchmark::ClobberMemory();
  }
  rate(state);
}

// The same bits at the same places, every glyph known to lie inside the memory.
void stamp(VMemory& m, const Glyphs& g, int i, VPoint p) {
  const uint8_t* bits = g.glyph[static_cast<size_t>(i)].data();
  for (int y = 0; y < g.height; ++y, bits += g.rowBytes) {
    uint8_t* row = m.data + (p.y + y) * m.rowBytes + p.x * 2;
    for (int x = 0; x < g.width; ++x)
      if ((bits[x >> 3] & (1u << (x & 7))) != 0) pix::store16(row + 2 * x, kInk);
  }
}

void BM_plainStamp(benchmark::State& state) {
  const Glyphs g = glyphsOf(static_cast<int>(state.range(0)));
  VMemory& m = screen();
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) stamp(m, g, i, placeOf(g, i));
    benchmark::ClobberMemory();
  }
  rate(state);
}

// (library index of the base font)
BENCHMARK(BM_dispChar)->ArgName("font")->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_plainStamp)->ArgName("font")->Arg(1)->Arg(2)->Arg(3);

// Glyphs of a line at a height that fit across the memory.
int lineGlyphs(int height) { return std::min(64, kW / (height == 16 ? 8 : 16)); }

void line(VMemory& m, int height) {
  VDraw d;
  d.curMem = &m;
  dispOneLineString(d, reinterpret_cast<const uint8_t*>(kText), VFont(kInk, 0, height),
                    VRect(0, 0, kW, height), 64, 0);
}

// The same line from glyphs already in memory. As dispOneLineString: a blank advances without
// drawing.
void plainLine(VMemory& m, int height) {
  const Glyphs g = glyphsOf(height == 16 ? 1 : 2);
  for (int i = 0; i < lineGlyphs(height); ++i)
    if (kText[i] != ' ') stamp(m, g, i, VPoint(i * g.width, 0));
}

// The line through the font tables: glyphs read from the project file and stamped by dispChar.
void BM_dispOneLineString(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  for (auto _ : state) {
    line(screen(), height);
    benchmark::ClobberMemory();
  }
  rate(state, lineGlyphs(height));
}

void BM_plainStampLine(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const Glyphs g = glyphsOf(height == 16 ? 1 : 2);
  VMemory& m = screen();
  for (auto _ : state) {
    for (int i = 0; i < lineGlyphs(height); ++i)
      if (kText[i] != ' ') stamp(m, g, i, VPoint(i * g.width, 0));
    benchmark::ClobberMemory();
  }
  rate(state, lineGlyphs(height));
}

// (font height: the 8 x 16 and 16 x 24 fonts unmagnified)
BENCHMARK(BM_dispOneLineString)->ArgName("h")->Arg(16)->Arg(24);
BENCHMARK(BM_plainStampLine)->ArgName("h")->Arg(16)->Arg(24);

// Each pair of cases draws the same pixels, or the comparison means nothing.
bool sameDrawing() {
  for (int font : {1, 2, 3}) {
    const Glyphs g = glyphsOf(font);
    VMemory a(kW, kH, 16), b(kW, kH, 16);
    VDraw d;
    d.curMem = &a;
    for (int i = 0; i < 64; ++i) {
      const VPoint p = placeOf(g, i);
      dispChar(d, g.glyph[static_cast<size_t>(i)].data(), kInk, VRect(p.x, p.y, g.width, g.height),
               g.rowBytes);
      stamp(b, g, i, p);
    }
    if (std::memcmp(a.data, b.data, a.bufferBytes()) != 0) return false;
  }
  for (int height : {16, 24}) {
    VMemory a(kW, kH, 16), b(kW, kH, 16);
    line(a, height);
    plainLine(b, height);
    if (std::memcmp(a.data, b.data, a.bufferBytes()) != 0) return false;
  }
  return true;
}

// The benchmarks in a folder of their own with the demo font's files; 0 when they ran.
int run(const char* dir, int argc, char** argv) {
  std::string error;
  if (!testcard::loadDemoFonts(dir, &error)) {
    std::fprintf(stderr, "text_bench: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  if (!sameDrawing()) {
    std::fputs("text_bench: the plain loops do not draw what the text drawing draws\n", stderr);
    status = 1;
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      status = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  testcard::unloadDemoFonts();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/text_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const int status = chdir(dir) == 0 ? run(dir, argc, argv) : 1;
  std::error_code ec;
  if (chdir("/") == 0) std::filesystem::remove_all(dir, ec);
  return status;
}
