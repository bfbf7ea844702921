/*
 * Checks the launcher fixture from outside: raw system calls look at the IPC objects, and other
 * processes exchange values with the test through the segment. Those processes are either plain
 * forks, which report by exit code, or the LAUNCHER_PROBE program, which reports through the
 * segment and its console. Most cases get their board from the gtest fixture, while the cleanup
 * case owns one so that it can tear it down and set it up again itself.
 */
#include "tests/support/launcher_fixture.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/board.h"
#include "shared/panel_models.h"
#include "shared/sram_map.h"

namespace fs = std::filesystem;

namespace {

using test_support::LauncherBoard;
using test_support::LauncherFixture;
using test_support::LauncherOptions;

// Runs `child` in a forked process and gives its exit status (-1 when it did not end normally).
template <typename F>
int inChild(F child) {
  const pid_t pid = fork();
  // The child's result becomes its exit code, so it has to lie in 0 to 255. _exit keeps the copy
  // of the test program from running gtest's remaining work or the cleanup at exit.
  if (pid == 0) _exit(child());
  int status = 0;
  // A child ended by a signal gives -1, which no exit code can equal.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(LauncherFixture, BoardSegmentAndSemaphoreAreReady) {
  EXPECT_EQ(board::root(), board_.root());
  EXPECT_EQ(fs::current_path(), fs::path(board_.workDir()));
  EXPECT_EQ(fs::file_size(board_.path("dev/sram-mmap")), panel::sramSize(panel::kDefaultModel));

  shmid_ds ds{};
  ASSERT_EQ(shmctl(board_.shmid(), IPC_STAT, &ds), 0);
  // Only the permission bits are compared, because the mode word can carry status flags as well.
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_segsz, ShareMemSeg::kSize);
  semid_ds sds{};
  ASSERT_EQ(semctl(board_.semid(), 0, IPC_STAT, &sds), 0);
  EXPECT_EQ(sds.sem_perm.mode & 0777, 0600u);
  // setUp took the semaphore to write the ports; 1 shows that it was given back.
  EXPECT_EQ(board_.sem().value(), 1);

  ShareMemSeg& seg = board_.seg();
  EXPECT_EQ(seg.header(), ShareMemHeader::standard());
  EXPECT_NE(seg.datahubPort(), 0);
  EXPECT_EQ(seg.datahubPort(), board_.datahubPort());
  ASSERT_EQ(seg.portCount(), 2u);
  EXPECT_EQ(seg.ports()[0], ComPortRecord::launcherDefault(0));
  EXPECT_EQ(seg.ports()[1], ComPortRecord::launcherDefault(1));
}

class EightPortsOnModel24 : public LauncherFixture {
 protected:
  // SetUp asks for the options once the object is fully built, so this override is the one it
  // gets.
  LauncherOptions options() const override {
    LauncherOptions o;
    o.board.model = 24;
    o.datahubPort = 4660;
    o.ports.clear();
    for (uint8_t d = 0; d < 8; ++d) o.ports.push_back(ComPortRecord::launcherDefault(d));
    return o;
  }
};

TEST_F(EightPortsOnModel24, OptionsReachTheBoardAndTheSegment) {
  EXPECT_EQ(board_.seg().datahubPort(), 4660);
  // Eight records went in and seven are stored, as the list is cut at seven.
  EXPECT_EQ(board_.seg().storedPortCount(), 7);
  EXPECT_EQ(board_.seg().lw(0), 0);
  EXPECT_EQ(fs::file_size(board_.path("dev/sram-mmap")), 131072u);
  // The fallback of -1 would show up here if the setting could not be read.
  EXPECT_EQ(board::setting_int("model", -1), 24);
}

