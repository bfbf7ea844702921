// The output module's commands on a simulated board: opening the device, negotiating the format,
// writing, stopping and closing.
#include <pthread.h>
#include <signal.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "gui/media/audio.h"
#include "platform/oss_formats.h"
#include "tests/gui_media/media_fixture.h"

namespace {

using media_test::SoundBoard;
using Clock = std::chrono::steady_clock;

int command(int number) {
  AudioControl c;
  audio_control_init(&c, number);
  return audio_oss(&c);
}

int initDevice(const char* path = nullptr) {
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_INIT);
  c.init.path = path;
  return audio_oss(&c);
}

int configure(unsigned channels, unsigned speed, unsigned precision, AudioConfig* accepted = nullptr) {
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_CONFIG);
  c.config = {channels, speed, precision};
  const int rc = audio_oss(&c);
  if (accepted != nullptr) *accepted = c.config;
  return rc;
}

int play(const std::vector<mad_fixed_t>& left, const std::vector<mad_fixed_t>* right, int mode = 1) {
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_PLAY);
  c.play.nsamples = unsigned(left.size());
  c.play.samples[0] = left.data();
  c.play.samples[1] = right != nullptr ? right->data() : nullptr;
  c.play.mode = mode;
  return audio_oss(&c);
}

// A tone of n samples, phase-continued from `start`.
std::vector<mad_fixed_t> tone(unsigned n, unsigned start, double amplitude, double period) {
  std::vector<mad_fixed_t> v(n);
  for (unsigned i = 0; i < n; ++i)
    v[i] = mad_fixed_t(std::lround(amplitude * 0x10000000 * std::sin(2 * M_PI * (start + i) / period)));
  return v;
}

class AudioOutput : public SoundBoard {};

TEST_F(AudioOutput, ControlRecordAndCommandFunction) {
  AudioControl c;
  std::memset(&c, 0xA5, sizeof c);
  audio_control_init(&c, AUDIO_COMMAND_PLAY);
  EXPECT_EQ(c.command, AUDIO_COMMAND_PLAY);
  EXPECT_EQ(c.play.nsamples, 0u);
  EXPECT_EQ(c.play.samples[0], nullptr);
  EXPECT_EQ(c.play.samples[1], nullptr);
  EXPECT_EQ(c.play.mode, 1);
  EXPECT_EQ(c.play.stats, nullptr);
  audio_control_init(&c, AUDIO_COMMAND_CONFIG);
  EXPECT_EQ(c.command, AUDIO_COMMAND_CONFIG);
  EXPECT_EQ(c.config.channels, 0u);
  EXPECT_EQ(c.config.speed, 0u);
  EXPECT_EQ(c.config.precision, 0u);
  audio_control_init(&c, AUDIO_COMMAND_INIT);
  EXPECT_EQ(c.init.path, nullptr);

  EXPECT_EQ(audio_output(0), &audio_oss);
  // Numbers beyond the five commands do nothing.
  EXPECT_EQ(command(5), 0);
  EXPECT_EQ(command(99), 0);
  EXPECT_EQ(sfd, -1);
  EXPECT_TRUE(ioctlLog().empty());
}

// A whole playback: the default device falls back to /dev/dsp, and the file holds exactly what the
// encoder made of the three frames.
TEST_F(AudioOutput, WholePlaybackWritesTheEncodedFrames) {
  ASSERT_EQ(initDevice(), 0);
  EXPECT_GE(sfd, 0);
  AudioConfig accepted{};
  ASSERT_EQ(configure(2, 44100, 16, &accepted), 0);
  EXPECT_EQ(accepted.channels, 2u);
  EXPECT_EQ(accepted.speed, 44100u);
  EXPECT_EQ(accepted.precision, 16u);
  EXPECT_EQ(audio_pcm, &audio_pcm_s16le);

  std::vector<std::vector<mad_fixed_t>> lefts, rights;
  for (unsigned f = 0; f < 3; ++f) {
    lefts.push_back(tone(1152, f * 1152, 0.5, 100.3));
    rights.push_back(tone(1152, f * 1152, 0.25, 37.1));
    ASSERT_EQ(play(lefts.back(), &rights.back()), 0);
  }
  EXPECT_EQ(command(AUDIO_COMMAND_STOP), 0);
  EXPECT_EQ(command(AUDIO_COMMAND_FINISH), 0);
  EXPECT_EQ(sfd, -1);

  // The same frames through the encoder from the same dither state.
  left_dither = {};
  right_dither = {};
  std::vector<uint8_t> expected;
  for (unsigned f = 0; f < 3; ++f) {
    std::vector<uint8_t> bytes(1152 * 4);
    ASSERT_EQ(audio_pcm_s16le(bytes.data(), 1152, lefts[f].data(), rights[f].data(), 1, nullptr), 4608u);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(fileBytes("dev/dsp"), expected);

  const auto log = ioctlLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "/dev/sound/dsp open -> failed (No such file or directory)");
  EXPECT_EQ(log[1], "/dev/dsp open -> ok");
  EXPECT_EQ(logLines("SNDCTL_DSP_RESET").size(), 1u);
  // Closed: the commands that need the device fail.
  EXPECT_EQ(command(AUDIO_COMMAND_STOP), -1);
  EXPECT_EQ(command(AUDIO_COMMAND_FINISH), -1);
  EXPECT_EQ(play(lefts[0], nullptr), -1);
}

