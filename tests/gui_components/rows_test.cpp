// The window register buffer: rows per server built from the components' buffered parts, their
// slots, enrolment with the PLC error watch, the value refresh of a register-bound component, and
// register offsets from offset registers and from the window.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "tests/gui_components/cmp_env.h"

namespace cmp_test {
namespace {

// A local word of this panel: served without a communication server (tag 256).
VRegAddr ownWord(uint32_t address) {
  VRegAddr a = ownLwAddr(address, 1);
  a.serverId = kOwnId;
  return a;
}

class Rows : public CmpEnv {
 protected:
  void TearDown() override {
    CmpEnv::TearDown();
    VComBase::FreeAllItems();  // the block items that the server rows' reads made
  }
  RegCmp* reg(const VRegAddr& main) {
    auto* c = add(new RegCmp(&win_, VRect(5, 5, 40, 20)));
    c->setPart(VCmpMessage::kGroupMain, main);
    return c;
  }
  void build() {
    win_.initWinComBuf();
    win_.blockEnrol();
  }
  const VWinCommBuf* rowOf(int tag) const {
    for (uint32_t i = 0; i < win_.rowCount; ++i)
      if (win_.rows[i].serverIdTag == tag) return &win_.rows[i];
    return nullptr;
  }
  // A block answer in a part's slot: status and a 16-bit value.
  static void answer(const VCommParts* p, uint8_t status, uint16_t v) {
    ASSERT_NE(p->row, nullptr);
    uint8_t* rec = p->row->getObjBuf(p->slot);
    rec[0] = status;
    rec[1] = static_cast<uint8_t>(v);
    rec[2] = static_cast<uint8_t>(v >> 8);
  }
  static uint32_t watched(const VRegAddr& a) { return VPLCErrInfo::seekPlcInfo(a)->addrItems; }
};

TEST_F(Rows, ServerAndOwnSpaceGiveTwoRowsAndOnlyTheServerIsWatched) {
  const VRegAddr plc = plcWord(3, 100);
  const uint32_t before = watched(plc);
  auto* c = reg(plc);
  c->setPart(VCmpMessage::kGroupEnable, ownWord(200));
  build();
  ASSERT_EQ(win_.rowCount, 2u);
  EXPECT_EQ(win_.rows[0].serverIdTag, 3);
  EXPECT_EQ(win_.rows[1].serverIdTag, 256);
  EXPECT_EQ(win_.rows[0].filled, 1u);
  EXPECT_EQ(win_.rows[1].filled, 1u);
  EXPECT_EQ(watched(plc), before + 1);
  // Closing withdraws the server row's address again.
  win_.close();
  EXPECT_EQ(watched(plc), before);
  EXPECT_EQ(win_.rows, nullptr);
  EXPECT_EQ(win_.rowCount, 0u);
}

TEST_F(Rows, SlotsAndDataSizesOfTheParts) {
  struct Case {
    const char* name;
    std::vector<VRegAddr> parts;  // groups 0, 7, 8, ...
    std::vector<int32_t> slots;
    uint32_t dataSize;
  };
  const Case cases[] = {
      {"one word", {plcWord(3, 100)}, {0}, 3},
      {"two parts on one server: the second slot at first value bytes + 1",
       {plcWord(3, 100), plcWord(3, 200, 2)},
       {0, 3},
       8},
      {"a bit register takes 2 bytes", {plcBit(3, 5)}, {0}, 2},
      {"a bit and a word", {plcBit(3, 5), plcWord(3, 9)}, {0, 2}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* c = reg(k.parts[0]);
    for (size_t i = 1; i < k.parts.size(); ++i) c->setPart(static_cast<int>(6 + i), k.parts[i]);
    build();
    ASSERT_EQ(win_.rowCount, 1u);
    const VWinCommBuf& r = win_.rows[0];
    EXPECT_EQ(r.addrCount, k.parts.size());
    EXPECT_EQ(r.dataSize, k.dataSize);
    ASSERT_NE(r.data, nullptr);
    std::vector<int32_t> slots = {c->regs[0].part->slot};
    for (size_t i = 1; i < k.parts.size(); ++i) slots.push_back(c->regs[6 + i].part->slot);
    EXPECT_EQ(slots, k.slots);
    for (uint32_t i = 0; i < r.filled; ++i) EXPECT_EQ(r.addrs[i], k.parts[i]);
    win_.blockWithdraw();
    win_.freeWinComBuf();
    delete c;
  }
}

TEST_F(Rows, NoBufferedPartsNoRows) {
  auto* c = add(new RegCmp(&win_, VRect(0, 0, 10, 10)));
  c->setPart(VCmpMessage::kGroupMain, plcWord(3, 1), 0);  // written only
  add(new ProbeCmp(&win_, VRect(0, 0, 10, 10)));
  build();
  EXPECT_EQ(win_.rowCount, 0u);
  EXPECT_EQ(win_.rows, nullptr);
  win_.blockComm();
  EXPECT_EQ(win_.scaning(), 1);
  // A refused counting table builds no rows either.
  c->setPart(VCmpMessage::kGroupMain, plcWord(3, 1), 1);
  void* rest = tempHeapObj.allocate(static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used()));
  ASSERT_NE(rest, nullptr);
  win_.initWinComBuf();
  EXPECT_EQ(win_.rowCount, 0u);
  tempHeapObj.freeCell(rest);
  win_.initWinComBuf();
  EXPECT_EQ(win_.rowCount, 1u);
}

TEST_F(Rows, SameValueDoesNotRedrawAChangeRedrawsOnce) {
  auto* c = reg(plcWord(3, 100));
  build();
  const VCommParts* main = c->theReg();
  EXPECT_EQ(c->scaning(), 0);
  answer(main, 1, 7);
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_EQ(c->updates, 1);
  EXPECT_EQ(c->lastValue, 7);
  EXPECT_EQ(c->scaning(), 0);
  answer(main, 1, 8);
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_EQ(c->updates, 2);
  // No valid value: the component keeps its last one (LB 9144 clear).
  answer(main, 2, 9);
  EXPECT_EQ(c->scaning(), 0);
  EXPECT_EQ(c->lastValue, 8);
  // Waiting for the first value after a language switch, the same value draws again.
  c->swLibText();
  answer(main, 1, 8);
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_EQ(c->updates, 3);
}

TEST_F(Rows, OffsetRegisterMovesTheAddressAndRebuildsOnlyForABufferedPart) {
  // Buffered: the main register with its offset register in LW 300.
  auto* c = reg(plcWord(3, 100));
  // Offset registers on the server: their slots keep what the tests put there, as no block thread
  // runs.
  const VCommParts* off = c->setOffsetReg(VCmpMessage::kGroupMain, plcWord(3, 300));
  build();
  ASSERT_EQ(win_.rowCount, 1u);
  answer(off, 1, 10);
  EXPECT_EQ(win_.scaning(), 1);
  EXPECT_EQ(c->theReg()->addr.address, 110u);
  EXPECT_EQ(c->offsetValues[0], 10);
  EXPECT_EQ(c->flags & (VKvWidget::kRegChanged | VKvWidget::kRegBuffered), 0u);
  ASSERT_NE(rowOf(3), nullptr);
  EXPECT_EQ(rowOf(3)->addrs[0].address, 110u);  // the row was rebuilt with the moved address
  EXPECT_EQ(c->regs[0].offsetReg->row->getObjBuf(c->regs[0].offsetReg->slot)[0], 0);  // new data
  // The same offset again changes nothing.
  answer(c->regs[0].offsetReg, 1, 10);
  win_.scaning();
  EXPECT_EQ(c->theReg()->addr.address, 110u);
}

TEST_F(Rows, OffsetOfAWriteOnlyPartKeepsTheRows) {
  auto* c = reg(plcWord(3, 100));
  c->setPart(VCmpMessage::kGroupNotify, plcWord(3, 50), 0);
  const VCommParts* off = c->setOffsetReg(VCmpMessage::kGroupNotify, plcWord(3, 300));
  build();
  answer(off, 1, 4);
  win_.scaning();
  EXPECT_EQ(c->regs[VCmpMessage::kGroupNotify].part->addr.address, 54u);
  EXPECT_EQ(c->theReg()->addr.address, 100u);
  // Not rebuilt: the offset register's slot still holds its answer.
  EXPECT_EQ(off->row, rowOf(3));
  EXPECT_EQ(off->row->getObjBuf(off->slot)[0], 1);
}

TEST_F(Rows, WindowRegisterOffsetRebuildsTheRows) {
  const VRegAddr plc = plcWord(3, 100);
  const uint32_t before = watched(plc);
  auto* c = reg(plc);
  build();
  EXPECT_EQ(win_.offsetPlcAddr(5), 1);
  EXPECT_EQ(win_.regOffset, 5);
  EXPECT_EQ(c->theReg()->addr.address, 105u);
  ASSERT_EQ(win_.rowCount, 1u);
  EXPECT_EQ(win_.rows[0].addrs[0].address, 105u);
  EXPECT_EQ(c->writeResult, 1);
  EXPECT_EQ(watched(plc), before + 1);  // withdrawn and enrolled again
  // Offsets count from the configured address.
  EXPECT_EQ(win_.offsetPlcAddr(8), 1);
  EXPECT_EQ(c->theReg()->addr.address, 108u);
  EXPECT_EQ(win_.offsetPlcAddr(8), 0);
}

TEST_F(Rows, PositionPairAndHotRectangle) {
  auto* c = reg(plcWord(3, 100));
  const VCommParts* pos = c->setPart(VCmpMessage::kGroupPosition, plcWord(3, 500, 2));
  build();
  // No valid value yet: no difference.
  EXPECT_EQ(c->calDifPos(VPoint(10, 20)), VPoint(0, 0));
  uint8_t* rec = pos->row->getObjBuf(pos->slot);
  rec[0] = 1;
  rec[1] = 50;
  rec[3] = 60;
  EXPECT_EQ(c->calDifPos(VPoint(10, 20)), VPoint(40, 40));
  VRect hot[1];
  EXPECT_EQ(c->loadHotRects(hot), 1);
  EXPECT_EQ(hot[0], c->frame);
  c->flags |= VKvWidget::kHidden;
  EXPECT_EQ(c->loadHotRects(hot), 0);
}

}  // namespace
}  // namespace cmp_test
