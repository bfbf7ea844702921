// Write orders of components against a fake server that records every step: the notify rule, the
// multi-register rule, the local path and the queue of the writer thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/base/VMutex.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tests/gui_regcomm_client/client_fixture.h"

namespace cmp_test {
namespace {

using client_test::kRemoteId;

struct Step {
  int code;
  uint32_t address;
  int channel;
  int32_t value;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Step& s) {
  return o << "{" << s.code << ", " << s.address << ", ch " << s.channel << ", " << s.value << "}";
}

// Answers each step from a script per register address (1 when the script is empty or has none),
// and can hold a step until released.
struct FakeCom : VComObj {
  int recvCommDat(const VRegAddr&, void*, int, int) override { return 0; }
  int recvBlockCommDat(const VRegAddr*, unsigned, unsigned char*, int) override { return 0; }
  int sendCommDat(const VRegAddr& a, const void* data, int code, int channel) override {
    const int32_t v = data != nullptr ? VRegBuf(a, data, 0)[0] : 0;
    return record({code, a.address, channel, v});
  }
  int readChangeWriteCommDat(VModeSetReg* m, int code, int channel) override {
    return record({code, m->addr.address, channel, m->op.mode});
  }
  int record(const Step& s) {
    std::unique_lock<std::mutex> lk(mu);
    steps.push_back(s);
    if (holdNext) {
      holding = true;
      cv.notify_all();
      cv.wait(lk, [this] { return !holdNext; });
      holding = false;
    }
    auto it = script.find(s.address);
    if (it == script.end() || it->second.empty()) return forever.count(s.address) ? forever[s.address] : 1;
    const int r = it->second.front();
    it->second.pop_front();
    return r;
  }
  std::vector<Step> taken() {
    std::lock_guard<std::mutex> lk(mu);
    std::vector<Step> s;
    s.swap(steps);
    return s;
  }

  std::mutex mu;
  std::condition_variable cv;
  bool holdNext = false, holding = false;
  std::map<uint32_t, std::deque<int>> script;
  std::map<uint32_t, int> forever;
  std::vector<Step> steps;
};

FakeCom* fake = nullptr;

constexpr uint32_t kTarget = 100;
constexpr uint32_t kNotifyAddr = 7;

struct OrderCmp : VCmpMessage {
  explicit OrderCmp(uint32_t exFlags) {
    exCtrl = new VCmpExCtrl();
    exCtrl->flags = exFlags;
    if (exFlags & VCmpExCtrl::kNotify) regs[kGroupNotify].part = new VCommParts(notifyReg(), 0);
  }
  static VRegAddr notifyReg() {
    VRegAddr a = client_test::plcWord(kRemoteId, kNotifyAddr);
    a.elemBytes = 0;
    a.addrUnit = 1;
    a.regType = 1;
    return a;
  }
};

VRegAddr target(uint32_t a = kTarget) { return client_test::plcWord(kRemoteId, a); }
VRegAddr lwReg(uint32_t a) { return regcomm_test::regAddr(255, 2, a, 1, client_test::kNativeId); }

class WrQueue : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    fake = &fake_;
    VRegWrCtrl::serverFor = [](const VRegAddr&) -> VComObj* { return fake; };
    // The tests run the passes themselves: a held slot keeps the writer thread from starting.
    keptSlot_ = threadGroup[kSlotWriteRegs].exchange(1);
  }
  void TearDown() override {
    fake_.script.clear();
    fake_.forever.clear();
    for (int i = 0; i < 20 && !VCmpMessage::RegWrHead.empty(); ++i) VCmpMessage::writeRegsPass();
    EXPECT_TRUE(VCmpMessage::RegWrHead.empty());
    threadGroup[kSlotWriteRegs] = keptSlot_;
    VRegWrCtrl::serverFor = nullptr;
    fake = nullptr;
    ClientBoard::TearDown();
  }
  // Passes until the component has no order queued; the steps taken.
  std::vector<Step> runOut(const void* c, int maxPasses = 20) {
    for (int i = 0; i < maxPasses && VCmpMessage::IncludeWrRegItem(c); ++i) VCmpMessage::writeRegsPass();
    EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 0);
    return fake_.taken();
  }

  FakeCom fake_;
  unsigned long keptSlot_ = 0;
};

