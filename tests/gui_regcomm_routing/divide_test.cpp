// Divided and confirmed transfers against the loopback server: the pieces a port's limit makes,
// the follow-up passes of pending pieces and their bounds, and failures that end a transfer.
#include <chrono>

#include "routing_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace routing_test {
namespace {

using namespace std::chrono_literals;
using client_test::FakeServer;
namespace act = client_test::act;
using Clock = std::chrono::steady_clock;

constexpr int kChan = VComObj::kChanModeSet;

// One request cut down to its code and first address range, so a test can compare a whole transfer
// in order. In the expected lists 4 and 5 open a read and a write, and 6 and 7 ask again about a
// pending piece.
struct Piece {
  uint8_t code;
  uint32_t address;
  int16_t count;
  bool operator==(const Piece&) const = default;
};

// Lets a failed comparison show readable pieces; the cast is needed because a uint8_t would print
// as a character.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{" << int(p.code) << ", " << p.address << ", " << p.count << "}";
}

class Divide : public RoutingBoard {
 protected:
  void SetUp() override {
    RoutingBoard::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kNativeId, server_.port())});
    // Words 1000 to 1599 hold 0x4000 plus their index, so a value shows which address it came
    // from: 1032 gives 0x4020.
    for (uint32_t i = 0; i < 600; ++i) server_.responder.setWord(1000 + i, static_cast<uint16_t>(0x4000 + i));
  }
  void TearDown() override {
    server_.stop();
    RoutingBoard::TearDown();
  }
  // Decodes what the server has recorded since the last clearRequests(). An undecodable request
  // fails the test but is skipped, so the remaining pieces can still be compared.
  std::vector<Piece> pieces() const {
    std::vector<Piece> out;
    for (const Bytes& b : server_.responder.requests()) {
      std::optional<regpack::Request> r = regpack::decodeRequest(b);
      if (!r) {
        ADD_FAILURE() << "undecodable request";
        continue;
      }
      out.push_back({r->code, r->addrs[0].address, r->addrs[0].count});
    }
    return out;
  }
  size_t countCode(uint8_t code) const {
    size_t n = 0;
    for (const Piece& p : pieces()) n += p.code == code;
    return n;
  }
  FakeServer server_;
};

TEST_F(Divide, ReadGoesOutInPiecesOfThePortLimit) {
  std::vector<uint16_t> buf(100, 0);
  ASSERT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, 100), buf.data(), kChan), 1);
  // With 32 words per piece, 100 words make three full pieces and a rest of 4.
  EXPECT_EQ(pieces(), (std::vector<Piece>{{4, 1000, 32}, {4, 1032, 32}, {4, 1064, 32}, {4, 1096, 4}}));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(buf[i], 0x4000 + i) << i;

  // Bits: pieces of the port's bit limit (64), the buffer advancing by 8 bytes each.
  server_.responder.clearRequests();
  VRegAddr bits = plcWord(kNativeId, 0, 130);
  bits.elemBytes = 0;
  // 130 bits need 17 bytes: two pieces of 64 bits fill bytes 0 to 15, and the last 2 bits land in
  // byte 16.
  std::vector<uint8_t> b(17, 0);
  ASSERT_EQ(VComObj::recvDataDividePacks(bits, b.data(), kChan), 1);
  EXPECT_EQ(pieces(), (std::vector<Piece>{{4, 0, 64}, {4, 64, 64}, {4, 128, 2}}));
}

TEST_F(Divide, PendingPiecesAreFollowedUp) {
  // Scripted answers are used up one per request, so only the second piece is left pending;
  // requests after that get the normal answer.
  server_.responder.push(act::normal());
  server_.responder.push(act::status(1));
  std::vector<uint16_t> buf(100, 0);
  ASSERT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, 100), buf.data(), kChan), 1);
  EXPECT_EQ(pieces(),
            (std::vector<Piece>{{4, 1000, 32}, {4, 1032, 32}, {4, 1064, 32}, {4, 1096, 4}, {6, 1032, 32}}));
  // Index 32 is the first word of the second piece, so its value can only have come with the
  // answer to the follow-up.
  EXPECT_EQ(buf[32], 0x4000 + 32);
}

TEST_F(Divide, PendingReadsGiveUpAfterTheirPasses) {
  // 100 words: 3 full pieces, 40 x (3 / 16 + 1) = 40 passes over the four pieces.
  server_.responder.pushN(4 + 4 * 40 + 10, act::status(1));
  std::vector<uint16_t> buf(100, 0);
  EXPECT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, 100), buf.data(), kChan), 0);
  EXPECT_EQ(countCode(4), 4u);
  EXPECT_EQ(countCode(6), 160u);
  // 512 words: 16 full pieces, 40 x (16 / 16 + 1) = 80 passes.
  server_.responder.clearScript();
  server_.responder.clearRequests();
  server_.responder.pushN(16 + 16 * 80 + 10, act::status(1));
  std::vector<uint16_t> big(512, 0);
  // 512 words divide into 16 pieces of 32 with no rest, so each pass sends 16 checks.
  EXPECT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 0, 512), big.data(), kChan), 0);
  EXPECT_EQ(countCode(4), 16u);
  EXPECT_EQ(countCode(6), 16u * 80);
}

