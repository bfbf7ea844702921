// The IP map (loading, counters, keep-alive times, messages 4 and 5) and the request client's
// common steps over a scripted link that hands over answers byte for byte.
#include <cstring>
#include <deque>

#include "gui/regcomm/VModeSet.h"
#include "shared/checksum.h"
#include "tests/gui_regcomm_client/client_fixture.h"

namespace client_test {
namespace {

using E = VPLCErrInfo;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- IP map

class IpMapTest : public ClientBoard {};

TEST_F(IpMapTest, LoadsRowsAndChecksTheCountAgainstTheBytes) {
  Bytes seg = ipSegment({ipRow(1, 0x1F90, 0xC0A80001), ipRow(7, 502, 0x0A000007)});
  seg[4 + 1] = 0xEE;  // the reserved byte is carried, not read
  seg.push_back(0);   // bytes behind the rows are not the table's
  ASSERT_EQ(VIpMapTable::loadTable(seg), 1);
  ASSERT_EQ(map_tab_len, 2);
  const VIpMapTable* r = VIpMapTable::FindObj(7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, &pIpMapTab[1]);
  EXPECT_EQ(r->port, 502);
  EXPECT_EQ(r->ipv4, 0x0A000007u);
  for (int ch = 0; ch < 8; ++ch) {
    EXPECT_EQ(r->descriptor[ch].load(), -1);
    EXPECT_EQ(r->countdown[ch].load(), 0);
    EXPECT_EQ(r->connTime[ch].load(), timer_info.load());
  }
  EXPECT_EQ(VIpMapTable::FindObj(2), nullptr);

  // This panel's own row takes its address from the network settings.
  local_ip_info.ipAddr = 0xC0A80063;
  VIpMapTable::updateLocalIpAddr();
  EXPECT_EQ(VIpMapTable::FindObj(kNativeId)->ipv4, 0xC0A80063u);

  // Counts the bytes cannot hold, negative counts, a segment without its count.
  for (const Bytes& bad : {Bytes{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes{0xFF, 0xFF, 0xFF, 0xFF},
                           Bytes{1, 0}, Bytes{0, 0, 0, 0x20, 1, 2, 3, 4, 5, 6, 7, 8}}) {
    EXPECT_EQ(VIpMapTable::loadTable(bad), 0);
    EXPECT_EQ(map_tab_len, 0);
    EXPECT_EQ(pIpMapTab, nullptr);
  }
  EXPECT_EQ(VIpMapTable::loadTable(Bytes{0, 0, 0, 0}), 1);
  EXPECT_EQ(map_tab_len, 0);
}

TEST_F(IpMapTest, ErrorOverflowByCountAndBySpread) {
  loadRows({ipRow(kRemoteId, 1)});
  VIpMapTable& r = *VIpMapTable::FindObj(kRemoteId);
  const uint32_t t = timer_info;
  for (int i = 0; i < 40; ++i) r.incCommErrors();
  EXPECT_EQ(r.firstErrTick.load(), t);
  EXPECT_EQ(r.isSocketCommErrOverflow(), 0);  // 40 within the first tick
  r.incCommErrors();
  EXPECT_EQ(r.isSocketCommErrOverflow(), 1);

  r.clrCommErrors();
  for (int i = 0; i < 11; ++i) r.incCommErrors();
  timer_info = t + 100;
  EXPECT_EQ(r.isSocketCommErrOverflow(), 0);
  timer_info = t + 101;
  EXPECT_EQ(r.isSocketCommErrOverflow(), 1);
  r.clrCommErrors();
  for (int i = 0; i < 10; ++i) r.incCommErrors();
  timer_info = t + 500;
  EXPECT_EQ(r.isSocketCommErrOverflow(), 0);  // ten spread errors are not enough
}

TEST_F(IpMapTest, KeepAliveTimeGrowsWithTheServerId) {
  loadRows({ipRow(3, 1), ipRow(200, 1)});
  const uint32_t t = timer_info;
  VIpMapTable& r3 = *VIpMapTable::FindObj(3);
  VIpMapTable& r200 = *VIpMapTable::FindObj(200);
  timer_info = t + 4803;
  EXPECT_EQ(r3.checkConnect(0), 0);
  timer_info = t + 4804;
  EXPECT_EQ(r3.checkConnect(0), 1);
  EXPECT_EQ(r3.connTime[0].load(), t + 4804);
  EXPECT_EQ(r3.checkConnect(0), 0);
  EXPECT_EQ(r3.checkConnect(1), 1);  // channels keep their own times
  EXPECT_EQ(r200.checkConnect(0), 0);
  timer_info = t + 5001;
  EXPECT_EQ(r200.checkConnect(0), 1);
  // Channels outside 0-7 have no time; a channel without a connection is never probed.
  EXPECT_EQ(r3.checkConnect(8), 0);
  timer_info = t + 20000;
  EXPECT_EQ(r3.pollConnect(2), 0);
  EXPECT_EQ(r3.connTime[2].load(), t);
}

TEST_F(IpMapTest, Messages4And5FollowTheRows) {
  loadRows({ipRow(kRemoteId, 1), ipRow(4, 1)});
  VIpMapTable& a = *VIpMapTable::FindObj(kRemoteId);
  VIpMapTable& b = *VIpMapTable::FindObj(4);
  a.failedConnects = 40;
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 0);
  b.failedConnects = 41;
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 1);
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketCommError), 0);
  b.failedConnects = 0;
  for (int i = 0; i < 41; ++i) a.incCommErrors();
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketCommError), 1);
  a.clrCommErrors();
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketCommError), 0);
  // Masked messages stay down.
  E::maskCtrl[0] = 1u << E::kMsgSocketConnectError;
  b.failedConnects = 50;
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 0);
}

