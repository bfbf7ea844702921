// The request client over TCP to a scripted server on loopback: results and PLC error state of
// every answer form, malformed answers, reconnects, keep-alive probes and the send-error message.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fake_server.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VSocketObj.h"
#include "gui/registers/VLwObj.h"
#include "shared/checksum.h"
#include "tests/gui_regcomm_client/client_fixture.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
using E = VPLCErrInfo;

// A status answer whose N says 5: the status form has N 4.
Bytes statusWithN5() {
  // The array is 15 bytes long: N sits at index 8, the code at index 10 and the sum at index 14.
  Bytes b = {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, regpack::REALTIME_READ, 0, 1, 0, 0};
  // The sum is taken over the four bytes from index 10 to 13, so it is right for this answer; N
  // alone makes it malformed.
  b.back() = getCheckSum(b.data() + 10, 4);
  return b;
}

// Fixture with one scripted server behind two rows of the IP table, the remote id and this panel's
// own. As both rows lead to the same port, accepts() and the request log cover connections made
// for either id.
class SocketTest : public ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be looked
    // up here before more is built on it.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    // The rows need the server's port, so they can be loaded only after start().
    loadRows({ipRow(kRemoteId, server_.port()), ipRow(kNativeId, server_.port())});
  }
  void TearDown() override {
    // Undone in reverse order of SetUp: the rows first, then the server they point to, then the
    // board.
    VIpMapTable::freeTable();
    server_.stop();
    ClientBoard::TearDown();
  }
  static VSocketObj& link() { return VSocketObj::Instance(); }
  // Dereferences the lookup without a check, so the id must be one that was loaded with loadRows.
  static VIpMapTable& row(int id) { return *VIpMapTable::FindObj(id); }
  // Reads one word of the remote server on channel 0.
  int readWord(uint32_t address, uint16_t* out, int code = regpack::REALTIME_READ) {
    return link().recvCommDat(plcWord(kRemoteId, address), out, code, 0);
  }
  // The code byte of the newest request the server has logged, or 0 when it has logged none.
  uint8_t lastCode() const {
    const auto r = server_.responder.requests();
    return r.empty() ? 0 : r.back()[regpack::kCodePos];
  }

  FakeServer server_;
};

TEST_F(SocketTest, BcdReadGivesIntegersAndClearsThePlcErrors) {
  VRegAddr a = plcWord(kRemoteId, 100, 2);
  a.dataKind = kDataKindBcd;
  server_.responder.setWord(100, 0x1234);
  server_.responder.setWord(101, 0x0042);
  uint16_t buf[2] = {0, 0};

  // A pushed action answers one request; after it the responder goes back to answering from its
  // words, which is why the second read below succeeds.
  server_.responder.push(act::status(2));
  EXPECT_EQ(link().recvCommDat(a, buf, regpack::REALTIME_READ, 0), 0);
  ASSERT_NE(record(a), nullptr);
  EXPECT_EQ(record(a)->noResponseCount, 1u);
  EXPECT_NE(record(a)->firstNoRespTick, 0u);

  // Moves the clock so that lastRequestTick can match it below only if the second request stored
  // its own time.
  timer_info += 3;
  EXPECT_EQ(link().recvCommDat(a, buf, regpack::REALTIME_READ, 0), 1);
  // The BCD digits become the number: 0x1234 is read as 1234 and 0x0042 as 42.
  EXPECT_EQ(buf[0], 1234);
  EXPECT_EQ(buf[1], 42);
  EXPECT_EQ(record(a)->noResponseCount, 0u);
  EXPECT_EQ(record(a)->firstNoRespTick, 0u);
  EXPECT_EQ(record(a)->lastRequestTick, timer_info.load());
  // The request carried the address unchanged.
  const auto reqs = server_.responder.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1], regpack::encodeRequest(regpack::Request::single(regpack::REALTIME_READ, a)));
  // A no-response status is a well-formed answer, so both requests went over one connection.
  EXPECT_EQ(server_.accepts(), 1);
}