TEST_F(LauncherFixture, SharedMemoryIsSeenByASecondProcess) {
  ShareMemSeg& seg = board_.seg();
  seg.setLw(100, 0x1234);
  seg.setLb(9145, true);
  const int shmid = board_.shmid();
  const int semid = board_.semid();

  // The child joins by id, as a started program would, and answers through the segment.
  const int rc = inChild([&] {
    // The fork already inherited the parent's mapping; attaching again by id tests the way an
    // unrelated program has to take.
    auto att = ShareMemAttach::attach(shmid);
    // Each step that can fail has its own code from 10 to 14, since a gtest failure inside the
    // child would not reach the parent.
    if (!att) return 10;
    auto child = ShareMemSeg::open(att->bytes());
    if (!child) return 11;
    if (child->lw(100) != 0x1234 || !child->lb(9145) || child->portCount() != 2) return 12;
    if (child->ports()[1] != ComPortRecord::launcherDefault(1)) return 13;
    // Released when the lambda returns, which is before _exit ends the child; the parent checks
    // the value afterwards.
    ShareMemLock lock{ShareMemSem(semid)};
    if (!lock.held()) return 14;
    child->setLw(101, 0x4321);
    child->setDatahubPid(static_cast<uint32_t>(getpid()));
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seg.lw(101), 0x4321);
  // inChild does not hand out the child's pid, so only a nonzero value can be expected.
  EXPECT_NE(seg.datahubPid(), 0u);
  EXPECT_EQ(board_.sem().value(), 1);
}

TEST_F(LauncherFixture, SemaphoreHeldByAKilledProcessIsGivenBack) {
  const int semid = board_.semid();
  // The child takes the semaphore and ends without giving it back; SEM_UNDO returns it.
  EXPECT_EQ(inChild([&] { return ShareMemSem(semid).P() == 0 ? 0 : 1; }), 0);
  EXPECT_EQ(board_.sem().value(), 1);
  // Taking and returning it once more shows that it still works and leaves it at 1.
  EXPECT_EQ(board_.sem().P(), 0);
  EXPECT_EQ(board_.sem().V(), 0);
}

TEST_F(LauncherFixture, StartedProgramGetsTheLauncherArgumentsAndStops) {
  const pid_t pid = board_.startProgram(LAUNCHER_PROBE, 3);
  ASSERT_GT(pid, 0);
  ShareMemSeg& seg = board_.seg();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The probe's own pid in the segment is the sign that it has attached. The loop also ends at the
  // deadline, and the assertion after it then prints the console.
  while (seg.datahubPid() != static_cast<uint32_t>(pid) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(seg.datahubPid(), static_cast<uint32_t>(pid)) << board_.console(pid);
  // The probe puts the mode it was given into this word.
  EXPECT_EQ(seg.lw(1), 3);
  const std::string console = board_.console(pid);
  EXPECT_NE(console.find("probe 3 " + std::to_string(board_.shmid()) + " " + std::to_string(board_.semid())),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("cwd " + board_.workDir() + "\n"), std::string::npos) << console;
  EXPECT_NE(console.find("root " + board_.root() + "\n"), std::string::npos) << console;

  // Ends by itself when told to through the segment.
  seg.setLb(0, true);
  const auto status = board_.waitProgram(pid, std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 7);

  // Or is stopped by its pid.
  seg.setLb(0, false);
  const pid_t second = board_.startProgram(LAUNCHER_PROBE, 0);
  ASSERT_GT(second, 0);
  const int stopped = board_.stopProgram(second, SIGTERM);
  // The wait status names the signal, so the probe did not need the SIGKILL that follows after the
  // grace time.
  EXPECT_TRUE(WIFSIGNALED(stopped));
  EXPECT_EQ(WTERMSIG(stopped), SIGTERM);
  // The pid was reaped by the call before, so it is no longer known to the board.
  EXPECT_EQ(board_.stopProgram(second), -1);

  // A program that cannot be started ends at once with 127 and says so on its console.
  const pid_t missing = board_.startProgram("./no_such_program", 0);
  // The fork itself succeeds, so there is a valid pid; the failed start shows only in the exit
  // status.
  ASSERT_GT(missing, 0);
  const auto missing_status = board_.waitProgram(missing, std::chrono::seconds(20));
  ASSERT_TRUE(missing_status.has_value());
  EXPECT_EQ(WEXITSTATUS(*missing_status), 127);
  EXPECT_NE(board_.console(missing).find("cannot start"), std::string::npos);
}

TEST(LauncherBoardCleanup, TearDownRemovesSegmentSemaphoreFolderAndPrograms) {
  LauncherBoard b;
  std::string error;
  ASSERT_TRUE(b.setUp(LauncherOptions{}, &error)) << error;
  // Copied now, because tearDown resets the members these come from.
  const int shmid = b.shmid();
  const int semid = b.semid();
  const std::string root = b.root();
  // Left running on purpose, so that tearDown has a program to stop.
  const pid_t pid = b.startProgram(LAUNCHER_PROBE, 0);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(fs::exists(root + "/work"));
  b.tearDown();

  shmid_ds ds{};
  EXPECT_EQ(shmctl(shmid, IPC_STAT, &ds), -1);
  EXPECT_EQ(semctl(semid, 0, GETVAL), -1);
  EXPECT_FALSE(fs::exists(root));
  // Signal 0 only asks whether the process exists. A killed but unreaped child would still be
  // found, so -1 proves both.
  EXPECT_EQ(kill(pid, 0), -1);  // killed and reaped
  b.tearDown();                 // a second time does nothing

  // A board set up again in the same process lives at the same root, which the platform layer
  // read once.
  ASSERT_TRUE(b.setUp(LauncherOptions{}, &error)) << error;
  // The temporary base folder outlives tearDown, which removes only the board inside it, so the
  // path comes out the same.
  EXPECT_EQ(b.root(), root);
  EXPECT_NE(b.shmid(), shmid);
}

}  // namespace
