// Trend sampling through the real programs: a builder project with a sampler of four words of
// station 1 (the real datahub over the simulated PLC driver), every tick, with its control register
// on PLC bits 100-101, and a sampler of the heartbeat LW 9034-9035; read by the project reader with
// the background hooks installed as gui installs them, which starts the sampling thread in slot 1.
// The tick runs as gui's tick body, main-loop turns as gui plays them. What the stores hold is
// compared with the words written into the driver's memory file, the clear bit with the file.
#include <chrono>
#include <thread>

#include "gui/base/VHash.h"
#include "gui/base/VTimer.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/screen/VGlobData.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_regcomm_routing/routing_fixture.h"
#include "tests/gui_sysregs/poll_board.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/samplers.h"

namespace sampler_e2e {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;

constexpr int kNative = 1;
constexpr int kWordType = 3;
constexpr int kBitType = 1;
constexpr uint32_t kWords = 200;

VRegAddr stationWords(uint32_t n, int16_t count) { return client_test::plcWord(kNative, n, count, 0, 1); }
VRegAddr stationBits(uint32_t n, int16_t count) {
  VRegAddr a = stationWords(n, count);
  a.addrUnit = 0;
  a.elemBytes = 0;
  a.regType = kBitType;
  return a;
}

// gui's tick: the tick body every 95 ms on a thread of its own.
class TickThread {
 public:
  ~TickThread() { stop(); }
  void start() {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        timeSignalFunc(SIGALRM);
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class SamplerEndToEnd : public poll_test::PollBoard {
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
    advanceTicks(10000);
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0, true));
    ASSERT_TRUE(plc_->write_words(0, 1, kWordType, kWords, {11, 12, 13, 14}));
    ASSERT_TRUE(plc_->write_bits(0, 1, kBitType, 100, {false, false}));
    pid_ = datahub_it::startDatahub(board_, 0);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(datahub_it::listens(board_)) << board_.console(pid_);
    installBkGrdHooks();
  }
  void TearDown() override {
    VDiagramObj::stopSampling();
    if (blockThread_) {
      EXPECT_EQ(VComBase::StopBlockCom(), 1);
    }
    ticker_.stop();
    if (pid_ > 0) board_.stopProgram(pid_);
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    VBkCmpLists::clear();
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
    p.ipMap = {{kNative, 0, board_.datahubPort(), pb::ipv4(127, 0, 0, 1)}};
    pb::SamplerDesc words;
    words.block = stationWords(kWords, 4);
    words.control = stationBits(100, 2);
    words.cycle = 1;
    words.flags = pb::kSampCycleInTicks | pb::kSampControlReg;
    words.pages = 1;
    words.dots = 1000;
    words.channels.assign(4, pb::GraphChannelDesc{});
    pb::SamplerDesc beat;
    beat.block = ownLwAddr(sysreg::kLwHeartbeat, 2);
    beat.block.serverId = kNative;
    beat.cycle = 1;
    beat.flags = pb::kSampCycleInTicks;
    beat.dots = 1000;
    beat.channels.assign(1, pb::GraphChannelDesc{});
    beat.channels[0].dataType = kSampUint32;
    pb::BackgroundLists lists;
    const int32_t format = p.formatVersion;
    lists.trendWriters = std::vector<pb::BackgroundLists::RecordWriter>{
        [=](pb::FileLayout& f) { return pb::addSampler(f, words, format); },
        [=](pb::FileLayout& f) { return pb::addSampler(f, beat, format); }};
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
  static VDiagramObj& sampler(int i) { return *VDiagramObj::BkGraphObjList[i]; }
  static int held(int i) {
    VDiagramObj& s = sampler(i);
    s.lockMutex();
    const int n = s.curDots();
    s.unlockMutex();
    return n;
  }
  // The samples of a sampler, oldest first, as 16-bit words.
  static std::vector<std::vector<uint16_t>> samples(int i) {
    VDiagramObj& s = sampler(i);
    std::vector<std::vector<uint16_t>> out;
    s.lockMutex();
    std::vector<uint8_t> b(static_cast<size_t>(s.dotLen()));
    for (int k = s.curDots(); k-- > 0;) {
      if (s.loadData(b.data(), static_cast<unsigned>(k)) < 0) break;
      std::vector<uint16_t> w;
      for (size_t j = 0; j + 1 < b.size(); j += 2) w.push_back(byteio::get_u16le(b.data() + j));
      out.push_back(w);
    }
    s.unlockMutex();
    return out;
  }
  // Main-loop turns, 10 ms apart as the loop sleeps, until f holds.
  bool turnUntil(const std::function<bool()>& f, std::chrono::milliseconds timeout = 20s) {
    return routing_test::eventually(
        [&] {
          turn();
          return f();
        },
        timeout);
  }
  // Turns until the tick has moved n further.
  bool turnTicks(uint32_t n) {
    const uint32_t end = timer_info.load() + n;
    return turnUntil([&] { return static_cast<int32_t>(timer_info.load() - end) >= 0; });
  }

  std::optional<sim_plc::SimPlc> plc_;
  TickThread ticker_;
  pid_t pid_ = -1;
  bool blockThread_ = false;
};

TEST_F(SamplerEndToEnd, TheStoresHoldTheWordsOfEachTickAndTheControlBitsHoldAndClear) {
  load();
  if (HasFatalFailure()) return;
  ASSERT_EQ(VDiagramObj::BkGraphItems, 2);
  EXPECT_EQ(isSlotBusy(kSlotBackCmp), 1) << "the sampling thread runs in slot 1";
  // Two seconds of ticks: a sample on about every tick.
  ASSERT_TRUE(turnUntil([&] { return held(0) >= 1; })) << board_.console(pid_);
  const int first = held(0);
  ASSERT_TRUE(turnTicks(21));
  const int after = held(0) - first;
  EXPECT_GE(after, 10) << "21 ticks";
  EXPECT_LE(after, 23) << "21 ticks";
  // New words in the driver's memory: the newest samples hold them, the older ones the first.
  ASSERT_TRUE(plc_->write_words(0, 1, kWordType, kWords, {21, 22, 23, 24}));
  const std::vector<uint16_t> oldWords = {11, 12, 13, 14}, newWords = {21, 22, 23, 24};
  ASSERT_TRUE(turnUntil([&] {
    const auto s = samples(0);
    return !s.empty() && s.back() == newWords;
  }));
  {
    const auto s = samples(0);
    bool seenNew = false;
    for (size_t k = 0; k < s.size(); ++k) {
      SCOPED_TRACE(k);
      if (s[k] == newWords) seenNew = true;
      EXPECT_EQ(s[k], seenNew ? newWords : oldWords);
    }
    EXPECT_EQ(s.front(), oldWords);
  }
  // The heartbeat sampler: one 32-bit count of ticks per sample, never falling.
  {
    const auto s = samples(1);
    ASSERT_GE(s.size(), 10u);
    uint32_t prev = 0;
    for (const auto& w : s) {
      ASSERT_EQ(w.size(), 2u);
      const uint32_t beat = w[0] | (static_cast<uint32_t>(w[1]) << 16);
      EXPECT_GE(beat, prev);
      EXPECT_LE(beat, timer_info.load());
      prev = beat;
    }
  }

  // Bit 100 holds: once the main loop has seen it, no sample is added.
  ASSERT_TRUE(plc_->write_bits(0, 1, kBitType, 100, {true}));
  ASSERT_TRUE(turnUntil([&] { return (sampler(0).status() & VDiagramObj::kHold) != 0; }));
  ASSERT_TRUE(turnTicks(2));  // a read started before the hold ends
  const int heldBefore = held(0);
  ASSERT_TRUE(turnTicks(10));
  EXPECT_EQ(held(0), heldBefore);
  EXPECT_GT(held(1), 0) << "the other sampler goes on";

  // Bit 101 clears: the store empties and the bit is written back 0 in the driver's file.
  ASSERT_TRUE(plc_->write_bits(0, 1, kBitType, 101, {true}));
  ASSERT_TRUE(turnUntil([&] {
    const auto b = plc_->read_bits(0, 1, kBitType, 101, 1);
    return held(0) == 0 && b && !(*b)[0];
  })) << board_.console(pid_);
  // Released, it samples again from an empty store.
  ASSERT_TRUE(plc_->write_bits(0, 1, kBitType, 100, {false}));
  ASSERT_TRUE(turnUntil([&] { return held(0) >= 3; }));
  for (const auto& w : samples(0)) EXPECT_EQ(w, newWords);
}

}  // namespace
}  // namespace sampler_e2e