TEST_F(AudioOutput, OpenFailures) {
  EXPECT_EQ(initDevice("/dev/nosuchdsp"), -1);
  EXPECT_EQ(sfd, -1);
  // A path of its own is tried alone.
  EXPECT_TRUE(logLines("/dev/dsp open").empty());

  std::filesystem::remove(root() + "/dev/dsp");
  EXPECT_EQ(initDevice(), -1);
  EXPECT_EQ(sfd, -1);
  EXPECT_EQ(logLines("open -> failed").size(), 2u);
  EXPECT_EQ(configure(1, 8000, 16), -1);
}

// {dsp_formats, dsp_setfmt, dsp_fail, precision asked} -> {SETFMT answer, encoder, precision, result}.
TEST_F(AudioOutput, FormatNegotiation) {
  struct Case {
    const char* conf;
    unsigned precision;
    const char* lastSetfmt;  // the last SETFMT line ends so
    AudioPcmFn encoder;
    unsigned accepted;
    int result;
  } cases[] = {
      {"", 0, "0x10 -> 0x10", audio_pcm_s16le, 16, 0},
      {"", 16, "0x10 -> 0x10", audio_pcm_s16le, 16, 0},
      {"", 8, "0x8 -> 0x8", audio_pcm_u8, 8, 0},
      {"", 15, "0x8 -> 0x8", audio_pcm_u8, 8, 0},  // rounded down to 8
      {"dsp_formats=0x08", 0, "0x8 -> 0x8", audio_pcm_u8, 8, 0},
      {"dsp_formats=0x08", 16, "0x8 -> 0x8", audio_pcm_u8, 8, 0},
      {"dsp_formats=0x20", 16, "0x8 -> 0x8", audio_pcm_u8, 8, 0},  // 8 bits are always taken
      {"dsp_setfmt=1", 16, "0x10 -> 0x1", audio_pcm_mulaw, 8, 0},
      {"dsp_setfmt=0x20", 16, "0x10 -> 0x20", audio_pcm_s16be, 16, 0},
      {"dsp_formats=0x8018", 24, "0x8000 -> 0x8000", audio_pcm_s32le, 32, 0},
      {"dsp_formats=0x8018", 0, "0x8000 -> 0x8000", audio_pcm_s32le, 32, 0},
      {"dsp_formats=0x8018", 40, "0x8000 -> 0x8000", audio_pcm_s32le, 32, 0},  // above 32: 32
      {"dsp_formats=0x8018\ndsp_setfmt=0x10000", 32, "0x8000 -> 0x10000", audio_pcm_s32be, 32, 0},
      {"dsp_formats=0x8018\ndsp_fail=SETFMT:0x8000", 32, "0x10 -> 0x10", audio_pcm_s16le, 16, 0},
      {"dsp_fail=GETFMTS", 0, "0x8000 -> 0x8000", audio_pcm_s32le, 32, 0},  // no fall-back then
      {"dsp_fail=SETFMT:0x10", 16, "0x10 -> failed", nullptr, 16, -1},      // no retry below 32
      {"dsp_fail=SETFMT", 32, "0x10 -> failed", nullptr, 32, -1},
      {"dsp_formats=0x8018\ndsp_fail=SETFMT", 32, "0x10 -> failed", nullptr, 32, -1},  // the retry fails too
      {"dsp_setfmt=0x40", 16, "0x10 -> 0x40", nullptr, 16, -1},
      {"dsp_fail=SYNC", 16, nullptr, nullptr, 16, -1},
      {"dsp_fail=CHANNELS", 16, "0x10 -> 0x10", audio_pcm_s16le, 16, -1},
      {"dsp_fail=SPEED", 16, "0x10 -> 0x10", audio_pcm_s16le, 16, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.conf) + " precision " + std::to_string(c.precision));
    setConf(c.conf);
    std::filesystem::remove(root() + "/log/ioctl.log");
    audio_pcm = nullptr;
    ASSERT_EQ(initDevice(), 0);
    AudioConfig accepted{};
    EXPECT_EQ(configure(2, 44100, c.precision, &accepted), c.result);
    EXPECT_EQ(audio_pcm, c.encoder);
    if (c.result == 0) {
      EXPECT_EQ(accepted.precision, c.accepted);
    }
    const auto setfmt = logLines("SNDCTL_DSP_SETFMT");
    if (c.lastSetfmt == nullptr) {
      EXPECT_TRUE(setfmt.empty());
    } else {
      ASSERT_FALSE(setfmt.empty());
      EXPECT_TRUE(setfmt.back().ends_with(c.lastSetfmt)) << setfmt.back();
    }
    EXPECT_EQ(command(AUDIO_COMMAND_FINISH), 0);
  }
}

