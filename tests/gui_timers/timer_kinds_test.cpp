// The three timer kinds built by the real factory: the data-transfer timer's shared buffer, its
// first action before a value, the offsets on its destination, a source longer than the
// destination; the macro timer's request; the loop timer's direction from the worker, a timer
// rebuilt where one was closed (against a scripted server that holds its answer), and windows with
// loop timers opened and closed again and again while the worker reports directions.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/regcomm/VMacro.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "timer_env.h"

namespace timer_test {
namespace {

BitEnv::Writer dataTran(const pb::DataTranTimerDesc& d) {
  return [d](uint32_t at, uint32_t* end) { return pb::dataTranTimerRecords(at, d, end); };
}
BitEnv::Writer modeSet(const pb::ModeSetTimerDesc& d) {
  return [d](uint32_t at, uint32_t* end) { return pb::modeSetTimerRecords(at, d, end); };
}

pb::DataTranTimerDesc transfer(const VRegAddr& src, const VRegAddr& dst, int32_t interval = 1) {
  pb::DataTranTimerDesc d;
  d.timing = timing(0, interval, 0);
  d.source = src;
  d.dest = dst;
  return d;
}

pb::ModeSetTimerDesc loop(const VRegAddr& target, int32_t step, int32_t upper, int32_t lower, int32_t dir,
                          uint8_t mode = 0) {
  pb::ModeSetTimerDesc d;
  d.timing = timing(mode, 1, 0);
  d.target = target;
  const int32_t w[5] = {VModeSetReg::kModeLoop, step, upper, lower, dir};
  std::copy(std::begin(w), std::end(w), std::begin(d.words));
  return d;
}

class TimerKinds : public TimerEnv {
 protected:
  VCmpDataTranTimer* openTransfer(const pb::DataTranTimerDesc& d) {
    openWindow({{pb::kDataTranTimerCode, dataTran(d)}});
    return cmp<VCmpDataTranTimer>(0);
  }
  void settle() { ASSERT_TRUE(eventually(workersIdle)); }
};

TEST_F(TimerKinds, DataTransferTimersOfOneRecordShareOneBuffer) {
  VCmpDataTranTimer* a = openTransfer(transfer(lwWords(300), lwWords(400)));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->tran.buf, nullptr);
  EXPECT_EQ(a->tran.buf->refCount.load(), 2) << "the table's and the timer's";
  EXPECT_EQ(a->tran.buf->valueBytes(), 2u);
  EXPECT_EQ(a->theReg()->addr, lwWords(300));
  EXPECT_EQ(a->tran.dest, lwWords(400));
  auto b = std::make_unique<VCmpDataTranTimer>(a->recordOffset);
  EXPECT_EQ(b->tran.buf, a->tran.buf);
  EXPECT_EQ(a->tran.buf->refCount.load(), 3);
  VDataTranBuf* const shared = a->tran.buf;
  b.reset();
  EXPECT_EQ(a->tran.buf, shared);
  EXPECT_EQ(shared->refCount.load(), 2);
  // The one left still transfers through it.
  setLw(300, 4321);
  setLw(400, 0);
  tickTimers();
  settle();
  EXPECT_EQ(lwAt(400), 4321);
  closeWindow();
  EXPECT_EQ(shared->refCount.load(), 1) << "only the table's: the reaper may take it";
}

TEST_F(TimerKinds, TheFirstActionBeforeAnyValueSendsNothing) {
  // A source of a server that does not answer: no valid value in its slot.
  VCmpDataTranTimer* c = openTransfer(transfer(client_test::plcWord(kRemoteId, 100, 1, 0, 1), lwWords(400)));
  ASSERT_NE(c, nullptr);
  setLw(400, 7);
  tickTimers();
  EXPECT_TRUE(datatranList.empty());
  EXPECT_FALSE(c->tran.buf->pending.load());
  // A value arrives: the next action writes it.
  BitEnv::setBuffer(c->theReg(), 1, 555);
  BfTimer();
  timer_info.fetch_add(1);
  BfTimer();
  settle();
  EXPECT_EQ(lwAt(400), 555);
}

TEST_F(TimerKinds, OffsetsMoveTheDestination) {
  VCmpDataTranTimer* c = openTransfer(transfer(lwWords(300), lwWords(400)));
  ASSERT_NE(c, nullptr);
  for (int a : {400, 405, 410, 415}) setLw(a, 0);
  // The group-1 offset value is added for the request and taken away again.
  c->offsetValues[VCmpDataTranTimer::kGroupOffset] = 5;
  setLw(300, 77);
  tickTimers();
  settle();
  EXPECT_EQ(lwAt(405), 77);
  EXPECT_EQ(lwAt(400), 0);
  EXPECT_EQ(c->tran.dest, lwWords(400));
  // The window's register offset moves the source with the parts and the destination with it.
  c->offsetValues[VCmpDataTranTimer::kGroupOffset] = 0;
  ASSERT_EQ(win_.offsetPlcAddr(10), 1);
  EXPECT_EQ(c->theReg()->addr.address, 310u);
  EXPECT_EQ(c->tran.dest.address, 410u);
  setLw(310, 88);
  tickTimers();
  settle();
  EXPECT_EQ(lwAt(410), 88);
  // Moved again from the configured place, not from the moved one.
  ASSERT_EQ(win_.offsetPlcAddr(15), 1);
  EXPECT_EQ(c->tran.dest.address, 415u);
}

TEST_F(TimerKinds, ALongerSourceFillsOnlyTheDestinationsBytes) {
  VCmpDataTranTimer* c = openTransfer(transfer(lwWords(300, 2), lwWords(400)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tran.buf->valueBytes(), 2u);
  setLw(300, 0x1111);
  setLw(301, 0x2222);
  setLw(401, 0x0777);
  tickTimers();
  settle();
  EXPECT_EQ(lwAt(400), 0x1111);
  EXPECT_EQ(lwAt(401), 0x0777);
}

TEST_F(TimerKinds, AModeTwoMacroTimerRequestsItsMacroOnceWhenItsWindowCloses) {
  // A table of two macros, and the control thread held back, so that the queue shows the requests.
  const int keptLen = macro_tab_len;
  macro_tab_len = 2;
  const auto keptThread = threadGroup[kSlotCtlMacro].exchange(1);
  pb::MacroTimerDesc d;
  d.timing = timing(2, 1, 0);
  d.macro = VMacroCodeNum::request(1);
  openWindow(
      {{pb::kMacroTimerCode, [d](uint32_t at, uint32_t* end) { return pb::macroTimerRecords(at, d, end); }}});
  auto* c = cmp<VCmpMacroCodeTimer>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->macro.code, VMacroCodeNum::request(1));
  for (int i = 0; i < 5; ++i) tickTimers();
  EXPECT_TRUE(macroList.empty());
  closeWindow();
  std::vector<int32_t> queued;
  for (int32_t r = 0; macroList.take(&r) == 1;) queued.push_back(r);
  EXPECT_EQ(queued, (std::vector<int32_t>{static_cast<int32_t>(VMacroCodeNum::request(1))}));
  threadGroup[kSlotCtlMacro] = keptThread;
  macro_tab_len = keptLen;
}

TEST_F(TimerKinds, TheLoopTimersDirectionTurnsAtTheLimits) {
  pb::ModeSetTimerDesc d = loop(lwWords(320), 5, 10, 0, VModeSetReg::kLoopUp);
  openWindow({{pb::kModeSetTimerCode, modeSet(d)}});
  auto* c = cmp<VCmpModeSetTimer>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->theReg()->addr, lwWords(320));
  EXPECT_EQ(c->theReg()->flag, 0) << "not read through the rows";
  setLw(320, 8);
  std::vector<int> values, directions;
  for (int i = 0; i < 6; ++i) {
    tickTimers();
    settle();
    values.push_back(lwAt(320));
    directions.push_back(c->direction());
  }
  // Up from 8 past the upper limit: 10, turning down; at the lower limit 0 once more, turning up.
  EXPECT_EQ(values, (std::vector<int>{10, 5, 0, 0, 5, 10}));
  EXPECT_EQ(directions, (std::vector<int>{0, 0, 0, 1, 1, 1}));
}