// ---------------------------------------------------------------- common steps

// A link whose dataCom copies a scripted answer into the buffer and reports a scripted byte count,
// which may be shorter than the answer: the client must judge only the bytes reported.
class ScriptLink : public VExComObj {
 public:
  struct Step {
    Bytes answer;  // written into in
    int reported;  // returned by dataCom
  };
  int dataCom(int, const unsigned char* out, int len, unsigned char* in, int) override {
    sent.emplace_back(out, out + len);
    if (steps.empty()) return 0;
    Step s = steps.front();
    steps.pop_front();
    std::memcpy(in, s.answer.data(), s.answer.size());
    return s.reported;
  }
  int getComMethod() override { return 9; }
  int getDescriptor(const VRegAddr& a, int ch) override {
    VIpMapTable* r = VIpMapTable::FindObj(a.serverId);
    if (r == nullptr || !VIpMapTable::validChannel(ch)) return -1;
    r->descriptor[ch] = 1000 + ch;
    return 1000 + ch;
  }
  int restartDescriptor(int fd) override {
    ++restarts;
    return VIpMapTable::dropDescriptor(fd);
  }
  void push(Bytes answer) {
    const int n = static_cast<int>(answer.size());
    steps.push_back({std::move(answer), n});
  }
  std::deque<Step> steps;
  std::vector<Bytes> sent;
  int restarts = 0;
};

class CommonStepsTest : public ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    loadRows({ipRow(kRemoteId, 1)});
  }
  VIpMapTable& row() { return *VIpMapTable::FindObj(kRemoteId); }
  ScriptLink link_;
};

TEST_F(CommonStepsTest, NothingIsJudgedBeyondTheBytesReceived) {
  const VRegAddr a = plcWord(kRemoteId, 1, 2);
  const Bytes good = regpack::encodeAnswer(regpack::Answer::dataOf(4, Bytes{1, 2, 3, 4}));
  // Every cut of a good answer: the whole answer lies in the buffer, only a part was received.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    SCOPED_TRACE("received " + std::to_string(cut));
    link_.steps.push_back({good, static_cast<int>(cut)});
    uint8_t v[4] = {9, 9, 9, 9};
    EXPECT_EQ(link_.recvCommDat(a, v, regpack::REALTIME_READ, 0), 0);
    EXPECT_EQ(v[0], 9);
  }
  EXPECT_EQ(link_.restarts, static_cast<int>(good.size()) - 1);
  // Whole, and more reported than the frame (a panel link reports its frame length).
  link_.steps.push_back({good, static_cast<int>(good.size()) + 12});
  uint8_t v[4] = {};
  EXPECT_EQ(link_.recvCommDat(a, v, regpack::REALTIME_READ, 0), 1);
  EXPECT_EQ(v[3], 4);
}

