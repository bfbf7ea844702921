// The data-transfer button on stepped main-loop turns: the requests it builds (from its record or
// its parameter register), as the data-transfer worker carries them to a scripted loopback server,
// and the trigger bit's edges.
#include "gui/components/VCmpDataTranEx.h"
#include "gui/regcomm/VDataTran.h"
#include "shared/com_port_record.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tests/gui_regcomm_datatran/datatran_env.h"
#include "tools/projectbuilder/recipes.h"

namespace bitmode_test {
namespace {

using DT = VCmpDataTranEx;

struct Seen {
  int code;
  uint32_t address;
  int count;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.code << ", " << s.address << ", " << s.count << "}";
}

VRegAddr plc(uint32_t address, int16_t count, uint8_t elemBytes = 2) {
  VRegAddr a = client_test::plcWord(kRemoteId, address, count);
  a.elemBytes = elemBytes;
  return a;
}

constexpr uint32_t kParam = 900, kTrigger = 950;

VRegAddr paramWords(int16_t count) {
  VRegAddr a = plc(kParam, count);
  a.flags = kRegFlagUnsigned;
  return a;
}

class DataTranLink : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
    for (uint8_t port = 0; port < 3; ++port) {
      ComPortRecord r = ComPortRecord::launcherDefault(port);
      r.driverNo = 7;
      r.maxWords = 32;
      r.maxBits = 64;
      glob_com_info.push_back(VComInfo(r));
    }
  }
  void TearDown() override {
    EXPECT_EQ(VDataTranReg::stopWorkers(), 1);
    BitEnv::TearDown();
    server_.stop();
    glob_com_info.clear();
  }
  DT* openButton(const pb::DataTranButtonDesc& d) {
    openWindow(
        {{0x30e, [d](uint32_t at, uint32_t* end) { return pb::dataTranButtonRecords(at, d, 26, end); }}});
    return cmp<DT>(0);
  }
  // The parameter and trigger registers are the server's; the tests set their window buffer
  // records (the block read is left out).
  static void ownBuffer(const VCommParts* p) {
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->row, nullptr);
    p->row->filled = 0;
  }
  // The parameter register's elements and status in its window buffer record.
  void setParam(DT* c, uint8_t status, const std::vector<int32_t>& elems, unsigned bytes) {
    const VCommParts* p = c->regs[DT::kGroupParam].part;
    ownBuffer(p);
    uint8_t* rec = p->row->getObjBuf(p->slot);
    rec[0] = status;
    VRegBuf view(p->addr, static_cast<void*>(rec + 1), bytes);
    for (size_t i = 0; i < elems.size(); ++i) view.set(static_cast<int>(i), elems[i]);
  }
  void setTrigger(DT* c, int v) {
    const VCommParts* t = c->regs[DT::kGroupTrigger].part;
    ownBuffer(t);
    setBuffer(t, 1, v);
  }
  // What the worker asked of the server once it has nothing left: the words read and written.
  // The bits the button wrote back to the trigger go to writeBacks.
  std::vector<Seen> seen() {
    EXPECT_TRUE(datatran_test::eventually(datatran_test::transfersIdle));
    std::vector<Seen> out;
    const auto reqs = server_.responder.requests();
    for (size_t i = taken_; i < reqs.size(); ++i) {
      const int code = reqs[i][regpack::kCodePos];
      if (code != regpack::REALTIME_READ && code != regpack::REALTIME_WRITE) continue;
      const VRegAddr a = VRegAddr::decode(reqs[i].data() + 11);
      if (a.elemBytes == 0)
        writeBacks.push_back(reqs[i].size() > 27 ? reqs[i][27] & 1 : -1);
      else
        out.push_back({code, a.address, a.count});
    }
    taken_ = reqs.size();
    return out;
  }
  std::vector<int> writeBacks;

  client_test::FakeServer server_;
  size_t taken_ = 0;
};

