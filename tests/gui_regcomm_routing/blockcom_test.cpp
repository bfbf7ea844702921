// The block communication with its thread against the loopback server: items per slice, logged in
// once with this panel's own server and never with another panel's, polled, withdrawn and deleted
// once nobody asks; masked ports, invalid answers and the answer budget.
#include <chrono>

#include "routing_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace routing_test {
namespace {

using namespace std::chrono_literals;
using client_test::FakeServer;
namespace act = client_test::act;
using Clock = std::chrono::steady_clock;

class BlockThread : public RoutingBoard {
 protected:
  void SetUp() override {
    RoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kNativeId, server_.port()), client_test::ipRow(kRemoteId, server_.port())});
    for (uint32_t i = 0; i < 8000; ++i) server_.responder.setWord(i, static_cast<uint16_t>(0x1000 + i));
    startBlockThread();
  }
  void TearDown() override {
    stopBlockThread();
    server_.stop();
    RoutingBoard::TearDown();
  }

  struct Caller {
    std::vector<VRegAddr> list;
    int key;
    std::vector<uint8_t> records;
    int last = -1;
    Caller(std::vector<VRegAddr> l, int k) : list(std::move(l)), key(k), records(recordBytes(list), 0xEE) {}
    int turn() {
      last = VComObj::TheComObj(list[0])->recvBlockCommDat(list.data(), static_cast<unsigned>(list.size()),
                                                           records.data(), key);
      return last;
    }
    const uint8_t* rec(size_t i) const { return records.data() + recordAt(list, i); }
    // Every record valid with the server's words (address-based).
    bool allValid() const {
      for (size_t i = 0; i < list.size(); ++i) {
        const uint8_t* r = rec(i);
        if (r[0] != 1) return false;
        for (int w = 0; w < list[i].count; ++w)
          if (le16(r + 1 + 2 * w) != 0x1000 + list[i].address + static_cast<uint32_t>(w)) return false;
      }
      return true;
    }
  };
  // Turns of the callers every 10 ms until pred holds.
  static bool turnUntil(std::vector<Caller*> callers, const std::function<bool()>& pred,
                        std::chrono::milliseconds timeout = 5s) {
    return eventually(
        [&] {
          for (Caller* c : callers) c->turn();
          return pred();
        },
        timeout);
  }
  // The requests of a code, decoded.
  std::vector<regpack::Request> requestsOf(uint8_t code) const {
    std::vector<regpack::Request> out;
    for (const Bytes& b : server_.responder.requests()) {
      std::optional<regpack::Request> r = regpack::decodeRequest(b);
      if (r && r->code == code) out.push_back(*r);
    }
    return out;
  }

  FakeServer server_;
};

