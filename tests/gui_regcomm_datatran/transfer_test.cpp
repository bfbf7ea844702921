// Data transfers against the scripted communication server: the timers' shared buffers and their
// worker on channel 2, the buttons' copies at once or through the worker on channel 6, and the
// buffer reaper.
#include <memory>

#include "datatran_env.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace datatran_test {
namespace {

using client_test::Bytes;
namespace act = client_test::act;

class Transfers : public ScriptedServerBoard {
 protected:
  static void fillWords(VDataTranReg& reg, std::vector<uint16_t> words) {
    reg.buf->fill([&](uint8_t* v, unsigned n) {
      for (size_t i = 0; i < words.size() && 2 * i + 1 < n; ++i) {
        v[2 * i] = static_cast<uint8_t>(words[i]);
        v[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
      }
      return 1;
    });
  }
  // The requests of a code the server received, with the connection each came on.
  std::vector<std::pair<Bytes, int>> received(uint8_t code) const {
    std::vector<std::pair<Bytes, int>> out;
    const std::vector<Bytes> q = server_.responder.requests();
    const std::vector<int> peers = server_.responder.requestPeers();
    for (size_t i = 0; i < q.size(); ++i)
      if (q[i].size() > regpack::kCodePos && q[i][regpack::kCodePos] == code) out.push_back({q[i], peers[i]});
    return out;
  }
  static uint32_t addressOf(const Bytes& request) {
    auto a = VRegAddr::fromBytes(std::span<const uint8_t>(request).subspan(11, VRegAddr::kSize));
    return a ? a->address : 0xFFFFFFFFu;
  }
};

TEST_F(Transfers, ATimerFiringAgainWhileItsWriteWaitsQueuesNothing) {
  const std::vector<int> at = openRecords({plcWord(kNativeId, 100, 2)});
  VDataTranReg reg;
  ASSERT_EQ(initAt(reg, at[0]), 1);
  ASSERT_NE(reg.buf, nullptr);
  EXPECT_EQ(reg.buf->valueBytes(), 4u);
  EXPECT_EQ(reg.buf->refCount.load(), 2);  // the table's and the register's
  EXPECT_EQ(reg.dest, plcWord(kNativeId, 100, 2));

  Gate gate;
  server_.responder.push(gate.held());
  fillWords(reg, {0x1111, 0x2222});
  EXPECT_EQ(reg.sendTranDataRequest(), 1);
  ASSERT_TRUE(gate.waitArrived());
  EXPECT_EQ(reg.buf->refCount.load(), 3);
  // The write is not answered yet: the second action queues nothing and still succeeds.
  fillWords(reg, {0x3333, 0x4444});
  EXPECT_EQ(reg.sendTranDataRequest(), 1);
  EXPECT_EQ(datatranList.count(), 1);
  EXPECT_EQ(reg.buf->refCount.load(), 3);
  gate.release();
  ASSERT_TRUE(eventually([&] { return transfersIdle() && reg.buf->refCount.load() == 2; }));
  // The value that was copied out before the send.
  EXPECT_EQ(server_.responder.word(100), 0x1111);
  EXPECT_EQ(server_.responder.word(101), 0x2222);
  auto writes = received(regpack::REALTIME_WRITE);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(addressOf(writes[0].first), 100u);
  // On the timers' own channel.
  EXPECT_EQ(writes[0].second, channelPort(kNativeId, VComObj::kChanDataTranTimer));
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanDataTranCopy), -1);
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanMain), -1);

  // Once done, the next action writes the value the buffer holds now.
  EXPECT_EQ(reg.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && server_.responder.word(100) == 0x3333; }));
  EXPECT_EQ(server_.responder.word(101), 0x4444);
  EXPECT_EQ(received(regpack::REALTIME_WRITE).size(), 2u);
}

