#include "gui/media/resample.h"

#include <cstdint>

#include "gui/media/madops.h"

namespace {

constexpr mad_fixed_t kOne = 0x10000000;
constexpr mad_fixed_t kFraction = 0x0FFFFFFF;

mad_fixed_t intPart(mad_fixed_t v) { return v >> 28; }
mad_fixed_t fracPart(mad_fixed_t v) { return v & kFraction; }

// a + (b - a) * step, the product in 64 bits.
mad_fixed_t between(mad_fixed_t a, mad_fixed_t b, mad_fixed_t step) {
  return mad_fixed_t(a + ((int64_t(b) - a) * step >> 28));
}

// A step within 0x80 below or 0x7F above a whole number of samples becomes that number, so that the
// ratio's rounding error does not add up to an extra or a missing sample.
mad_fixed_t snap(mad_fixed_t step) {
  const uint32_t s = uint32_t(step) + 0x80u;
  return (s & 0x0FFFFF00u) == 0 ? mad_fixed_t(s & 0xF0000000u) : step;
}

}  // namespace

int resample_init(ResampleState* state, unsigned oldRate, unsigned newRate) {
  if (newRate == 0) return -1;
  // mad_f_div divides signed words; larger rates do not exist and would overflow it.
  if (oldRate > 0x7FFFFFFFu || newRate > 0x7FFFFFFFu || madOpers.fDiv == nullptr) return -1;
  const mad_fixed_t ratio = madOpers.fDiv(mad_fixed_t(oldRate), mad_fixed_t(newRate));
  if (ratio <= 0 || ratio > 6 * kOne) return -1;
  state->ratio = ratio;
  state->step = 0;
  state->last = 0;
  return 0;
}

int resample_block(ResampleState* state, unsigned n, const mad_fixed_t* old, mad_fixed_t* out,
                   unsigned capacity) {
  if (state->ratio == kOne) {
    if (n > capacity) return -1;
    for (unsigned i = 0; i < n; ++i) out[i] = old[i];
    return int(n);
  }
  if (n == 0) return 0;
  const mad_fixed_t* end = old + n;
  unsigned written = 0;
  auto put = [&](mad_fixed_t v) {
    if (written == capacity) return false;
    out[written++] = v;
    return true;
  };

  if (state->step < 0) {
    // The first outputs lie between the previous frame's last sample and old[0].
    state->step = fracPart(-state->step);
    while (state->step < kOne) {
      if (!put(state->step ? between(state->last, old[0], state->step) : state->last)) return -1;
      state->step = snap(state->step + state->ratio);
    }
    state->step -= kOne;
  }

  const mad_fixed_t* cur = old;
  while (end - cur > 1 + intPart(state->step)) {
    cur += intPart(state->step);
    state->step = fracPart(state->step);
    if (!put(state->step ? between(cur[0], cur[1], state->step) : cur[0])) return -1;
    state->step = snap(state->step + state->ratio);
  }

  // A frame of one sample with the next output right on it: -0 cannot say "between this sample
  // and the next frame's first", so the output is made now.
  if (end - cur == 1 && state->step == 0) {
    if (!put(cur[0])) return -1;
    state->step = snap(state->ratio);
  }

  if (end - cur == 1 + intPart(state->step)) {
    state->last = end[-1];
    state->step = -state->step;
  } else {
    state->step -= mad_fixed_t(end - cur) * kOne;
  }
  return int(written);
}
