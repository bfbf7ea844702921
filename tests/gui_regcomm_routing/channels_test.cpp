// The main loop and the block thread never share a connection: for 2 s the caller asks for its
// block every 10 ms and makes its own reads on channel 0 while the thread polls, against a server
// that tags every answer with its connection and request number.
#include <chrono>

#include "routing_fixture.h"
#include "tag_server.h"

namespace routing_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Channels : public RoutingBoard {
 protected:
  void SetUp() override {
    RoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kNativeId, server_.port())});
    startBlockThread();
  }
  void TearDown() override {
    stopBlockThread();
    server_.stop();
    RoutingBoard::TearDown();
  }
  TagServer server_;
};

TEST_F(Channels, NoAnswerReachesARequestItDoesNotBelongTo) {
  const std::vector<VRegAddr> list = wordList(kNativeId, 20, 3);
  std::vector<uint8_t> records(recordBytes(list), 0);
  int mainConn = -1;
  int blockConn = -1;
  uint16_t lastMainReq = 0;
  uint16_t lastBlockReq = 0;
  int reads = 0;
  int blockAnswers = 0;
  const auto end = Clock::now() + 2s;
  for (uint32_t k = 0; Clock::now() < end; ++k) {
    ASSERT_EQ(VSocketObj::Instance().recvBlockCommDat(list.data(), static_cast<unsigned>(list.size()),
                                                      records.data(), 1) != 0,
              true);
    for (size_t i = 0; i < list.size(); ++i) {
      const uint8_t* r = records.data() + recordAt(list, i);
      if (r[0] != 1) continue;
      ++blockAnswers;
      ASSERT_EQ(le16(r + 1), list[i].address) << "a block record holds another register's answer";
      const int conn = le16(r + 3);
      if (blockConn < 0) blockConn = conn;
      ASSERT_EQ(conn, blockConn);
      // One poll fills every record: request numbers only grow.
      ASSERT_GE(le16(r + 5), lastBlockReq);
    }
    if (records[0] == 1) lastBlockReq = le16(records.data() + 5);

    const VRegAddr own = plcWord(kNativeId, 5000 + (k % 1000), 3);
    uint16_t got[3] = {};
    const int rc = VSocketObj::Instance().recvCommDat(own, got, regpack::REALTIME_READ, VComObj::kChanMain);
    ASSERT_EQ(rc, 1);
    ++reads;
    ASSERT_EQ(got[0], own.address) << "a read got another request's answer";
    if (mainConn < 0) mainConn = got[1];
    ASSERT_EQ(got[1], mainConn);
    // Every request on the main loop's connection is one of these reads.
    ASSERT_EQ(got[2], static_cast<uint16_t>(lastMainReq + 1));
    lastMainReq = got[2];
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(reads, 50);
  EXPECT_GT(blockAnswers, 0);
  EXPECT_NE(mainConn, blockConn);
  const auto codes = server_.codesByConnection();
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes.at(mainConn), (std::set<uint8_t>{regpack::REALTIME_READ}));
  EXPECT_EQ(codes.at(blockConn), (std::set<uint8_t>{regpack::REG_REGISTER, regpack::BLOCK_READ}));
}

}  // namespace
}  // namespace routing_test
