// The sound device of the simulated board: requests answered from board.conf and logged, PCM bytes
// appended to dev/dsp, writes paced like a device's and ended by a reset.
#include <fcntl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/board.h"
#include "tests/platform_sim/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class DspSim : public SimBoard {
 protected:
  void SetUp() override {
    SimBoard::SetUp();
    std::filesystem::remove_all(dir_ + "/dev/sound");
    std::ofstream(dir_ + "/dev/dsp", std::ios::trunc) << "head";
  }
  void TearDown() override {
    if (fd >= 0) board::close_device(fd);
  }
  void open(const std::string& conf) {
    write_conf("model=100\n" + conf);
    fd = board::open_device("/dev/dsp", O_WRONLY);
    ASSERT_GE(fd, 0);
  }
  int request(unsigned long number, int value, int* answer = nullptr) {
    int v = value;
    const int rc = board::device_ioctl(fd, "/dev/dsp", number, &v);
    if (answer != nullptr) *answer = v;
    return rc;
  }
  int fd = -1;
};

TEST_F(DspSim, RequestsAreAnsweredFromBoardConf) {
  struct Case {
    const char* conf;
    unsigned long number;
    int asked;
    int rc;
    int answer;
    const char* line;
  } cases[] = {
      {"", SNDCTL_DSP_GETFMTS, 0, 0, 0x18, "/dev/dsp 0x8004500b SNDCTL_DSP_GETFMTS -> 0x18"},
      {"dsp_formats=0x8019\n", SNDCTL_DSP_GETFMTS, 0, 0, 0x8019,
       "/dev/dsp 0x8004500b SNDCTL_DSP_GETFMTS -> 0x8019"},
      {"", SNDCTL_DSP_SETFMT, 0x10, 0, 0x10, "/dev/dsp 0xc0045005 SNDCTL_DSP_SETFMT 0x10 -> 0x10"},
      {"dsp_setfmt=1\n", SNDCTL_DSP_SETFMT, 0x10, 0, 1, "/dev/dsp 0xc0045005 SNDCTL_DSP_SETFMT 0x10 -> 0x1"},
      {"", SNDCTL_DSP_CHANNELS, 2, 0, 2, "/dev/dsp 0xc0045006 SNDCTL_DSP_CHANNELS 2 -> 2"},
      {"dsp_channels=1\n", SNDCTL_DSP_CHANNELS, 2, 0, 1, "/dev/dsp 0xc0045006 SNDCTL_DSP_CHANNELS 2 -> 1"},
      {"", SNDCTL_DSP_SPEED, 44100, 0, 44100, "/dev/dsp 0xc0045002 SNDCTL_DSP_SPEED 44100 -> 44100"},
      {"dsp_rates=8000, 48000\n", SNDCTL_DSP_SPEED, 44100, 0, 48000,
       "/dev/dsp 0xc0045002 SNDCTL_DSP_SPEED 44100 -> 48000"},
      {"dsp_rates=8000,48000\n", SNDCTL_DSP_SPEED, 20000, 0, 8000,
       "/dev/dsp 0xc0045002 SNDCTL_DSP_SPEED 20000 -> 8000"},
      {"dsp_fail=SPEED\n", SNDCTL_DSP_SPEED, 44100, -1, 44100,
       "/dev/dsp 0xc0045002 SNDCTL_DSP_SPEED 44100 -> failed"},
      {"dsp_fail=SETFMT:0x8000\n", SNDCTL_DSP_SETFMT, 0x8000, -1, 0x8000,
       "/dev/dsp 0xc0045005 SNDCTL_DSP_SETFMT 0x8000 -> failed"},
      {"dsp_fail=SETFMT:0x8000\n", SNDCTL_DSP_SETFMT, 0x10, 0, 0x10,
       "/dev/dsp 0xc0045005 SNDCTL_DSP_SETFMT 0x10 -> 0x10"},
      {"dsp_fail=SYNC,SNDCTL_DSP_GETFMTS\n", SNDCTL_DSP_GETFMTS, 0, -1, 0,
       "/dev/dsp 0x8004500b SNDCTL_DSP_GETFMTS -> failed"},
      {"dsp_fail=SYNC\n", SNDCTL_DSP_SYNC, 0, -1, 0, "/dev/dsp 0x5001 SNDCTL_DSP_SYNC -> failed"},
      {"", SNDCTL_DSP_SYNC, 0, 0, 0, "/dev/dsp 0x5001 SNDCTL_DSP_SYNC -> 0"},
      {"", SNDCTL_DSP_RESET, 0, 0, 0, "/dev/dsp 0x5000 SNDCTL_DSP_RESET -> 0"},
      // Requests the stand-in does not know are recorded and succeed, as for any plain file.
      {"", SNDCTL_DSP_GETBLKSIZE, 7, 0, 7, "/dev/dsp 0xc0045004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all(dir_ + "/log");
    open(c.conf);
    int answer = 0;
    const bool noArg = c.number == SNDCTL_DSP_SYNC || c.number == SNDCTL_DSP_RESET;
    int rc =
        noArg ? board::device_ioctl(fd, "/dev/dsp", c.number, nullptr) : request(c.number, c.asked, &answer);
    EXPECT_EQ(rc, c.rc);
    if (!noArg) {
      EXPECT_EQ(answer, c.answer);
    }
    auto log = lines("log/ioctl.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "/dev/dsp open -> ok");
    EXPECT_EQ(log[1], c.line);
    board::close_device(fd);
    fd = -1;
  }
}

TEST_F(DspSim, BytesAreAppendedAndTheMissingDeviceIsLogged) {
  EXPECT_LT(board::open_device("/dev/sound/dsp", O_WRONLY), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/dev/sound/dsp"));  // never created
  open("dsp_paced=0\n");
  ASSERT_EQ(board::device_write(fd, "pcm", 3), 3);
  ASSERT_EQ(board::device_write(fd, "!", 1), 1);
  EXPECT_EQ(slurp("dev/dsp"), "headpcm!");
  auto log = lines("log/ioctl.log");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "/dev/sound/dsp open -> failed (No such file or directory)");
  EXPECT_EQ(log[1], "/dev/dsp open -> ok");
  // The close is a line of its own, so a log shows where one playback ends and the next begins.
  ASSERT_EQ(board::close_device(fd), 0);
  fd = -1;
  log = lines("log/ioctl.log");
  EXPECT_EQ(log.back(), "/dev/dsp close -> ok, 4 bytes written");
}

// 16,000 bytes are a second of signed 16-bit mono sound at 8 kHz.
void negotiateSecond(int fd) {
  int v = AFMT_S16_LE;
  ASSERT_EQ(board::device_ioctl(fd, "/dev/dsp", SNDCTL_DSP_SETFMT, &v), 0);
  v = 1;
  ASSERT_EQ(board::device_ioctl(fd, "/dev/dsp", SNDCTL_DSP_CHANNELS, &v), 0);
  v = 8000;
  ASSERT_EQ(board::device_ioctl(fd, "/dev/dsp", SNDCTL_DSP_SPEED, &v), 0);
}

TEST_F(DspSim, AWriteLastsItsPlayingTime) {
  open("");
  negotiateSecond(fd);
  const std::vector<char> second(16000, 1);
  auto start = Clock::now();
  ASSERT_EQ(board::device_write(fd, second.data(), second.size()), 16000);
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(990));
  EXPECT_LT(took, std::chrono::seconds(5));

  // Unpaced, the same write returns at once.
  write_conf("model=100\ndsp_paced=0\n");
  start = Clock::now();
  ASSERT_EQ(board::device_write(fd, second.data(), second.size()), 16000);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(slurp("dev/dsp").size(), 4u + 32000u);
}

TEST_F(DspSim, AResetFromAnotherThreadEndsTheWrite) {
  open("");
  negotiateSecond(fd);
  // A minute of sound, reset every 100 ms until the write returns (a reset before the write began
  // waiting drops nothing): a write back in less than half its minute was ended by a reset, however
  // late either thread runs on a busy machine.
  const std::vector<char> minute(60 * 16000, 1);
  std::atomic<bool> returned{false};
  std::atomic<int> resets{0}, failed{0};
  std::thread resetter([&] {
    while (!returned) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (board::device_ioctl(fd, "/dev/dsp", SNDCTL_DSP_RESET, nullptr) != 0) ++failed;
      ++resets;
    }
  });
  const auto start = Clock::now();
  EXPECT_EQ(board::device_write(fd, minute.data(), minute.size()), ssize_t(minute.size()));
  const auto took = Clock::now() - start;
  returned = true;
  resetter.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GE(resets.load(), 1);
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