TEST_F(TimerKinds, AModeTwoModeSetActsOnceWhenItsWindowCloses) {
  pb::ModeSetTimerDesc d = loop(lwWords(321), 1, 100, 0, VModeSetReg::kLoopUp, 2);
  d.words[0] = VModeSetReg::kModeIncWrap;
  setLw(321, 0);
  openWindow({{pb::kModeSetTimerCode, modeSet(d)}});
  for (int i = 0; i < 5; ++i) tickTimers();
  settle();
  EXPECT_EQ(lwAt(321), 0);
  closeWindow();
  settle();
  EXPECT_EQ(lwAt(321), 1);
}

// A server whose read-change-write answers wait until the test lets them go.
class TimerServer : public TimerKinds {
 protected:
  void SetUp() override {
    TimerKinds::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
  }
  void TearDown() override {
    release();
    TimerKinds::TearDown();
    server_.stop();
  }
  // The next answer: the state (the new loop direction), once released.
  void holdAnswer(uint8_t state) {
    server_.responder.push([this, state](client_test::Responder& r, const client_test::Bytes& q) {
      {
        std::unique_lock<std::mutex> l(m_);
        ++arrived_;
        cv_.notify_all();
        cv_.wait_for(l, 20s, [&] { return open_; });
      }
      return client_test::act::rcwState(state)(r, q);
    });
  }
  bool waitArrived() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, 20s, [&] { return arrived_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> l(m_);
    open_ = true;
    cv_.notify_all();
  }

