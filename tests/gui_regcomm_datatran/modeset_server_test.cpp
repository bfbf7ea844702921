// Mode sets against the scripted communication server: read-change-write on channel 3, its
// follow-ups, the loop direction that comes back into the requesting timer, and the ring.
#include "datatran_env.h"
#include "shared/byteio.h"

namespace datatran_test {
namespace {

using client_test::Bytes;
namespace act = client_test::act;

class ServerModeSets : public ScriptedServerBoard {
 protected:
  std::vector<uint8_t> codes() const {
    std::vector<uint8_t> out;
    for (const Bytes& q : server_.responder.requests()) out.push_back(q[regpack::kCodePos]);
    return out;
  }
};

TEST_F(ServerModeSets, ALoopStepGoesOutAsCodeNineOnItsChannelAndTheDirectionComesBack) {
  const VRegAddr word = plcWord(kNativeId, 100, 1);
  TestTimer t(VModeSetReg::kModeLoop, 2, 10, 0, VModeSetReg::kLoopUp);
  // The server turned the direction down.
  server_.responder.push(act::rcwState(0));
  act1(t, word);
  const std::vector<Bytes> q = server_.responder.requests();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][regpack::kCodePos], regpack::READ_CHANGE_WRITE);
  // The body: the register's 16 bytes, then mode, step, both limits and the direction.
  Bytes body = Bytes(q[0].begin() + 11, q[0].begin() + 47);
  Bytes want(36);
  word.encode(want.data());
  for (int i = 0; i < 5; ++i) {
    const int32_t v = std::array<int32_t, 5>{4, 2, 10, 0, 1}[static_cast<size_t>(i)];
    byteio::put_i32le(want.data() + 16 + 4 * i, v);
  }
  EXPECT_EQ(body, want);
  EXPECT_EQ(q.size() > 0 ? server_.responder.requestPeers()[0] : -2,
            channelPort(kNativeId, VComObj::kChanModeSet));
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanMain), -1);
  EXPECT_EQ(t.direction(), VModeSetReg::kLoopDown);
  // The next request goes down; the server turns it up again.
  server_.responder.push(act::rcwState(1));
  act1(t, word);
  const std::vector<Bytes> q2 = server_.responder.requests();
  ASSERT_EQ(q2.size(), 2u);
  EXPECT_EQ(byteio::get_i32le(q2[1].data() + 11 + 32), VModeSetReg::kLoopDown);
  EXPECT_EQ(t.direction(), VModeSetReg::kLoopUp);
}

TEST_F(ServerModeSets, AServerStillAtItIsFollowedUpTwentyTimes) {
  const TestTimer t(VModeSetReg::kModeIncWrap, 1, 9, 0, 0);
  server_.responder.pushN(40, act::status(1));
  act1(t, plcWord(kNativeId, 100, 1));
  std::vector<uint8_t> want(21, regpack::READ_CHANGE_WRITE_CHECK);
  want[0] = regpack::READ_CHANGE_WRITE;
  EXPECT_EQ(codes(), want);
  // A follow-up that finds it done ends the request.
  server_.responder.clearScript();
  server_.responder.clearRequests();
  server_.responder.push(act::status(1));
  server_.responder.push(act::status(1));
  act1(t, plcWord(kNativeId, 100, 1));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{9, 10, 10}));
  // Modes 0 and 7 are a plain write of the step, followed up while it is pending.
  server_.responder.clearRequests();
  server_.responder.push([](client_test::Responder& r, const Bytes& q) {
    r.defaultAnswer(q);  // stored, but still pending
    return act::status(1)(r, q);
  });
  const TestTimer c(VModeSetReg::kModeSetConst, 0x0321, 0, 0, 0);
  act1(c, plcWord(kNativeId, 120, 1));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{5, 7}));
  EXPECT_EQ(server_.responder.word(120), 0x0321);
}

TEST_F(ServerModeSets, ATimerFiringAgainWhileItsRequestWaitsQueuesNothing) {
  Gate gate;
  server_.responder.push(gate.held());
  const TestTimer a(VModeSetReg::kModeIncWrap, 1, 100, 0, 0);
  const TestTimer b(VModeSetReg::kModeIncWrap, 1, 100, 0, 0);
  ASSERT_EQ(a.fire(plcWord(kNativeId, 1, 1)), 1);
  ASSERT_TRUE(gate.waitArrived());
  // a's request is being carried out, b's waits in the ring.
  EXPECT_EQ(VTimerSlot::currOperModeSetTimer.load(), static_cast<const VTimerSlot*>(&a));
  EXPECT_EQ(a.fire(plcWord(kNativeId, 1, 1)), 1);
  EXPECT_TRUE(modesetList.empty());
  EXPECT_EQ(b.fire(plcWord(kNativeId, 2, 1)), 1);
  EXPECT_EQ(b.fire(plcWord(kNativeId, 2, 1)), 1);
  EXPECT_EQ(modesetList.count(), 1);
  gate.release();
  ASSERT_TRUE(eventually(modeSetIdle));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{9, 9}));
  // Done: the timer queues again.
  act1(a, plcWord(kNativeId, 1, 1));
  EXPECT_EQ(codes().size(), 3u);
}

TEST_F(ServerModeSets, AFullRingRefusesTheRequest) {
  Gate gate;
  server_.responder.push(gate.held());
  // Requesters that are no timers; the first is being carried out, 63 fill the ring.
  std::vector<int> buttons(65);
  auto fire = [&](size_t i) {
    VModeSetReg r;
    r.addr = plcWord(kNativeId, static_cast<uint32_t>(i), 1);
    r.op = regpack::RcwOp{VModeSetReg::kModeToggle, 0, 0, 0, 0};
    r.requester = &buttons[i];
    return r.sendModeSetRequest();
  };
  ASSERT_EQ(fire(0), 1);
  ASSERT_TRUE(gate.waitArrived());
  for (size_t i = 1; i <= 63; ++i) ASSERT_EQ(fire(i), 1) << i;
  EXPECT_EQ(fire(64), 0);
  gate.release();
  ASSERT_TRUE(eventually(modeSetIdle, 20s));
  EXPECT_EQ(server_.responder.requestCount(), 64u);
}

}  // namespace
}  // namespace datatran_test
