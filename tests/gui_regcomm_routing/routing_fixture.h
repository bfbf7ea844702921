// The request client's board (own server id 1, remote id 3) with the block communication and the
// temporary heap that the block reader uses, and helpers to build block-read answers and address
// lists.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "gui/base/VTempHeap.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VSocketObj.h"
#include "gui/registers/VLwObj.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/support/wait.h"

namespace routing_test {

using Bytes = std::vector<uint8_t>;
using client_test::kNativeId;
using client_test::kRemoteId;
using client_test::le16;
using client_test::plcWord;

// A port record that allows `maxWords` words and `maxBits` bits per request.
inline VComInfo portRecord(uint8_t port, uint16_t maxWords, uint16_t maxBits = 64, uint16_t driver = 7) {
  ComPortRecord r = ComPortRecord::launcherDefault(port);
  r.driverNo = driver;
  r.maxWords = maxWords;
  r.maxBits = maxBits;
  return VComInfo(r);
}

using datahub_it::simPlcPort;

// n word registers of `words` words each on a server, addresses `words` apart.
inline std::vector<VRegAddr> wordList(int server, int n, int16_t words = 1, int port = 2, int station = 1) {
  std::vector<VRegAddr> v;
  for (int i = 0; i < n; ++i)
    v.push_back(plcWord(server, static_cast<uint32_t>(i * words), words, port, station));
  return v;
}

// Bytes of the records of a list (a result byte and getBytes() data bytes per address).
inline size_t recordBytes(const std::vector<VRegAddr>& v) {
  size_t n = 0;
  for (const VRegAddr& a : v) n += 1 + static_cast<size_t>(getBytes(a));
  return n;
}

// Byte offset of record i.
inline size_t recordAt(const std::vector<VRegAddr>& v, size_t i) {
  size_t n = 0;
  for (size_t k = 0; k < i; ++k) n += 1 + static_cast<size_t>(getBytes(v[k]));
  return n;
}

inline Bytes blockAnswer(std::vector<regpack::SubAnswer> subs) {
  return regpack::encodeAnswer(regpack::Answer::blockRead(std::move(subs)));
}

// Advances timer_info every 95 ms as the tick timer does, while it runs.
class Ticker {
 public:
  ~Ticker() { stop(); }
  void start() {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        timer_info.fetch_add(1, std::memory_order_acq_rel);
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

// Checks f every `step` until it holds; false at the time-out.
inline bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  return test_support::waitFor(f, timeout, step);
}

class RoutingBoard : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    VComBase::FreeAllItems();
    ASSERT_EQ(tempHeapObj.create(131072), 1);
    glob_com_info.clear();
    glob_com_info.push_back(portRecord(0, 32));
    glob_com_info.push_back(portRecord(1, 32));
    glob_com_info.push_back(portRecord(2, 32));
    glob_com_info.push_back(portRecord(5, 32));
  }
  void TearDown() override {
    stopBlockThread();
    VComBase::FreeAllItems();
    tempHeapObj.destroy();
    glob_com_info.clear();
    VLwObj::mode = 0;
    ClientBoard::TearDown();
  }
  // The real datahub on the board (mode 1: the simulation drivers' names) reached as this panel's
  // own server through the IP map, and the block thread; its pid, or -1 (a failure recorded).
  pid_t startDatahubPath(int mode) {
    const pid_t pid = datahub_it::startDatahub(board_, mode);
    if (pid <= 0) {
      ADD_FAILURE() << "datahub did not start";
      return -1;
    }
    EXPECT_TRUE(datahub_it::listens(board_)) << board_.console(pid);
    loadRows({client_test::ipRow(kNativeId, board_.datahubPort())});
    startBlockThread();
    return pid;
  }
  // The block thread with the tick running, as the screen start-up starts it.
  void startBlockThread() {
    ticker_.start();
    threadOn_ = true;
    ASSERT_EQ(VComBase::StartBlockCom(), 1);
  }
  void stopBlockThread() {
    if (threadOn_) {
      EXPECT_EQ(VComBase::StopBlockCom(), 1);
    }
    threadOn_ = false;
    ticker_.stop();
  }

 private:
  Ticker ticker_;
  bool threadOn_ = false;
};

// A routing board whose port 0 serves the simulated PLC driver.
class SimPlcRoutingBoard : public RoutingBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {simPlcPort(0)};
    return o;
  }
};

}  // namespace routing_test
