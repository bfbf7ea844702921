// The request client against the real datahub program on a simulated board: this panel reaches the
// local words and bits of "another panel" (server id 2) whose communication server is datahub.
#include <chrono>
#include <thread>

#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VSocketObj.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_regcomm_client/client_fixture.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
constexpr int kHubId = 2;

VRegAddr lwOf(uint32_t address, int16_t count) {
  VRegAddr a;
  a.serverId = kHubId;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = address;
  a.count = count;
  return a;
}

class DatahubClientTest : public ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    pid_ = datahub_it::startDatahub(board_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(datahub_it::listens(board_)) << board_.console(pid_);
    loadRows({ipRow(kHubId, board_.datahubPort())});
  }
  void TearDown() override {
    VIpMapTable::freeTable();
    if (pid_ > 0) board_.stopProgram(pid_);
    ClientBoard::TearDown();
  }
  static VSocketObj& link() { return VSocketObj::Instance(); }
  uint16_t lwWord(int n) { return le16(lwArea() + 2 * n); }
  pid_t pid_ = -1;
};

// Requests for PLC registers are queued by the server: every answer says "in progress" until a
// port worker has served them, and the client reports them pending.
TEST_F(DatahubClientTest, PlcRequestsArePendingAndCountedSo) {
  const VRegAddr a = plcWord(kHubId, 10, 2, 0, 1);
  uint16_t v[2] = {0x5555, 0x5555};
  ASSERT_EQ(link().recvCommDat(a, v, regpack::REALTIME_READ, 3), 2) << board_.console(pid_);
  EXPECT_EQ(link().recvCommDat(a, v, regpack::REALTIME_READ_CHECK, 3), 2);
  EXPECT_EQ(v[0], 0x5555);
  ASSERT_NE(record(a), nullptr);
  EXPECT_EQ(record(a)->pendingCount, 2u);
  EXPECT_EQ(record(a)->noResponseCount, 0u);

  const uint16_t w[2] = {1, 2};
  EXPECT_EQ(link().sendCommDat(a, w, regpack::REALTIME_WRITE, 3), 3);
  EXPECT_EQ(link().sendCommDat(a, nullptr, regpack::REALTIME_WRITE_CHECK, 3), 3);
  ASSERT_TRUE(datahub_it::waitConsole(board_, pid_, "datahub 0x7:status=0")) << board_.console(pid_);

  VModeSetReg m;
  m.addr = plcWord(kHubId, 20, 1, 0, 1);
  m.op.mode = VModeSetReg::kModeToggle;
  EXPECT_EQ(link().readChangeWriteCommDat(&m, regpack::READ_CHANGE_WRITE, 3), 3);
  EXPECT_EQ(link().readChangeWriteCommDat(&m, regpack::READ_CHANGE_WRITE_CHECK, 3), 3);

  // A check without its request: the server's error status.
  EXPECT_EQ(link().recvCommDat(plcWord(kHubId, 99), v, regpack::REALTIME_READ_CHECK, 3), 0);
  EXPECT_EQ(record(plcWord(kHubId, 99))->errorCount, 1u);
  // All of it over one connection, which stays.
  VIpMapTable& row = *VIpMapTable::FindObj(kHubId);
  EXPECT_GE(row.descriptor[3].load(), 0);
  EXPECT_EQ(row.failedConnects.load(), 0);
  EXPECT_EQ(row.commErrors.load(), 0);
}

TEST_F(DatahubClientTest, KeepAliveProbeIsAnsweredAndKeepsTheConnection) {
  uint16_t v = 0;
  ASSERT_EQ(link().recvCommDat(plcWord(kHubId, 5, 1, 0, 1), &v, regpack::REALTIME_READ, 0), 2)
      << board_.console(pid_);
  VIpMapTable& row = *VIpMapTable::FindObj(kHubId);
  const int fd = row.descriptor[0].load();
  row.incCommErrors();
  timer_info = timer_info + 4803;
  VIpMapTable::DetectConnect(0);
  ASSERT_TRUE(datahub_it::waitConsole(board_, pid_, "REAL_WRITE Don't find the realtime_req 0x7"))
      << board_.console(pid_);
  // The server knows no such write and says so: an answer all the same.
  EXPECT_EQ(row.descriptor[0].load(), fd);
  EXPECT_EQ(row.commErrors.load(), 0);
}

TEST_F(DatahubClientTest, BlockReadOf240AddressesAndRegistering) {
  std::vector<VRegAddr> addrs;
  for (uint32_t i = 0; i < 240; ++i) addrs.push_back(plcWord(kHubId, i, 1, 0, 1));
  std::vector<uint8_t> req = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, addrs));
  ASSERT_EQ(req.size(), 3853u);
  const int fd = link().getDescriptor(addrs[0], 5);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> in(VExComObj::kPackBuf);
  int n = link().dataCom(fd, req.data(), static_cast<int>(req.size()), in.data(), kHubId);
  ASSERT_GT(n, 0) << board_.console(pid_);
  std::optional<regpack::Answer> ans =
      regpack::decodeAnswer(std::span<const uint8_t>(in.data(), static_cast<size_t>(n)));
  ASSERT_TRUE(ans);
  ASSERT_EQ(ans->subs.size(), 240u);
  for (const regpack::SubAnswer& sub : ans->subs) {
    EXPECT_EQ(sub.kind, regpack::SubAnswer::Kind::Status);
    EXPECT_EQ(sub.status, 1);  // registered by this request, not read yet
  }
  // Withdrawing them: the acknowledgement.
  req = regpack::encodeRequest(regpack::Request::list(regpack::REG_UNREGISTER, addrs));
  n = link().dataCom(fd, req.data(), static_cast<int>(req.size()), in.data(), kHubId);
  ASSERT_EQ(n, 13);
  EXPECT_EQ((std::vector<uint8_t>(in.begin() + 10, in.begin() + 13)), (std::vector<uint8_t>{2, 1, 3}));
}

// The server's own local words, once it serves them.
TEST_F(DatahubClientTest, WritesAndReadsTheServersLocalWords) {
  {
    std::vector<VRegAddr> one{lwOf(0, 1)};
    const std::vector<uint8_t> req = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, one));
    const int fd = link().getDescriptor(one[0], 6);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> in(VExComObj::kPackBuf);
    const int n = link().dataCom(fd, req.data(), static_cast<int>(req.size()), in.data(), kHubId);
    ASSERT_GT(n, 0);
    std::optional<regpack::Answer> ans =
        regpack::decodeAnswer(std::span<const uint8_t>(in.data(), static_cast<size_t>(n)));
    ASSERT_TRUE(ans);
    ASSERT_EQ(ans->subs.size(), 1u);
    if (ans->subs[0].kind == regpack::SubAnswer::Kind::None)
      GTEST_SKIP() << "datahub serves no local words yet";
  }
  const uint16_t vals[3] = {0x1111, 0x2222, 0x3333};
  ASSERT_EQ(link().sendCommDat(lwOf(100, 3), vals, regpack::REALTIME_WRITE, 0), 1) << board_.console(pid_);
  EXPECT_EQ(lwWord(100), 0x1111);
  EXPECT_EQ(lwWord(102), 0x3333);
  byteio::put_u16le(lwArea() + 2 * 101, 0x2D2D);
  uint16_t got[3] = {};
  ASSERT_EQ(link().recvCommDat(lwOf(100, 3), got, regpack::REALTIME_READ, 0), 1);
  EXPECT_EQ(got[0], 0x1111);
  EXPECT_EQ(got[1], 0x2D2D);
}

}  // namespace
}  // namespace client_test
