// The display text of a register value (transformDigitText) in the seven display types beside
// snprintf of the same values in the same widths: every refresh of a changed number pays it.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>

#include "gui/components/VDigitText.h"

namespace {

// Times transformDigitText and snprintf on the same sample value for one display type at a time.
// The benchmark argument is the type number; shape() turns it into the settings, the value, the
// printf format and the width once, before the timed loop. Both loops then write into a local
// 16-byte buffer, large enough for the ten characters and snprintf's terminator.
struct Shape {
  DigitTrait t;
  RecvDigitDat v;
  const char* fmt;  // the snprintf equivalent
  int len;
};

Shape shape(int type) {
  Shape s;
  s.t.type = static_cast<uint8_t>(type);
  s.t.intDigits = 5;
  // Two decimals for the signed type and for types numbered from kFloat up; the others show whole
  // numbers.
  s.t.fracDigits = type == DigitTrait::kSigned || type >= DigitTrait::kFloat ? 2 : 0;
  s.t.align = DigitTrait::kAlignRightBlank;
  s.len = 10;
  switch (type) {
    case DigitTrait::kSigned:
      s.v = RecvDigitDat::fromU32(static_cast<uint32_t>(-12345));
      s.fmt = "%10.2f";
      break;
    case DigitTrait::kUnsigned:
      s.v = RecvDigitDat::fromU32(54321);
      s.fmt = "%10u";
      break;
    case DigitTrait::kHex:
      s.v = RecvDigitDat::fromU32(0xBEEF);
      s.fmt = "%10X";
      break;
    // 0x2A5 is 1010100101, ten binary digits, exactly the width in `len`.
    case DigitTrait::kBinary:
      s.v = RecvDigitDat::fromU32(0x2A5);
      s.fmt = "%10u";  // no binary conversion in printf: the nearest
      break;
    case DigitTrait::kHidden:
      s.v = RecvDigitDat::fromU32(1234);
      s.fmt = "%10s";
      break;
    case DigitTrait::kFloat:
      s.v = RecvDigitDat::fromFloat(123.456f);
      s.fmt = "%10.2f";
      break;
    // Takes kDouble, which BM_snprintf names explicitly.
    default:
      s.v = RecvDigitDat::fromDouble(-9876.54321);
      s.fmt = "%10.2f";
      break;
  }
  return s;
}

void BM_transformDigitText(benchmark::State& state) {
  const Shape s = shape(static_cast<int>(state.range(0)));
  unsigned char out[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(transformDigitText(out, s.t, s.v, s.len, 0, 0, 4));
    // Makes the compiler treat `out` as read, so the stores into it cannot be dropped.
    benchmark::ClobberMemory();
  }
}

void BM_snprintf(benchmark::State& state) {
  const Shape s = shape(static_cast<int>(state.range(0)));
  char out[16];
  for (auto _ : state) {
    // The switch sits inside the loop because each format needs an argument of its own type; a
    // mismatch in a variadic call is undefined behaviour.
    switch (s.t.type) {
      case DigitTrait::kSigned:
        // The value is kept as raw 32 bits, so it is cast back to signed and scaled by hand:
        // -12345 becomes -123.45, printed with three leading blanks.
        benchmark::DoNotOptimize(
            std::snprintf(out, sizeof out, s.fmt, static_cast<int32_t>(s.v.u32()) / 100.0));
        break;
      case DigitTrait::kHidden:
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, s.fmt, "**********"));
        break;
      case DigitTrait::kFloat:
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, s.fmt, static_cast<double>(s.v.f32())));
        break;
      case DigitTrait::kDouble:
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, s.fmt, s.v.f64()));
        break;
      default:
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, s.fmt, s.v.u32()));
        break;
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_transformDigitText)->DenseRange(0, 6);
BENCHMARK(BM_snprintf)->DenseRange(0, 6);

}  // namespace