TEST_F(SocketTest, PendingReadIsCollectedByItsCheck) {
  const VRegAddr a = plcWord(kRemoteId, 7);
  server_.responder.setWord(7, 0xBEEF);
  uint16_t v = 0;
  // Status 1 means still in progress: the read gives 2 and leaves the buffer alone, and the data
  // comes with the later check request, which also takes the pending count back to 0.
  server_.responder.push(act::status(1));
  EXPECT_EQ(readWord(7, &v), 2);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(record(a)->pendingCount, 1u);
  EXPECT_EQ(readWord(7, &v, regpack::REALTIME_READ_CHECK), 1);
  EXPECT_EQ(lastCode(), regpack::REALTIME_READ_CHECK);
  EXPECT_EQ(v, 0xBEEF);
  EXPECT_EQ(record(a)->pendingCount, 0u);
}

// Every status of a status answer, for a read and for a write: the result and what the PLC's record
// counts.
TEST_F(SocketTest, StatusAnswersMapToResultsAndPlcState) {
  struct Case {
    uint8_t status;
    int read;
    int write;
    int pendingOnRead;  // counts after the read
    int noRespOnRead;
    int errorsOnRead;
    int pendingOnWrite;
  };
  const Case cases[] = {
      {1, 2, 3, 1, 0, 0, 1},  // still in progress
      {2, 0, 0, 0, 1, 0, 0},  // no response
      {3, 0, 0, 0, 0, 1, 0},  // error
      {4, 0, 0, 0, 1, 0, 1},  // no valid data: a no-response for a read only
      {9, 0, 0, 1, 0, 0, 1},  // unknown: in progress as far as the PLC goes
  };
  // Each read and each write gets a station of its own, so every record starts from zero counts:
  // the first case uses stations 1 and 2, the second 3 and 4. With a shared station the counts of
  // earlier cases would show up in later ones.
  int station = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    const VRegAddr r = plcWord(kRemoteId, 10, 1, 2, station++);
    const VRegAddr w = plcWord(kRemoteId, 10, 1, 2, station++);
    // A marker value: a status answer carries no data, so it must still be there after the read.
    uint16_t v = 0x5555;
    server_.responder.push(act::status(c.status));
    EXPECT_EQ(link().recvCommDat(r, &v, regpack::REALTIME_READ, 0), c.read);
    EXPECT_EQ(v, 0x5555);
    EXPECT_EQ(record(r)->pendingCount, static_cast<uint32_t>(c.pendingOnRead));
    EXPECT_EQ(record(r)->noResponseCount, static_cast<uint32_t>(c.noRespOnRead));
    EXPECT_EQ(record(r)->errorCount, static_cast<uint32_t>(c.errorsOnRead));
    server_.responder.push(act::status(c.status));
    EXPECT_EQ(link().sendCommDat(w, &v, regpack::REALTIME_WRITE, 0), c.write);
    EXPECT_EQ(record(w)->pendingCount, static_cast<uint32_t>(c.pendingOnWrite));
  }
  // None of these dropped the connection.
  EXPECT_EQ(server_.accepts(), 1);
}

TEST_F(SocketTest, WriteConvertsACopyAndCheckHasNoData) {
  VRegAddr a = plcWord(kRemoteId, 20, 2);
  a.dataKind = kDataKindBcd;
  const uint16_t vals[2] = {1234, 9876};
  EXPECT_EQ(link().sendCommDat(a, vals, regpack::REALTIME_WRITE, 0), 1);
  EXPECT_EQ(server_.responder.word(20), 0x1234);
  EXPECT_EQ(server_.responder.word(21), 0x9876);
  EXPECT_EQ(vals[0], 1234);  // the caller's values stay as they were
  // 28 bytes is a request with one address and no data; the two words add 4.
  EXPECT_EQ(server_.responder.requests().back().size(), 28u + 4u);

  // A check only asks about an earlier write, so null data is accepted here, while the write code
  // below refuses it.
  EXPECT_EQ(link().sendCommDat(a, nullptr, regpack::REALTIME_WRITE_CHECK, 0), 1);
  EXPECT_EQ(server_.responder.requests().back(),
            regpack::encodeRequest(regpack::Request::single(regpack::REALTIME_WRITE_CHECK, a)));
  // A write needs its data; other codes are not writes.
  EXPECT_EQ(link().sendCommDat(a, nullptr, regpack::REALTIME_WRITE, 0), 0);
  EXPECT_EQ(link().sendCommDat(a, vals, regpack::REALTIME_READ, 0), 0);
  // Still the write and its check: the two refused calls sent nothing.
  EXPECT_EQ(server_.responder.requestCount(), 2u);
}

