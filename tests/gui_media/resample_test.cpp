// The linear resampler, with the ratio from libmad's own mad_f_div.
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "gui/media/madops.h"
#include "gui/media/resample.h"

namespace {

constexpr mad_fixed_t kOne = 0x10000000;

class Resampler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadMadOps(madOpers), 1); }

  static ResampleState start(unsigned from, unsigned to) {
    ResampleState s{};
    EXPECT_EQ(resample_init(&s, from, to), 0) << from << " -> " << to;
    return s;
  }
  // Frames of the given lengths cut from `in`, resampled one after the other.
  static std::vector<mad_fixed_t> run(ResampleState& s, const std::vector<mad_fixed_t>& in,
                                      const std::vector<unsigned>& frames,
                                      std::vector<int>* counts = nullptr) {
    std::vector<mad_fixed_t> out;
    size_t at = 0;
    std::vector<mad_fixed_t> buf(kResampleCapacity);
    for (unsigned n : frames) {
      const int got = resample_block(&s, n, in.data() + at, buf.data());
      EXPECT_GE(got, 0);
      if (got < 0) break;
      if (counts != nullptr) counts->push_back(got);
      out.insert(out.end(), buf.begin(), buf.begin() + got);
      at += n;
    }
    return out;
  }
};

TEST_F(Resampler, InitRefusesWhatItCannotDo) {
  ResampleState s{1, 2, 3};
  EXPECT_EQ(resample_init(&s, 44100, 0), -1);
  EXPECT_EQ(resample_init(&s, 96000, 8000), -1);  // 12:1
  EXPECT_EQ(resample_init(&s, 48001, 8000), -1);  // just above 6
  EXPECT_EQ(resample_init(&s, 0, 48000), -1);     // ratio 0
  EXPECT_EQ(resample_init(&s, 0x80000000u, 48000), -1);
  EXPECT_EQ(resample_init(&s, 48000, 8000), 0);  // 6, accepted
  EXPECT_EQ(s.ratio, 6 * kOne);
  EXPECT_EQ(s.step, 0);
  EXPECT_EQ(s.last, 0);
  EXPECT_EQ(resample_init(&s, 8000, 48000), 0);  // 1/6, accepted
  EXPECT_EQ(resample_init(&s, 44100, 48000), 0);
  EXPECT_EQ(s.ratio, 246625075);  // 0.91875 in fixed point, rounded
}

TEST_F(Resampler, EqualRatesCopy) {
  ResampleState s = start(44100, 44100);
  EXPECT_EQ(s.ratio, kOne);
  std::vector<mad_fixed_t> in(1152);
  std::iota(in.begin(), in.end(), -500);
  EXPECT_EQ(run(s, in, {1152}), in);
}

TEST_F(Resampler, Rate44100To48000) {
  ResampleState s = start(44100, 48000);
  std::vector<mad_fixed_t> in(441 * 1152, 0x1234);
  std::vector<int> counts;
  const auto out = run(s, in, std::vector<unsigned>(441, 1152), &counts);
  for (int c : counts) ASSERT_TRUE(c == 1253 || c == 1254) << c;
  EXPECT_NEAR(double(out.size()), 552960.0, 1.0);
}

TEST_F(Resampler, Rate8000To48000GivesSixPerInput) {
  ResampleState s = start(8000, 48000);
  std::vector<mad_fixed_t> in(3 * 1152);
  for (size_t i = 0; i < in.size(); ++i) in[i] = mad_fixed_t(i * 6 * 0x1000);
  std::vector<int> counts;
  const auto out = run(s, in, {1152, 1152, 1152}, &counts);
  // The last input's six wait for the next frame's first sample to lie between.
  EXPECT_EQ(counts, (std::vector<int>{6906, 6912, 6912}));
  // Every input sample starts a group of six, the others lie on the line to the next one.
  for (size_t i = 0; i + 6 < out.size(); ++i) ASSERT_NEAR(out[i], mad_fixed_t(i * 0x1000), 2) << i;
}

TEST_F(Resampler, Rate48000To8000) {
  ResampleState s = start(48000, 8000);
  std::vector<mad_fixed_t> in(2 * 1152);
  std::iota(in.begin(), in.end(), 0);
  std::vector<int> counts;
  const auto out = run(s, in, {1152, 1152}, &counts);
  EXPECT_EQ(counts, (std::vector<int>{192, 192}));
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], mad_fixed_t(6 * i)) << i;
}

// A ramp cut into frames of odd lengths (one of a single sample) comes out as one ramp: the step
// between outputs is the same across every frame boundary, also where the next output falls
// between two frames.
TEST_F(Resampler, FramesJoinIntoOneRamp) {
  struct Case {
    unsigned from, to;
  } cases[] = {{44100, 48000}, {8000, 48000}, {48000, 44100}, {22050, 48000}, {32000, 11025}};
  const mad_fixed_t slope = 0x10000;
  std::vector<mad_fixed_t> in(2000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = mad_fixed_t(i) * slope;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    ResampleState s = start(c.from, c.to);
    const double step = double(s.ratio) / kOne * slope;
    const auto out = run(s, in, {101, 1, 2, 577, 300, 333, 7, 600});
    ASSERT_GT(out.size(), 100u);
    EXPECT_EQ(out[0], 0);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_NEAR(out[i] - out[i - 1], step, 2.0) << i;
  }
}

// A frame whose output would not fit is refused, and nothing is written past the array (an array of
// exactly the capacity on the heap, so that the address checker sees an overrun).
TEST_F(Resampler, NeverWritesPastTheCapacity) {
  std::vector<mad_fixed_t> in(1152, 0x100);
  {
    ResampleState s = start(8000, 48000);
    auto out = std::make_unique<mad_fixed_t[]>(6000);
    EXPECT_EQ(resample_block(&s, 1152, in.data(), out.get(), 6000), -1);
  }
  {
    ResampleState s = start(44100, 44100);
    auto out = std::make_unique<mad_fixed_t[]>(1000);
    EXPECT_EQ(resample_block(&s, 1152, in.data(), out.get(), 1000), -1);
  }
  {
    // A frame longer than 1,152 samples at 1/6 overruns the default array.
    ResampleState s = start(8000, 48000);
    std::vector<mad_fixed_t> longer(1200, 0x100);
    auto out = std::make_unique<mad_fixed_t[]>(kResampleCapacity);
    EXPECT_EQ(resample_block(&s, 1200, longer.data(), out.get()), -1);
  }
  {
    // Exactly full is fine.
    ResampleState s = start(8000, 48000);
    auto out = std::make_unique<mad_fixed_t[]>(kResampleCapacity);
    EXPECT_EQ(resample_block(&s, 1152, in.data(), out.get()), 6906);
    EXPECT_EQ(resample_block(&s, 1152, in.data(), out.get()), 6912);
  }
}

}  // namespace