TEST_F(CommonStepsTest, AnswerFormsMustHaveTheirOwnLength) {
  const VRegAddr a = plcWord(kRemoteId, 1, 2);  // 4 data bytes
  auto seal = [](Bytes b) {
    regpack::sealFrame(b);
    return b;
  };
  struct Case {
    const char* name;
    Bytes answer;
    int read;
  };
  Bytes longer = regpack::encodeAnswer(regpack::Answer::dataOf(4, Bytes{1, 2, 3, 4, 5, 6}));
  Bytes lMismatch = longer;
  byteio::put_u16le(lMismatch.data() + 12, 5);  // L + 5 is not N
  Bytes ack = regpack::encodeAnswer(regpack::Answer::ack(4));
  Bytes status5 = {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 4, 0, 1, 0, 0};
  Bytes hugeN = {1, 0, 0, 0, 0, 0, 0, 0, 0xF7, 0x1F, 4, 1};  // 10 + N = 8193
  const Case cases[] = {
      {"more data than asked", longer, 1},   {"L not N - 5", seal(lMismatch), 0},
      {"acknowledgement to a read", ack, 0}, {"status with N 5", seal(status5), 0},
      {"N beyond the buffer", hugeN, 0},     {"N of 0", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_.push(c.answer);
    uint8_t v[4] = {};
    EXPECT_EQ(link_.recvCommDat(a, v, regpack::REALTIME_READ, 0), c.read);
  }
  // A write is answered by the status form only.
  const uint16_t w[2] = {1, 2};
  link_.push(regpack::encodeAnswer(regpack::Answer::dataOf(5, Bytes{0, 0})));
  EXPECT_EQ(link_.sendCommDat(a, w, regpack::REALTIME_WRITE, 0), 0);
  link_.push(regpack::encodeAnswer(regpack::Answer::statusOf(5, 1, 0)));
  EXPECT_EQ(link_.sendCommDat(a, w, regpack::REALTIME_WRITE, 0), 1);
}

TEST_F(CommonStepsTest, CountersClearOnEveryAnswerAndGrowOnEveryDrop) {
  const VRegAddr a = plcWord(kRemoteId, 1);
  uint16_t v = 0;
  link_.push(regpack::encodeAnswer(regpack::Answer::statusOf(4, 0, 3)));  // a bad status is an answer
  row().incCommErrors();
  row().incCommErrors();
  EXPECT_EQ(link_.recvCommDat(a, &v, regpack::REALTIME_READ, 2), 0);
  EXPECT_EQ(row().commErrors.load(), 0);
  EXPECT_EQ(row().firstErrTick.load(), 0u);
  EXPECT_EQ(row().descriptor[2].load(), 1002);  // kept

  EXPECT_EQ(link_.recvCommDat(a, &v, regpack::REALTIME_READ, 2), 4);  // nothing came
  EXPECT_EQ(row().commErrors.load(), 1);
  EXPECT_EQ(row().descriptor[2].load(), -1);

  row().descriptor[5] = 1005;
  EXPECT_EQ(VExComObj::clrCommErrs(1005), 1);
  EXPECT_EQ(row().commErrors.load(), 0);
  EXPECT_EQ(VExComObj::clrCommErrs(4242), 0);
}

TEST_F(CommonStepsTest, BitNumberRegistersAreConvertedBothWays) {
  VRegAddr a = plcWord(kRemoteId, 1, 2);
  a.dataKind = kDataKindBitNo;
  // Write: the bit number 3 goes out as the value 8.
  const uint8_t bitNo[4] = {3, 0, 0, 0};
  link_.push(regpack::encodeAnswer(regpack::Answer::statusOf(5, 1, 0)));
  EXPECT_EQ(link_.sendCommDat(a, bitNo, regpack::REALTIME_WRITE, 0), 1);
  ASSERT_EQ(link_.sent.back().size(), 32u);
  EXPECT_EQ(link_.sent.back()[27], 8);
  EXPECT_EQ(bitNo[0], 3);
  // Read: the value 0x10 comes back as bit number 4.
  link_.push(regpack::encodeAnswer(regpack::Answer::dataOf(4, Bytes{0x10, 0, 0, 0})));
  uint8_t v[4] = {};
  EXPECT_EQ(link_.recvCommDat(a, v, regpack::REALTIME_READ, 0), 1);
  EXPECT_EQ(v[0], 4);
}

}  // namespace
}  // namespace client_test