TEST_F(SocketTest, ReadChangeWriteTakesTheNewLoopDirection) {
  VModeSetReg m;
  m.addr = plcWord(kRemoteId, 30);
  // The fields are mode, step, first limit, second limit and direction. It starts as down so that
  // the answer's state 1 visibly turns it to up.
  m.op = regpack::RcwOp{VModeSetReg::kModeLoop, 1, 10, 0, VModeSetReg::kLoopDown};
  server_.responder.push(act::rcwState(1));
  EXPECT_EQ(link().readChangeWriteCommDat(&m, regpack::READ_CHANGE_WRITE, 0), 1);
  EXPECT_EQ(m.op.direction, VModeSetReg::kLoopUp);
  // The expected request is built from a fresh operation because m.op.direction has already been
  // overwritten by the answer.
  EXPECT_EQ(server_.responder.requests().back(),
            regpack::encodeRequest(regpack::Request::rcw(
                regpack::READ_CHANGE_WRITE, m.addr, regpack::RcwOp{VModeSetReg::kModeLoop, 1, 10, 0, 0})));
  server_.responder.push(act::status(1));
  // A read-change-write still in progress gives 3, as a write does, and not the 2 of a read.
  EXPECT_EQ(link().readChangeWriteCommDat(&m, regpack::READ_CHANGE_WRITE_CHECK, 0), 3);
  server_.responder.push(act::rcwState(0));
  EXPECT_EQ(link().readChangeWriteCommDat(&m, regpack::READ_CHANGE_WRITE_CHECK, 0), 1);
  EXPECT_EQ(m.op.direction, VModeSetReg::kLoopDown);
}

TEST_F(SocketTest, RefusedRequestsSendNothing) {
  uint16_t v = 0;
  // A masked device port (port 2; server id 3 itself is not masked).
  maskBit(VPlcMask::kPortMask, 2);
  EXPECT_EQ(link().recvCommDat(plcWord(kRemoteId, 1, 1, 2), &v, regpack::REALTIME_READ, 0), 0);
  const uint16_t three[3] = {1, 2, 3};
  EXPECT_EQ(link().sendCommDat(plcWord(kRemoteId, 1, 3, 2), three, regpack::REALTIME_WRITE, 0), 0);
  // Each mask is cleared before the next case, so that every refusal has only its own cause.
  VExComObj::PlcMask.clear();
  // A masked station of this panel's port 0.
  maskBit(VPlcMask::kStationMask0, 5);
  const VRegAddr station = plcWord(kNativeId, 1, 1, 0, 5);
  EXPECT_EQ(link().recvCommDat(station, &v, regpack::REALTIME_READ, 0), 0);
  VExComObj::PlcMask.clear();
  // A PLC that does not answer while the skip option is on.
  const VRegAddr dead = plcWord(kRemoteId, 1, 1, 4, 9);
  // Two no-responses 60 ticks apart make this PLC count as dead; the skip option set below then
  // refuses requests to it.
  E::statPLCError(dead, 2);
  timer_info += 60;
  E::statPLCError(dead, 2);
  // The option is one bit in an array of 32-bit words: the quotient picks the word, the remainder
  // the bit.
  E::errorInfoCode[E::kSkipDeadPlcsBit / 32] |= 1u << (E::kSkipDeadPlcsBit % 32);
  EXPECT_EQ(link().recvCommDat(dead, &v, regpack::REALTIME_READ, 0), 0);
  E::errorInfoCode[1] = 0;
  // A server without a row, a channel outside 0-7.
  EXPECT_EQ(link().recvCommDat(plcWord(7, 1), &v, regpack::REALTIME_READ, 0), 0);
  EXPECT_EQ(link().recvCommDat(plcWord(kRemoteId, 1), &v, regpack::REALTIME_READ, 8), 0);
  EXPECT_EQ(link().getDescriptor(plcWord(kRemoteId, 1), -1), -1);

  // Leaves time for a connection or request sent by mistake to reach the server thread; without
  // the wait the zero counts could be read too early.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.accepts(), 0);
  EXPECT_EQ(server_.responder.requestCount(), 0u);
  // The refused requests counted nothing for their PLCs.
  EXPECT_EQ(record(station)->lastRequestTick, 0u);
  // Both come from the direct statPLCError calls above; the refused read added none.
  EXPECT_EQ(record(dead)->noResponseCount, 2u);
}

