// Mode sets through their worker on this panel's own words and bits: the local space applies the
// rule, the loop direction goes back into the requesting timer while it lives.
#include <memory>

#include "datatran_env.h"
#include "gui/registers/VRegAddr.h"

namespace datatran_test {
namespace {

class ModeSets : public TransferBoard {};

TEST_F(ModeSets, RulesOnThisPanelsWords) {
  struct Case {
    const char* what;
    int mode, step, l1, l2, direction;
    int16_t start;
    std::vector<int16_t> values;
    std::vector<int> directions;  // after each action; empty: not looked at
  } cases[] = {
      {"2: counts to L1, then 0", 2, 1, 9, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}, {}},
      {"4: up and down between the limits",
       4,
       2,
       10,
       0,
       1,
       8,
       {10, 10, 8, 6, 4, 2, 0, 0, 2},
       {1, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"5: past L1 to L2", 5, 5, 100, 10, 0, 90, {95, 100, 10, 15}, {}},
      {"3: down, not below L1", 3, 4, 2, 0, 0, 9, {5, 2, 2}, {}},
      {"6: below L2 to L1", 6, 3, 20, 5, 0, 10, {7, 20, 17}, {}},
      {"8: up, not above L1", 8, 3, 10, 0, 0, 5, {8, 10, 10}, {}},
      {"1: toggles bit 0", 1, 0, 0, 0, 0, 6, {7, 6, 7}, {}},
      {"0: writes the step", 0, 1234, 0, 0, 0, 5, {1234, 1234}, {}},
      {"7: writes the step", 7, -2, 0, 0, 0, 5, {-2}, {}},
      {"other modes change nothing", 9, 5, 100, 0, 0, 42, {42}, {}},
  };
  int word = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setLw(word, static_cast<uint16_t>(c.start));
    const TestTimer t(c.mode, c.step, c.l1, c.l2, c.direction);
    for (size_t i = 0; i < c.values.size(); ++i) {
      act1(t, ownLwAddr(static_cast<uint32_t>(word), 1));
      EXPECT_EQ(lwAt(word), c.values[i]) << "action " << i;
      if (!c.directions.empty()) {
        EXPECT_EQ(t.direction(), c.directions[i]) << "action " << i;
      }
    }
    ++word;
  }
  EXPECT_EQ(VTimerSlot::currOperModeSetTimer.load(), nullptr);
}

TEST_F(ModeSets, TheStepWrittenIntoWiderRegistersAndBits) {
  // Two words take the step as one 32-bit value, low word first.
  const TestTimer wide(VModeSetReg::kModeSetConst2, 0x12345678, 0, 0, 0);
  act1(wide, ownLwAddr(600, 2));
  EXPECT_EQ(static_cast<uint16_t>(lwAt(600)), 0x5678);
  EXPECT_EQ(static_cast<uint16_t>(lwAt(601)), 0x1234);
  // A bit: 1 sets it, 0 clears it.
  const TestTimer on(VModeSetReg::kModeSetConst, 1, 0, 0, 0);
  const TestTimer off(VModeSetReg::kModeSetConst, 0, 0, 0, 0);
  act1(on, ownLbAddr(50, 1));
  EXPECT_EQ(lw().readLBDat(50, 1), 1);
  act1(off, ownLbAddr(50, 1));
  EXPECT_EQ(lw().readLBDat(50, 1), 0);
  // A bit toggled through the rule.
  const TestTimer toggle(VModeSetReg::kModeToggle, 0, 0, 0, 0);
  act1(toggle, ownLbAddr(51, 1));
  EXPECT_EQ(lw().readLBDat(51, 1), 1);
}

TEST_F(ModeSets, TheDirectionReachesOnlyALiveTimer) {
  // A timer whose window has closed (it left the timer table) is not written into.
  setLw(700, 10);
  TestTimer t(VModeSetReg::kModeLoop, 2, 10, 0, VModeSetReg::kLoopUp);
  const VModeSetReg r = t.request(ownLwAddr(700, 1));
  t.removeTimerQueue();
  EXPECT_EQ(t.isInTimeQueue(), 0);
  ASSERT_EQ(r.sendModeSetRequest(), 1);
  ASSERT_TRUE(eventually(modeSetIdle));
  EXPECT_EQ(lwAt(700), 10);
  EXPECT_EQ(t.direction(), VModeSetReg::kLoopUp);
  // A button's request: its requester is no timer, nothing is written anywhere.
  int button = 0;
  VModeSetReg b = r;
  b.requester = &button;
  ASSERT_EQ(b.sendModeSetRequest(), 1);
  ASSERT_TRUE(eventually(modeSetIdle));
  EXPECT_EQ(lwAt(700), 10);
  EXPECT_EQ(button, 0);
  // Back in the table, the turn reaches it.
  ASSERT_EQ(t.insertTimerQueue(), 1);
  act1(t, ownLwAddr(700, 1));
  EXPECT_EQ(t.direction(), VModeSetReg::kLoopDown);
}

}  // namespace
}  // namespace datatran_test
