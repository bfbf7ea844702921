// The heap's figures as a second process sees them in the shared segment.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "shared/sharemem.h"
#include "tests/support/launcher_fixture.h"

namespace {

constexpr uint32_t kMB = 1024 * 1024;

class HeapFigures : public test_support::LauncherFixture {
 protected:
  uint32_t read2(int lw) {
    ShareMemLock lock(board_.sem());
    return board_.seg().read2Lw(lw);
  }
  // Waits for the probe to show step n; false after a bounded wait.
  bool reached(int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      {
        ShareMemLock lock(board_.sem());
        if (board_.seg().lw(100) == n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void ack(int n) {
    ShareMemLock lock(board_.sem());
    board_.seg().setLw(101, static_cast<uint16_t>(n));
  }
};

TEST_F(HeapFigures, ASecondProcessSeesTheMarksUsedSizeAndFreeMemory) {
  {
    std::ofstream f(board_.path("proc/meminfo"), std::ios::trunc);
    f << "MemTotal:          65536 kB\nMemFree:           40960 kB\nBuffers:             100 kB\n";
  }
  const pid_t pid = board_.startProgram(HEAP_PROBE, 0);
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(reached(1)) << board_.console(pid);
  EXPECT_EQ(read2(9138), 24 * kMB);
  const uint32_t base = read2(9136);
  ack(1);

  ASSERT_TRUE(reached(2)) << board_.console(pid);
  EXPECT_EQ(read2(9136), base + 513);
  ack(2);

  ASSERT_TRUE(reached(3)) << board_.console(pid);
  EXPECT_EQ(read2(9136), base);
  ack(3);

  ASSERT_TRUE(reached(4)) << board_.console(pid);
  if (read2(102) == 1) {
    // The block taken while the probe held the semaphore is counted but not yet published.
    EXPECT_EQ(read2(9136), base);
  }
  ack(4);

  ASSERT_TRUE(reached(5)) << board_.console(pid);
  EXPECT_EQ(read2(9136), base);  // the free published again
  EXPECT_EQ(read2(9134), 40 * kMB);
  ack(5);

  const auto status = board_.waitProgram(pid, std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << board_.console(pid);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << board_.console(pid);
}

}  // namespace