TEST_F(SocketTest, MaskedServerIdIsNotConnected) {
  // A non-zero start shows that a masked server has its failure count reset to 0, not merely left
  // alone.
  row(kRemoteId).failedConnects = 5;
  // The port mask is applied to server ids as well as device ports. Only the bit of the server id
  // is set here, so device port 2 in the address is not what stops the connection.
  maskBit(VPlcMask::kPortMask, kRemoteId);
  EXPECT_EQ(link().getDescriptor(plcWord(kRemoteId, 1, 1, 2), 0), -1);
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 0);
  EXPECT_EQ(server_.accepts(), 0);
}

// Each malformed answer fails the request and drops the connection; the next request connects
// again.
TEST_F(SocketTest, MalformedAnswersDropTheConnection) {
  struct Case {
    const char* name;
    Responder::Action action;
    int read;
  };
  // A malformed answer gives 0 for a read, and no answer at all gives 4; the state of the
  // connection afterwards is the same for both.
  const Case cases[] = {
      {"wrong code", act::wrongCode(), 0},
      {"wrong sum", act::wrongSum(), 0},
      {"N beyond", act::nBeyond(), 0},
      {"short data", act::shortData(), 0},
      {"status N 5", act::raw({statusWithN5()}), 0},
      {"no answer", act::none(), 4},
  };
  // Goes up once per round, as the good read at the top of each round has to reconnect after the
  // previous bad answer: 1 to 6 in the loop, 7 for the last reconnect.
  int accepts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t v = 0x7777;
    server_.responder.setWord(3, 0x0102);
    EXPECT_EQ(readWord(3, &v), 1);
    EXPECT_EQ(server_.accepts(), ++accepts);
    const int fd = row(kRemoteId).descriptor[0].load();
    ASSERT_GE(fd, 0);
    // Starts from zero so that the count of 1 below belongs to the bad answer alone.
    row(kRemoteId).clrCommErrors();

    v = 0x7777;
    server_.responder.push(c.action);
    EXPECT_EQ(readWord(3, &v), c.read);
    EXPECT_EQ(v, 0x7777);
    EXPECT_EQ(row(kRemoteId).descriptor[0].load(), -1);
    EXPECT_EQ(row(kRemoteId).commErrors.load(), 1);
    // A countdown of 0 lets the next request connect at once; a failed connect, by contrast, makes
    // requests wait.
    EXPECT_EQ(row(kRemoteId).countdown[0].load(), 0);
  }
  // The last reconnect.
  uint16_t v = 0;
  EXPECT_EQ(readWord(3, &v), 1);
  EXPECT_EQ(server_.accepts(), ++accepts);
  EXPECT_EQ(row(kRemoteId).commErrors.load(), 0);  // cleared by the good answer
}

