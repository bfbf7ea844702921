// Host requests on the PC-link ports while a project runs: reads and writes of the panel's words
// through the real datahub on the serial line and over UDP, a marker split over two reads, damaged
// requests, the secret words, download mode (no host requests then), and against scripted servers a
// write kept pending that then fails and a read whose count passes its answer.
#include "tests/servo_relay/relay_fixture.h"

namespace servo_relay_test {
namespace {

using pclink::HostReply;

class Host : public RelayBoard {
 protected:
  void SetUp() override {
    RelayBoard::SetUp();
    if (HasFatalFailure()) return;
    st_.HostSlaveMode = 1;
  }
  // Offers the chunks to the receiver of the transport (one read each) and gives what it sent back.
  std::vector<Bytes> offer(int transport, const std::vector<Bytes>& chunks) {
    for (const Bytes& c : chunks) port(transport)->queue(c);
    if (transport == servo::kLinkUdp) {
      for (size_t i = 0; i < chunks.size(); ++i) link_.receive_from_udp(st_);
    } else {
      link_.receive_from_serial(st_);
    }
    return port(transport)->takeSent();
  }
  std::optional<HostReply> ask(const Bytes& request, bool write, int transport = servo::kLinkSerial) {
    const auto sent = offer(transport, {request});
    if (sent.size() != 1) return std::nullopt;
    auto r = pclink::decodeHostReply(sent[0], write);
    if (r && r->size != sent[0].size()) return std::nullopt;
    return r;
  }
  static pclink::HostRegister words(int16_t address, uint8_t count) {
    pclink::HostRegister r;
    r.addrStep = 2;
    r.elemBytes = 2;
    r.regType = 255;
    r.count = count;
    r.address = address;
    return r;
  }
};

uint8_t sum8(const Bytes& b) {
  uint8_t s = 0;
  for (uint8_t x : b) s = uint8_t(s + x);
  return s;
}

TEST_F(Host, ReadsAndWritesThePanelsWordsOnTheSerialLineAndOverUdp) {
  startDatahub();
  st_.seg->setLw(200, 0x1234);
  st_.seg->setLw(201, 0x5678);
  for (int transport : {servo::kLinkSerial, servo::kLinkUdp}) {
    SCOPED_TRACE(transport);
    const auto sent = offer(transport, {pclink::hostReadRequest(words(200, 2))});
    ASSERT_EQ(sent.size(), 1u);
    Bytes expected{0x87, 0x50, 0x34, 0x12, 0x78, 0x56, 0x00};
    expected.push_back(sum8({0x34, 0x12, 0x78, 0x56, 0x00}));
    expected.push_back(0x33);
    expected.push_back(sum8(expected));
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(st_.loop_usleep_time, servo::kLoopBusyUsec);
  }
  const Bytes value{0xEF, 0xBE, 0x01, 0x00};
  const auto w = ask(pclink::hostWriteRequest(words(300, 2), value), true);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->kind, HostReply::Kind::kWriteDone);
  EXPECT_EQ(st_.seg->lw(300), 0xBEEF);
  EXPECT_EQ(st_.seg->lw(301), 1);
}

TEST_F(Host, AMarkerSplitOverTwoReadsIsStillARequestAndDamagedOnesGetTheErrorReply) {
  startDatahub();
  st_.seg->setLw(7, 0xA55A);
  const Bytes req = pclink::hostReadRequest(words(7, 1));
  auto sent =
      offer(servo::kLinkSerial, {Bytes(req.begin(), req.begin() + 3), Bytes(req.begin() + 3, req.end())});
  ASSERT_EQ(sent.size(), 1u);
  auto r = pclink::decodeHostReply(sent[0], false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, (Bytes{0x5A, 0xA5}));

  Bytes badSum = req;
  badSum[badSum.size() - 2] ^= 1;
  Bytes badEnd = req;
  badEnd.back() = 0x34;
  for (const Bytes& b : {badSum, badEnd}) {
    r = ask(b, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, HostReply::Kind::kError);
  }
  EXPECT_EQ(offer(servo::kLinkSerial, {req})[0], (Bytes{0x87, 0x50, 0x5A, 0xA5, 0x00, 0xFF, 0x33,
                                                        sum8({0x87, 0x50, 0x5A, 0xA5, 0x00, 0xFF, 0x33})}));
  // A password word is not read for a host.
  r = ask(pclink::hostReadRequest(words(10022, 1)), false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, HostReply::Kind::kError);
}

TEST_F(Host, InDownloadModeTheSameBytesAreNoHostRequest) {
  startDatahub();
  st_.HostSlaveMode = 0;
  EXPECT_TRUE(offer(servo::kLinkSerial, {pclink::hostReadRequest(words(7, 1))}).empty());
  EXPECT_TRUE(offer(servo::kLinkUdp, {pclink::hostReadRequest(words(7, 1))}).empty());
  // PC-link frames go on to their parser while host requests are served.
  st_.HostSlaveMode = 1;
  EXPECT_TRUE(offer(servo::kLinkSerial, {pclink::frame(3)}).empty());
  EXPECT_EQ(link_.serial_status(), servo::kFrameReady);
}

TEST_F(Host, AWriteKeptPendingThatThenFailsIsAFailedWrite) {
  ScriptedServer fake(ipv4(127, 0, 0, 1));
  ASSERT_NE(fake.port(), 0);
  st_.seg->setDatahubPort(fake.port());
  using regpack::Answer;
  auto status = [](uint8_t code, uint8_t result, uint8_t s) {
    return ScriptedServer::Reply{regpack::encodeAnswer(Answer::statusOf(code, result, s))};
  };
  struct Case {
    const char* what;
    std::vector<ScriptedServer::Reply> script;
    HostReply::Kind reply;
    size_t requests;
  } cases[] = {
      {"written at once", {status(5, 1, 0)}, HostReply::Kind::kWriteDone, 1},
      {"refused", {status(5, 0, 3)}, HostReply::Kind::kWriteFailed, 1},
      {"pending, then written",
       {status(5, 0, 1), status(7, 0, 1), status(7, 1, 0)},
       HostReply::Kind::kWriteDone,
       3},
      {"pending, then failed",
       {status(5, 0, 1), status(7, 0, 1), status(7, 0, 2)},
       HostReply::Kind::kWriteFailed,
       3},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.script(c.script);
    const auto r = ask(pclink::hostWriteRequest(words(50, 1), Bytes{1, 2}), true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.reply);
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size() - seen, c.requests);
    EXPECT_EQ(reqs[seen][regpack::kCodePos], regpack::REALTIME_WRITE);
    if (c.requests > 1) {
      EXPECT_EQ(reqs[seen + 1][regpack::kCodePos], regpack::REALTIME_WRITE_CHECK);
    }
    seen = reqs.size();
  }
}

