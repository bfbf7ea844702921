// The bit set button's writes on a PLC bit of a communication server, as a scripted loopback
// server receives them: queued writes and the presses that wait for them, the inversion that waits
// for a valid value, and the momentary press held or tapped.
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VCmpMultimode.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tools/projectbuilder/wordmodes.h"

namespace bitmode_test {
namespace {

namespace act = client_test::act;

struct Seen {
  int code;
  uint32_t address;
  int32_t value;  // the written bit, or the read-change-write operation; -1 for none
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.code << ", " << s.address << ", " << s.value << "}";
}

class BitmodeLink : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
  }
  void TearDown() override {
    BitEnv::TearDown();
    server_.stop();
  }
  VCmpBitmodeSet* openButton(uint16_t mode, uint32_t bit) {
    pb::BitSetDesc d;
    d.face = face(10, 10, plcBit(bit));
    d.mode = mode;
    openWindow({{0x301, setButton(d)}});
    return cmp<VCmpBitmodeSet>(0);
  }
  // The requests the server received since the last call, block reads left out.
  std::vector<Seen> seen() {
    std::vector<Seen> out;
    const auto reqs = server_.responder.requests();
    for (size_t i = taken_; i < reqs.size(); ++i) {
      const auto& r = reqs[i];
      const int code = r[regpack::kCodePos];
      if (code < regpack::REALTIME_READ || code > regpack::READ_CHANGE_WRITE_CHECK) continue;
      const VRegAddr a = VRegAddr::decode(r.data() + 11);
      int32_t v = -1;
      if (code == regpack::REALTIME_WRITE && r.size() > 27) v = r[27] & 1;
      if ((code == regpack::READ_CHANGE_WRITE || code == regpack::READ_CHANGE_WRITE_CHECK) && r.size() >= 31)
        v = static_cast<int32_t>(byteio::get_u32le(r.data() + 27));
      out.push_back({code, a.address, v});
    }
    taken_ = reqs.size();
    return out;
  }
  client_test::FakeServer server_;
  size_t taken_ = 0;
};

TEST_F(BitmodeLink, PressesWhileAWriteIsQueuedWaitInTheRing) {
  VCmpBitmodeSet* c = openButton(0, 40);
  ASSERT_NE(c, nullptr);
  tick();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
  press(c);
  c->buttonUpingCmp();
  EXPECT_FALSE(c->ringEmpty());
  // The scan leaves the press waiting while the first write is queued.
  tick();
  EXPECT_FALSE(c->ringEmpty());
  passes(c);
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 40, 1}}));
  tick();
  EXPECT_TRUE(c->ringEmpty());
  passes(c);
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 40, 1}}));
  // More than three presses while one is queued: the extra ones are dropped.
  press(c);
  for (int i = 0; i < 5; ++i) press(c);
  passes(c);
  int written = 1;
  for (int i = 0; i < 6; ++i) {
    tick();
    if (VCmpMessage::IncludeWrRegItem(c)) ++written;
    passes(c);
  }
  EXPECT_EQ(written, 4);
  EXPECT_EQ(seen().size(), 4u);
}

TEST_F(BitmodeLink, InversionWaitsForAValidValueOnce) {
  VCmpBitmodeSet* c = openButton(2, 41);
  ASSERT_NE(c, nullptr);
  const VCommParts* p = c->theReg();
  // The block read is left out: the tests set the buffer.
  p->row->filled = 0;
  setBuffer(p, 2, 0);
  turn();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(c->writeResult, 2);
  tick();
  tick();
  passes(c);
  EXPECT_TRUE(seen().empty());
  setBuffer(p, 1, 1);
  tick();
  passes(c);
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 41, 0}}));
  tick();
  tick();
  passes(c);
  EXPECT_TRUE(seen().empty()) << "inverted once";
}

