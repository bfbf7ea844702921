#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/path_check.h"
#include "tests/platform_sim/sim_fixture.h"

using namespace board::sim;

namespace {

// The argument of a register request, passed by address: the register to access, then the word
// written or read back.
struct Pair {
  uint32_t address;
  uint32_t value;
};
// The request hands over raw memory, so padding or a wider field would break the layout.
static_assert(sizeof(Pair) == 8);

// Request 1 reads a register and 2 writes it. The word is copied back whatever the ioctl returned,
// and -2 marks a device that did not open, which keeps it apart from the ioctl's own -1.
int request(unsigned long req, uint32_t address, uint32_t* value) {
  int fd = board::open_device("/dev/gpio-mmap", O_RDWR);
  if (fd < 0) return -2;
  Pair p{address, value ? *value : 0};
  int rc = board::device_ioctl(fd, "/dev/gpio-mmap", req, &p);
  board::close_device(fd);
  if (value) *value = p.value;
  return rc;
}

class GpioSim : public SimBoard {};

TEST_F(GpioSim, SetAndClearDriveOutputLinesAndAreLogged) {
  uint32_t v = 0x10;  // line 36: bank 1, bit 4
  ASSERT_EQ(request(2, 0x40E0001C, &v), 0);
  EXPECT_EQ(gpio_line_level(0, 36), 1);
  v = 0;
  ASSERT_EQ(request(1, 0x40E00004, &v), 0);  // bank 1 level register
  EXPECT_EQ(v, 0x10u);
  // All ones beforehand, so the 0 expected below must have come from the read.
  v = 0xFFFFFFFF;
  ASSERT_EQ(request(1, 0x40E0001C, &v), 0);
  EXPECT_EQ(v, 0u) << "set registers read as 0";
  v = 0x10;
  ASSERT_EQ(request(2, 0x40E00028, &v), 0);
  EXPECT_EQ(gpio_line_level(0, 36), 0);
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"gpio 0.36 1", "gpio 0.36 0"}));

  // The second unit serves the same offsets from its own base.
  v = 0x10;
  ASSERT_EQ(request(2, 0xD401901C, &v), 0);
  EXPECT_EQ(gpio_line_level(1, 36), 1);
  EXPECT_EQ(gpio_line_level(0, 36), 0);
}

TEST_F(GpioSim, InputsFollowTheBoardNotTheProgram) {
  // Defaults of model 100: battery sense high, busy line 105 low, both inputs.
  EXPECT_EQ(gpio_line_level(0, 3), 1);
  EXPECT_EQ(gpio_line_direction(0, 3), 0);
  EXPECT_EQ(gpio_line_level(0, 105), 0);
  EXPECT_EQ(gpio_line_direction(0, 105), 0);
  uint32_t v = 1u << 3;
  // The write itself succeeds, but an input keeps the level the board gives it.
  ASSERT_EQ(request(2, 0x40E00024, &v), 0);  // clear line 3
  EXPECT_EQ(gpio_line_level(0, 3), 1);
  v = 0;
  ASSERT_EQ(request(2, 0x40E00000, &v), 0);  // the level register is read-only
  EXPECT_EQ(gpio_line_level(0, 3), 1);
  // This changes the level from the board's side, which works on an input and leaves no line in
  // the log.
  ASSERT_TRUE(gpio_drive_line(0, 3, 0));
  EXPECT_EQ(gpio_line_level(0, 3), 0);
  EXPECT_TRUE(lines("log/gpio.log").empty());

  // Turning the line into an output lets set and clear act on it.
  v = 0;
  // Read, change and write back, so that the other 31 lines of the bank keep their direction.
  ASSERT_EQ(request(1, 0x40E0000C, &v), 0);
  v |= 1u << 3;
  ASSERT_EQ(request(2, 0x40E0000C, &v), 0);
  v = 1u << 3;
  // The line was driven to 0 above, so a 1 here shows that the set register now reaches it.
  ASSERT_EQ(request(2, 0x40E00018, &v), 0);
  EXPECT_EQ(gpio_line_level(0, 3), 1);
}

