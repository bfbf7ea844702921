// On a board with the panel's shared registers: the position pair of a register-bound component
// written to a communication server (two one-element writes, x first, as a scripted loopback
// server receives them), and the factory's reading of LB 9152.
#include <gtest/gtest.h>

#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VCmpFactory.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace cmp_test {
namespace {

using client_test::kRemoteId;

struct PosCmp : VCmpMessage {
  explicit PosCmp(const VRegAddr& pos) { regs[kGroupPosition].part = new VCommParts(pos, 1); }
};

class WritePos : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
  }
  void TearDown() override {
    VIpMapTable::freeTable();
    server_.stop();
    ClientBoard::TearDown();
  }
  client_test::FakeServer server_;
};

TEST_F(WritePos, TwoOneElementWritesXFirst) {
  PosCmp c(client_test::plcWord(kRemoteId, 500, 2));
  c.writePosReg(VPoint(12, -34));
  ASSERT_TRUE(server_.waitRequests(2));
  const auto reqs = server_.responder.requests();
  ASSERT_EQ(reqs.size(), 2u);
  const uint32_t addrs[2] = {500, 501};
  const int16_t values[2] = {12, -34};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& r = reqs[static_cast<size_t>(i)];
    ASSERT_GE(r.size(), 30u);
    EXPECT_EQ(r[regpack::kCodePos], regpack::REALTIME_WRITE);
    const VRegAddr a = VRegAddr::decode(r.data() + 11);
    EXPECT_EQ(a.address, addrs[i]);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(static_cast<int16_t>(byteio::get_u16le(r.data() + 27)), values[i]);
  }
  EXPECT_EQ(server_.responder.word(500), 12);
  EXPECT_EQ(static_cast<int16_t>(server_.responder.word(501)), -34);
  // Without a position part nothing is written.
  PosCmp none(VRegAddr{});
  delete none.regs[VCmpMessage::kGroupPosition].part;
  none.regs[VCmpMessage::kGroupPosition].part = nullptr;
  none.writePosReg(VPoint(1, 2));
  EXPECT_EQ(server_.responder.requestCount(), 2u);
}

// The factory's variant reads LB 9152 when it is asked, that is when a window builds its entries.
TEST_F(WritePos, FactoryTakesTheFolderBitAsItStandsWhenAsked) {
  VLwObj& lw = VLwObj::Instance();
  ASSERT_EQ(lw.clrLBDat(9152, 1), 1);
  EXPECT_FALSE(VCmpFactory::current().folderTree);
  EXPECT_STREQ(VCmpFactory::rowOf(0x30d, VCmpFactory::current()).cls, "VCmpFolderList");
  ASSERT_EQ(lw.setLBDat(9152, 1), 1);
  EXPECT_TRUE(VCmpFactory::current().folderTree);
  EXPECT_STREQ(VCmpFactory::rowOf(0x30d, VCmpFactory::current()).cls, "VCmpFolderTree");
  lw.clrLBDat(9152, 1);
}

}  // namespace
}  // namespace cmp_test