TEST_F(SocketTest, WriteWithoutAnswerFailsWithZero) {
  const uint16_t v = 1;
  server_.responder.push(act::none());
  // A write reports a missing answer as 0, where a read reports 4.
  EXPECT_EQ(link().sendCommDat(plcWord(kRemoteId, 1), &v, regpack::REALTIME_WRITE, 0), 0);
  EXPECT_EQ(row(kRemoteId).descriptor[0].load(), -1);
}

TEST_F(SocketTest, SplitAnswerIsAssembled) {
  server_.responder.setWord(40, 0x1111);
  server_.responder.setWord(41, 0x2222);
  uint16_t v[2] = {0, 0};
  server_.responder.push(act::split(3, 50));
  // Taking the first piece for the whole answer would fail the read and drop the connection.
  EXPECT_EQ(link().recvCommDat(plcWord(kRemoteId, 40, 2), v, regpack::REALTIME_READ, 0), 1);
  EXPECT_EQ(v[0], 0x1111);
  EXPECT_EQ(v[1], 0x2222);
  EXPECT_EQ(server_.accepts(), 1);
}

TEST_F(SocketTest, DoubledAnswerIsNotTakenForTheNext) {
  server_.responder.setWord(50, 0xAAAA);
  server_.responder.push(act::twice());
  uint16_t v = 0;
  EXPECT_EQ(readWord(50, &v), 1);
  EXPECT_EQ(v, 0xAAAA);
  // The word changes between the reads, so a second result of 0xAAAA would mean the left-over copy
  // was taken as the answer.
  server_.responder.setWord(50, 0xBBBB);
  std::this_thread::sleep_for(30ms);  // the copy is waiting on the connection
  EXPECT_EQ(readWord(50, &v), 1);
  EXPECT_EQ(v, 0xBBBB);
  EXPECT_EQ(server_.accepts(), 1);
}

TEST_F(SocketTest, ReconnectsOnEveryTenthRequest) {
  server_.down();
  uint16_t v = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(readWord(1, &v), 0);  // the first attempt comes at once and fails
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error:" + std::to_string(ECONNREFUSED) + ", IP:7f000001,PORT:" +
                     [&] {
                       char b[16];
                       std::snprintf(b, sizeof b, "%x", server_.port());
                       return std::string(b);
                     }() +
                     ",Descrip:"),
            std::string::npos)
      << out;
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 1);

  ASSERT_TRUE(server_.up());
  // These nine requests fail without trying to connect, although the server is up again; the tenth
  // after the failed attempt tries.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(readWord(1, &v), 0) << "request " << i;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.accepts(), 0);
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 1);

  testing::internal::CaptureStdout();
  EXPECT_EQ(readWord(1, &v), 1);
  std::fflush(stdout);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(server_.accepts(), 1);
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 0);
  char want[96];
  // The descriptor is known only once the read above has connected, so the expected text is built
  // afterwards.
  std::snprintf(want, sizeof want, "Connect OK, IP:7f000001,PORT:%x,Descrip:%d", server_.port(),
                row(kRemoteId).descriptor[0].load());
  EXPECT_NE(out.find(want), std::string::npos) << out;
  // Channels connect on their own.
  EXPECT_EQ(row(kRemoteId).descriptor[1].load(), -1);
  // Channel 1 has its own descriptor and countdown, so its first request connects at once.
  EXPECT_EQ(link().recvCommDat(plcWord(kRemoteId, 1), &v, regpack::REALTIME_READ, 1), 1);
  EXPECT_EQ(server_.accepts(), 2);
}