TEST_F(WrQueue, NotifyRuleByWriteResults) {
  constexpr int kCh = VComObj::kChanWriteRegs;
  const Step write{5, kTarget, kCh, 42};
  const Step poll{7, kTarget, kCh, 0};
  const Step bitOn{5, kNotifyAddr, kCh, 1};
  struct Case {
    const char* name;
    uint32_t flags;
    std::deque<int> results;
    std::vector<Step> steps;
  };
  const uint32_t before = VCmpExCtrl::kNotify | VCmpExCtrl::kNotifyBit;
  const uint32_t after = before | VCmpExCtrl::kNotifyAfter;
  const Case cases[] = {
      {"none 1", 0, {1}, {write}},
      {"none 3 3 1", 0, {3, 3, 1}, {write, poll, poll}},
      {"none 0", 0, {0}, {write}},
      {"none 4", 0, {4}, {write}},
      {"before 1", before, {1}, {bitOn, write}},
      {"before 3 3 1", before, {3, 3, 1}, {bitOn, write, poll, poll}},
      // The bit is written although the value then fails.
      {"before 0", before, {0}, {bitOn, write}},
      {"before 4", before, {4}, {bitOn, write}},
      {"after 1", after, {1}, {write, bitOn}},
      {"after 3 3 1", after, {3, 3, 1}, {write, poll, poll, bitOn}},
      // A failing write leaves the notify register alone; 4 finishes without notify too.
      {"after 0", after, {0}, {write}},
      {"after 4", after, {4}, {write}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OrderCmp c(k.flags);
    fake_.script[kTarget] = k.results;
    const int data[1] = {42};
    ASSERT_EQ(VCmpMessage::AddWrRegItem(c.getWrRegInf(target(), data, 1, VRegWrCtrl::kWrite)), 1);
    EXPECT_TRUE(fake_.taken().empty()) << "a networked order waits for the writer";
    EXPECT_EQ(runOut(&c), k.steps);
  }
  // Notify bit value 0 without flag bit 1.
  OrderCmp off(VCmpExCtrl::kNotify);
  const int data[1] = {42};
  VCmpMessage::AddWrRegItem(off.getWrRegInf(target(), data, 1, VRegWrCtrl::kWrite));
  EXPECT_EQ(runOut(&off), (std::vector<Step>{{5, kNotifyAddr, kCh, 0}, write}));
}

TEST_F(WrQueue, LocalOrdersRunAtOnceOnTheCaller) {
  OrderCmp c(0);
  const int data[1] = {9};
  EXPECT_EQ(VCmpMessage::AddWrRegItem(c.getWrRegInf(lwReg(20), data, 1, VRegWrCtrl::kWrite)), 1);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 0);
  EXPECT_EQ(fake_.taken(), (std::vector<Step>{{5, 20, VComObj::kChanWriteRegs, 9}}));
  // A failure, and an order still unfinished after 8 tries, are no success.
  fake_.script[20] = {0};
  EXPECT_EQ(VCmpMessage::AddWrRegItem(c.getWrRegInf(lwReg(20), data, 1, VRegWrCtrl::kWrite)), 0);
  EXPECT_EQ(fake_.taken().size(), 1u);
  fake_.forever[20] = 2;
  EXPECT_EQ(VCmpMessage::AddWrRegItem(c.getWrRegInf(lwReg(20), data, 1, VRegWrCtrl::kWrite)), 0);
  EXPECT_EQ(fake_.taken().size(), 8u);
  EXPECT_TRUE(VCmpMessage::RegWrHead.empty());
  // A local value with a networked notify register goes through the queue.
  OrderCmp n(VCmpExCtrl::kNotify);
  fake_.forever.clear();
  EXPECT_EQ(VCmpMessage::AddWrRegItem(n.getWrRegInf(lwReg(20), data, 1, VRegWrCtrl::kWrite)), 1);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&n), 1);
  EXPECT_EQ(runOut(&n).size(), 2u);
}

