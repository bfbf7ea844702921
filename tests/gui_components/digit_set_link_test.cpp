// The numeric entry on a PLC word of a communication server: Enter queues the value, and the
// scripted loopback server receives one write of the word with it; a refused text sends nothing.
#include "tests/gui_components/entry_env.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace entry_test {
namespace {

class DigitSetLink : public EntryEnv {
 protected:
  void SetUp() override {
    EntryEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(client_test::kRemoteId, server_.port())});
  }
  void TearDown() override {
    EntryEnv::TearDown();
    server_.stop();
  }
  // The written words the server received since the last call: {address, value}.
  std::vector<std::pair<uint32_t, int>> writes() {
    std::vector<std::pair<uint32_t, int>> out;
    const auto reqs = server_.responder.requests();
    for (size_t i = taken_; i < reqs.size(); ++i) {
      const auto& r = reqs[i];
      if (r[regpack::kCodePos] != regpack::REALTIME_WRITE || r.size() < 29) continue;
      const VRegAddr a = VRegAddr::decode(r.data() + 11);
      out.emplace_back(a.address, static_cast<int16_t>(byteio::get_u16le(r.data() + 27)));
    }
    taken_ = reqs.size();
    return out;
  }
  client_test::FakeServer server_;
  size_t taken_ = 0;
};

TEST_F(DigitSetLink, EnterWritesTheValueOnce) {
  pb::DigitEntryDesc d = digitEntry(10, 10, 0);
  d.entry.face.reg = client_test::plcWord(client_test::kRemoteId, 42, 1, 0, 1);
  d.trait.hs = 10000;
  d.trait.ls = 0;
  openEntries({{0x306, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  ASSERT_NE(e, nullptr);
  tick();
  press(e);
  ASSERT_TRUE(e->isInputNow());
  type(e, "100.5");
  EXPECT_EQ(e->dealEnter(), 2) << "above 100.00";
  passes(e);
  EXPECT_TRUE(writes().empty());
  e->dealClear();
  type(e, "12.50");
  EXPECT_EQ(e->dealEnter(), 1);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(e), 1) << "queued for the writer";
  passes(e);
  EXPECT_EQ(writes(), (std::vector<std::pair<uint32_t, int>>{{42, 1250}}));
}

}  // namespace
}  // namespace entry_test