TEST_F(SocketTest, KeepAliveProbesOnlyConnectedChannels) {
  uint16_t v = 0;
  const uint32_t t = timer_info;
  ASSERT_EQ(readWord(1, &v), 1);  // channel 0 of server 3 connects at t
  ASSERT_EQ(server_.responder.requestCount(), 1u);

  // One tick before the probe is due: 4803 ticks after the last request nothing is sent, at 4804
  // the probe goes out.
  timer_info = t + 4803;
  for (int ch = 0; ch < 8; ++ch) VIpMapTable::DetectConnect(ch);
  EXPECT_EQ(server_.responder.requestCount(), 1u);

  timer_info = t + 4804;
  // All eight channels are examined, but only channel 0 of the remote server is connected, so the
  // count rises by just one.
  for (int ch = 0; ch < 8; ++ch) VIpMapTable::DetectConnect(ch);
  ASSERT_EQ(server_.responder.requestCount(), 2u);
  const Bytes probe = server_.responder.requests().back();
  ASSERT_EQ(probe.size(), 28u);
  EXPECT_EQ(probe[regpack::kCodePos], regpack::REALTIME_WRITE_CHECK);
  // The address starts right after the code byte at index 10.
  const VRegAddr pa = VRegAddr::decode(probe.data() + 11);
  EXPECT_EQ(pa.serverId, kRemoteId);
  EXPECT_EQ(pa.devicePort, 0);
  EXPECT_EQ(pa.station, 0);
  EXPECT_EQ(pa.addrUnit, 2);
  EXPECT_EQ(pa.elemBytes, 2);
  EXPECT_EQ(pa.regType, 255);
  EXPECT_EQ(pa.address, 0u);
  EXPECT_EQ(pa.count, 1);
  // Once: the probe renewed the channel's time.
  VIpMapTable::DetectConnect(0);
  EXPECT_EQ(server_.responder.requestCount(), 2u);
  // No channel was connected by the probes.
  EXPECT_EQ(server_.accepts(), 1);
  EXPECT_EQ(row(kNativeId).descriptor[0].load(), -1);

  // A request on a channel that is due is preceded by the probe.
  timer_info = timer_info + 4804;
  ASSERT_EQ(readWord(1, &v), 1);
  const auto reqs = server_.responder.requests();
  // Two earlier requests, then the probe at index 2 and the read at index 3.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[2][regpack::kCodePos], regpack::REALTIME_WRITE_CHECK);
  EXPECT_EQ(reqs[3][regpack::kCodePos], regpack::REALTIME_READ);

  // A probe without answer drops the connection.
  timer_info = timer_info + 4804;
  server_.responder.push(act::none());
  VIpMapTable::DetectConnect(0);
  EXPECT_EQ(row(kRemoteId).descriptor[0].load(), -1);
}

TEST_F(SocketTest, FailedSendRaisesMessage8UntilAGoodOne) {
  uint16_t v = 0;
  // The client still gets a good answer here; the broken connection shows only at its next
  // request.
  server_.responder.push(act::answerThenReset());
  ASSERT_EQ(readWord(1, &v), 1);
  // Without the wait the next send could go out before the reset and would not fail as a send.
  std::this_thread::sleep_for(100ms);  // the reset has arrived
  EXPECT_EQ(readWord(1, &v), 4);
  EXPECT_EQ(E::isErrorInfo(E::kMsgSendPackageError), 1);
  EXPECT_EQ(row(kRemoteId).descriptor[0].load(), -1);
  EXPECT_EQ(readWord(1, &v), 1);  // reconnected at once
  EXPECT_EQ(E::isErrorInfo(E::kMsgSendPackageError), 0);
  EXPECT_EQ(server_.accepts(), 2);
}

TEST_F(SocketTest, ConnectFailuresRaiseMessage4) {
  server_.down();
  uint16_t v = 0;
  testing::internal::CaptureStdout();
  // 401 requests make 41 attempts: the first one, then every tenth after it, at requests 1, 11, 21
  // and so on to 401.
  for (int i = 0; i < 10 * 40 + 1; ++i) readWord(1, &v);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 41);
  // Turns the failure count into the message; it is called again after the reconnect to take the
  // message back.
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 1);
  ASSERT_TRUE(server_.up());
  // The last of the 401 requests was a failed attempt, so nine requests are skipped and the tenth
  // connects, which is just within the loop's limit.
  for (int i = 0; i < 10 && row(kRemoteId).descriptor[0].load() < 0; ++i) readWord(1, &v);
  EXPECT_EQ(row(kRemoteId).failedConnects.load(), 0);
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketConnectError), 0);
}