TEST_F(BlockThread, ItemsAreLoggedInPolledAndDeletedWhenNobodyAsks) {
  Caller native(wordList(kNativeId, 500), 7);
  Caller remote(wordList(kRemoteId, 10, 1, 2, 4), 8);
  // The first turn makes the items and leaves the records alone.
  EXPECT_EQ(native.turn(), 1);
  EXPECT_EQ(remote.turn(), 1);
  EXPECT_TRUE(std::all_of(native.records.begin(), native.records.end(), [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(VComBase::ItemCount(), 4);
  ASSERT_TRUE(turnUntil({&native, &remote}, [&] { return native.allValid() && remote.allValid(); }))
      << VComBase::ItemCount();
  EXPECT_EQ(native.last, 1);
  // Keep asking a while: no item logs in twice.
  turnUntil(
      {&native, &remote}, [] { return false; }, 500ms);
  const std::vector<regpack::Request> logins = requestsOf(regpack::REG_REGISTER);
  ASSERT_EQ(logins.size(), 3u);
  std::vector<size_t> sizes;
  for (const regpack::Request& r : logins) {
    sizes.push_back(r.addrs.size());
    for (const VRegAddr& a : r.addrs) EXPECT_EQ(a.serverId, kNativeId);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 240, 240}));
  // The other panel's item is polled all the same.
  bool remotePolled = false;
  for (const regpack::Request& r : requestsOf(regpack::BLOCK_READ))
    remotePolled |= !r.addrs.empty() && r.addrs[0].serverId == kRemoteId;
  EXPECT_TRUE(remotePolled);

  // Nobody asks any more: withdrawn (this panel's items only) and deleted about 31 ticks later.
  const auto quiet = Clock::now();
  ASSERT_TRUE(eventually([] { return VComBase::ItemCount() == 0; }, 8s));
  const auto took = Clock::now() - quiet;
  EXPECT_GE(took, 2700ms);
  EXPECT_LE(took, 6s);
  const std::vector<regpack::Request> logouts = requestsOf(regpack::REG_UNREGISTER);
  ASSERT_EQ(logouts.size(), 3u);
  for (const regpack::Request& r : logouts)
    for (const VRegAddr& a : r.addrs) EXPECT_EQ(a.serverId, kNativeId);

  // Asking again makes new items, logged in anew.
  native.turn();
  EXPECT_EQ(VComBase::ItemCount(), 3);
  ASSERT_TRUE(eventually([&] { return requestsOf(regpack::REG_REGISTER).size() == 6; }, 3s));
}

TEST_F(BlockThread, MaskedPortIsLeftOutOfTheRequest) {
  maskBit(VPlcMask::kPortMask, 5);
  Caller c({plcWord(kNativeId, 0, 1, 2), plcWord(kNativeId, 1, 1, 5), plcWord(kNativeId, 2, 1, 2)}, 3);
  ASSERT_TRUE(turnUntil({&c}, [&] { return c.rec(0)[0] == 1 && c.rec(2)[0] == 1; }));
  EXPECT_EQ(le16(c.rec(0) + 1), 0x1000);
  EXPECT_EQ(le16(c.rec(2) + 1), 0x1002);
  EXPECT_EQ(c.rec(1)[0], 0);
  EXPECT_EQ(c.rec(1)[1], 0xEE);
  for (uint8_t code : {regpack::REG_REGISTER, regpack::BLOCK_READ})
    for (const regpack::Request& r : requestsOf(code))
      EXPECT_EQ(r.addrs, (std::vector<VRegAddr>{c.list[0], c.list[2]})) << int(code);
  ASSERT_NE(record(c.list[1]), nullptr);
  EXPECT_NE(record(c.list[1])->lastRequestTick, 0u);
}

TEST_F(BlockThread, InvalidStoredAnswerGivesZeroAndTheThreadReconnects) {
  Caller c(wordList(kNativeId, 3), 5);
  ASSERT_TRUE(turnUntil({&c}, [&] { return c.allValid(); }));
  EXPECT_EQ(server_.accepts(), 1);
  server_.responder.pushN(3, act::wrongSum());
  bool sawZero = false;
  ASSERT_TRUE(eventually(
      [&] {
        sawZero |= c.turn() == 0;
        return sawZero;
      },
      3s, 2ms));
  // The caller keeps its values; the block thread drops the connection and makes a new one.
  EXPECT_TRUE(c.allValid());
  ASSERT_TRUE(turnUntil(
      {&c}, [&] { return server_.accepts() >= 2; }, 3s));
  server_.responder.setWord(1, 0xBEEF);
  ASSERT_TRUE(turnUntil(
      {&c}, [&] { return le16(c.rec(1) + 1) == 0xBEEF && c.last == 1; }, 3s));
}

TEST_F(BlockThread, AnswerBudgetCutsLargeBlocks) {
  Caller c(wordList(kNativeId, 200, 20), 9);
  ASSERT_TRUE(turnUntil({&c}, [&] { return c.allValid(); }));
  std::vector<size_t> polled;
  for (const regpack::Request& r : requestsOf(regpack::BLOCK_READ)) polled.push_back(r.addrs.size());
  std::sort(polled.begin(), polled.end());
  polled.erase(std::unique(polled.begin(), polled.end()), polled.end());
  EXPECT_EQ(polled, (std::vector<size_t>{20, 90}));
}

}  // namespace
}  // namespace routing_test