TEST_F(Host, AReadWhoseCountPassesItsAnswerOrWithoutAServerGetsTheErrorReply) {
  ScriptedServer fake(ipv4(127, 0, 0, 1));
  ASSERT_NE(fake.port(), 0);
  st_.seg->setDatahubPort(fake.port());
  const Bytes four{1, 2, 3, 4};
  regpack::SubAnswer longer{regpack::SubAnswer::Kind::Data, 0, 10, four, 0};
  regpack::SubAnswer notYet = regpack::SubAnswer::withStatus(1);
  regpack::SubAnswer right = regpack::SubAnswer::withData(four);
  fake.script({{regpack::encodeAnswer(regpack::Answer::blockRead({longer}))},
               {regpack::encodeAnswer(regpack::Answer::blockRead({notYet}))},
               {regpack::encodeAnswer(regpack::Answer::blockRead({right}))}});
  auto r = ask(pclink::hostReadRequest(words(60, 2)), false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, HostReply::Kind::kError);
  r = ask(pclink::hostReadRequest(words(60, 2)), false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, HostReply::Kind::kRead) << "read again while not ready";
  EXPECT_EQ(r->data, four);
  st_.seg->setDatahubPort(test_support::freeLoopbackPort());
  r = ask(pclink::hostReadRequest(words(60, 2)), false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, HostReply::Kind::kError);
}

}  // namespace
}  // namespace servo_relay_test
