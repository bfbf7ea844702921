// update() carries network changes of the form (as servo writes them) to the board EEPROM, most
// significant byte first, and on into local_ip_info and the record copy; the EEPROM's read-back
// decides what holds.
#include "gui/base/VCommon.h"
#include "gui/registers/VInComObj.h"
#include "tests/gui_settings/settings_board.h"

namespace settings_test {
namespace {

class Network : public SettingsBoard {
 protected:
  void SetUp() override {
    SettingsBoard::SetUp();
    if (HasFatalFailure()) return;
    loadProject(project());
    glob_append_info.init();
    ASSERT_EQ(glob_append_info.update(), 1);  // the first turn settles the download port
  }
  // The four words of an address as servo writes them: one octet per word, the fourth first.
  void servoWrites(uint32_t offset, std::array<uint8_t, 4> dotted) {
    std::vector<uint8_t> words;
    for (int i = 3; i >= 0; --i) {
      words.push_back(dotted[size_t(i)]);
      words.push_back(0);
    }
    putSram(offset, words);
  }
  std::vector<uint8_t> record(size_t at, size_t n) { return sramBytes(SramMap::kNetBlock + at, n); }
  void faults(board::sim::AnswerFault answer, bool store) {
    board::sim::CoprocessorFaults f;
    f.answer = answer;
    f.store = store;
    ASSERT_TRUE(board::sim::set_coprocessor_faults(f));
  }
};

TEST_F(Network, AddressGatewayAndMaskReachTheEeprom) {
  servoWrites(SramMap::kIpOctets, {10, 1, 2, 3});
  servoWrites(SramMap::kGatewayOctets, {10, 1, 2, 254});
  servoWrites(SramMap::kNetmaskOctets, {255, 255, 0, 0});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(eeprom(164, 12), (std::vector<uint8_t>{10, 1, 2, 3, 10, 1, 2, 254, 255, 255, 0, 0}));
  EXPECT_EQ(local_ip_info.ipAddr, pb::ipv4(10, 1, 2, 3));
  EXPECT_EQ(local_ip_info.gateway, pb::ipv4(10, 1, 2, 254));
  EXPECT_EQ(local_ip_info.netMask, pb::ipv4(255, 255, 0, 0));
  EXPECT_EQ(record(SramMap::kNetIp, 12), eeprom(164, 12));
  // The form keeps what servo wrote.
  EXPECT_EQ(sramBytes(SramMap::kIpOctets, 8), (std::vector<uint8_t>{3, 0, 2, 0, 1, 0, 10, 0}));
  // Nothing changed: no further EEPROM traffic.
  clearLog("i2c.log");
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_TRUE(logLines("i2c.log").empty());
}

TEST_F(Network, EepromThatStoresNothingKeepsItsValueEverywhere) {
  const std::vector<uint8_t> old = eeprom(164, 4);
  faults(board::sim::AnswerFault::ok, false);
  servoWrites(SramMap::kIpOctets, {10, 9, 8, 7});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(eeprom(164, 4), old);
  const uint32_t oldIp = byteio::get_u32be(old.data());
  EXPECT_EQ(local_ip_info.ipAddr, oldIp);
  EXPECT_EQ(record(SramMap::kNetIp, 4), old);
  EXPECT_EQ(sramBytes(SramMap::kIpOctets, 8),
            (std::vector<uint8_t>{old[3], 0, old[2], 0, old[1], 0, old[0], 0}));
}

// A read-back that fails is no value: nothing is taken, and the next turn tries again.
TEST_F(Network, FailedReadBackIsRetriedNextTurn) {
  const uint32_t before = local_ip_info.ipAddr;
  faults(board::sim::AnswerFault::none, true);
  servoWrites(SramMap::kIpOctets, {172, 16, 0, 9});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(local_ip_info.ipAddr, before);
  EXPECT_EQ(sramBytes(SramMap::kIpOctets, 2), (std::vector<uint8_t>{9, 0}));
  faults(board::sim::AnswerFault::ok, true);
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(local_ip_info.ipAddr, pb::ipv4(172, 16, 0, 9));
  EXPECT_EQ(eeprom(164, 4), (std::vector<uint8_t>{172, 16, 0, 9}));
}

TEST_F(Network, DownloadPortLowByteFirst) {
  putSram(SramMap::kPcLinkPortWord, {0x34, 0x12});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(eeprom(178, 2), (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(savedDownPort(), 0x1234);
  EXPECT_EQ(record(SramMap::kNetPcLinkPort, 2), (std::vector<uint8_t>{0x34, 0x12}));

  faults(board::sim::AnswerFault::ok, false);
  putSram(SramMap::kPcLinkPortWord, {0x99, 0x00});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(sramU16(SramMap::kPcLinkPortWord), 0x1234);  // the EEPROM's value back in the form
  EXPECT_EQ(savedDownPort(), 0x1234);
}

}  // namespace
}  // namespace settings_test