  client_test::FakeServer server_;
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

TEST_F(TimerServer, ATimerBuiltWhereOneWasKeepsItsOwnDirection) {
  const VRegAddr word = client_test::plcWord(kRemoteId, 100, 1, 0, 1);
  openWindow({{pb::kModeSetTimerCode, modeSet(loop(word, 1, 10, 0, VModeSetReg::kLoopDown))}});
  const int offset = cmp<VCmpModeSetTimer>(0)->recordOffset;
  closeWindow();
  // The server will turn the direction up, once the first timer is gone.
  holdAnswer(VModeSetReg::kLoopUp);
  alignas(VCmpModeSetTimer) unsigned char place[sizeof(VCmpModeSetTimer)];
  auto* first = new (place) VCmpModeSetTimer(offset);
  first->execute();
  ASSERT_TRUE(waitArrived());
  first->~VCmpModeSetTimer();
  auto* second = new (place) VCmpModeSetTimer(offset);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(place));
  EXPECT_EQ(second->isInTimeQueue(), 1);
  release();
  settle();
  EXPECT_EQ(server_.responder.requestCount(), 1u);
  EXPECT_EQ(second->direction(), VModeSetReg::kLoopDown) << "the first timer's answer is not its";
  // Its own request gets its own answer.
  server_.responder.push(client_test::act::rcwState(VModeSetReg::kLoopUp));
  timer_info.fetch_add(1);
  second->execute();
  settle();
  EXPECT_EQ(server_.responder.requestCount(), 2u);
  EXPECT_EQ(second->direction(), VModeSetReg::kLoopUp);
  second->~VCmpModeSetTimer();
}

TEST_F(TimerKinds, WindowsWithLoopTimersOpenAndCloseWhileTheWorkerReportsDirections) {
  setLw(330, 0);
  setLw(331, 0);
  openWindow({{pb::kModeSetTimerCode, modeSet(loop(lwWords(330), 1, 3, 0, VModeSetReg::kLoopUp))},
              {pb::kModeSetTimerCode, modeSet(loop(lwWords(331), 2, 9, 0, VModeSetReg::kLoopUp))}});
  constexpr int kTurns = 10000;
  for (int i = 0; i < kTurns; ++i) {
    tickTimers();
    // Closed at once, or a turn later, while the worker may be writing a direction.
    if (i % 3 == 0) tickTimers();
    win_.close();
    ASSERT_EQ(win_.open(1), 1);
    win_.sibling.unlink();
    KvHmiObj.curWinList->addBack(&win_.sibling);
  }
  settle();
  EXPECT_GE(lwAt(330), 0);
  EXPECT_LE(lwAt(330), 3);
  EXPECT_GE(lwAt(331), 0);
  EXPECT_LE(lwAt(331), 9);
  int live = 0;
  for (VTimerSlot* slot : VTimerSlot::timerQueueBuf) live += slot != nullptr;
  EXPECT_EQ(live, 2) << "the open window's two";
}

}  // namespace
}  // namespace timer_test