TEST_F(AudioOutput, AcceptedChannelsAndRateComeBack) {
  setConf("dsp_channels=2\ndsp_rates=8000,22050,48000");
  ASSERT_EQ(initDevice(), 0);
  AudioConfig accepted{};
  ASSERT_EQ(configure(1, 44100, 16, &accepted), 0);
  EXPECT_EQ(accepted.channels, 2u);
  EXPECT_EQ(accepted.speed, 48000u);
  ASSERT_EQ(configure(2, 11025, 16, &accepted), 0);
  EXPECT_EQ(accepted.speed, 8000u);
  const auto log = ioctlLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "/dev/dsp 0xc0045002 SNDCTL_DSP_SPEED 44100 -> 48000"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "/dev/dsp 0xc0045006 SNDCTL_DSP_CHANNELS 1 -> 2"), log.end());
}

// More samples than one buffer holds are encoded and written in pieces.
TEST_F(AudioOutput, LargePlayGoesOutInPieces) {
  setConf("dsp_formats=0x8018");
  ASSERT_EQ(initDevice(), 0);
  ASSERT_EQ(configure(2, 48000, 24), 0);
  ASSERT_EQ(audio_pcm, &audio_pcm_s32le);
  const auto left = tone(20000, 0, 0.7, 50.5), right = tone(20000, 0, 0.3, 12.25);
  ASSERT_EQ(play(left, &right), 0);
  EXPECT_EQ(play({}, nullptr), 0);  // nothing to write
  left_dither = {};
  right_dither = {};
  std::vector<uint8_t> expected(20000 * 8);
  ASSERT_EQ(audio_pcm_s32le(expected.data(), 20000, left.data(), right.data(), 1, nullptr), 160000u);
  EXPECT_EQ(fileBytes("dev/dsp"), expected);
}

TEST_F(AudioOutput, PlayBeforeConfigFails) {
  ASSERT_EQ(initDevice(), 0);
  EXPECT_EQ(play(std::vector<mad_fixed_t>(10), nullptr), -1);
  EXPECT_TRUE(fileBytes("dev/dsp").empty());
}

std::atomic<int> signalsTaken{0};
void onSignal(int) { signalsTaken.fetch_add(1, std::memory_order_relaxed); }

// A device that takes a little at a time and a thread interrupted by signals: the write goes on
// after every partial write and every EINTR until all bytes are out, in order.
TEST_F(AudioOutput, PartialWritesAndInterruptionsAreContinued) {
  const std::string fifo = root() + "/dev/dsp_pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(initDevice("/dev/dsp_pipe"), 0);  // a FIFO is opened read-write, so no reader is needed
  // A FIFO answers no request: everything falls back to unsigned 8 bits.
  ASSERT_EQ(configure(1, 8000, 16), 0);
  ASSERT_EQ(audio_pcm, &audio_pcm_u8);

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  const auto samples = tone(30000, 0, 0.9, 77.7);
  std::vector<uint8_t> got;
  std::atomic<bool> done{false};
  std::thread drain([&] {
    uint8_t buf[700];
    while (got.size() < samples.size()) {
      const ssize_t n = ::read(reader, buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });

  struct sigaction sa {
  }, old{};
  sa.sa_handler = onSignal;  // no SA_RESTART: blocked writes return
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  signalsTaken = 0;
  const pthread_t writer = pthread_self();
  std::thread interrupter([&] {
    while (!done.load()) {
      pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const int rc = play(samples, nullptr);
  done = true;
  interrupter.join();
  drain.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  ::close(reader);

  EXPECT_EQ(rc, 0);
  EXPECT_GT(signalsTaken.load(), 0);
  left_dither = {};
  std::vector<uint8_t> expected(samples.size());
  audio_pcm_u8(expected.data(), unsigned(samples.size()), samples.data(), nullptr, 1, nullptr);
  EXPECT_EQ(got, expected);
}

// STOP from another thread resets the device, which ends the write in progress: a PLAY of 0.86 s of
// sound returns long before it would have played out.
TEST_F(AudioOutput, StopFromAnotherThreadCutsAPlayShort) {
  setConf("dsp_paced=1");
  ASSERT_EQ(initDevice(), 0);
  ASSERT_EQ(configure(1, 8000, 16), 0);
  const auto samples = tone(kPlaySamples, 0, 0.5, 40);
  std::atomic<int> stopResult{1};
  const auto start = Clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopResult = command(AUDIO_COMMAND_STOP);
  });
  EXPECT_EQ(play(samples, nullptr), 0);
  const auto took = Clock::now() - start;
  stopper.join();
  EXPECT_EQ(stopResult.load(), 0);
  EXPECT_LT(took, std::chrono::milliseconds(700));
  EXPECT_EQ(fileBytes("dev/dsp").size(), kPlaySamples * 2);
}

}  // namespace