TEST_F(Transfers, TimersOfOneRecordShareABufferAndEachStillTransfers) {
  const std::vector<int> at = openRecords({plcWord(kNativeId, 200, 1), plcWord(kNativeId, 210, 1)});
  auto a = std::make_unique<VDataTranReg>();
  auto b = std::make_unique<VDataTranReg>();
  ASSERT_EQ(initAt(*a, at[0]), 1);
  ASSERT_EQ(initAt(*b, at[0]), 1);
  ASSERT_EQ(a->buf, b->buf);
  VDataTranBuf* shared = a->buf;
  EXPECT_EQ(shared->refCount.load(), 3);
  EXPECT_EQ(VDataTranReg::lookupDataTranBufHashTab(static_cast<unsigned>(at[0])), shared);
  // Another record has its own.
  VDataTranReg other;
  ASSERT_EQ(initAt(other, at[1]), 1);
  EXPECT_NE(other.buf, shared);

  // With two users the buffer's count is above 2, yet both timers' actions are written.
  fillWords(*a, {0x0A0A});
  EXPECT_EQ(a->sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && server_.responder.word(200) == 0x0A0A; }));
  fillWords(*b, {0x0B0B});
  EXPECT_EQ(b->sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && server_.responder.word(200) == 0x0B0B; }));
  EXPECT_EQ(received(regpack::REALTIME_WRITE).size(), 2u);
  EXPECT_EQ(shared->refCount.load(), 3);

  // Deleting one leaves the buffer to the other.
  a.reset();
  EXPECT_EQ(shared->refCount.load(), 2);
  fillWords(*b, {0x0C0C});
  EXPECT_EQ(b->sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && server_.responder.word(200) == 0x0C0C; }));
  // The last one gone, the buffer stays in the table with its value for the window's next opening.
  b.reset();
  EXPECT_EQ(shared->refCount.load(), 1);
  VDataTranReg again;
  ASSERT_EQ(initAt(again, at[0]), 1);
  EXPECT_EQ(again.buf, shared);
  uint8_t v[2] = {};
  EXPECT_EQ(shared->copyOut(v, sizeof v), 2u);
  EXPECT_EQ(v[0], 0x0C);
}

TEST_F(Transfers, NoBufferNoWriteAndADestinationPastTheBufferIsRefused) {
  // An empty destination gets no buffer: its actions do nothing and succeed.
  const std::vector<int> at = openRecords({plcWord(kNativeId, 300, 0), plcWord(kNativeId, 310, 1)});
  VDataTranReg none;
  EXPECT_EQ(initAt(none, at[0]), 0);
  EXPECT_EQ(none.buf, nullptr);
  EXPECT_EQ(none.sendTranDataRequest(), 1);
  // A record the file does not hold in full.
  VDataTranReg cut;
  ASSERT_EQ(std::fseek(pfile, 0, SEEK_END), 0);
  EXPECT_EQ(cut.init(12345), 0);
  EXPECT_EQ(cut.buf, nullptr);
  // A destination moved to more bytes than the buffer holds is refused, nothing queued.
  VDataTranReg reg;
  ASSERT_EQ(initAt(reg, at[1]), 1);
  reg.dest.count = 2;
  EXPECT_EQ(reg.sendTranDataRequest(), 0);
  EXPECT_FALSE(reg.buf->pending.load());
  EXPECT_EQ(reg.buf->refCount.load(), 2);
  EXPECT_TRUE(transfersIdle());
  EXPECT_EQ(server_.responder.requestCount(), 0u);
}

