/*
 * Checks the two simulated video decoders on the I2C bus: which board models carry them, how
 * writes land in their register files, and what a read gives back. The helpers open the bus anew
 * for each transfer and select the slave with request 0x0703, so values that read back later have
 * outlived the descriptor. The model in board.conf decides whether a slave acknowledges at all,
 * which is why the tests write it before the first transfer.
 */
#include <fcntl.h>

#include "tests/platform_sim/sim_fixture.h"

using namespace board::sim;

namespace {

class DecoderSim : public SimBoard {
 protected:
  // The board folder is shared by the whole suite, so register and strobe files left behind would
  // show up in the next test.
  void TearDown() override {
    std::filesystem::remove(dir_ + "/dev/i2c-42");
    std::filesystem::remove(dir_ + "/dev/i2c-5c");
    std::filesystem::remove(dir_ + "/dev/i2c-42.strobe");
  }
  // Opens the bus, selects the slave and sends the bytes: what the write gave.
  static ssize_t writeTo(uint8_t slave, std::vector<uint8_t> bytes) {
    // Returns -2 when the bus does not open and -3 when the slave cannot be selected; otherwise it
    // is the result of the write, so -1 means that the write itself was refused.
    const int fd = board::open_device("/dev/i2c", O_RDWR);
    if (fd < 0) return -2;
    ssize_t rc = -3;
    if (board::device_ioctl(fd, "/dev/i2c", 0x0703, reinterpret_cast<void*>(uintptr_t(slave))) == 0)
      rc = board::device_write(fd, bytes.data(), bytes.size());
    board::close_device(fd);
    return rc;
  }
  // The quad decoder's read: {page}, {register}, then one byte; -1 when a step fails.
  static int readQuad(uint8_t page, uint8_t reg) {
    const int fd = board::open_device("/dev/i2c", O_RDWR);
    if (fd < 0) return -1;
    uint8_t v = 0;
    // Page and register go out as two writes of one byte on the same descriptor. The chain stops
    // at the first step that fails, and the bus is closed either way.
    bool ok = board::device_ioctl(fd, "/dev/i2c", 0x0703, reinterpret_cast<void*>(uintptr_t(0x42))) == 0 &&
              board::device_write(fd, &page, 1) == 1 && board::device_write(fd, &reg, 1) == 1 &&
              board::device_read(fd, &v, 1) == 1;
    board::close_device(fd);
    return ok ? v : -1;
  }
  static std::vector<uint8_t> file(const std::string& rel) {
    std::string s = slurp(rel);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
};

TEST_F(DecoderSim, EachDecoderAnswersOnlyOnTheModelsThatCarryIt) {
  struct Case {
    int model;
    uint8_t slave;
    bool answers;
  } cases[] = {{35, 0x42, true}, {35, 0x5C, false}, {230, 0x42, true},  {32, 0x5C, false}, {7, 0x5C, true},
               {7, 0x42, false}, {96, 0x5C, true},  {100, 0x5C, false}, {100, 0x42, false}};
  for (const Case& c : cases) {
    write_conf("model=" + std::to_string(c.model) + "\n");
    std::filesystem::remove_all(dir_ + "/log");
    const std::vector<uint8_t> bytes =
        c.slave == 0x42 ? std::vector<uint8_t>{1, 0x10, 0x80} : std::vector<uint8_t>{0x09, 0xE0};
    const ssize_t rc = writeTo(c.slave, bytes);
    SCOPED_TRACE("model " + std::to_string(c.model) + " slave " + std::to_string(c.slave));
    if (c.answers) {
      EXPECT_EQ(rc, ssize_t(bytes.size()));
      EXPECT_EQ(lines("log/i2c.log").size(), 1u);
    } else {
      EXPECT_EQ(rc, -1);
      // errno still has to be that of the write inside writeTo, although the bus has been closed
      // since. A call added in between could overwrite it.
      EXPECT_EQ(errno, EREMOTEIO);
      EXPECT_TRUE(lines("log/i2c.log").empty()) << "nothing acknowledged, nothing transferred";
    }
  }
}

TEST_F(DecoderSim, QuadRegistersAreTwoPagesInTheFileAndReadBack) {
  write_conf("model=35\n");
  ASSERT_EQ(writeTo(0x42, {0, 0x0A, 0xE0}), 3);
  ASSERT_EQ(writeTo(0x42, {1, 0x10, 0x83}), 3);
  std::vector<uint8_t> regs = file("dev/i2c-42");
  ASSERT_EQ(regs.size(), kQuadDecoderRegs);
  EXPECT_EQ(regs[0x0A], 0xE0);
  // Page 1 follows the 256 bytes of page 0, so its register 0x10 is byte 272 of the file.
  EXPECT_EQ(regs[256 + 0x10], 0x83);
  EXPECT_EQ(readQuad(0, 0x0A), 0xE0);
  EXPECT_EQ(readQuad(1, 0x10), 0x83);
  EXPECT_EQ(readQuad(1, 0x11), 0x00);
  EXPECT_EQ(writeTo(0x42, {2, 0x00, 0x01}), -1) << "there is no page 2";

  // The strobe request reads what the test holds, 0 without the file.
  EXPECT_EQ(readQuad(1, 0x04), 0);
  // The file holds the number as text and is consulted at the time of the read, so the answer
  // changes without reopening or rewriting a register.
  std::ofstream(dir_ + "/dev/i2c-42.strobe") << "0x0f\n";
  EXPECT_EQ(readQuad(1, 0x04), 0x0F);
  EXPECT_EQ(lines("log/i2c.log").back(), "slave 0x42 read 0f");
}

TEST_F(DecoderSim, TwoInputRegistersAreOnePageAndNeverRead) {
  write_conf("model=7\n");
  ASSERT_EQ(writeTo(0x5C, {0x00, 0x02}), 2);
  ASSERT_EQ(writeTo(0x5C, {0x0C, 0x20}), 2);
  std::vector<uint8_t> regs = file("dev/i2c-5c");
  ASSERT_EQ(regs.size(), kTwoInputDecoderRegs);
  EXPECT_EQ(regs[0x00], 0x02);
  EXPECT_EQ(regs[0x0C], 0x20);
  // Both writes are logged as sent, register first, with no page byte.
  EXPECT_EQ(lines("log/i2c.log"),
            (std::vector<std::string>{"slave 0x5c write 00 02", "slave 0x5c write 0c 20"}));
}

}  // namespace
