// The sample encoders: rounding, dithering with noise shaping, clipping, byte layouts and mu-law.
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gui/media/audio.h"
#include "tests/gui_media/media_fixture.h"

namespace {

using media_test::SoundBoard;

class Encoders : public SoundBoard {};

std::vector<uint8_t> encodeOne(AudioPcmFn encoder, mad_fixed_t sample, int mode = 0) {
  uint8_t out[8] = {};
  const unsigned n = encoder(out, 1, &sample, nullptr, mode, nullptr);
  return std::vector<uint8_t>(out, out + n);
}

std::vector<int16_t> encode16(const std::vector<mad_fixed_t>& in, int mode) {
  std::vector<uint8_t> bytes(in.size() * 2);
  audio_pcm_s16le(bytes.data(), unsigned(in.size()), in.data(), nullptr, mode, nullptr);
  std::vector<int16_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

TEST_F(Encoders, RoundingTo16Bits) {
  struct Case {
    mad_fixed_t in;
    int16_t out;
  } cases[] = {
      {0x10000000, 0x7FFF}, {-0x10000000, -0x8000},
      {0x1000, 1},          {0x0FFF, 0},
      {0x8000, 4},          {0, 0},
      {-0x1000, 0},         {-0x1001, -1},
      {0x0FFFFFFF, 0x7FFF}, {INT32_MAX, 0x7FFF},
      {INT32_MIN, -0x8000}, {0x0FFFE000 - 0x1001, 0x7FFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encode16({c.in}, 0)[0], c.out);
  }
}

TEST_F(Encoders, ByteLayouts) {
  struct Case {
    AudioPcmFn encoder;
    mad_fixed_t in;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {audio_pcm_u8, 0, {0x80}},
      {audio_pcm_u8, 0x0FFFFFFF, {0xFF}},
      {audio_pcm_u8, -0x10000000, {0x00}},
      {audio_pcm_u8, -0x200000, {0x7F}},  // -1 at 8 bits
      {audio_pcm_s16le, 0x02468000, {0x34, 0x12}},
      {audio_pcm_s16le, -0x2000, {0xFF, 0xFF}},
      {audio_pcm_s16be, 0x02468000, {0x12, 0x34}},
      {audio_pcm_s16be, -0x10000000, {0x80, 0x00}},
      {audio_pcm_s32le, 0x02468AC0, {0x00, 0x56, 0x34, 0x12}},
      {audio_pcm_s32le, -0x20, {0x00, 0xFF, 0xFF, 0xFF}},
      {audio_pcm_s32le, 0x10000000, {0x00, 0xFF, 0xFF, 0x7F}},
      {audio_pcm_s32be, 0x02468AC0, {0x12, 0x34, 0x56, 0x00}},
      {audio_pcm_s32be, -0x10000000, {0x80, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeOne(c.encoder, c.in), c.bytes);
  }
}

// Through the device: two channels interleaved, first then second.
TEST_F(Encoders, StereoPlayWritesInterleavedFrames) {
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_INIT);
  ASSERT_EQ(audio_oss(&c), 0);
  audio_control_init(&c, AUDIO_COMMAND_CONFIG);
  c.config = {2, 44100, 16};
  ASSERT_EQ(audio_oss(&c), 0);
  std::vector<mad_fixed_t> left(1152), right(1152);
  for (int i = 0; i < 1152; ++i) {
    left[i] = i * 0x2000;
    right[i] = -i * 0x2000;
  }
  audio_control_init(&c, AUDIO_COMMAND_PLAY);
  c.play = {1152, {left.data(), right.data()}, 0, nullptr};
  ASSERT_EQ(audio_oss(&c), 0);
  const auto bytes = fileBytes("dev/dsp");
  ASSERT_EQ(bytes.size(), 4608u);
  for (int i = 0; i < 1152; ++i) {
    ASSERT_EQ(int16_t(bytes[4 * i] | bytes[4 * i + 1] << 8), i) << i;
    ASSERT_EQ(int16_t(bytes[4 * i + 2] | bytes[4 * i + 3] << 8), -i) << i;
  }
}

// ITU-T G.711 mu-law from its segment table, on the 14-bit magnitude.
uint8_t g711(int magnitude, bool negative) {
  static const int kSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
  const uint8_t mask = negative ? 0x7F : 0xFF;
  const int v = magnitude + 0x21;
  int seg = 0;
  while (seg < 8 && v > kSegmentEnd[seg]) ++seg;
  if (seg == 8) return 0x7F ^ mask;
  return uint8_t(((seg << 4) | ((v >> (seg + 1)) & 0xF)) ^ mask);
}
uint8_t g711Sample(mad_fixed_t s) {
  const int64_t c = std::clamp<int64_t>(s, -0x10000000, 0x0FFFFFFF);
  return g711(int((c < 0 ? -c : c) >> 15), c < 0);
}
// The 14-bit value a mu-law byte stands for.
int g711Decode(uint8_t byte) {
  const int u = ~byte & 0xFF;
  const int e = (u >> 4) & 7, mantissa = u & 0xF;
  const int magnitude = ((mantissa * 2 + 0x21) << e) - 0x21;
  return (u & 0x80) ? -magnitude : magnitude;
}

TEST_F(Encoders, MuLawIsG711) {
  EXPECT_EQ(encodeOne(audio_pcm_mulaw, 0), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(encodeOne(audio_pcm_mulaw, 0x10000000), std::vector<uint8_t>{0x80});
  EXPECT_EQ(encodeOne(audio_pcm_mulaw, -0x10000000), std::vector<uint8_t>{0x00});
  EXPECT_EQ(encodeOne(audio_pcm_mulaw, INT32_MIN), std::vector<uint8_t>{0x00});

  // Every 14-bit step, then values between the steps and beyond full scale.
  std::vector<mad_fixed_t> sweep;
  for (int k = -8192; k < 8192; ++k) sweep.push_back(k * 0x8000);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int32_t> any(-0x14000000, 0x14000000);
  for (int i = 0; i < 20000; ++i) sweep.push_back(any(gen));
  std::vector<uint8_t> out(sweep.size());
  ASSERT_EQ(audio_pcm_mulaw(out.data(), unsigned(sweep.size()), sweep.data(), nullptr, 0, nullptr),
            sweep.size());
  for (size_t i = 0; i < sweep.size(); ++i) ASSERT_EQ(out[i], g711Sample(sweep[i])) << "sample " << sweep[i];
}

// Mode 1 feeds each sample's error into the next: a level between two codes comes out on average.
TEST_F(Encoders, MuLawErrorFeedbackKeepsTheMean) {
  const mad_fixed_t level = 1000 * 0x8000 + 0x4000;  // 1000.5 at the 14-bit scale, codes 64 apart
  const std::vector<mad_fixed_t> in(4000, level);
  std::vector<uint8_t> rounded(in.size()), fed(in.size());
  audio_pcm_mulaw(rounded.data(), unsigned(in.size()), in.data(), nullptr, 0, nullptr);
  audio_pcm_mulaw(fed.data(), unsigned(in.size()), in.data(), nullptr, 1, nullptr);
  double meanRounded = 0, meanFed = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    meanRounded += g711Decode(rounded[i]);
    meanFed += g711Decode(fed[i]);
  }
  meanRounded /= double(in.size());
  meanFed /= double(in.size());
  EXPECT_GT(std::abs(meanRounded - 1000.5), 10);  // one code for all
  EXPECT_NEAR(meanFed, 1000.5, 0.5);
  const int negative = g711Decode(encodeOne(audio_pcm_mulaw, -level, 1)[0]);
  EXPECT_LT(negative, 0);
}

// A constant halfway between two 16-bit steps: dithering keeps its mean, rounding is half a step off.
TEST_F(Encoders, DitherKeepsTheMeanRoundingIsBiased) {
  for (int k : {-3000, 0, 100, 12345}) {
    SCOPED_TRACE(k);
    const std::vector<mad_fixed_t> in(10000, k * 0x2000 + 0x1000);
    const double input = k + 0.5;
    left_dither = {};
    const auto dithered = encode16(in, 1);
    const auto rounded = encode16(in, 0);
    double mean = 0;
    for (int16_t v : dithered) mean += v;
    mean /= double(dithered.size());
    EXPECT_NEAR(mean, input, 0.05);
    for (int16_t v : rounded) ASSERT_EQ(v, k + 1);  // a constant bias of half a step
    // The same sequence on every run.
    left_dither = {};
    EXPECT_EQ(encode16(in, 1), dithered);
  }
}

// The rules of the dither written out once more: the LCG, the shaped error e0 - e1 + e2 and the
// triangular dither from two successive values.
std::vector<int32_t> ditherModel(const std::vector<mad_fixed_t>& in, int bits) {
  const int s = 29 - bits;
  const int64_t mask = (int64_t(1) << s) - 1;
  int64_t e0 = 0, e1 = 0, e2 = 0;
  uint32_t random = 0;
  std::vector<int32_t> out;
  for (mad_fixed_t x : in) {
    const uint32_t next = uint32_t(uint64_t(random) * 1664525u + 1013904223u);
    int64_t shaped = int64_t(x) + e0 - e1 + e2;
    e2 = e1;
    e1 = e0 / 2;
    int64_t v = shaped + (int64_t(1) << (28 - bits)) + (next & mask) - (random & mask);
    if (v > 0x0FFFFFFF) v = 0x0FFFFFFF, shaped = std::min<int64_t>(shaped, 0x0FFFFFFF);
    if (v < -0x10000000) v = -0x10000000, shaped = std::max<int64_t>(shaped, -0x10000000);
    const int64_t q = v - (v & mask);
    e0 = shaped - q;
    random = next;
    out.push_back(int32_t(q / (int64_t(1) << s)));
  }
  return out;
}

TEST_F(Encoders, DitherFollowsItsRules) {
  std::vector<mad_fixed_t> in;
  for (int i = 0; i < 3000; ++i) in.push_back(mad_fixed_t(0x0C000000 * std::sin(i / 9.0)));
  const auto model = ditherModel(in, 16);
  const auto got = encode16(in, 1);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(got[i], model[i]) << i;
  // 8 and 24 bits go through the same rules.
  left_dither = {};
  std::vector<uint8_t> b8(in.size());
  audio_pcm_u8(b8.data(), unsigned(in.size()), in.data(), nullptr, 1, nullptr);
  const auto model8 = ditherModel(in, 8);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(b8[i], uint8_t(model8[i] ^ 0x80)) << i;
}

// Samples far beyond full scale clip, and the error fed forward stays bounded: quiet samples right
// after them come out quiet.
TEST_F(Encoders, ClippedSamplesDoNotCarryTheirOverflow) {
  std::vector<mad_fixed_t> in(60, INT32_MAX);
  in.resize(120, 0);
  in.resize(180, INT32_MIN);
  in.resize(240, 0);
  const auto out = encode16(in, 1);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(out[i], 0x7FFF) << i;
  for (int i = 63; i < 120; ++i) ASSERT_LE(std::abs(out[i]), 4) << i;  // dither and shaped error
  for (int i = 120; i < 180; ++i) ASSERT_EQ(out[i], -0x8000) << i;
  for (int i = 183; i < 240; ++i) ASSERT_LE(std::abs(out[i]), 4) << i;
}

// Each channel has its own dither state: the second channel of a stereo stream dithers like a mono
// stream of its own.
TEST_F(Encoders, ChannelsDitherApart) {
  std::vector<mad_fixed_t> a(500), b(500);
  for (int i = 0; i < 500; ++i) {
    a[i] = mad_fixed_t(0x04000000 * std::sin(i / 5.0));
    b[i] = mad_fixed_t(0x06000000 * std::cos(i / 3.0));
  }
  std::vector<uint8_t> stereo(2000);
  ASSERT_EQ(audio_pcm_s16le(stereo.data(), 500, a.data(), b.data(), 1, nullptr), 2000u);
  left_dither = {};
  const auto alone = encode16(b, 1);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(int16_t(stereo[4 * i + 2] | stereo[4 * i + 3] << 8), alone[i]) << i;
}

}  // namespace
