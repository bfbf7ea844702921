/*
 * Exercises the GPIO calls against a simulated board: lines are set, cleared, read and turned
 * between input and output, and registers are written raw. Results are checked from several sides:
 * the call's return value, the simulator's own view of level and direction, the text log of
 * changes, and device error 20. The log is compared as a whole, so its order counts, and a surplus
 * line fails a test as surely as a missing one.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VLinuxPlatform.h"
#include "tests/gui_boardio/boardio_fixture.h"

using board::sim::gpio_line_direction;
using board::sim::gpio_line_level;

namespace {

class Gpio : public BoardIo {};

TEST_F(Gpio, SetLandsInTheModelsRegisterUnit) {
  struct Case {
    int model;
    int unit;
    uint32_t setRegister;
  } cases[] = {{0, 0, 0x40E0001C}, {100, 0, 0x40E0001C}, {112, 1, 0xD401901C}, {113, 1, 0xD401901C}};
  for (auto c : cases) {
    // The exact log match at the end of the loop body holds only if each new board starts with an
    // empty log.
    makeBoard(c.model);
    EXPECT_EQ(GPSR[gpioBankIndex(36)], c.setRegister) << c.model;
    ASSERT_EQ(set_gpio(36), 1);
    EXPECT_EQ(gpio_line_level(c.unit, 36), 1) << c.model;
    EXPECT_EQ(gpio_line_level(1 - c.unit, 36), 0) << c.model;
    EXPECT_EQ(read_gpio(36), 1);
    ASSERT_EQ(clr_gpio(36), 1);
    EXPECT_EQ(read_gpio(36), 0);
    std::string u = std::to_string(c.unit);
    EXPECT_EQ(lines("log/gpio.log"),
              (std::vector<std::string>{"gpio " + u + ".36 1", "gpio " + u + ".36 0"}));
  }
}

TEST_F(Gpio, BeeperPulseLeavesTwoLines) {
  // Model 100: beeper GPIO 95.
  ASSERT_EQ(set_gpio(95), 1);
  ASSERT_EQ(clr_gpio(95), 1);
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"gpio 0.95 1", "gpio 0.95 0"}));
}

TEST_F(Gpio, DirectionChangesOnlyItsBit) {
  ASSERT_EQ(set_gpio_direction_in(37), 1);
  uint32_t dir = 0;
  ASSERT_EQ(GetGpioRegVal(GPDR[1], &dir), 0);
  // Model 100 defaults: every line of bank 1 an output but none an input there.
  EXPECT_EQ(dir, ~(1u << 5));
  ASSERT_EQ(set_gpio_direction_out(37), 1);
  ASSERT_EQ(GetGpioRegVal(GPDR[1], &dir), 0);
  EXPECT_EQ(dir, 0xFFFFFFFFu);
  // An input line does not follow set and clear.
  ASSERT_EQ(set_gpio_direction_in(40), 1);
  // The set still reports success; only the level stays unchanged.
  ASSERT_EQ(set_gpio(40), 1);
  EXPECT_EQ(read_gpio(40), 0);
}

TEST_F(Gpio, ConcurrentDirectionChangesKeepEachOthersBits) {
  // Two threads flip neighbouring lines of one bank; the read-modify-write must not lose a bit.
  auto flip = [](int line) {
    for (int i = 0; i < 150; ++i) {
      set_gpio_direction_in(line);
      set_gpio_direction_out(line);
    }
    set_gpio_direction_in(line);
  };
  std::thread a(flip, 64), b(flip, 65);
  a.join();
  b.join();
  EXPECT_EQ(gpio_line_direction(0, 64), 0);
  EXPECT_EQ(gpio_line_direction(0, 65), 0);
  EXPECT_EQ(gpio_line_direction(0, 66), 1);
}

TEST_F(Gpio, MissingDriverFailsAndRaisesDeviceError) {
  std::filesystem::remove(root_ + "/dev/gpio");
  // Failure values differ by call: -1 from read_gpio and SetGpioRegVal, 0 from the set, clear and
  // direction calls.
  EXPECT_EQ(read_gpio(3), -1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
  // Cleared so that the next check proves set_gpio raises the error itself.
  VPLCErrInfo::clearErrorInfo(20);
  EXPECT_EQ(set_gpio(36), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
  VPLCErrInfo::clearErrorInfo(20);
  EXPECT_EQ(set_gpio_direction_out(36), 0);
  EXPECT_EQ(clr_gpio(36), 0);
  EXPECT_EQ(SetGpioRegVal(0x40B00004, 1), -1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/log/gpio.log"));
}

TEST_F(Gpio, TheDriverKeptOpenAnswersForTheRegisterFileThereNow) {
  // The driver stays open between requests; a register file removed, made again or replaced is
  // seen by the next request as by a first open.
  struct Case {
    const char* change;
    std::function<void()> act;
    int level;  // of the battery line
    bool deviceError;
  };
  // The order matters: each case starts from the register file the one before it left.
  const std::vector<Case> cases = {
      {"line driven low", [] { board::sim::gpio_drive_line(0, 3, 0); }, 0, false},
      {"removed", [] { std::filesystem::remove(root_ + "/dev/gpio"); }, -1, true},
      {"made again", [] { board::sim::init_gpio_file(100, root_); }, 1, false},
      {"replaced by one with the line low",
       [] {
         const std::string other = base_ + "/other";
         std::filesystem::create_directories(other + "/dev");
         board::sim::init_gpio_file(100, other);
         board::sim::gpio_drive_line(0, 3, 0, other);
         // The rename puts a different file under the same path, while a descriptor opened earlier
         // would still refer to the old one.
         std::filesystem::rename(other + "/dev/gpio", root_ + "/dev/gpio");
       },
       0, false},
  };
  ASSERT_EQ(read_gpio(3), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.act();
    // Cleared after the change and before the read, so the flag tells of this read alone.
    VPLCErrInfo::clearErrorInfo(20);
    EXPECT_EQ(read_gpio(3), c.level);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), c.deviceError ? 1 : 0);
  }
  // A write reaches the file there now.
  ASSERT_EQ(set_gpio(36), 1);
  EXPECT_EQ(gpio_line_level(0, 36), 1);
}

TEST_F(Gpio, BoardInputsAndPlainRegisters) {
  EXPECT_EQ(read_gpio(3), 1) << "battery good";
  ASSERT_TRUE(board::sim::gpio_drive_line(0, 3, 0));
  EXPECT_EQ(read_gpio(3), 0);
  // Line numbers out of range fail with each call's own failure value; 128 is 4 x 32, past bank 3.
  EXPECT_EQ(read_gpio(128), -1);
  EXPECT_EQ(set_gpio(-1), 0);

  ASSERT_EQ(SetGpioRegVal(0x40B00004, 0x155), 0);
  unsigned v = 0;
  ASSERT_EQ(GetGpioRegVal(0x40B00004, &v), 0);
  EXPECT_EQ(v, 0x155u);
  // Only the write is logged; reading the register back adds no line.
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"word 0x40b00004 0x00000155"}));
}

TEST_F(Gpio, ResetPulsesLineEleven) {
  reset_avr();
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"gpio 0.11 0", "gpio 0.11 1"}));
}

}  // namespace
