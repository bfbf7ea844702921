// Write orders of components through the real datahub to the simulated PLC (a slow one): three
// orders of one word in one turn leave the last value, the notify word follows the value and stays
// alone after a failing write. A writer of the test's own runs the passes every 20 ms, so that it
// ends with the test.
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/base/VMutex.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_regcomm_routing/routing_fixture.h"

namespace cmp_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using client_test::kNativeId;
constexpr int kType = 3;
constexpr uint32_t kValueWord = 100;
constexpr uint32_t kNotifyWord = 300;

struct NotifyCmp : VCmpMessage {
  explicit NotifyCmp(uint32_t flags) {
    exCtrl = new VCmpExCtrl();
    exCtrl->flags = flags;
    if (flags & VCmpExCtrl::kNotify)
      regs[kGroupNotify].part = new VCommParts(client_test::plcWord(kNativeId, kNotifyWord, 1, 0, 1), 0);
  }
};

class WrQueueDatahub : public routing_test::SimPlcRoutingBoard {
 protected:
  void SetUp() override {
    SimPlcRoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0, true));
    ASSERT_TRUE(plc_->write_words(0, 1, kType, kValueWord, {0}));
    ASSERT_TRUE(plc_->write_words(0, 1, kType, kNotifyWord, {0}));
    sim_plc::Control c;
    c.delayMs = 200;
    ASSERT_TRUE(plc_->set_control(0, c));
    pid_ = startDatahubPath(0);
    ASSERT_GT(pid_, 0);
    keptSlot_ = threadGroup[kSlotWriteRegs].exchange(1);
    writer_ = std::thread([this] {
      while (!stop_) {
        VCmpMessage::writeRegsPass();
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  void TearDown() override {
    // The orders left are finished against the datahub before the writer stops.
    routing_test::eventually(
        [] {
          VMutexLock hold(VCmpMessage::MutexWrList);
          return VCmpMessage::RegWrHead.empty();
        },
        20s);
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    threadGroup[kSlotWriteRegs] = keptSlot_;
    if (pid_ > 0) board_.stopProgram(pid_);
    SimPlcRoutingBoard::TearDown();
  }
  uint16_t word(uint32_t a) const {
    auto w = plc_->read_words(0, 1, kType, static_cast<int>(a), 1);
    return w && !w->empty() ? (*w)[0] : 0xFFFF;
  }
  bool finished(const void* c) {
    return routing_test::eventually([c] { return VCmpMessage::IncludeWrRegItem(c) == 0; }, 30s);
  }
  static VRegAddr valueWord() { return client_test::plcWord(kNativeId, kValueWord, 1, 0, 1); }

  std::optional<sim_plc::SimPlc> plc_;
  pid_t pid_ = -1;
  unsigned long keptSlot_ = 0;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

TEST_F(WrQueueDatahub, LastOrderWinsNotifyFollowsTheValueAndAFailureLeavesIt) {
  NotifyCmp plain(0);
  const auto t0 = Clock::now();
  for (int v : {10, 20, 30}) {
    const int d[1] = {v};
    ASSERT_EQ(VCmpMessage::AddWrRegItem(plain.getWrRegInf(valueWord(), d, 1, VRegWrCtrl::kWrite)), 1);
  }
  // Submission only links the orders: far below one answer of the slow PLC.
  EXPECT_LT(Clock::now() - t0, 150ms);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&plain), 1);
  ASSERT_TRUE(finished(&plain)) << board_.console(pid_);
  EXPECT_EQ(word(kValueWord), 30);

  // Notify after the write: the value, then the notify word.
  NotifyCmp after(VCmpExCtrl::kNotify | VCmpExCtrl::kNotifyBit | VCmpExCtrl::kNotifyAfter);
  const int d[1] = {44};
  const size_t before = plc_->calls(0, "zq_plc_write").size();
  ASSERT_EQ(VCmpMessage::AddWrRegItem(after.getWrRegInf(valueWord(), d, 1, VRegWrCtrl::kWrite)), 1);
  ASSERT_TRUE(finished(&after));
  EXPECT_EQ(word(kValueWord), 44);
  EXPECT_EQ(word(kNotifyWord), 1);
  const auto writes = plc_->calls(0, "zq_plc_write");
  ASSERT_GE(writes.size(), before + 2);
  EXPECT_EQ(writes[before].num("addr"), kValueWord);
  EXPECT_EQ(writes.back().num("addr"), kNotifyWord);

  // A PLC that refuses every write: the order ends, the notify word is not written.
  ASSERT_TRUE(plc_->write_words(0, 1, kType, kNotifyWord, {0}));
  sim_plc::Control c;
  c.result = 3;
  ASSERT_TRUE(plc_->set_control(0, c));
  const int d2[1] = {55};
  ASSERT_EQ(VCmpMessage::AddWrRegItem(after.getWrRegInf(valueWord(), d2, 1, VRegWrCtrl::kWrite)), 1);
  ASSERT_TRUE(finished(&after));
  EXPECT_EQ(word(kNotifyWord), 0);
  EXPECT_EQ(word(kValueWord), 44);
  ASSERT_TRUE(plc_->set_control(0, sim_plc::Control{}));
}

}  // namespace
}  // namespace cmp_test