TEST_F(Transfers, TheReaperFreesOnlyUnusedBuffersAndStopsAtTheNormalLevel) {
  // Destinations of 300 words: buffers of the large-block path, each counted in the used size.
  std::vector<VRegAddr> dests;
  for (int i = 0; i < 4; ++i) dests.push_back(plcWord(kNativeId, 1000 + 300 * static_cast<uint32_t>(i), 300));
  const std::vector<int> at = openRecords(dests);
  std::vector<std::unique_ptr<VDataTranReg>> regs;
  std::vector<VDataTranBuf*> bufs;
  for (int off : at) {
    regs.push_back(std::make_unique<VDataTranReg>());
    ASSERT_EQ(initAt(*regs.back(), off), 1);
    bufs.push_back(regs.back()->buf);
  }
  const uint32_t one = VSysHeapRecord::recordedSize(bufs[0]);
  ASSERT_GT(one, 600u);
  // The first three windows closed; the fourth still uses its buffer.
  for (int i = 0; i < 3; ++i) regs[static_cast<size_t>(i)].reset();
  auto present = [&](int i) {
    return VDataTranReg::lookupDataTranBufHashTab(static_cast<unsigned>(at[static_cast<size_t>(i)])) !=
           nullptr;
  };

  // Normal again after two buffers: the two least recently used go, the pass stops.
  const uint64_t used = VSysHeapRecord::usedSize();
  VSysHeapRecord::setMarks(HeapMarks{uint64_t{1} << 40, used - 2 * uint64_t{one} + 1});
  EXPECT_EQ(VDataTranReg::reapDataTranBuf(), 1);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used - 2 * uint64_t{one});
  // (Looking up moves a buffer to the recent end, so the checks come after the pass.)
  EXPECT_FALSE(present(0));
  EXPECT_FALSE(present(1));
  EXPECT_TRUE(present(2));
  EXPECT_TRUE(present(3));

  // Never normal: every unused buffer goes, the one in use stays, and the pass reports failure.
  VSysHeapRecord::setMarks(HeapMarks{uint64_t{1} << 40, 0});
  EXPECT_EQ(VDataTranReg::reapDataTranBuf(), 0);
  EXPECT_FALSE(present(2));
  EXPECT_TRUE(present(3));
  EXPECT_EQ(regs[3]->buf->refCount.load(), 2);

  // A queued transfer holds its buffer too; the reaper of the heap's pass (table 4) leaves it.
  regs.clear();
  std::vector<VRegAddr> one_word = {plcWord(kNativeId, 50, 300)};
  const std::vector<int> at2 = openRecords(one_word);
  VDataTranReg reg;
  ASSERT_EQ(initAt(reg, at2[0]), 1);
  Gate gate;
  server_.responder.push(gate.held());
  ASSERT_EQ(reg.sendTranDataRequest(), 1);
  VDataTranBuf* queued = reg.buf;
  reg.release();
  EXPECT_EQ(queued->refCount.load(), 2);
  ReapMemorys();
  EXPECT_EQ(VDataTranReg::lookupDataTranBufHashTab(static_cast<unsigned>(at2[0])), queued);
  gate.release();
  ASSERT_TRUE(eventually([&] { return transfersIdle() && queued->refCount.load() == 1; }));
  ReapMemorys();
  EXPECT_EQ(VDataTranReg::lookupDataTranBufHashTab(static_cast<unsigned>(at2[0])), nullptr);
}

// ---- the buttons' copies ----

TEST_F(Transfers, ACopyBetweenThisPanelsWordsIsDoneAtOnce) {
  setLw(100, 0x1234);
  setLw(101, 0x5678);
  setLw(200, 0);
  setLw(201, 0);
  const VDataTranParam p{ownLwAddr(100, 2), ownLwAddr(200, 2)};
  EXPECT_EQ(p.useSocked(), 0);
  EXPECT_EQ(p.sendTranDataRequest(), 1);
  // Written when the call returns, nothing queued, no server asked.
  EXPECT_EQ(static_cast<uint16_t>(lwAt(200)), 0x1234);
  EXPECT_EQ(static_cast<uint16_t>(lwAt(201)), 0x5678);
  EXPECT_TRUE(datatranExList.empty());
  EXPECT_EQ(isSlotBusy(kSlotDataTranEx), 0);
  // A shorter destination takes the source's first words.
  EXPECT_EQ((VDataTranParam{ownLwAddr(100, 2), ownLwAddr(300, 1)}.sendTranDataRequest()), 1);
  EXPECT_EQ(static_cast<uint16_t>(lwAt(300)), 0x1234);
  EXPECT_EQ(lwAt(301), 0);
  EXPECT_EQ(server_.responder.requestCount(), 0u);
}

