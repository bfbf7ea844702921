// The background objects' register batches through the real programs: a project whose lists name
// registers of station 1 of this panel's server (the real datahub over the simulated PLC driver),
// of a second server (a loopback server answering as one) and of the panel's own words, read by
// the project reader with the batch operations installed as gui installs them, and main-loop
// turns played as gui plays them. One row per server in ascending tag order, one block read per
// server and pass, the values in the objects' slots.
#include <chrono>
#include <thread>

#include "gui/base/VHash.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/screen/VGlobData.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_history/bkcmp_objects.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tests/gui_regcomm_routing/routing_fixture.h"
#include "tests/gui_sysregs/poll_board.h"
#include "tools/projectbuilder/global_tables.h"

namespace bkcmp_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using List = VBkCmpLists::List;

constexpr int kNative = 1;  // this panel's server id
constexpr int kRemote = 3;  // the second server
constexpr int kOwnTag = VWinCommBuf::kOwnSpacesTag;
constexpr int kType = 3;
constexpr int kLw = 300;

VRegAddr stationWord(uint32_t n) { return client_test::plcWord(kNative, n, 1, 0, 1); }
VRegAddr remoteWords(uint32_t n, int16_t count) { return client_test::plcWord(kRemote, n, count, 0, 1); }
VRegAddr panelWord() {
  VRegAddr a = ownLwAddr(kLw, 1);
  a.serverId = kNative;
  return a;
}

std::vector<uint8_t> addrRecord(const VRegAddr& a) {
  const auto b = a.toBytes();
  return {b.begin(), b.end()};
}

// The objects the test's list readers build, each from a record of its list.
ObjectSet* objects = nullptr;

void readList(List list, int offset) {
  uint8_t b[4];
  if (readProjectAt(static_cast<uint32_t>(offset), b, 4) != 4) return;
  const int32_t n = byteio::get_i32le(b);
  for (int32_t i = 0; i < n; ++i) {
    if (readProjectAt(static_cast<uint32_t>(offset + 4 + 4 * i), b, 4) != 4) return;
    objects->add(list, byteio::get_i32le(b));
  }
}

class BkCmpEndToEnd : public poll_test::PollBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {datahub_it::simPlcPort(0)};
    return o;
  }
  void SetUp() override {
    PollBoard::SetUp();
    if (HasFatalFailure()) return;
    VHashFrm::initHashArray();
    VPLCErrInfo::resetPlcInfos();
    VExComObj::PlcMask.clear();
    VComBase::FreeAllItems();
    timer_info = timer_info.load() + 10000;
    objects = &objs_;

    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0, true));
    ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x0011, 0x0022}));
    pid_ = datahub_it::startDatahub(board_, 0);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(datahub_it::listens(board_)) << board_.console(pid_);
    ASSERT_TRUE(remote_.start());
    remote_.responder.setWord(40, 0x0A0B);
    remote_.responder.setWord(41, 0x0C0D);
    remote_.responder.setWord(60, 0x0E0F);
    const int16_t v = 0x0055;
    ASSERT_EQ(lw().writeLwDat(kLw, &v), 1);

    installBkGrdHooks();
    bkGrdLoadHooks.initPlcCtrlList = [](int off) { readList(List::kPlcCtrl, off); };
    bkGrdLoadHooks.initAlarmList = [](int off) { readList(List::kAlarms, off); };
    bkGrdLoadHooks.initEventList = [](int off) { readList(List::kEvents, off); };
  }
  void TearDown() override {
    if (blockThread_) {
      EXPECT_EQ(VComBase::StopBlockCom(), 1);
    }
    ticker_.stop();
    if (pid_ > 0) board_.stopProgram(pid_);
    remote_.stop();
    objs_.reset();
    objects = nullptr;
    VComBase::FreeAllItems();
    bkGrdLoadHooks = BkGrdLoadHooks{};
    bkGrdLoopHooks = BkGrdLoopHooks{};
    VIpMapTable::freeTable();
    glob_com_info.clear();
    PollBoard::TearDown();
  }

  pb::Project project() const {
    pb::Project p;
    p.network.serverId = kNative;
    p.addPort(datahub_it::simPlcPort(0));
    const uint32_t loopback = pb::ipv4(127, 0, 0, 1);
    p.ipMap = {{kNative, 0, board_.datahubPort(), loopback}, {kRemote, 0, remote_.port(), loopback}};
    pb::BackgroundLists lists;
    lists.plcCtrl = pb::RawList{addrRecord(panelWord())};
    lists.alarms = pb::RawList{addrRecord(stationWord(100)), addrRecord(stationWord(101))};
    lists.events = pb::RawList{addrRecord(remoteWords(40, 2)), addrRecord(remoteWords(60, 1))};
    pb::setBackgroundLists(p, lists);
    return p;
  }
  void load() {
    const auto file = project().build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    ASSERT_EQ(readGlobalData(), 1);
    ticker_.start();
    ASSERT_EQ(VComBase::StartBlockCom(), 1);
    blockThread_ = true;
  }
  // The objects in list order: the panel word, the two station words, the two remote registers.
  std::vector<VBackCmpBase*> all() const {
    std::vector<VBackCmpBase*> v;
    VBkCmpLists::forEach([&](VBackCmpBase& o) { v.push_back(&o); });
    return v;
  }
  // Main-loop turns, 10 ms apart as the loop sleeps, until f holds.
  bool turnUntil(const std::function<bool()>& f, std::chrono::milliseconds timeout = 10s) {
    return routing_test::eventually(
        [&] {
          turn();
          return f();
        },
        timeout);
  }
  // The block reads the remote server received, as address lists.
  std::vector<std::vector<VRegAddr>> remoteBlockReads() const {
    std::vector<std::vector<VRegAddr>> out;
    for (const auto& r : remote_.responder.requests()) {
      const auto req = regpack::decodeRequest(r);
      if (req && req->code == regpack::BLOCK_READ) out.push_back(req->addrs);
    }
    return out;
  }

  ObjectSet objs_;
  std::optional<sim_plc::SimPlc> plc_;
  client_test::FakeServer remote_;
  routing_test::Ticker ticker_;
  pid_t pid_ = -1;
  bool blockThread_ = false;
};