TEST_F(BitmodeLink, MomentaryTappedSendsOnePulse) {
  VCmpBitmodeSet* c = openButton(3, 42);
  ASSERT_NE(c, nullptr);
  tick();
  press(c);
  turn();
  c->buttonUpingCmp();
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(seen(), (std::vector<Seen>{{9, 42, 256}}));
  // A pulse still in progress is polled with code 10 until it is done.
  server_.responder.push(act::status(1));
  server_.responder.push(act::status(1));
  server_.responder.push(act::status(1));
  server_.responder.push(act::rcwState(0));
  tick();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(c->writeResult, 3);
  // No press is taken while the pulse is pending.
  press(c);
  EXPECT_TRUE(c->ringEmpty());
  c->buttonUpingCmp();
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(seen(), (std::vector<Seen>{{9, 42, 256}, {10, 42, 256}, {10, 42, 256}, {10, 42, 256}}));
  EXPECT_EQ(c->writeResult, 1);
  EXPECT_EQ(c->stamp, 0u);
}

TEST_F(BitmodeLink, MomentaryHeldWritesOneOnceAndZeroOnce) {
  VCmpBitmodeSet* c = openButton(3, 43);
  ASSERT_NE(c, nullptr);
  // The 1 is pending twice, then written; the 0 fails.
  server_.responder.push(act::status(1));
  server_.responder.push(act::status(1));
  server_.responder.push(act::done());
  server_.responder.push(act::status(3));
  tick();
  press(c);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 43, 1}, {7, 43, -1}, {7, 43, -1}}));
  // Refused while held: the ring is empty but the locking press is open.
  c->buttonUpingCmp();
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 43, 0}}));
  EXPECT_EQ(c->writeResult, 0);
  // A failed write leaves the next press free.
  tick();
  press(c);
  EXPECT_FALSE(c->ringEmpty());
  tick();
  c->buttonUpingCmp();
  EXPECT_EQ(seen(), (std::vector<Seen>{{5, 43, 1}, {5, 43, 0}}));
}

// The word set button's steps go to the server as read-change-writes: operation 8 (add, up to
// the bound) for modes 8 and 10, 3 (subtract, down to the bound) for 9, with p0-p3 behind it; a
// repeat step waits while the previous one is still queued.
TEST_F(BitmodeLink, WordSetStepsAreServerReadChangeWrites) {
  struct Case {
    uint16_t mode;
    int32_t op;
  };
  for (const Case& k : {Case{8, 8}, Case{9, 3}, Case{10, 8}}) {
    SCOPED_TRACE(k.mode);
    pb::WordSetDesc d;
    d.face = face(10, 10, client_test::plcWord(kRemoteId, 50));
    d.mode = k.mode;
    d.p = {5, 100, 2, 1};
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow({{0x302, [d](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, d, 26, end); }}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpMultimodeSet>(0);
    ASSERT_NE(c, nullptr);
    tick();
    press(c);
    ASSERT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
    if (k.mode == 10) {
      // Held past the delay of 2 ticks while the first step is still queued: the next one waits.
      for (int i = 0; i < 4; ++i) tick();
      EXPECT_EQ(c->repeat, VCmpMultimodeSet::kWaiting);
    }
    passes(c);
    const auto reqs = server_.responder.requests();
    ASSERT_FALSE(reqs.empty());
    const auto& r = reqs.back();
    ASSERT_GE(r.size(), 27u + 20u);
    EXPECT_EQ(r[regpack::kCodePos], regpack::READ_CHANGE_WRITE);
    const int32_t want[] = {k.op, 5, 100, 2, 1};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(static_cast<int32_t>(byteio::get_u32le(r.data() + 27 + 4 * i)), want[i]) << i;
    if (k.mode == 10) {
      // The waiting step goes once the first has left the queue.
      tick();
      EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
      EXPECT_EQ(c->repeat, VCmpMultimodeSet::kRepeating);
      passes(c);
    }
    c->buttonUpingCmp();
  }
}

}  // namespace
}  // namespace bitmode_test
