/*
 * Checks the coprocessor messages byte by byte, then the reads and writes built on them, against a
 * simulated bus, EEPROM file and busy line. The EEPROM contents exist in three copies, the file,
 * the shadow in st_ and the SRAM, and the tests compare them after good and refused transactions.
 * Faults and busy holds are set on the simulator before the call under test. The low-level calls
 * need init_i2c_device first, while update_eeprom and get_ee_shadow are called with no device
 * open.
 */
#include <cstring>
#include <filesystem>

#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "servo/board_io.h"
#include "servo/i2c.h"
#include "shared/sram_map.h"
#include "tests/servo/servo_fixture.h"

namespace servo_test {
namespace {

using namespace servo;
using board::sim::AnswerFault;

class ServoCoprocessor : public ServoBoard {
 protected:
  static void faults(AnswerFault answer, int busy_ms = 0) {
    board::sim::CoprocessorFaults f;
    f.answer = answer;
    f.busy_ms = busy_ms;
    ASSERT_TRUE(board::sim::set_coprocessor_faults(f));
  }
  std::vector<uint8_t> shadow() const { return {st_.eeprom_shadow.begin(), st_.eeprom_shadow.end()}; }
  // Drives the model's busy line to 1 on whichever GPIO unit that model uses.
  void holdBusy(int ms) const {
    ASSERT_TRUE(board::sim::gpio_hold_line(board::sim::gpio_unit_for_model(st_.model),
                                           st_.consts.gpio_i2c_busy, 1, ms));
  }
};

TEST_F(ServoCoprocessor, MessagesAreExact) {
  EXPECT_EQ(probe_msg(), (std::array<uint8_t, 3>{0x03, 0x00, 0x03}));
  // The first byte is the length of the whole message and the last is the sum of the others, cut
  // to 8 bits: 0x05 + 0x01 + 0x80 + 0x80 = 0x106, which leaves 0x06.
  EXPECT_EQ(ee_read_msg(0x80, 0x80), (std::array<uint8_t, 5>{0x05, 0x01, 0x80, 0x80, 0x06}));
  EXPECT_EQ(ee_read_msg(0xA4, 0x0C), (std::array<uint8_t, 5>{0x05, 0x01, 0xA4, 0x0C, 0xB6}));
  EXPECT_EQ(ee_write_msg(0xFF, 0xFE), (std::array<uint8_t, 6>{0x06, 0x02, 0xFF, 0x01, 0xFE, 0x06}));
  EXPECT_EQ(beep_on_msg(), (std::array<uint8_t, 4>{0x04, 0x81, 0x01, 0x86}));
  const uint8_t good[] = {4, 1, 0x10, 0x15};
  EXPECT_EQ(test_i2c_checksum(good, 4), 1);
  const uint8_t bad[] = {4, 1, 0x10, 0x16};
  EXPECT_EQ(test_i2c_checksum(bad, 4), 0);
}

// The three copies agree after the start-up read and after a change.
TEST_F(ServoCoprocessor, ShadowSramAndEepromStayEqual) {
  std::vector<uint8_t> ee(256);
  // 7 is odd, so the 256 values are all different (byte 0 is 3, byte 255 is 252) and a byte stored
  // at the wrong offset shows up.
  for (int i = 0; i < 256; ++i) ee[size_t(i)] = uint8_t(i * 7 + 3);
  ASSERT_TRUE(board::sim::init_eeprom_file(ee.data(), ee.size()));
  st_.eeprom_shadow.fill(0);
  // Shadow and SRAM start with different fillers, so neither can match the EEPROM unless it is
  // really copied.
  setSram(0, std::vector<uint8_t>(256, 0xEE));

  ASSERT_EQ(get_ee_shadow(st_, 1), 1);
  EXPECT_EQ(shadow(), ee);
  ASSERT_EQ(ee_shadow_to_sram(st_), 1);
  EXPECT_EQ(sram(0, 256), ee);

  const uint8_t ip[4] = {10, 1, 2, 3};
  ASSERT_EQ(update_eeprom(st_, 164, ip, 4), 1);
  std::memcpy(ee.data() + 164, ip, 4);
  EXPECT_EQ(shadow(), ee);
  EXPECT_EQ(sram(0, 256), ee);
  EXPECT_EQ(file("dev/eeprom"), ee);

  // The last byte and the first: the range ends at 255.
  const uint8_t edge[2] = {0xAB, 0xCD};
  // 254 + 2 ends exactly at 256 and is accepted; 255 + 2 would need byte 256, so the whole change
  // is refused, as is a negative offset.
  ASSERT_EQ(update_eeprom(st_, 254, edge, 2), 1);
  EXPECT_EQ(file("dev/eeprom")[255], 0xCD);
  EXPECT_EQ(update_eeprom(st_, 255, edge, 2), 0);
  EXPECT_EQ(update_eeprom(st_, -1, edge, 1), 0);
}

TEST_F(ServoCoprocessor, BadAnswersFail) {
  struct Case {
    AnswerFault fault;
    int probe;  // i2c_probe: the status byte is not judged there
  } cases[] = {{AnswerFault::bad_sum, 0},
               {AnswerFault::status0, 1},
               {AnswerFault::none, 0},
               {AnswerFault::short_answer, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fault));
    faults(c.fault);
    ASSERT_EQ(init_i2c_device(st_), 1);
    EXPECT_EQ(i2c_probe(st_), c.probe);
    // The 0x77 marks the buffer, so a copy made before the answer was checked would be seen.
    uint8_t out[8] = {0x77, 0x77};
    int count = 8;
    EXPECT_EQ(i2c_ee_normal_read(st_, out, 32, &count), 0);
    EXPECT_EQ(out[0], 0x77) << "nothing copied from a refused answer";
    EXPECT_EQ(i2c_ee_normal_write_byte(st_, 0x12, 200), 0);
    close_i2c_device(st_);

    // The change still reaches shadow and SRAM, but is reported as failed.
    const uint8_t v = 0x5A;
    EXPECT_EQ(update_eeprom(st_, 201, &v, 1), 0);
    EXPECT_EQ(st_.eeprom_shadow[201], 0x5A);
    EXPECT_EQ(sram(201, 1)[0], 0x5A);

    // Taken after the update, so it already holds 0x5A at 201; a failed read must leave the whole
    // shadow as it was, not partly overwritten.
    const auto before = shadow();
    EXPECT_EQ(get_ee_shadow(st_, 1), 0);
    EXPECT_EQ(shadow(), before);
  }
}

TEST_F(ServoCoprocessor, NoBusMeansNoTransaction) {
  // Without the device file the open fails, and the descriptor has to stay at -1 after both calls.
  std::filesystem::remove(path("dev/eeprom"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(init_i2c_device(st_), 0);
  EXPECT_EQ(get_ee_shadow(st_, 2), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("err,can't open the i2c file!"), std::string::npos);
  EXPECT_NE(out.find("i2c not probed, reset device"), std::string::npos);
  EXPECT_EQ(st_.i2c_fd, -1);
}

TEST_F(ServoCoprocessor, BusyLine) {
  // Free: 0 after a single poll.
  EXPECT_EQ(wait_i2c_free(st_, 20, 100000), 0);

  // Held longer than 20 polls 100 ms apart: the EEPROM write reports the time-out, the beeper is
  // not enabled while the line is high.
  // The pauses are recorded, not slept, so the line stays held through every poll.
  std::vector<uint64_t> pauses;
  st_.ops.sleep_us = [&pauses](uint64_t us) { pauses.push_back(us); };
  holdBusy(4000);
  testing::internal::CaptureStdout();
  EXPECT_EQ(wait_i2c_free(st_, 3, 50000), 1);
  EXPECT_EQ(pauses, (std::vector<uint64_t>{50000, 50000})) << "three polls, a pause between two";
  pauses.clear();
  const uint8_t v = 0x42;
  EXPECT_EQ(update_eeprom(st_, 190, &v, 1), 0);
  // The pause falls between polls and not after the last one, so 20 polls record 19 pauses of 100
  // ms.
  EXPECT_EQ(pauses, std::vector<uint64_t>(19, 100000)) << "twenty polls, then the time-out";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("i2c time out"), std::string::npos);
  EXPECT_EQ(i2c_beep_enable(st_), 0);
  EXPECT_EQ(text("log/i2c.log").find("beeper"), std::string::npos);
}

TEST_F(ServoCoprocessor, BeeperOnAnswersNothingAndLeavesTheBusClean) {
  ASSERT_EQ(i2c_beep_enable(st_), 1);
  EXPECT_NE(text("log/i2c.log").find("beeper 1"), std::string::npos);
  // The descriptor is back at -1, so the beeper call closes the device it opened.
  EXPECT_EQ(st_.i2c_fd, -1);
  // The next transaction reads its own answer, not one left behind.
  ASSERT_EQ(get_ee_shadow(st_, 1), 1);
  EXPECT_EQ(shadow(), file("dev/eeprom"));
}

}  // namespace
}  // namespace servo_test