TEST_F(GpioSim, BankThreeUsesItsOwnOffsets) {
  uint32_t v = 1u << (105 - 96);
  ASSERT_EQ(request(2, 0xD4019118, &v), 0);
  EXPECT_EQ(gpio_line_level(1, 105), 1);
  v = 0;
  ASSERT_EQ(request(1, 0xD4019100, &v), 0);
  EXPECT_EQ(v, 1u << 9);
}

TEST_F(GpioSim, OtherAddressesArePlainWords) {
  uint32_t v = 0x1234;
  ASSERT_EQ(request(2, 0x40B00004, &v), 0);
  v = 0;
  ASSERT_EQ(request(1, 0x40B00004, &v), 0);
  EXPECT_EQ(v, 0x1234u);
  v = 0;
  ASSERT_EQ(request(1, 0x40C00004, &v), 0);
  EXPECT_EQ(v, 0u);
  // A single line, because the two reads are not logged; the address that was never written read
  // as 0.
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"word 0x40b00004 0x00001234"}));
}

TEST_F(GpioSim, StateIsInTheFileAndMissingFileIsAMissingDriver) {
  ASSERT_TRUE(gpio_drive_line(0, 50, 1));
  // Another view of the same file (as another program has) sees the line.
  int fd = ::open((dir_ + "/dev/gpio").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t w[4];
  ASSERT_EQ(::pread(fd, w, 4, 0x1000 + 0x004), 4);  // unit 0, bank 1 level
  ::close(fd);
  EXPECT_EQ(w[2], 1u << (50 - 48));

  std::filesystem::remove(dir_ + "/dev/gpio");
  EXPECT_LT(board::open_device("/dev/gpio-mmap", O_RDWR), 0);
  // The PWM devices depend on the same register file and disappear with it.
  EXPECT_LT(board::open_device("/dev/pwm0", O_RDWR), 0);
  EXPECT_FALSE(gpio_line_level(0, 3).has_value());
  EXPECT_FALSE(gpio_write_register(0x40E0001C, 1));
}

TEST_F(GpioSim, AnEmptyRegisterFileTakesTheModelDefaults) {
  // SetUp has already filled the file for model 100. Emptying it and then changing the model makes
  // the next access fill it again, this time for model 112.
  std::ofstream(dir_ + "/dev/gpio", std::ios::trunc).close();
  write_conf("model=112\n");
  EXPECT_EQ(gpio_line_level(1, 3), 1);
  EXPECT_EQ(gpio_line_direction(1, 32), 0) << "busy line of model 112 on the second unit";
  EXPECT_EQ(gpio_line_level(1, 54), 1) << "start key released";
}

TEST_F(GpioSim, HeldLineReturnsToItsLevelOnTime) {
  ASSERT_TRUE(gpio_hold_line(0, 105, 1, 150));
  EXPECT_EQ(gpio_line_level(0, 105), 1);
  // Polling up to a generous deadline, rather than sleeping a fixed time, keeps a busy machine
  // from failing the test when the 150 ms run out late.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (gpio_line_level(0, 105) == 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(gpio_line_level(0, 105), 0);
}

TEST_F(GpioSim, PwmStepsReadsAndDuty) {
  for (const char* dev : {"/dev/pwm0", "/dev/pwm1"}) {
    // The character after "/dev/pwm", at index 8, is the device's digit.
    int idx = dev[8] - '0';
    ASSERT_TRUE(pwm_set_level(idx, 10));
    int fd = board::open_device(dev, O_RDWR);
    ASSERT_GE(fd, 0);
    struct Case {
      unsigned long step;
      // Both numberings of the step requests act on one level: 1 and 0xEF01 raise it, 0 and 0xEF00
      // lower it, so it runs 10, 11, 12, 11, 10.
      int level;
    } cases[] = {{1, 11}, {0xEF01, 12}, {0, 11}, {0xEF00, 10}};
    for (auto c : cases) {
      ASSERT_EQ(board::device_ioctl(fd, dev, c.step, nullptr), 0);
      uint16_t lv = 0;
      ASSERT_EQ(board::device_ioctl(fd, dev, c.step >= 0xEF00 ? 0x8002EF02 : 2, &lv), 0);
      EXPECT_EQ(lv, c.level) << dev << " step " << c.step;
    }
    // The duty travels in the pointer argument itself, not in memory it points to.
    ASSERT_EQ(board::device_ioctl(fd, dev, 3, reinterpret_cast<void*>(uintptr_t(511))), 0);
    EXPECT_EQ(pwm_duty(idx), 511u);
    board::close_device(fd);
  }
  auto log = lines("log/gpio.log");
  // Four steps and one duty for each of two devices; pwm_set_level and the level reads add no
  // lines.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0], "pwm0 level 11");
  EXPECT_EQ(log[4], "pwm0 duty 511");
  EXPECT_EQ(log[9], "pwm1 duty 511");
}

TEST_F(GpioSim, PwmLevelStopsAtZero) {
  ASSERT_TRUE(pwm_set_level(0, 0));
  int fd = board::open_device("/dev/pwm0", O_RDWR);
  ASSERT_GE(fd, 0);
  // A step down from 0 is accepted and leaves the level at 0 instead of wrapping round.
  ASSERT_EQ(board::device_ioctl(fd, "/dev/pwm0", 0, nullptr), 0);
  EXPECT_EQ(pwm_level(0), 0);
  EXPECT_LT(board::device_ioctl(fd, "/dev/pwm0", 2, nullptr), 0) << "read without a buffer";
  board::close_device(fd);
}

}  // namespace