TEST_F(SocketTest, ModeOwnHostNameConnectsByThisHostsName) {
  // The row's address leads nowhere; in link mode 32 the host's own name is looked up instead.
  VIpMapTable::freeTable();
  loadRows({ipRow(kRemoteId, server_.port(), 0x0A0B0C0D)});
  VLwObj::mode = 32;
  uint16_t v = 0;
  EXPECT_EQ(readWord(1, &v), 1);
  EXPECT_EQ(server_.accepts(), 1);
  // The mode is static and is put back for later tests; the checks above are EXPECTs, so this line
  // is reached even when they fail.
  VLwObj::mode = 0;
}

TEST_F(SocketTest, ThreadsOnTheirOwnChannelsDoNotMixAnswers) {
  for (uint32_t a = 0; a < 64; ++a) server_.responder.setWord(a, static_cast<uint16_t>(0x100 + a));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int ch = 0; ch < 4; ++ch)
    threads.emplace_back([&, ch] {
      for (uint32_t i = 0; i < 40; ++i) {
        // As 64 is a multiple of 4, each thread keeps to its own addresses: channel 1 reads 1, 5,
        // 9 up to 61 and starts over. An answer that went to the wrong thread therefore always has
        // a wrong value.
        const uint32_t a = (i * 4 + static_cast<uint32_t>(ch)) % 64;
        uint16_t v = 0;
        if (link().recvCommDat(plcWord(kRemoteId, a, 1, 2, ch + 1), &v, regpack::REALTIME_READ, ch) != 1 ||
            v != 0x100 + a)
          ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // One connection per channel, kept for all 40 reads.
  EXPECT_EQ(server_.accepts(), 4);
}

TEST_F(SocketTest, RequestSizeLimit) {
  // A block read of 240 addresses is 3853 bytes and goes out whole.
  std::vector<VRegAddr> addrs;
  for (uint32_t i = 0; i < 240; ++i) addrs.push_back(plcWord(kRemoteId, i));
  const Bytes req = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, addrs));
  // 240 addresses of 16 bytes are 3840, and the rest of the request takes 13.
  ASSERT_EQ(req.size(), 3853u);
  const int fd = link().getDescriptor(addrs[0], 0);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> in(VExComObj::kPackBuf);
  // Calls the exchange directly with a ready request; the result is the length of the answer, and
  // below 1 means failure.
  const int n = link().dataCom(fd, req.data(), static_cast<int>(req.size()), in.data(), kRemoteId);
  ASSERT_GT(n, 0);
  EXPECT_EQ(server_.responder.requests().back(), req);
  std::optional<regpack::Answer> ans =
      regpack::decodeAnswer(std::span<const uint8_t>(in.data(), static_cast<size_t>(n)));
  ASSERT_TRUE(ans);
  EXPECT_EQ(ans->subs.size(), 240u);

  // Writes up to a 4096-byte request go out; one of 4100 bytes is refused unsent.
  std::vector<uint16_t> data(2036, 0x0101);
  // 28 bytes plus 2034 words of 2 bytes is exactly 4096; the 2036 words further down make 4100.
  EXPECT_EQ(link().sendCommDat(plcWord(kRemoteId, 0, 2034), data.data(), regpack::REALTIME_WRITE, 0), 1);
  EXPECT_EQ(server_.responder.requests().back().size(), 4096u);
  const size_t before = server_.responder.requestCount();
  EXPECT_EQ(link().sendCommDat(plcWord(kRemoteId, 0, 2036), data.data(), regpack::REALTIME_WRITE, 0), 0);
  Bytes big(4100, 0);
  // The length is checked in dataCom too, so a caller that passes its own bytes meets the same
  // limit.
  EXPECT_LT(link().dataCom(fd, big.data(), 4100, in.data(), kRemoteId), 1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.responder.requestCount(), before);
  EXPECT_GE(row(kRemoteId).descriptor[0].load(), 0);  // the refusal kept the connection
}

}  // namespace
}  // namespace client_test