TEST_F(WrQueue, ThreeRegistersWithAndWithoutStopAtFailure) {
  const VRegAddr t[3] = {target(200), target(201), target(202)};
  const int data[3][8] = {{1}, {2}, {3}};
  int kinds[3] = {5, 5, 5};
  constexpr int kCh = VComObj::kChanWriteRegs;
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    OrderCmp c(0);
    fake_.script[200] = {0};
    VCmpMessage::AddWrRegItem(
        c.getWrRegInf(t, data, 3, kinds, stop ? static_cast<int>(VCmpExCtrl::kStopAtFailure) : 0));
    const std::vector<Step> steps = runOut(&c);
    if (stop)
      EXPECT_EQ(steps, (std::vector<Step>{{5, 200, kCh, 1}}));
    else
      EXPECT_EQ(steps, (std::vector<Step>{{5, 200, kCh, 1}, {5, 201, kCh, 2}, {5, 202, kCh, 3}}));
  }
  // A pending second register is polled in the next pass; the first is not written again.
  OrderCmp c(0);
  fake_.script[201] = {3, 1};
  VCmpMessage::AddWrRegItem(c.getWrRegInf(t, data, 3, kinds, 0));
  EXPECT_EQ(runOut(&c),
            (std::vector<Step>{{5, 200, kCh, 1}, {5, 201, kCh, 2}, {7, 201, kCh, 0}, {5, 202, kCh, 3}}));
  // Read-change-write registers: code 9, polled with 10.
  int modeKinds[1] = {9};
  const int modeData[1][8] = {{1, 0, 0, 0, 0}};
  fake_.script[200] = {3, 1};
  VCmpMessage::AddWrRegItem(c.getWrRegInf(t, modeData, 1, modeKinds, 0));
  EXPECT_EQ(runOut(&c), (std::vector<Step>{{9, 200, kCh, 1}, {10, 200, kCh, 1}}));
}

TEST_F(WrQueue, KindZeroCarriesOnlyTheNotify) {
  OrderCmp c(VCmpExCtrl::kNotify | VCmpExCtrl::kNotifyBit | VCmpExCtrl::kNotifyAfter);
  EXPECT_EQ(VCmpMessage::AddWrRegItem(c.getWrRegInf(VRegAddrNullObj(), nullptr, 0, 0)), 1);
  EXPECT_EQ(runOut(&c), (std::vector<Step>{{5, kNotifyAddr, VComObj::kChanWriteRegs, 1}}));
  // Without notify a kind-0 order has nothing to do and is done on the caller.
  OrderCmp plain(0);
  EXPECT_EQ(VCmpMessage::AddWrRegItem(plain.getWrRegInf(VRegAddrNullObj(), nullptr, 0, 0)), 1);
  EXPECT_TRUE(fake_.taken().empty());
}

TEST_F(WrQueue, QueuedFromSubmissionToTheFinishingPassOldestFirstNoTimeOut) {
  OrderCmp c(0);
  fake_.script[kTarget] = {3, 3, 1};
  const int data[1] = {5};
  VCmpMessage::AddWrRegItem(c.getWrRegInf(target(), data, 1, VRegWrCtrl::kWrite));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 1) << pass;
    VCmpMessage::writeRegsPass();
  }
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 1);
  VCmpMessage::writeRegsPass();
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 0);
  fake_.taken();

  // Three orders of one register in one turn are served in the order given.
  for (int v : {10, 20, 30}) {
    const int d[1] = {v};
    VCmpMessage::AddWrRegItem(c.getWrRegInf(target(), d, 1, VRegWrCtrl::kWrite));
  }
  VCmpMessage::writeRegsPass();
  std::vector<int32_t> values;
  for (const Step& s : fake_.taken()) values.push_back(s.value);
  EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));

  // A server that answers "pending" for ever keeps the order.
  fake_.forever[kTarget] = 3;
  VCmpMessage::AddWrRegItem(c.getWrRegInf(target(), data, 1, VRegWrCtrl::kWrite));
  for (int i = 0; i < 50; ++i) VCmpMessage::writeRegsPass();
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 1);
  EXPECT_EQ(fake_.taken().size(), 50u);
}

TEST_F(WrQueue, SubmissionNeverWaitsForAWriterInsideARequest) {
  OrderCmp c(0), other(0);
  const int data[1] = {1};
  VCmpMessage::AddWrRegItem(c.getWrRegInf(target(), data, 1, VRegWrCtrl::kWrite));
  fake_.holdNext = true;
  std::thread writer([] { VCmpMessage::writeRegsPass(); });
  {
    std::unique_lock<std::mutex> lk(fake_.mu);
    ASSERT_TRUE(fake_.cv.wait_for(lk, std::chrono::seconds(30), [this] { return fake_.holding; }));
  }
  // The writer is inside the request: both calls return while it is held.
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 1);
  EXPECT_EQ(VCmpMessage::AddWrRegItem(other.getWrRegInf(target(300), data, 1, VRegWrCtrl::kWrite)), 1);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&other), 1);
  {
    std::lock_guard<std::mutex> lk(fake_.mu);
    EXPECT_TRUE(fake_.holding);
    fake_.holdNext = false;
  }
  fake_.cv.notify_all();
  writer.join();
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(&c), 0);
  runOut(&other);
}

}  // namespace
}  // namespace cmp_test
