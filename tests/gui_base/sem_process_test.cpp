#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/base/VMutex.h"
#include "shared/sharemem.h"

namespace {

TEST(VSignalProcess, KilledHolderLeavesTheSemaphoreFree) {
  const int semid = ShareMemSem::create();
  ASSERT_GE(semid, 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes the semaphore the way gui does and is killed while it holds it.
    VSignal sig(semid);
    const char ok = sig.wait() == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    for (int i = 0; i < 600; ++i) sleep(1);
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(semctl(semid, 0, GETVAL), 0);

  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(semctl(semid, 0, GETVAL), 1);

  // servo or datahub would now get it at once (bounded: a timed try, not a blind wait).
  sembuf down{0, -1, SEM_UNDO};
  timespec limit{2, 0};
  EXPECT_EQ(semtimedop(semid, &down, 1, &limit), 0);
  ShareMemSem::remove(semid);
}

}  // namespace
