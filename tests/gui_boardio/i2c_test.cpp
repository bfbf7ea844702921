/*
 * Tests the I2C path to the co-processor that holds the EEPROM, from whole transactions down to
 * single frames. VI2cRead and VI2cWrite do a complete exchange, VI2cWriteBlock sends a frame built
 * by the caller, and the low-level calls need the bus opened and closed around them under
 * mutex_i2c. The simulator can be told to answer badly, to drop writes or to stay busy, and the
 * EEPROM file shows what was really stored.
 */
#include <chrono>
#include <cstring>
#include <filesystem>

#include "gui/base/VI2c.h"
#include "gui/base/VLinuxPlatform.h"
#include "platform/i2c_sim.h"
#include "shared/sram_map.h"
#include "tests/gui_boardio/boardio_fixture.h"

using board::sim::AnswerFault;
using board::sim::CoprocessorFaults;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class Coprocessor : public BoardIo {
 protected:
  // By default writes are stored and the co-processor is free, so a test names only the fault it
  // is after.
  static void setFaults(AnswerFault answer, bool store = true, int busy_ms = 0) {
    CoprocessorFaults f;
    f.answer = answer;
    f.store = store;
    f.busy_ms = busy_ms;
    ASSERT_TRUE(board::sim::set_coprocessor_faults(f));
  }
};

TEST_F(Coprocessor, ReadsTheHardwareBlockTheBoardToolWrote) {
  uint8_t hw[28];
  ASSERT_EQ(VI2cRead(hw, 32, 28), 1);
  std::vector<uint8_t> ee = eeprom();
  EXPECT_EQ(0, std::memcmp(hw, ee.data() + 32, 28));
  // Byte 6 of the block, EEPROM byte 38, carries the model number the fixture made the board with.
  EXPECT_EQ(hw[6], 100);
}

TEST_F(Coprocessor, WriteChangesTheEepromAndReadsBack) {
  uint8_t v = 0xA7;
  ASSERT_EQ(VI2cWrite(&v, 180, 1), 1);
  EXPECT_EQ(eeprom()[180], 0xA7);
  uint8_t back = 0;
  ASSERT_EQ(VI2cRead(&back, 180, 1), 1);
  EXPECT_EQ(back, 0xA7);

  uint8_t ip[4] = {192, 168, 1, 20};
  ASSERT_EQ(VI2cWrite(ip, 164, 4), 1);
  std::vector<uint8_t> ee = eeprom();
  EXPECT_EQ(0, std::memcmp(ee.data() + 164, ip, 4));
}

