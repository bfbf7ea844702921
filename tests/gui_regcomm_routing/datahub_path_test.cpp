// A PLC value on its way to the screen: the simulated PLC driver behind the real datahub on the
// board, the block thread registering and polling the window's row, and a component register part
// reading the value from its slot.
#include <chrono>

#include "gui/regcomm/VCommParts.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "routing_fixture.h"
#include "tests/datahub_integration/datahub_run.h"

namespace routing_test {
namespace {

using namespace std::chrono_literals;
constexpr int kType = 3;
constexpr int kWindow = 12;

class DatahubPath : public RoutingBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {simPlcPort(0), simPlcPort(1)};
    return o;
  }
  void SetUp() override {
    RoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0));
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 1));
    ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x1234}));
    ASSERT_TRUE(plc_->write_words(1, 2, kType, 40, {0x0A0B, 0x0C0D}));
    // Mode 1: the simulation drivers.
    pid_ = startDatahubPath(1);
    ASSERT_GT(pid_, 0);
  }
  void TearDown() override {
    stopBlockThread();
    if (pid_ > 0) board_.stopProgram(pid_);
    RoutingBoard::TearDown();
  }
  std::string console() const { return board_.console(pid_); }

  std::optional<sim_plc::SimPlc> plc_;
  pid_t pid_ = -1;
};

TEST_F(DatahubPath, PlcValueReachesTheComponentsSlot) {
  // A window's parts gathered into the row of this panel's server, as the window builds it.
  VCommParts word(plcWord(kNativeId, 100, 1, 0, 1), 1);
  VCommParts pair(plcWord(kNativeId, 40, 2, 1, 2), 1);
  std::vector<VRegAddr> addrs(2);
  VWinCommBuf row;
  row.serverIdTag = kNativeId;
  row.addrCount = 2;
  row.addrs = addrs.data();
  for (VCommParts* p : {&word, &pair}) {
    p->slot = VCommParts::kWantSlot;
    p->setWinComBufIndex(&row, 1);
  }
  ASSERT_EQ(row.filled, 2u);
  std::vector<uint8_t> data(row.dataSize, 0);
  row.data = data.data();

  // The window's turns: one block request for the row, the part reads its slot.
  uint16_t v = 0;
  uint16_t two[2] = {};
  auto turn = [&] {
    VComObj::TheComObj(row.addrs[0])->recvBlockCommDat(row.addrs, row.filled, row.data, kWindow);
    return word.readFromComBuf(&v, sizeof v) == 1 && pair.readFromComBuf(two) == 1;
  };
  ASSERT_TRUE(eventually(turn, 5s)) << console();
  EXPECT_EQ(v, 0x1234);
  EXPECT_EQ(two[0], 0x0A0B);
  EXPECT_EQ(two[1], 0x0C0D);
  EXPECT_FALSE(plc_->calls(0, "zq_plc_read").empty());

  // A change in the PLC follows.
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x4321}));
  ASSERT_TRUE(eventually([&] { return turn() && v == 0x4321; }, 5s)) << console();

  // The PLC stops answering: the slot says so and keeps the last value.
  sim_plc::Control c;
  c.result = 2;
  ASSERT_TRUE(plc_->set_control(0, c));
  ASSERT_TRUE(eventually(
      [&] {
        turn();
        return word.readFromComBuf(&v, sizeof v) == 0;
      },
      5s))
      << console();
  EXPECT_EQ(v, 0x4321);
  // The other port still delivers.
  EXPECT_EQ(pair.readFromComBuf(two), 1);
}

}  // namespace
}  // namespace routing_test
