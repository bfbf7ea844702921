// Another process that shares the segment (as datahub and servo do) sees gui's writes at once, in
// the shared bit layout, and gui sees theirs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shared/sharemem.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace regcomm_test {
namespace {

class LwCrossProcess : public RegcommBoard {};

// Child: waits for the parent's go, checks the segment through its own attachment, writes LW 777
// under the semaphore, and reports through its exit code.
int childMain(int shmid, int semid, int goFd, int doneFd) {
  char c = 0;
  if (::read(goFd, &c, 1) != 1) return 10;
  auto att = ShareMemAttach::attach(shmid);
  if (!att) return 11;
  const uint8_t* seg = att->bytes().data();
  const uint8_t* lwArea = seg + ShareMemSeg::kLwOffset;
  const uint8_t* lbArea = seg + ShareMemSeg::kLbOffset;
  // LW 4321 little-endian at 2 x 4321 of the LW area.
  if (lwArea[2 * 4321] != 0xEF || lwArea[2 * 4321 + 1] != 0xBE) return 12;
  // LB 1234: bit 1234 mod 8 of byte 1234 / 8, the same as bit 1234 mod 32 of 32-bit word 1234 / 32.
  if (((lbArea[1234 / 8] >> (1234 % 8)) & 1) != 1) return 13;
  const uint32_t word = static_cast<uint32_t>(lbArea[4 * (1234 / 32)]) |
                        (static_cast<uint32_t>(lbArea[4 * (1234 / 32) + 1]) << 8) |
                        (static_cast<uint32_t>(lbArea[4 * (1234 / 32) + 2]) << 16) |
                        (static_cast<uint32_t>(lbArea[4 * (1234 / 32) + 3]) << 24);
  if (((word >> (1234 % 32)) & 1) != 1) return 14;
  if (lbArea[1233 / 8] & (1 << (1233 % 8))) return 15;
  auto view = ShareMemSeg::open(att->bytes());
  if (!view) return 16;
  ShareMemSem sem(semid);
  {
    ShareMemLock lock(sem);
    if (!lock.held()) return 17;
    view->setLw(777, 0x4242);
  }
  if (::write(doneFd, "d", 1) != 1) return 18;
  return 0;
}

TEST_F(LwCrossProcess, WritesAreSeenAcrossProcessesAtOnce) {
  int go[2];
  int done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(childMain(board_.shmid(), board_.semid(), go[0], done[1]));

  const uint16_t w = 0xBEEF;
  ASSERT_EQ(lw().writeLwDat(4321, &w), 1);
  ASSERT_EQ(lw().setLBDat(1234, 1), 1);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  char c = 0;
  // Bounded: the child either answers or exits, which closes its end.
  ::close(done[1]);
  const ssize_t n = ::read(done[0], &c, 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(lw().readLwDat(777), 0x4242);
  ::close(go[0]);
  ::close(go[1]);
  ::close(done[0]);
}

}  // namespace
}  // namespace regcomm_test
