// The board of the data-transfer and mode-set tests: the request client's board (this panel's
// server id 1), project records of destination addresses opened as the project file, a test
// timer that stands for a mode-set timer, and waits for the three workers. The test thread plays
// the main loop: it builds the requests as the timers and buttons will and posts them.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VTimerSlot.h"
#include "gui/regcomm/VDataTran.h"
#include "gui/regcomm/VModeSet.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/raw_records.h"

namespace datatran_test {

using namespace std::chrono_literals;
using client_test::kNativeId;
using client_test::plcWord;

// Checks f every 2 ms until it holds; false at the time-out, far beyond what a loaded machine needs.
inline bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout = 30s) {
  return test_support::waitFor(f, timeout, 2ms);
}

// Nothing queued for a worker and nothing being carried out. Function objects: a std::function
// made from a plain function binds a reference to its (odd, Thumb) address on the ARM board.
inline constexpr auto modeSetIdle = [] {
  return modesetList.empty() && VTimerSlot::currOperModeSetTimer.load() == nullptr;
};
inline constexpr auto transfersIdle = [] { return datatranList.empty() && datatranExList.empty(); };

// A mode-set timer as the timer components will have it: the five mode-set words (mode, step,
// first limit, second limit, loop direction) of which the worker writes the fifth.
class TestTimer : public VTimerSlot {
 public:
  TestTimer(int mode, int step, int l1, int l2, int direction) : words_{mode, step, l1, l2, direction} {
    loopDirectionWord = &words_[4];
    insertTimerQueue();
  }
  ~TestTimer() override { removeTimerQueue(); }
  void execute() override {}

  int32_t direction() const { return std::atomic_ref<int32_t>(words_[4]).load(std::memory_order_acquire); }
  // The request of one action on a register.
  VModeSetReg request(const VRegAddr& target) const {
    VModeSetReg r;
    r.addr = target;
    r.op = regpack::RcwOp{words_[0], words_[1], words_[2], words_[3], direction()};
    r.requester = static_cast<VTimerSlot*>(const_cast<TestTimer*>(this));
    r.requesterSerial = serial;
    return r;
  }
  int fire(const VRegAddr& target) const { return request(target).sendModeSetRequest(); }

 private:
  mutable int32_t words_[5];
};

// One action of the timer on the register, carried out by the worker.
inline void act1(const TestTimer& t, const VRegAddr& a) {
  ASSERT_EQ(t.fire(a), 1);
  ASSERT_TRUE(eventually(modeSetIdle));
}

// Holds the answers of a scripted server until released (at most 10 s); a gate that goes out of
// scope releases them, and the actions keep its state alive.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() { release(); }

  client_test::Responder::Action held() {
    return [s = s_](client_test::Responder& r, const client_test::Bytes& q) {
      s->arrived.fetch_add(1);
      std::unique_lock<std::mutex> l(s->m);
      s->cv.wait_for(l, 10s, [&] { return s->open; });
      return client_test::Reply{{r.defaultAnswer(q)}};
    };
  }
  bool waitArrived(int n = 1) const {
    return eventually([&] { return s_->arrived.load() >= n; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> l(s_->m);
      s_->open = true;
    }
    s_->cv.notify_all();
  }

 private:
  struct State {
    std::atomic<int> arrived{0};
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

class TransferBoard : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    VSysHeapRecord::setMarks(HeapMarks{uint64_t{1} << 40, uint64_t{1} << 39});
    // Ports whose requests carry up to 32 words, so that a transfer of a few words is one request.
    for (uint8_t port = 0; port < 3; ++port) {
      ComPortRecord r = ComPortRecord::launcherDefault(port);
      r.maxWords = 32;
      r.maxBits = 64;
      glob_com_info.push_back(VComInfo(r));
    }
  }
  void TearDown() override {
    // The workers end before the IP map and the board go; a failed test may leave requests.
    EXPECT_EQ(VDataTranReg::stopWorkers(), 1);
    EXPECT_EQ(VModeSetReg::stopWorker(), 1);
    freeUnusedBuffers();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    glob_com_info.clear();
    ClientBoard::TearDown();
  }

  // Every buffer of the table that nobody uses goes.
  static void freeUnusedBuffers() {
    const HeapMarks before{VSysHeapRecord::highMark(), VSysHeapRecord::normMark()};
    VSysHeapRecord::setMarks(HeapMarks{before.high, 0});
    VDataTranReg::reapDataTranBuf();
    VSysHeapRecord::setMarks(before);
  }

  // Writes a project whose raw records are these destination addresses (one after another from
  // the first free offset) and opens it as the project file; the records' offsets.
  std::vector<int> openRecords(const std::vector<VRegAddr>& dests) {
    project_builder::Project prj;
    const std::optional<uint32_t> end = project_builder::chainEnd(prj);
    EXPECT_TRUE(end);
    std::vector<project_builder::RawRecord> raw;
    std::vector<int> at;
    uint32_t off = (end.value_or(0) + 15) & ~15u;
    for (const VRegAddr& d : dests) {
      const auto b = d.toBytes();
      raw.push_back({off, std::vector<uint8_t>(b.begin(), b.end())});
      at.push_back(static_cast<int>(off));
      off += 64;
    }
    const std::string path = board_.path("work/HMI0.hmi");
    EXPECT_TRUE(project_builder::writeWithRecords(prj, raw, path));
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen(path.c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    return at;
  }
  // A timer's destination part from the record at `offset`, keyed by that offset.
  static int initAt(VDataTranReg& reg, int offset) {
    if (pfile == nullptr || std::fseek(pfile, offset, SEEK_SET) != 0) return -1;
    return reg.init(offset);
  }

  // The local TCP port of a channel's connection to a server, -1 when it has none.
  static int channelPort(int server, int channel) {
    VIpMapTable* row = VIpMapTable::FindObj(server);
    if (row == nullptr) return -1;
    const int fd = row->descriptor[channel].load();
    if (fd < 0) return -1;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
    return ntohs(a.sin_port);
  }

  // LW words of this panel, through the local space.
  static void setLw(int n, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    ASSERT_EQ(lw().writeLwDat(n, b), 1);
  }
  static int16_t lwAt(int n) { return static_cast<int16_t>(lw().readLwDat(n)); }
};

// The board with a scripted communication server as this panel's server 1.
class ScriptedServerBoard : public TransferBoard {
 protected:
  void SetUp() override {
    TransferBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kNativeId, server_.port())});
  }
  void TearDown() override {
    TransferBoard::TearDown();
    server_.stop();
  }

  client_test::FakeServer server_;
};

}  // namespace datatran_test
