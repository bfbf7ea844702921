#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "gui/base/VI2c.h"
#include "tests/gui_boardio/boardio_fixture.h"

namespace {

class EepromProcs : public BoardIo {};

// Two programs writing the EEPROM at once: the bus lock keeps each transaction whole.
TEST_F(EepromProcs, TwoWritersNeverInterleave) {
  constexpr int kRounds = 8;
  constexpr int kAddr = 120, kLen = 12;
  const uint8_t values[2] = {0xA1, 0xB2};
  uint8_t start[kLen] = {};
  ASSERT_EQ(VI2cWrite(start, kAddr, kLen), 1);
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      int failures = 0;
      uint8_t data[kLen];
      for (int r = 0; r < kRounds; ++r) {
        std::memset(data, values[w], sizeof data);
        if (VI2cWrite(data, kAddr, kLen) != 1) ++failures;
      }
      _exit(failures);
    }
  }
  // Meanwhile this process reads the range: a read never sees half of a write.
  int torn = 0, reads = 0;
  int status[2] = {0, 0};
  bool ended[2] = {false, false};
  for (int i = 0; i < 200 && !(ended[0] && ended[1]); ++i) {
    uint8_t seen[kLen];
    if (VI2cRead(seen, kAddr, kLen) == 1) {
      ++reads;
      for (int k = 1; k < kLen; ++k) torn += seen[k] != seen[0];
    }
    for (int w = 0; w < 2; ++w)
      if (!ended[w]) ended[w] = waitpid(pids[w], &status[w], WNOHANG) == pids[w];
  }
  for (int w = 0; w < 2; ++w) {
    if (!ended[w]) {
      ASSERT_EQ(waitpid(pids[w], &status[w], 0), pids[w]);
    }
    ASSERT_TRUE(WIFEXITED(status[w]));
    EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "failed transactions of writer " << w;
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0);
  std::vector<uint8_t> ee = eeprom();
  // The last transaction wrote the whole range with one writer's value.
  for (int i = kAddr; i < kAddr + kLen; ++i) EXPECT_EQ(ee[i], ee[kAddr]) << i;
  EXPECT_TRUE(ee[kAddr] == values[0] || ee[kAddr] == values[1]);
}

}  // namespace