TEST_F(Divide, EmptyNegativeAndFailedPieces) {
  uint16_t buf[100] = {};
  // A count of zero succeeds with nothing to do and a negative count fails; neither sends a
  // request.
  EXPECT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, 0), buf, kChan), 1);
  EXPECT_EQ(VComObj::sendDataDividePacks(plcWord(kNativeId, 1000, 0), buf, kChan), 1);
  EXPECT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, -5), buf, kChan), 0);
  EXPECT_EQ(VComObj::sendDataDividePacks(plcWord(kNativeId, 1000, -5), buf, kChan), 0);
  EXPECT_EQ(server_.responder.requestCount(), 0u);

  // A second piece answered with an error ends the read at the first pass: no check is sent.
  server_.responder.push(act::normal());
  server_.responder.push(act::status(3));
  EXPECT_EQ(VComObj::recvDataDividePacks(plcWord(kNativeId, 1000, 100), buf, kChan), 0);
  // The error in the second piece does not stop the third and fourth from going out; it is the
  // follow-up passes that are dropped.
  EXPECT_EQ(countCode(4), 4u);
  EXPECT_EQ(countCode(6), 0u) << "no pass after the error, so no pause either";
}

TEST_F(Divide, WriteGoesOutInPiecesAndIsConfirmed) {
  std::vector<uint16_t> data(100);
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint16_t>(0x7000 + i);
  // The third piece is still in progress once, then done.
  server_.responder.push(act::normal());
  server_.responder.push(act::normal());
  server_.responder.push(act::status(1));
  ASSERT_EQ(VComObj::sendDataDividePacks(plcWord(kNativeId, 2000, 100), data.data(), kChan), 1);
  EXPECT_EQ(pieces(),
            (std::vector<Piece>{{5, 2000, 32}, {5, 2032, 32}, {5, 2064, 32}, {5, 2096, 4}, {7, 2064, 32}}));
  for (int i = 0; i < 100; ++i) {
    // Indexes 64 to 95 are the third piece, addresses 2064 to 2095.
    if (i >= 64 && i < 96) continue;  // the scripted answer did not store it
    ASSERT_EQ(server_.responder.word(2000 + i), 0x7000 + i) << i;
  }
  // An error answer ends the write; a write left in progress fails after 20 passes.
  server_.responder.clearRequests();
  server_.responder.push(act::status(2));
  // 40 words make two pieces, 32 and 8. The first is refused, so the write fails without a check.
  EXPECT_EQ(VComObj::sendDataDividePacks(plcWord(kNativeId, 2000, 40), data.data(), kChan), 0);
  EXPECT_EQ(countCode(7), 0u);
  server_.responder.clearRequests();
  // Two writes and 2 x 20 checks use 42 of these 47 answers, so the pass limit ends the transfer
  // and not the script.
  server_.responder.pushN(2 + 2 * 20 + 5, act::status(1));
  EXPECT_EQ(VComObj::sendDataDividePacks(plcWord(kNativeId, 2000, 40), data.data(), kChan), 0);
  EXPECT_EQ(countCode(5), 2u);
  EXPECT_EQ(countCode(7), 40u);
}

TEST_F(Divide, ConfirmedWriteKeptInProgressFailsAfterTwentyChecks) {
  const uint16_t v[2] = {1, 2};
  // One write and twenty checks take 21 of the 30 answers.
  server_.responder.pushN(30, act::status(1));
  const auto t0 = Clock::now();
  EXPECT_EQ(VComObj::finishSendPackData(plcWord(kNativeId, 10, 2), v, kChan), 0);
  const auto took = Clock::now() - t0;
  EXPECT_EQ(pieces().size(), 21u);
  EXPECT_EQ(countCode(7), 20u);
  EXPECT_GE(took, 20ms) << "a pause before each of the twenty checks";
  // Done at the second check.
  server_.responder.clearScript();
  server_.responder.clearRequests();
  // The first answer goes to the write and the second to the first check, so the second check gets
  // the normal answer.
  server_.responder.pushN(2, act::status(1));
  EXPECT_EQ(VComObj::finishSendPackData(plcWord(kNativeId, 10, 2), v, kChan), 1);
  EXPECT_EQ(countCode(7), 2u);
}

TEST_F(Divide, ConfirmedReadFollowsPendingAndUnansweredRequests) {
  server_.responder.push(act::status(1));  // 2: still in progress
  server_.responder.push(act::none());     // 4: nothing came (the link reconnects)
  uint16_t v[3] = {};
  EXPECT_EQ(VComObj::finishRecvPackData(plcWord(kNativeId, 1000, 3), v, kChan), 1);
  // After the lost answer the same check is sent again, not a new read, and it brings the data.
  EXPECT_EQ(pieces(), (std::vector<Piece>{{4, 1000, 3}, {6, 1000, 3}, {6, 1000, 3}}));
  EXPECT_EQ(v[2], 0x4002);
  // Still pending after 40 checks: failure.
  server_.responder.clearRequests();
  // One read and 40 checks use 41 of the 50 answers.
  server_.responder.pushN(50, act::status(1));
  EXPECT_EQ(VComObj::finishRecvPackData(plcWord(kNativeId, 1000, 3), v, kChan), 0);
  EXPECT_EQ(countCode(6), 40u);
  // An error is final at once.
  server_.responder.clearScript();
  server_.responder.clearRequests();
  server_.responder.push(act::status(3));
  EXPECT_EQ(VComObj::finishRecvPackData(plcWord(kNativeId, 1000, 3), v, kChan), 0);
  EXPECT_EQ(pieces().size(), 1u);
}

}  // namespace
}  // namespace routing_test
