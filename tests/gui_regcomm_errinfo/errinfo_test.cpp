#include "gui/regcomm/VPLCErrInfo.h"

#include "gui/base/VGlobInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

void clearAll() {
  VPLCErrInfo::errorInfoCode[0] = 0;
  VPLCErrInfo::errorInfoCode[1] = 0;
  VPLCErrInfo::maskCtrl[0] = 0;
  VPLCErrInfo::maskCtrl[1] = 0;
  eeHwInfo.setModelCode(0);
}

TEST(VPLCErrInfo, RaiseAndClearByIndex) {
  clearAll();
  VPLCErrInfo::trigErrorInfo(10);
  VPLCErrInfo::trigErrorInfo(37);
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[0].load(), 1u << 10);
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[1].load(), 1u << 5);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(10), 1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(11), 0);
  VPLCErrInfo::clearErrorInfo(10);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(10), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(37), 1);
  // Indexes outside the two words are ignored.
  for (int bad : {-1, 64, 1000}) {
    VPLCErrInfo::trigErrorInfo(bad);
    VPLCErrInfo::clearErrorInfo(bad);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(bad), 0);
  }
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[0].load(), 0u);
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[1].load(), 1u << 5);
}

TEST(VPLCErrInfo, FourThreadsRaisingBitsLoseNone) {
  // Rounds in lock step: the four threads spin until a round opens, so that they raise their
  // interleaved bits of both words at the same moment; then the main thread checks and clears.
  // A plain read-modify-write of the words loses bits here.
  constexpr int kRounds = 5000;
  std::atomic<int> round{-1};
  std::atomic<int> finished{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        while (round.load() < r) {
          if (stop) return;
        }
        for (int i = t; i < VPLCErrInfo::kInfoBits; i += 4) VPLCErrInfo::trigErrorInfo(i);
        ++finished;
      }
    });
  }
  // On a loaded emulator the rounds are slow: after the time budget no new round opens (at least
  // kMinRounds run), and a round once open is always waited for, with a hang guard of its own.
  constexpr int kMinRounds = 200;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int badRounds = 0;
  int rounds = 0;
  for (int r = 0; r < kRounds; ++r) {
    if (r >= kMinRounds && std::chrono::steady_clock::now() > deadline) break;
    clearAll();
    finished = 0;
    round = r;
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (long spins = 0; finished.load() < 4; ++spins) {
      if ((spins & 0xFFFFF) == 0 && std::chrono::steady_clock::now() > hang) break;
    }
    if (finished.load() < 4) break;
    ++rounds;
    if (VPLCErrInfo::errorInfoCode[0].load() != 0xFFFFFFFFu ||
        VPLCErrInfo::errorInfoCode[1].load() != 0xFFFFFFFFu)
      ++badRounds;
  }
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(finished.load(), 4);
  EXPECT_GE(rounds, kMinRounds);
  EXPECT_EQ(badRounds, 0);
  clearAll();
}

TEST(VPLCErrInfo, FourThreadsRaisingAndClearingTheirOwnBitsLoseNoUpdate) {
  // Each thread owns every fourth bit and toggles one of them at a time; a plain read-modify-write
  // of the shared word would let a neighbour's stale write undo a raise or a clear.
  clearAll();
  constexpr int kTimes = 100000;
  std::atomic<int> lost{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      int mine = 0;
      for (int i = 0; i < kTimes; ++i) {
        const int bit = t + 4 * (i % 16);
        VPLCErrInfo::trigErrorInfo(bit);
        if (!VPLCErrInfo::isErrorInfo(bit)) ++mine;
        VPLCErrInfo::clearErrorInfo(bit);
        if (VPLCErrInfo::isErrorInfo(bit)) ++mine;
      }
      lost += mine;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[0].load(), 0u);
  EXPECT_EQ(VPLCErrInfo::errorInfoCode[1].load(), 0u);
}

TEST(VPLCErrInfo, MaskAndModelKeepMessagesFromBeingRaised) {
  struct {
    int model;
    int index;
    bool raised;
  } cases[] = {
      {100, 1, true}, {100, 16, true},  {52, 1, false},  {53, 2, false},  {54, 4, false},
      {55, 5, false}, {232, 16, false}, {232, 2, false}, {232, 3, true},  {232, 29, true},
      {56, 2, true},  {51, 1, true},    {233, 1, true},  {232, 37, true}, {52, 0, true},
  };
  for (auto& c : cases) {
    clearAll();
    eeHwInfo.setModelCode(static_cast<uint8_t>(c.model));
    VPLCErrInfo::trigErrorInfo(c.index);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(c.index), c.raised ? 1 : 0) << c.model << "/" << c.index;
  }
  for (int index : {0, 17, 31, 33, 37, 63}) {
    clearAll();
    VPLCErrInfo::maskCtrl[index / 32] = 1u << (index % 32);
    VPLCErrInfo::trigErrorInfo(index);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(index), 0) << index;
    VPLCErrInfo::trigErrorInfo(index == 0 ? 1 : 0);  // a neighbour is not held off
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(index == 0 ? 1 : 0), 1) << index;
  }
  clearAll();
}

}  // namespace
