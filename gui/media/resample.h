// Linear resampling of one channel of decoded samples (fixed point, 28 fraction bits) from the
// stream's rate to the sound device's, continuous across frames.
#pragma once

#include <mad.h>

struct ResampleState {
  mad_fixed_t ratio;  // stream rate / device rate
  // Position of the next output relative to the current input sample. Negative: the next output
  // lies between the previous frame's last sample and the next frame's first, at the fraction
  // given by the magnitude.
  mad_fixed_t step;
  mad_fixed_t last;  // the previous frame's last sample, kept while step is negative
};

// The output array of one channel: a frame of 1,152 samples resampled up to six times.
inline constexpr unsigned kResampleCapacity = 6912;

// -1 for a new rate of 0 or a ratio outside (0, 6]; else 0 with the ratio from libmad's mad_f_div
// (madOpers must be loaded).
int resample_init(ResampleState* state, unsigned oldRate, unsigned newRate);

// Resamples n input samples into out, which holds `capacity` samples: the number of samples
// written, or -1 when the output would not fit (nothing is written past the capacity and the
// stream cannot continue).
int resample_block(ResampleState* state, unsigned n, const mad_fixed_t* old, mad_fixed_t* out,
                   unsigned capacity = kResampleCapacity);
