// What the timer and window component tests share: the two-state components' board (a window whose
// components the real factory builds from builder records, the panel's shared registers, a stepped
// tick), the tick work that walks the timer table, and the workers stopped after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/base/VTimer.h"
#include "gui/base/VTimerSlot.h"
#include "gui/components/VCmpTimer.h"
#include "gui/regcomm/VDataTran.h"
#include "gui/regcomm/VModeSet.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/timers.h"

namespace timer_test {

namespace pb = project_builder;
using bitmode_test::BitEnv;
using bitmode_test::lbBit;
using client_test::kNativeId;
using client_test::kRemoteId;
using namespace std::chrono_literals;

inline VRegAddr lwWords(uint32_t a, int16_t count = 1) {
  return regcomm_test::regAddr(255, 2, a, count, kNativeId);
}

inline pb::TimerTimingDesc timing(uint8_t mode, int32_t interval, int32_t repeat, uint8_t delay = 0,
                                  uint8_t trigger = 0, const VRegAddr& reg = {}) {
  pb::TimerTimingDesc t;
  t.mode = mode;
  t.interval = interval;
  t.repeat = repeat;
  t.delay = delay;
  t.trigger = trigger;
  t.triggerReg = reg;
  return t;
}

inline bool eventually(const std::function<bool()>& f) { return test_support::waitFor(f, 30s, 1ms); }
inline bool workersIdle() {
  return modesetList.empty() && VTimerSlot::currOperModeSetTimer.load() == nullptr && datatranList.empty();
}

class TimerEnv : public BitEnv {
 protected:
  void TearDown() override {
    // The window (and its timers) first, then the workers, once their rings are empty.
    if (opened_) closeWindow();
    EXPECT_TRUE(eventually(workersIdle));
    EXPECT_EQ(VDataTranReg::stopWorkers(), 1);
    EXPECT_EQ(VModeSetReg::stopWorker(), 1);
    for (VTimerSlot* slot : VTimerSlot::timerQueueBuf) EXPECT_EQ(slot, nullptr);
    BitEnv::TearDown();
  }
  // The next tick: the window's scan (its rows read), then the tick work.
  void tickTimers() {
    tick();
    BfTimer();
  }
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  int lwAt(int a) { return static_cast<int16_t>(lw().readLwDat(a)); }
  void setLb(int a, bool on) { ASSERT_EQ(on ? lw().setLBDat(a, 1) : lw().clrLBDat(a, 1), 1); }
};

}  // namespace timer_test