TEST_F(BkCmpEndToEnd, OneRowPerServerOneBlockReadPerServerAndTheValuesInTheSlots) {
  load();
  if (HasFatalFailure()) return;
  const std::vector<VBackCmpBase*> o = all();
  ASSERT_EQ(o.size(), 5u);
  // Three rows, in ascending tag order with the panel's own words last.
  EXPECT_EQ(rowTags(), (std::vector<int>{kNative, kRemote, kOwnTag}));
  EXPECT_EQ(rowOf(kNative)->filled, 2u);
  EXPECT_EQ(rowOf(kRemote)->filled, 2u);
  EXPECT_EQ(rowOf(kOwnTag)->filled, 1u);
  uint16_t v[2] = {};
  for (VBackCmpBase* b : o) EXPECT_EQ(b->readAddressData(v), 0) << "before the first pass";

  // The first pass reads the panel's word where it is; the servers' rows wait for their poll.
  turn();
  EXPECT_EQ(o[0]->readAddressData(v), 1);
  EXPECT_EQ(v[0], 0x0055);
  for (size_t i = 1; i < o.size(); ++i) EXPECT_EQ(o[i]->readAddressData(v), 0) << "object " << i;

  ASSERT_TRUE(turnUntil([&] {
    for (VBackCmpBase* b : o)
      if (b->readAddressData(v) != 1) return false;
    return true;
  })) << board_.console(pid_);
  struct Want {
    size_t object;
    std::vector<uint16_t> words;
  };
  for (const Want& w : {Want{1, {0x0011}}, Want{2, {0x0022}}, Want{3, {0x0A0B, 0x0C0D}}, Want{4, {0x0E0F}}}) {
    SCOPED_TRACE("object " + std::to_string(w.object));
    uint16_t got[2] = {};
    ASSERT_EQ(o[w.object]->readAddressData(got), 1);
    EXPECT_EQ(std::vector<uint16_t>(got, got + w.words.size()), w.words);
  }

  // One block item per server for all its objects, none for the panel's own row.
  EXPECT_EQ(VComBase::ItemCount(), 2);
  EXPECT_NE(VComBase::FindItem(VBackCmpBase::kBlockKey, 0, kNative), nullptr);
  EXPECT_NE(VComBase::FindItem(VBackCmpBase::kBlockKey, 0, kRemote), nullptr);
  EXPECT_EQ(VComBase::FindItem(VBackCmpBase::kBlockKey, 1, kNative), nullptr);
  EXPECT_EQ(VComBase::FindItem(VBackCmpBase::kBlockKey, 0, kOwnTag), nullptr);
  // The second server saw block reads of both its registers together, and no other read.
  const auto reads = remoteBlockReads();
  ASSERT_FALSE(reads.empty());
  for (const auto& addrs : reads)
    EXPECT_EQ(addrs, (std::vector<VRegAddr>{remoteWords(40, 2), remoteWords(60, 1)}));
  for (const auto& r : remote_.responder.requests()) {
    const auto req = regpack::decodeRequest(r);
    ASSERT_TRUE(req.has_value());
    EXPECT_TRUE(req->code == regpack::BLOCK_READ || req->code == regpack::REG_REGISTER) << int{req->code};
  }
  // The driver read both station words of the two alarms at once.
  const std::vector<sim_plc::LogCall> driverReads = plc_->calls(0, "zq_plc_read");
  ASSERT_FALSE(driverReads.empty());
  for (const sim_plc::LogCall& c : driverReads) {
    EXPECT_EQ(c.num("addr"), 100) << c.text;
    EXPECT_EQ(c.num("count"), 2) << c.text;
    EXPECT_EQ(c.num("station"), 1) << c.text;
  }

  // New values reach the objects in later passes.
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 101, {0x0033}));
  remote_.responder.setWord(60, 0x0F0E);
  const int16_t lwNew = 0x0066;
  ASSERT_EQ(lw().writeLwDat(kLw, &lwNew), 1);
  ASSERT_TRUE(turnUntil([&] {
    uint16_t a = 0, b = 0, c = 0;
    return o[2]->readAddressData(a) == 1 && a == 0x0033 && o[4]->readAddressData(b) == 1 && b == 0x0F0E &&
           o[0]->readAddressData(c) == 1 && c == 0x0066;
  })) << board_.console(pid_);
}

}  // namespace
}  // namespace bkcmp_test