namespace {

// Counts turns as a main loop does; every use looks again afterwards.
class GpioSimTurns : public SimBoard {
 protected:
  void TearDown() override { board::path_check_every_use(); }
};

TEST_F(GpioSimTurns, ReadsTakeNoLockAndLookAtThePathOnceATurn) {
  const auto costs = [] { return gpio_file_costs(); };
  // Before any turn every read looks at the path, and none takes the file's lock.
  GpioFileCosts before = costs();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gpio_line_level(0, 3), 1);
  EXPECT_EQ(costs().looks - before.looks, 5u);
  EXPECT_EQ(costs().locks - before.locks, 0u);

  // Once turns are counted, one look a turn.
  board::path_check_turn();
  before = costs();
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(gpio_line_direction(0, 3), 0);
    ASSERT_TRUE(gpio_read_register(0x40E00000, &v));  // bank 0 level
    EXPECT_EQ(v & (1u << 3), 1u << 3);
  }
  EXPECT_EQ(costs().looks - before.looks, 1u);
  EXPECT_EQ(costs().locks - before.locks, 0u);

  // A change takes the lock; so does the first read after a hold, which ends it on time.
  ASSERT_TRUE(gpio_hold_line(0, 105, 1, 0));
  before = costs();
  EXPECT_EQ(gpio_line_level(0, 105), 0);
  EXPECT_EQ(gpio_line_level(0, 105), 0);
  EXPECT_EQ(costs().locks - before.locks, 1u);

  // A file replaced under the name is read from the next turn on, a removed one is missing then.
  const std::string other = dir_ + "/other";
  std::filesystem::create_directories(other + "/dev");
  ASSERT_TRUE(init_gpio_file(100, other));
  ASSERT_TRUE(gpio_drive_line(0, 3, 0, other));
  std::filesystem::rename(other + "/dev/gpio", dir_ + "/dev/gpio");
  board::path_check_turn();
  EXPECT_EQ(gpio_line_level(0, 3), 0);
  std::filesystem::remove(dir_ + "/dev/gpio");
  board::path_check_turn();
  EXPECT_FALSE(gpio_line_level(0, 3).has_value());
}

}  // namespace
