#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/gpio_sim.h"
#include "servo/board_io.h"
#include "shared/sram_map.h"
#include "tests/servo/servo_fixture.h"

namespace servo_test {
namespace {

using namespace servo;
using board::sim::gpio_line_level;

std::string gpioLine(int unit, int line, int level) {
  return "gpio " + std::to_string(unit) + "." + std::to_string(line) + " " + std::to_string(level);
}

class ServoBoardIo : public ServoBoard {};

// What each model's board wires where: the second GPIO bank of models 112/113, the beeper lines,
// the backlight line and its polarity (board version 141 turns model 32 active high), PWM on 25.
TEST_F(ServoBoardIo, LinesByModel) {
  struct Case {
    int model;
    int board_version;
    int unit;  // GPIO unit the model's lines are on
    int long_beep, short_beep;
    int backlight;  // -1: PWM
    bool active_high;
  } cases[] = {
      {0, 100, 0, 9, 17, 14, true},      {25, 100, 0, 9, 4, -1, true},     {32, 140, 0, 9, 4, 14, false},
      {32, 141, 0, 9, 4, 14, true},      {100, 100, 0, 95, 101, 89, true}, {112, 100, 1, 34, 35, 78, true},
      {233, 100, 0, 100, 101, 89, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " board version " << c.board_version);
    remake(c.model);
    byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kBoardVersion, uint16_t(c.board_version));

    // GPIO 36 is bit 4 of bank 1: 0x10 into 0x40E0001C, or 0xD401901C on the second unit.
    clearLog("gpio.log");
    ASSERT_EQ(set_gpio(st_, 36), 1);
    EXPECT_EQ(lines("log/gpio.log"), std::vector<std::string>{gpioLine(c.unit, 36, 1)});
    EXPECT_EQ(GPSR[size_t(gpio_bank(st_, 36))], c.unit == 0 ? 0x40E0001Cu : 0xD401901Cu);
    EXPECT_EQ(read_gpio(st_, 36), 1);
    ASSERT_EQ(clr_gpio(st_, 36), 1);
    EXPECT_EQ(read_gpio(st_, 36), 0);

    clearLog("gpio.log");
    gpio_beep(st_);
    gpio_beep_short(st_);
    EXPECT_EQ(
        lines("log/gpio.log"),
        (std::vector<std::string>{gpioLine(c.unit, c.long_beep, 1), gpioLine(c.unit, c.long_beep, 0),
                                  gpioLine(c.unit, c.short_beep, 1), gpioLine(c.unit, c.short_beep, 0)}));

    if (c.backlight < 0) {
      setSramWord(SramMap::kBacklightCur, 300);
      ASSERT_EQ(back_light(st_, true, c.model), 1);
      EXPECT_EQ(board::sim::pwm_duty(1), 300u);
      ASSERT_EQ(back_light(st_, false, c.model), 1);
      EXPECT_EQ(board::sim::pwm_duty(1), 511u);
      continue;
    }
    ASSERT_EQ(back_light(st_, false, c.model), 1);
    EXPECT_EQ(gpio_line_level(c.unit, c.backlight), c.active_high ? 0 : 1);
    ASSERT_EQ(back_light(st_, true, c.model), 1);
    EXPECT_EQ(gpio_line_level(c.unit, c.backlight), c.active_high ? 1 : 0);
  }
}

TEST_F(ServoBoardIo, Model112ReadsGpio54InTheSecondBank) {
  remake(112);
  for (int level : {0, 1, 0}) {
    ASSERT_TRUE(board::sim::gpio_drive_line(1, 54, level));
    ASSERT_TRUE(board::sim::gpio_drive_line(0, 54, 1 - level));  // the first unit says otherwise
    EXPECT_EQ(read_gpio(st_, 54), level);
  }
  EXPECT_EQ(read_gpio(st_, 128), -1);
  EXPECT_EQ(read_gpio(st_, -1), -1);
}

TEST_F(ServoBoardIo, MissingGpioDriverIsAFailure) {
  // The driver that was open when it went away fails too; the next request reports it.
  EXPECT_EQ(set_gpio(st_, 3), 1);
  std::filesystem::remove(path("dev/gpio"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_gpio(st_, 3), -1);
  EXPECT_EQ(set_gpio(st_, 3), 0);
  EXPECT_EQ(clr_gpio(st_, 3), 0);
  uint32_t v = 0;
  EXPECT_EQ(read_reg(GPLR[0], &v), 0);
  EXPECT_EQ(write_reg(GPDR[0], 0x80), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Cann't open file "), std::string::npos);
}

// The line of each PC-link frame waits in the buffer until the next plain console line or a flush,
// in the order printed.
TEST(ServoConsole, AHeldLineGoesOutWithTheNextLineOrAFlush) {
  std::fflush(stdout);
  int p[2];
  ASSERT_EQ(::pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(::dup2(p[1], STDOUT_FILENO), 0);
  auto drain = [&] {
    char b[256];
    const ssize_t n = ::read(p[0], b, sizeof b);
    return n > 0 ? std::string(b, size_t(n)) : std::string();
  };
  console_held("command=11, status=1\n");
  if (!__flbf(stdout)) {  // a terminal's stdout writes every line
    EXPECT_EQ(drain(), "");
  }
  console("send ok\n");
  EXPECT_EQ(drain(), "command=11, status=1\nsend ok\n");
  console_held("command=12, status=1\n");
  flush_console();
  console_held("command=13, status=1\n");
  flush_console();
  EXPECT_EQ(drain(), "command=12, status=1\ncommand=13, status=1\n");
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(p[0]);
  ::close(p[1]);
}

TEST_F(ServoBoardIo, RawRegistersSetDirectionBit7) {
  uint32_t dir = 0;
  ASSERT_EQ(write_reg(GPDR[0], 0), 1);
  ASSERT_EQ(read_reg(GPDR[0], &dir), 1);
  ASSERT_EQ(write_reg(GPDR[0], dir | 0x80), 1);
  EXPECT_EQ(board::sim::gpio_line_direction(0, 7), 1);
  EXPECT_EQ(board::sim::gpio_line_direction(0, 6), 0);
}

TEST_F(ServoBoardIo, SramTransfersWholeOrFail) {
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(write_sram(data, 1020, 4), 1);
  EXPECT_EQ(sram(1020, 4), std::vector<uint8_t>(data, data + 4));
  uint8_t back[4] = {};
  ASSERT_EQ(read_sram(back, 1020, 4), 1);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(data, data + 4));
  EXPECT_EQ(read_sram_u16(1022), 0x0403);

  // Past the end of the SRAM nothing may pass for done.
  const auto size = uint32_t(std::filesystem::file_size(path("dev/sram-mmap")));
  EXPECT_EQ(read_sram(back, size - 2, 4), 0);

  std::filesystem::remove(path("dev/sram-mmap"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_sram(back, 0, 4), 0);
  EXPECT_EQ(write_sram(data, 0, 4), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Cann't open file sram-mmap "), std::string::npos);
}

TEST_F(ServoBoardIo, ClockIsReadAndSetOnlyOnEarlyModels) {
  for (int model : {5, 100}) {
    SCOPED_TRACE(model);
    remake(model);
    ASSERT_EQ(SetRtcDev(st_), 1);
    const bool chip_set = text("log/ioctl.log").find("/dev/rtc 0x40047011") != std::string::npos;
    EXPECT_EQ(chip_set, model <= 15);
  }
  std::filesystem::remove(path("dev/rtc"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(SetRtcDev(st_), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("open rtc file error!check ds1302"),
            std::string::npos);
}

TEST_F(ServoBoardIo, UsbSuspendFollowsTheFrameNumber) {
  // The five characters from the fifth after "ufnr".
  auto udc = [&](const std::string& frame) { write("proc/driver/udc", "state: on\nufnr=" + frame + " x\n"); };
  udc("1234");
  EXPECT_EQ(is_suspend(st_), 0);  // first sight only
  EXPECT_EQ(is_suspend(st_), 1);  // unchanged: the host stopped the link
  udc("12345");
  EXPECT_EQ(is_suspend(st_), 0);
  EXPECT_EQ(is_suspend(st_), 1);
  write("proc/driver/udc", "ufnr");  // too short to hold a number
  EXPECT_EQ(is_suspend(st_), 0);
  std::filesystem::remove(path("proc/driver/udc"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(is_suspend(st_), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Proc File open error"), std::string::npos);
}

TEST_F(ServoBoardIo, UsbOpenAttemptsByLoopPace) {
  st_.IsSerialCom = 0;
  st_.loop_usleep_time = kLoopIdleUsec;
  EXPECT_EQ(IsOperUsb(st_), 1);
  st_.loop_usleep_time = kLoopBusyUsec;
  EXPECT_EQ(IsOperUsb(st_), 0);

  st_.IsSerialCom = 1;
  std::vector<int> tried;
  for (int i = 1; i <= 40; ++i)
    if (IsOperUsb(st_)) tried.push_back(i);
  EXPECT_EQ(tried, (std::vector<int>{17, 34}));
  st_.loop_usleep_time = kLoopIdleUsec;
  EXPECT_EQ(IsOperUsb(st_), 1);
}

}  // namespace
}  // namespace servo_test