// One press: the request from the record and the parameter register, as the server sees it.
struct PressCase {
  const char* name;
  uint32_t options;
  VRegAddr src, dst;
  std::vector<int32_t> param;  // the parameter register's elements; empty: not valid
  int result;
  std::vector<Seen> want;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class DataTranPress : public DataTranLink, public ::testing::WithParamInterface<PressCase> {};

TEST_P(DataTranPress, RequestAsTheServerSeesIt) {
  const PressCase& k = GetParam();
  pb::DataTranButtonDesc d;
  d.face = face(10, 10, k.src);
  d.options = k.options;
  d.dest = k.dst;
  d.param = paramWords(4);
  DT* c = openButton(d);
  ASSERT_NE(c, nullptr);
  const unsigned bytes = (k.options & DT::kParamFourBytes) != 0 ? 4 : 2;
  if ((k.options & DT::kParamAny) != 0) setParam(c, k.param.empty() ? 0 : 1, k.param, bytes);
  tick();
  EXPECT_EQ(press(c), k.result);
  c->buttonUpingCmp();
  EXPECT_EQ(seen(), k.want);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, DataTranPress,
    ::testing::Values(
        // The record's own block.
        PressCase{"FromTheRecord", 0, plc(100, 4), plc(300, 4), {}, 1, {{4, 100, 4}, {5, 300, 4}}},
        // Bits 4 and 6 with two 16-bit words: the source address, then the count in words.
        PressCase{"SourceAndCount",
                  DT::kParamSource | DT::kParamCount,
                  plc(100, 1),
                  plc(300, 1),
                  {120, 4},
                  1,
                  {{4, 120, 4}, {5, 300, 4}}},
        // A source of 4-byte elements takes half the word count.
        PressCase{"FourByteSourceHalfTheWords",
                  DT::kParamSource | DT::kParamCount,
                  plc(100, 1, 4),
                  plc(300, 1),
                  {120, 4},
                  1,
                  {{4, 120, 2}, {5, 300, 4}}},
        // 3 words for a destination of 1-byte elements: 6 elements there.
        PressCase{"ThreeWordsToOneByteElements",
                  DT::kParamCount,
                  plc(100, 1),
                  plc(300, 1, 1),
                  {3},
                  1,
                  {{4, 100, 3}, {5, 300, 6}}},
        // The destination from the parameter register, 4-byte elements.
        PressCase{"DestinationFromFourByteElements",
                  DT::kParamFourBytes | DT::kParamDest | DT::kParamCount,
                  plc(100, 1),
                  plc(300, 1),
                  {500, 2},
                  1,
                  {{4, 100, 2}, {5, 500, 2}}},
        // A negative count becomes 0: nothing to copy, nothing asked.
        PressCase{"NegativeCountIsZero", DT::kParamCount, plc(100, 1), plc(300, 1), {-5}, 2, {}},
        // Refused, nothing queued or written: no valid parameter, a count beyond the 16-bit element
        // count, a destination longer than its source.
        PressCase{"NoValidParameter", DT::kParamSource, plc(100, 4), plc(300, 4), {}, 2, {}},
        PressCase{"CountOf40000WordsRefused",
                  DT::kParamFourBytes | DT::kParamCount,
                  plc(100, 1),
                  plc(300, 1),
                  {40000},
                  2,
                  {}},
        PressCase{"LongerDestinationRefused", 0, plc(100, 2), plc(300, 4), {}, 2, {}}),
    [](const ::testing::TestParamInfo<PressCase>& i) { return std::string(i.param.name); });

// Two presses before the worker took the first request: the second is the same request still
// waiting, refused.
TEST_F(DataTranLink, ASecondPressWhileTheFirstWaitsIsRefused) {
  pb::DataTranButtonDesc d;
  d.face = face(10, 10, plc(100, 4));
  d.dest = plc(300, 4);
  DT* c = openButton(d);
  ASSERT_NE(c, nullptr);
  datatran_test::Gate gate;
  server_.responder.push(gate.held());
  tick();
  EXPECT_EQ(press(c), 1);
  ASSERT_TRUE(gate.waitArrived());
  tick();
  EXPECT_EQ(press(c), 2);
  gate.release();
  EXPECT_EQ(seen(), (std::vector<Seen>{{4, 100, 4}, {5, 300, 4}}));
  tick();
  EXPECT_EQ(press(c), 1) << "free again once copied";
  EXPECT_EQ(seen(), (std::vector<Seen>{{4, 100, 4}, {5, 300, 4}}));
}

// The trigger bit's values turn by turn and the transfers they give; with bit 16 the button writes
// the inverse back first.
struct TriggerCase {
  const char* name;
  uint32_t options;
  std::vector<int> values;  // the trigger bit in the window buffer, one per turn
  int transfers;
  std::vector<int> writeBacks;  // the values written to the trigger
};
void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class DataTranTrigger : public DataTranLink, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(DataTranTrigger, EdgesTransfer) {
  const TriggerCase& k = GetParam();
  pb::DataTranButtonDesc d;
  d.face = face(10, 10, plc(100, 4));
  d.options = k.options;
  d.dest = plc(300, 4);
  d.trigger = plcBit(kTrigger);
  DT* c = openButton(d);
  ASSERT_NE(c, nullptr);
  std::vector<Seen> s;
  for (int v : k.values) {
    setTrigger(c, v);
    tick();
    // A write-back reaches the PLC, whose bit the next read brings into the buffer.
    for (const Seen& x : seen()) s.push_back(x);
    if (!writeBacks.empty() && writeBacks.back() != v) {
      setTrigger(c, writeBacks.back());
      tick();
    }
  }
  for (const Seen& x : seen()) s.push_back(x);
  EXPECT_EQ(s.size(), static_cast<size_t>(2 * k.transfers));
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    EXPECT_EQ(s[i], (Seen{4, 100, 4}));
    EXPECT_EQ(s[i + 1], (Seen{5, 300, 4}));
  }
  EXPECT_EQ(writeBacks, k.writeBacks);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, DataTranTrigger,
    ::testing::Values(
        TriggerCase{"OnAndOffEdges", DT::kOnRising | DT::kOnFalling, {0, 1, 0}, 2, {}},
        TriggerCase{"RisingOnly", DT::kOnRising, {0, 1, 1, 0, 1}, 2, {}},
        TriggerCase{"FallingOnlyAfterAOne", DT::kOnFalling, {0, 0, 1, 0}, 1, {}},
        // Already 1 at the first valid read: a rising edge from the last value 0.
        TriggerCase{"OneAtTheStart", DT::kOnRising, {1}, 1, {}},
        // The write-back to 0 is an edge the rising option does not take.
        TriggerCase{"RisingWithReset", DT::kOnRising | DT::kResetTrigger, {1}, 1, {0}},
        // With both edges each write-back is itself the next edge: the project's
        // setting transfers again on every turn.
        TriggerCase{
            "BothEdgesWithReset", DT::kOnRising | DT::kOnFalling | DT::kResetTrigger, {1}, 2, {0, 1}}),
    [](const ::testing::TestParamInfo<TriggerCase>& i) { return std::string(i.param.name); });

// A trigger while the parameters are not valid is consumed: no transfer then, nor later while the
// bit stays.
TEST_F(DataTranLink, ATriggerWithoutValidParametersIsConsumed) {
  pb::DataTranButtonDesc d;
  d.face = face(10, 10, plc(100, 4));
  d.options = DT::kOnRising | DT::kParamSource;
  d.dest = plc(300, 4);
  d.param = paramWords(1);
  d.trigger = plcBit(kTrigger);
  DT* c = openButton(d);
  ASSERT_NE(c, nullptr);
  setParam(c, 0, {120}, 2);
  setTrigger(c, 1);
  tick();
  EXPECT_EQ(c->lastValue, 1);
  setParam(c, 1, {120}, 2);
  tick();
  tick();
  EXPECT_TRUE(seen().empty());
  setTrigger(c, 0);
  tick();
  setTrigger(c, 1);
  tick();
  EXPECT_EQ(seen(), (std::vector<Seen>{{4, 120, 4}, {5, 300, 4}}));
}

}  // namespace
}  // namespace bitmode_test
