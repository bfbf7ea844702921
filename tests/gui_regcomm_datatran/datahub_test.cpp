// Mode sets and data transfers end to end: the real datahub on the board with the simulated PLC
// driver behind port 0, the gui side in this process with the test thread as its main loop.
#include <optional>

#include "datatran_env.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "tests/datahub_integration/datahub_run.h"

namespace datatran_test {
namespace {

constexpr int kType = 3;

// A word of the simulated PLC behind port 0, station 1.
VRegAddr plc(uint32_t address, int16_t count = 1) { return plcWord(kNativeId, address, count, 0, 1); }

class DatahubTransfers : public TransferBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {datahub_it::simPlcPort(0)};
    return o;
  }
  void SetUp() override {
    TransferBoard::SetUp();
    if (HasFatalFailure()) return;
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0));
    pid_ = datahub_it::startDatahub(board_, 1);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(datahub_it::listens(board_)) << board_.console(pid_);
    loadRows({client_test::ipRow(kNativeId, board_.datahubPort())});
  }
  void TearDown() override {
    EXPECT_EQ(VDataTranReg::stopWorkers(), 1);
    EXPECT_EQ(VModeSetReg::stopWorker(), 1);
    if (pid_ > 0) board_.stopProgram(pid_);
    TransferBoard::TearDown();
  }
  uint16_t plcWordAt(uint32_t address) const {
    const std::optional<std::vector<uint16_t>> w = plc_->read_words(0, 1, kType, address, 1);
    return w && w->size() == 1 ? (*w)[0] : 0xDEAD;
  }
  std::string console() const { return board_.console(pid_); }

  std::optional<sim_plc::SimPlc> plc_;
  pid_t pid_ = -1;
};

TEST_F(DatahubTransfers, ALoopStepOfAPlcWordAndItsDirection) {
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {8}));
  const TestTimer t(VModeSetReg::kModeLoop, 2, 10, 0, VModeSetReg::kLoopUp);
  // 8 up to 10; then past L1: 10 and the direction turns down; then 8.
  const struct {
    uint16_t value;
    int direction;
  } steps[] = {{10, VModeSetReg::kLoopUp}, {10, VModeSetReg::kLoopDown}, {8, VModeSetReg::kLoopDown}};
  for (const auto& s : steps) {
    act1(t, plc(100));
    EXPECT_EQ(plcWordAt(100), s.value) << console();
    EXPECT_EQ(t.direction(), s.direction) << console();
  }
  // Through datahub's read-change-write, on the mode-set channel alone.
  const std::vector<sim_plc::LogCall> writes = plc_->calls(0, "zq_plc_write");
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].num("addr"), 100);
  EXPECT_EQ(plc_->calls(0, "zq_plc_read").size(), 3u);
  EXPECT_NE(channelPort(kNativeId, VComObj::kChanModeSet), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanMain), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanDataTranTimer), -1);
}

TEST_F(DatahubTransfers, ATimersBufferLandsInPlcWord100) {
  const std::vector<int> at = openRecords({plc(100)});
  VDataTranReg reg;
  ASSERT_EQ(initAt(reg, at[0]), 1);
  reg.buf->fill([](uint8_t* v, unsigned) {
    v[0] = 0x34;
    v[1] = 0x12;
    return 1;
  });
  ASSERT_EQ(reg.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && reg.buf->refCount.load() == 2; }));
  EXPECT_EQ(plcWordAt(100), 0x1234) << console();
  EXPECT_NE(channelPort(kNativeId, VComObj::kChanDataTranTimer), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanDataTranCopy), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanMain), -1);
}

TEST_F(DatahubTransfers, AButtonCopiesPlcWord10IntoLw200) {
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 10, {0x4321}));
  setLw(200, 0);
  const VDataTranParam press{plc(10), ownLwAddr(200, 1)};
  ASSERT_EQ(press.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle(); }));
  EXPECT_EQ(static_cast<uint16_t>(lwAt(200)), 0x4321) << console();
  // And back: LW 200 into PLC word 11, through the same channel.
  ASSERT_EQ((VDataTranParam{ownLwAddr(200, 1), plc(11)}.sendTranDataRequest()), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle(); }));
  EXPECT_EQ(plcWordAt(11), 0x4321) << console();
  EXPECT_NE(channelPort(kNativeId, VComObj::kChanDataTranCopy), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanDataTranTimer), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanMain), -1);
}

}  // namespace
}  // namespace datatran_test