TEST_F(Transfers, CopiesThatCannotBeMadeWriteNothingAndGiveZero) {
  setLw(200, 7);
  setLw(201, 7);
  struct Case {
    const char* what;
    VDataTranParam p;
  } cases[] = {
      // Words of four bytes are no element size of the local words: the read is refused.
      {"source read refused", {regcomm_test::regAddr(255, 4, 100, 1, kNativeId), ownLwAddr(200, 2)}},
      {"destination longer than the source", {ownLwAddr(100, 1), ownLwAddr(200, 2)}},
      {"destination longer, through a link", {plcWord(kNativeId, 10, 1), ownLwAddr(200, 2)}},
      {"empty source", {ownLwAddr(100, 0), ownLwAddr(200, 0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.sendTranDataRequest(), 0) << c.what;
    EXPECT_EQ(c.p.exe(), 0) << c.what;
    EXPECT_EQ(lwAt(200), 7) << c.what;
    EXPECT_EQ(lwAt(201), 7) << c.what;
  }
  EXPECT_TRUE(datatranExList.empty());

  // Through the worker: the server refuses the read, so the destination is not written.
  server_.responder.setWord(10, 0x4444);
  server_.responder.push(act::status(3));
  const VDataTranParam p{plcWord(kNativeId, 10, 1), ownLwAddr(200, 1)};
  EXPECT_EQ(p.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle(); }));
  EXPECT_EQ(lwAt(200), 7);
  EXPECT_TRUE(received(regpack::REALTIME_WRITE).empty());
  // A copy into a server's register whose write fails reports it (exe, as the worker runs it).
  setLw(100, 0x2A2A);
  server_.responder.push(act::status(3));
  EXPECT_EQ((VDataTranParam{ownLwAddr(100, 1), plcWord(kNativeId, 20, 1)}.exe()), 0);
  EXPECT_EQ(server_.responder.word(20), 0);
}

TEST_F(Transfers, AButtonPressedTwiceQuicklyCopiesOnce) {
  setLw(200, 0);
  server_.responder.setWord(10, 0xBEEF);
  server_.responder.setWord(11, 0xCAFE);
  Gate gate;
  server_.responder.push(gate.held());
  const VDataTranParam press{plcWord(kNativeId, 10, 1), ownLwAddr(200, 1)};
  EXPECT_EQ(press.useSocked(), 1);
  EXPECT_EQ(press.sendTranDataRequest(), 1);
  ASSERT_TRUE(gate.waitArrived());
  // Still being copied: the second press gives 0; another button's copy is queued.
  EXPECT_EQ(press.sendTranDataRequest(), 0);
  const VDataTranParam other{plcWord(kNativeId, 11, 1), ownLwAddr(201, 1)};
  EXPECT_EQ(other.sendTranDataRequest(), 1);
  EXPECT_EQ(other.sendTranDataRequest(), 0);
  EXPECT_EQ(datatranExList.count(), 2);
  gate.release();
  ASSERT_TRUE(eventually([&] { return transfersIdle(); }));
  EXPECT_EQ(static_cast<uint16_t>(lwAt(200)), 0xBEEF);
  EXPECT_EQ(static_cast<uint16_t>(lwAt(201)), 0xCAFE);
  const auto reads = received(regpack::REALTIME_READ);
  ASSERT_EQ(reads.size(), 2u);
  for (const auto& r : reads) EXPECT_EQ(r.second, channelPort(kNativeId, VComObj::kChanDataTranCopy));
  EXPECT_EQ(channelPort(kNativeId, VComObj::kChanDataTranTimer), -1);
  // Done: the same button copies again.
  server_.responder.setWord(10, 0x0101);
  EXPECT_EQ(press.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([&] { return transfersIdle() && lwAt(200) == 0x0101; }));
}

TEST_F(Transfers, AFullRingRefusesTheCopy) {
  Gate gate;
  server_.responder.push(gate.held());
  // The ring holds 63; the first stays in it while it is copied.
  for (int i = 0; i < 63; ++i) {
    const VDataTranParam p{plcWord(kNativeId, static_cast<uint32_t>(i), 1), ownLwAddr(400, 1)};
    ASSERT_EQ(p.sendTranDataRequest(), 1) << i;
    if (i == 0) {
      ASSERT_TRUE(gate.waitArrived());
    }
  }
  EXPECT_EQ((VDataTranParam{plcWord(kNativeId, 63, 1), ownLwAddr(400, 1)}.sendTranDataRequest()), 0);
  gate.release();
  ASSERT_TRUE(eventually([&] { return transfersIdle(); }, 20s));
}

}  // namespace
}  // namespace datatran_test
