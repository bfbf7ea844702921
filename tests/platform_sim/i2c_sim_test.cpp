/*
 * Talks to the simulated co-processor at slave 0x10 the way a driver would: a command frame is
 * written, then its answer is read. A frame starts with its own length and ends with a sum, and
 * the effects are checked in the EEPROM file, the contrast and brightness helpers, the GPIO busy
 * line and the log. Fault settings bend the answers for the tests of error handling. The last
 * tests cover the bus itself: its lock, other slaves and descriptors that no longer belong to it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "tests/platform_sim/sim_fixture.h"

using namespace board::sim;

namespace {

// Appends the low eight bits of the byte sum. For {6, 2, 200, 1, 0xAB} the sum is 380, so 124 is
// added.
std::vector<uint8_t> with_sum(std::vector<uint8_t> f) {
  unsigned s = 0;
  for (uint8_t b : f) s += b;
  f.push_back(uint8_t(s));
  return f;
}

class I2cSim : public SimBoard {
 protected:
  void SetUp() override {
    // The base must run first: it creates the EEPROM file, without which the bus does not open.
    SimBoard::SetUp();
    fd_ = board::open_device("/dev/i2c", O_RDWR);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(board::device_ioctl(fd_, "/dev/i2c", 0x0703, reinterpret_cast<void*>(uintptr_t(0x10))), 0);
  }
  void TearDown() override {
    // A test that closes the bus itself sets fd_ to -1 so that it is not closed a second time.
    if (fd_ >= 0) board::close_device(fd_);
  }
  void send(const std::vector<uint8_t>& f) {
    ASSERT_EQ(board::device_write(fd_, f.data(), f.size()), ssize_t(f.size()));
  }
  // The answer as a receiver takes it: the length byte, then that many bytes from the start.
  std::vector<uint8_t> answer() {
    uint8_t n = 0;
    if (board::device_read(fd_, &n, 1) != 1 || n == 0) return {};
    std::vector<uint8_t> buf(n);
    // The second read begins at the length byte again, not after it. The buffer is cut to what
    // arrived, so an answer shorter than it announces shows up as such.
    ssize_t got = board::device_read(fd_, buf.data(), n);
    buf.resize(got < 0 ? 0 : size_t(got));
    return buf;
  }
  int fd_ = -1;
};

TEST_F(I2cSim, AnswersFramesOfTheProtocol) {
  send({3, 0x00, 3});
  EXPECT_EQ(answer(), with_sum({4, 1, kCoprocessorVersion}));
  EXPECT_EQ(answer(), with_sum({4, 1, kCoprocessorVersion}))
      << "the current answer stays until the next command";

  send(with_sum({5, 0x01, 32, 4}));
  // The length 7 counts itself, the status, four data bytes and the sum.
  EXPECT_EQ(answer(), with_sum({7, 1, 32 ^ 0x5A, 33 ^ 0x5A, 34 ^ 0x5A, 35 ^ 0x5A}));

  send(with_sum({6, 0x02, 200, 1, 0xAB}));
  EXPECT_EQ(answer(), with_sum({3, 1}));
  EXPECT_EQ(eeprom()[200], 0xAB);

  // The sum is written out here: 4 + 0x82 + 1 = 135.
  send({4, 0x82, 1, 135});
  EXPECT_TRUE(answer().empty()) << "contrast is not answered";
  EXPECT_EQ(coprocessor_contrast(), 1);
  send(with_sum({4, 0x83, 0}));
  EXPECT_EQ(coprocessor_brightness(), 0);
  EXPECT_EQ(lines("log/i2c.log"), (std::vector<std::string>{"eeprom 200 171", "contrast 1", "brightness 0"}));
}

TEST_F(I2cSim, RefusesMalformedCommands) {
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
  } cases[] = {
      {"bad sum", {5, 0x01, 0, 4, 0}},
      {"length byte wrong", with_sum({9, 0x01, 0, 4})},
      {"read beyond the EEPROM", with_sum({5, 0x01, 250, 10})},
      {"write of two bytes", with_sum({6, 0x02, 0, 2, 1})},
      {"unknown command", with_sum({3, 0x7F})},
  };
  for (auto& c : cases) {
    send(c.frame);
    EXPECT_EQ(answer(), with_sum({3, 0})) << c.what;
  }
  // The refused write was aimed at address 0, which still holds its initial 0 ^ 0x5A.
  EXPECT_EQ(eeprom()[0], 0x5A);
}

TEST_F(I2cSim, FaultSettingsShapeTheAnswers) {
  struct Case {
    AnswerFault fault;
    std::vector<uint8_t> expect;
  } cases[] = {
      {AnswerFault::bad_sum, {7, 1, 0x7A, 0x7B, 0x78, 0x79, uint8_t(7 + 1 + 0x7A + 0x7B + 0x78 + 0x79 + 1)}},
      {AnswerFault::status0, with_sum({7, 0, 0x7A, 0x7B, 0x78, 0x79})},
      {AnswerFault::short_answer, {7, 1, 0x7A, 0x7B, 0x78, 0x79}},
      {AnswerFault::none, {}},
  };
  for (auto& c : cases) {
    CoprocessorFaults f;
    f.answer = c.fault;
    ASSERT_TRUE(set_coprocessor_faults(f));
    send(with_sum({5, 0x01, 32, 4}));
    EXPECT_EQ(answer(), c.expect) << int(c.fault);
  }
}

TEST_F(I2cSim, WriteAnsweredButNotStored) {
  CoprocessorFaults f;
  f.store = false;
  ASSERT_TRUE(set_coprocessor_faults(f));
  send(with_sum({6, 0x02, 10, 1, 0x11}));
  EXPECT_EQ(answer(), with_sum({3, 1}));
  // The answer reported success, yet the byte is still the pattern's 0x50.
  EXPECT_EQ(eeprom()[10], 10 ^ 0x5A);
}

TEST_F(I2cSim, BusyFaultRaisesTheModelsBusyLine) {
  CoprocessorFaults f;
  f.busy_ms = 300;
  ASSERT_TRUE(set_coprocessor_faults(f));
  send({3, 0x00, 3});
  EXPECT_EQ(gpio_line_level(0, 105), 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (gpio_line_level(0, 105) == 1 && std::chrono::steady_clock::now() < until) usleep(10000);
  EXPECT_EQ(gpio_line_level(0, 105), 0);
}

TEST_F(I2cSim, OpenBusHoldsTheEepromLock) {
  int other = ::open((dir_ + "/dev/eeprom").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // flock locks belong to the open file, so a second open conflicts even within one process, and
  // LOCK_NB makes it fail instead of waiting.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  board::close_device(fd_);
  fd_ = -1;
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

TEST_F(I2cSim, OtherSlavesAreRecordedAndReadZeros) {
  ASSERT_EQ(board::device_ioctl(fd_, "/dev/i2c", 0x0703, reinterpret_cast<void*>(uintptr_t(0x45))), 0);
  send({0x01, 0x08});
  // Filled with nines so that a zero must have come from the read.
  uint8_t b[2] = {9, 9};
  EXPECT_EQ(board::device_read(fd_, b, 2), 2);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(lines("log/i2c.log"), (std::vector<std::string>{"slave 0x45 write 01 08"}));
  EXPECT_EQ(eeprom()[0], 0x5A);
}

TEST_F(I2cSim, NoSlaveNoEepromAndStaleDescriptors) {
  board::close_device(fd_);
  fd_ = board::open_device("/dev/i2c", O_RDWR);
  ASSERT_GE(fd_, 0);
  uint8_t q[3] = {3, 0, 3};
  EXPECT_LT(board::device_write(fd_, q, 3), 0) << "no slave selected";

  // A descriptor closed behind the platform's back: its number now names a plain file.
  int n = fd_;
  ::close(fd_);
  fd_ = -1;
  int plain = ::open((dir_ + "/work/plain").c_str(), O_RDWR | O_CREAT, 0600);
  // The system hands out the lowest free number, so the plain file gets the one just closed.
  // Without that the test would prove nothing.
  ASSERT_EQ(plain, n);
  EXPECT_EQ(board::device_write(plain, q, 3), 3);
  board::close_device(plain);
  EXPECT_EQ(slurp("work/plain").size(), 3u);
  EXPECT_EQ(eeprom()[0], 0x5A);

  std::filesystem::remove(dir_ + "/dev/eeprom");
  EXPECT_LT(board::open_device("/dev/i2c", O_RDWR), 0);
}

}  // namespace