TEST_F(Coprocessor, BadAnswersAreRefused) {
  struct Case {
    const char* what;
    AnswerFault fault;
  } cases[] = {{"bad sum", AnswerFault::bad_sum},
               {"status 0 with a good sum", AnswerFault::status0},
               {"short answer", AnswerFault::short_answer},
               {"no answer", AnswerFault::none}};
  for (auto& c : cases) {
    setFaults(c.fault);
    // The known contents show whether a refused read has touched the caller's buffer.
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(VI2cRead(out, 32, 4), 0) << c.what;
    EXPECT_EQ(out[0], 1) << c.what << ": nothing copied";

    std::vector<uint8_t> before = eeprom();
    uint8_t data[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(VI2cWrite(data, 200, 3), 0) << c.what;
    std::vector<uint8_t> after = eeprom();
    // The co-processor stores the first byte; the bad answer to it ends the write there.
    EXPECT_EQ(after[201], before[201]) << c.what;
    EXPECT_EQ(after[202], before[202]) << c.what;

    uint8_t frame[6];
    // A write request holds the address, the count and the data: one byte, 0x44, for address 210.
    // makeI2cFrame adds three bytes to it, so the frame fills all 6.
    uint8_t req[3] = {210, 1, 0x44};
    int n = makeI2cFrame(0x02, req, 3, frame);
    EXPECT_EQ(VI2cWriteBlock(frame, n), 0) << c.what;
  }
}

TEST_F(Coprocessor, WriteAnsweredButNotStoredIsOnlySeenOnReadBack) {
  // The answer is good but the byte is dropped, so the write reports 1. A caller who must be sure
  // has to read the value back.
  setFaults(AnswerFault::ok, false);
  uint8_t v = 0x5C;
  EXPECT_EQ(VI2cWrite(&v, 170, 1), 1);
  uint8_t back = 0;
  ASSERT_EQ(VI2cRead(&back, 170, 1), 1);
  EXPECT_NE(back, 0x5C);
}

TEST_F(Coprocessor, WriteBlockSendsAFrameAndChecksItsAnswer) {
  uint8_t frame[6];
  uint8_t req[3] = {77, 1, 0x99};
  int n = makeI2cFrame(0x02, req, 3, frame);
  EXPECT_EQ(VI2cWriteBlock(frame, n), 1);
  EXPECT_EQ(eeprom()[77], 0x99);
  // The sum is right, 3 + 0x7F = 0x82, so the refusal comes from the status the co-processor
  // answers for an unknown command and not from a damaged frame.
  uint8_t unknown[3] = {3, 0x7F, 0x82};
  EXPECT_EQ(VI2cWriteBlock(unknown, 3), 0) << "status 0 answer";
}

TEST_F(Coprocessor, BusyCoprocessorGivesUpAfterAboutTwoSeconds) {
  int line = i2cBusyGpio(100);
  ASSERT_EQ(line, 105);
  // Held longer than the two waits below take, also on a loaded machine.
  ASSERT_TRUE(board::sim::gpio_hold_line(0, line, 1, 60000));
  // Taken before the calls, so that the comparison at the end proves that no byte of the EEPROM
  // changed.
  std::vector<uint8_t> before = eeprom();
  uint8_t out[4] = {};
  auto t0 = Clock::now();
  EXPECT_EQ(VI2cRead(out, 32, 4), 0);
  double s = secondsSince(t0);
  EXPECT_GT(s, 1.8);
#if !defined(__arm__)
  // It gives up rather than waiting for the line (held a minute): within ten times its two seconds,
  // which a loaded machine's late wake-ups still meet. Under the armhf emulator every device access
  // is far slower, so only the lower bound holds there.
  EXPECT_LT(s, 20.0);
#endif
  uint8_t frame[6];
  uint8_t req[3] = {40, 1, 0xEE};
  int n = makeI2cFrame(0x02, req, 3, frame);
  EXPECT_EQ(VI2cWriteBlock(frame, n), 0) << "not ready: nothing is sent";
  EXPECT_EQ(eeprom(), before);
}

TEST_F(Coprocessor, BusyAfterTheStatusQueryClosesTheBus) {
  // Busy far longer than the write's two-second wait takes, also under a loaded emulator.
  setFaults(AnswerFault::ok, true, 60000);
  uint8_t v = 0xEE;
  std::vector<uint8_t> before = eeprom();
  EXPECT_EQ(VI2cWrite(&v, 40, 1), 0);
  EXPECT_EQ(eeprom(), before);
  // -1 means the bus is closed: giving up halfway must not leave the device open for the next
  // caller.
  EXPECT_EQ(i2c_file, -1);
}

TEST_F(Coprocessor, WaitForFreeCountsItsReads) {
  ASSERT_TRUE(board::sim::gpio_hold_line(0, 105, 1, 5000));
  auto t0 = Clock::now();
  // The first argument counts the repeats after the first read. With 0 the line is read once and
  // the pause of 400000 microseconds is not used. The result 1 means still busy.
  EXPECT_EQ(wait_i2c_free(0, 400000), 1);
  EXPECT_LT(secondsSince(t0), 0.3) << "one read, no pause";
  t0 = Clock::now();
  // One repeat means two reads with a single pause of 300000 microseconds between them, hence
  // about 0.3 seconds.
  EXPECT_EQ(wait_i2c_free(1, 300000), 1);
  double s = secondsSince(t0);
  EXPECT_GT(s, 0.29);
  EXPECT_LT(s, 0.6);
  // With the line low the call answers 0, which means free.
  ASSERT_TRUE(board::sim::gpio_drive_line(0, 105, 0));
  EXPECT_EQ(wait_i2c_free(0, 400000), 0);
}

TEST_F(Coprocessor, FramesOfTheProtocol) {
  uint8_t f[8];
  uint8_t one = 1;
  // A frame is its total length, the command, the data and the sum of all bytes before: 4 + 0x82 +
  // 1 = 135.
  ASSERT_EQ(makeI2cFrame(0x82, &one, 1, f), 4);
  EXPECT_EQ(std::vector<uint8_t>(f, f + 4), (std::vector<uint8_t>{4, 0x82, 1, 135}));
  EXPECT_EQ(test_i2c_checksum(f, 4), 1);
  f[3] = 136;
  EXPECT_EQ(test_i2c_checksum(f, 4), 0);
  // Without data the frame is 3 bytes long, and its sum is 3 + 0 = 3.
  ASSERT_EQ(makeI2cFrame(0x00, nullptr, 0, f), 3);
  EXPECT_EQ(std::vector<uint8_t>(f, f + 3), (std::vector<uint8_t>{3, 0, 3}));

  // The low-level calls below are made directly, so the test holds the bus mutex itself from
  // opening to closing.
  VMutexLock lock(mutex_i2c);
  ASSERT_EQ(init_i2c_device(), 20);
  EXPECT_EQ(i2c_probe(), 1);
  EXPECT_EQ(i2c_contrast(1), 1);
  EXPECT_EQ(i2c_brightness(0), 1);
  close_i2c_device();
  EXPECT_EQ(lines("log/i2c.log"), (std::vector<std::string>{"contrast 1", "brightness 0"}));
}

TEST_F(Coprocessor, LongAnswerIsCutToTheCallersBuffer) {
  VMutexLock lock(mutex_i2c);
  ASSERT_EQ(init_i2c_device(), 20);
  uint8_t frame[5];
  // Asks for 128 bytes from address 0. With length, command or status, and sum around them the
  // answer is 131 bytes long.
  uint8_t data[2] = {0, 128};
  makeI2cFrame(0x01, data, 2, frame);
  ASSERT_EQ(i2c_write(frame, 5), 1);
  uint8_t small[8];
  std::memset(small, 0xCC, sizeof small);
  int got = 0;
  EXPECT_EQ(i2c_read(small, &got, 4), 1);
  // The reported length is that of the whole answer, not of what was copied. A caller must not
  // take it as the number of bytes in its buffer, which here received at most 4.
  EXPECT_EQ(got, 131);
  EXPECT_EQ(small[0], 131);
  EXPECT_EQ(small[4], 0xCC) << "nothing beyond the buffer";
  close_i2c_device();
}

TEST_F(Coprocessor, RangesOutsideTheEepromAndAMissingBus) {
  uint8_t buf[8] = {};
  // 250 + 8 = 258 runs past the 256 bytes, so the whole read is refused and not shortened.
  EXPECT_EQ(VI2cRead(buf, 250, 8), 0);
  EXPECT_EQ(VI2cWrite(buf, -1, 1), 0);
  EXPECT_EQ(VI2cRead(buf, 0, 0), 0);

  std::filesystem::remove(root_ + "/dev/eeprom");
  EXPECT_EQ(VI2cRead(buf, 32, 4), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
  // A failed open must leave the handle at -1, as after a normal close.
  EXPECT_EQ(i2c_file, -1);
}

}  // namespace
