// The register relay of command 85: against the real datahub (simulation mode) a block read gives
// the answer datahub gives a direct client; short requests, a missing or silent server and an
// address outside the panel and its IP map get their status answers; each server named gets its own
// connection; an answer sent in pieces comes whole; the secret words are not relayed.
#include "tests/servo_relay/relay_fixture.h"
#include "tools/projectbuilder/project_builder.h"

namespace servo_relay_test {
namespace {

using regpack::Request;

class Relay : public RelayBoard {};

TEST_F(Relay, ABlockReadThroughTheRelayGetsDatahubsOwnAnswer) {
  startDatahub();
  for (int i = 0; i < 120; ++i) st_.seg->setLw(100 + i, uint16_t(0x100 + i));
  std::vector<VRegAddr> block;
  for (int i = 0; i < 12; ++i) block.push_back(lw(100 + 10 * i, 10));
  const Bytes request = regpack::encodeRequest(Request::list(regpack::BLOCK_READ, block));
  datahub_it::Client direct;
  ASSERT_TRUE(direct.connect(board_.datahubPort()));
  const auto expected = direct.ask(request);
  ASSERT_TRUE(expected);
  const auto a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(), request);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->status);
  EXPECT_EQ(a->answer, *expected);
  const auto decoded = regpack::decodeAnswer(a->answer);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->subs.size(), 12u);
  EXPECT_EQ(decoded->subs[11].data[0], uint8_t(0x100 + 110));
  // The answer frame: the request's head, its length the whole frame.
  EXPECT_EQ(byteio::get_u16be(lastAnswer_.data() + 2), lastAnswer_.size());
  EXPECT_EQ(lastAnswer_[4], 85);
  // The same connection serves the next request.
  ASSERT_TRUE(relay(ipv4(127, 0, 0, 1), board_.datahubPort(), request));
  EXPECT_EQ(servo::register_relay(st_).connections(), 1u);
}

TEST_F(Relay, StatusAnswersForShortRequestsMissingAndSilentServersAndStrangers) {
  startDatahub();
  ScriptedServer silent(ipv4(127, 0, 0, 1));
  ScriptedServer stranger(ipv4(127, 0, 0, 3));
  ASSERT_NE(silent.port(), 0);
  ASSERT_NE(stranger.port(), 0);
  const Bytes read = regpack::encodeRequest(Request::single(regpack::REALTIME_READ, lw(5, 2)));

  auto a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(), Bytes(10, 1));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, servo::kRelayTooShort);
  EXPECT_EQ(lastAnswer_.size(), 13u);

  a = relay(ipv4(127, 0, 0, 1), silent.port(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, servo::kRelayNoAnswer);
  EXPECT_EQ(silent.accepted(), 1);
  EXPECT_EQ(servo::register_relay(st_).connections(), 0u) << "forgotten after the time-out";

  a = relay(ipv4(127, 0, 0, 3), stranger.port(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, servo::kRelayNoConnection);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(stranger.accepted(), 0) << "no connection to an address outside the panel and its map";

  // Nobody listens there.
  a = relay(ipv4(127, 0, 0, 1), test_support::freeLoopbackPort(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, servo::kRelayNoConnection);

  // Without datahub: the head alone.
  st_.datahub_running = 0;
  a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(), read);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->status);
  EXPECT_TRUE(a->answer.empty());
  EXPECT_EQ(lastAnswer_.size(), 12u);
}

TEST_F(Relay, EachServerNamedGetsItsOwnConnectionAndPiecesMakeOneAnswer) {
  startDatahub();
  ScriptedServer mapped(ipv4(127, 0, 0, 2));
  ASSERT_NE(mapped.port(), 0);
  project_builder::Project p;
  p.ipMap.push_back({1, 0, mapped.port(), ipv4(127, 0, 0, 2)});
  ASSERT_TRUE(p.writeFile(board_.workDir() + "/HMI0.hmi"));
  const Bytes fake =
      regpack::encodeAnswer(regpack::Answer::dataOf(regpack::REALTIME_READ, Bytes{9, 8, 7, 6}));
  mapped.script({{fake}, {fake, 7, 5ms}});
  st_.seg->setLw(5, 0x4321);
  st_.seg->setLw(6, 0x8765);
  const Bytes read = regpack::encodeRequest(Request::single(regpack::REALTIME_READ, lw(5, 2)));
  const Bytes own =
      regpack::encodeAnswer(regpack::Answer::dataOf(regpack::REALTIME_READ, Bytes{0x21, 0x43, 0x65, 0x87}));

  auto a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->answer, own);
  a = relay(ipv4(127, 0, 0, 2), mapped.port(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->answer, fake) << "the mapped server, not the open connection to datahub";
  a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->answer, own);
  // An answer in two sends 5 ms apart.
  a = relay(ipv4(127, 0, 0, 2), mapped.port(), read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->answer, fake) << "status " << int(a->status.value_or(0)) << " after "
                             << mapped.requests().size();
  EXPECT_EQ(mapped.accepted(), 1);
  EXPECT_EQ(servo::register_relay(st_).connections(), 2u);
}

TEST_F(Relay, SecretWordsAreNotRelayed) {
  startDatahub();
  st_.seg->setLw(40, 0x1111);
  // LW 10022 on its own, and beside a word that is read.
  auto a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(),
                 regpack::encodeRequest(Request::list(regpack::BLOCK_READ, std::vector{lw(10022, 1)})));
  ASSERT_TRUE(a);
  auto d = regpack::decodeAnswer(a->answer);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->subs.size(), 1u);
  EXPECT_EQ(d->subs[0].kind, regpack::SubAnswer::Kind::Status);
  EXPECT_EQ(d->subs[0].status, 3);

  a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(),
            regpack::encodeRequest(Request::list(regpack::BLOCK_READ, std::vector{lw(40, 1), lw(10020, 4)})));
  ASSERT_TRUE(a);
  d = regpack::decodeAnswer(a->answer);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->subs.size(), 2u);
  ASSERT_EQ(d->subs[0].kind, regpack::SubAnswer::Kind::Data);
  EXPECT_EQ(Bytes(d->subs[0].data.begin(), d->subs[0].data.end()), (Bytes{0x11, 0x11}));
  EXPECT_EQ(d->subs[1].kind, regpack::SubAnswer::Kind::Status);
  EXPECT_EQ(d->subs[1].status, 3);

  for (uint8_t code : {regpack::REALTIME_READ, regpack::REG_READ}) {
    a = relay(ipv4(127, 0, 0, 1), board_.datahubPort(),
              regpack::encodeRequest(Request::single(code, lw(9040, 2))));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->answer, regpack::encodeAnswer(regpack::Answer::statusOf(code, 0, 3)));
  }
}

}  // namespace
}  // namespace servo_relay_test
