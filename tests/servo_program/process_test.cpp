// kill_process and the launch of real programs: only a child the launcher started is ever signalled,
// whatever the pid slot holds, and it is reaped at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/spawn.h"
#include "servo/process.h"
#include "tests/servo_program/program_fixture.h"
#include "tests/support/wait.h"

namespace servo_program_test {
namespace {

using namespace servo;
using namespace std::chrono_literals;

// How long a wait gives another process: far more than a loaded machine needs, since a wait ends as
// soon as its condition holds.
constexpr std::chrono::milliseconds kPatience = 30s;

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class KillProcess : public ProgramBoard {
 protected:
  void SetUp() override {
    ProgramBoard::SetUp();
    st_.ops = real_process_ops();
    // A process of the test's own: its pid will stand in the slot, but the launcher did not start it.
    other_ = board::spawn({"/bin/sleep", "30"});
    ASSERT_GT(other_, 0);
  }
  void TearDown() override {
    for (pid_t p : {other_, child_}) {
      if (p > 0 && ::waitpid(p, nullptr, WNOHANG) == 0) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
      }
    }
    ProgramBoard::TearDown();
  }
  void startChild() {
    child_ = st_.ops.spawn({"/bin/sleep", "30"});
    ASSERT_GT(child_, 0);
    st_.child_pid[kChildGui] = child_;
    st_.children.push_back(child_);
  }
  pid_t other_ = -1;
  pid_t child_ = -1;
};

TEST_F(KillProcess, SlotValuesAloneSignalNothing) {
  for (uint32_t slot : {0u, 0xFFFFFFFFu, 1u, uint32_t(other_), uint32_t(getpid())}) {
    st_.seg->setGuiPid(slot);
    int rc = 9;
    const std::string out = console([&] { rc = kill_process(st_, kGuiPidOffset); });
    EXPECT_EQ(rc, 0) << slot;
    EXPECT_NE(out.find("process id not find"), std::string::npos) << slot;
    EXPECT_TRUE(alive(other_));
    EXPECT_EQ(st_.seg->guiPid(), slot) << "the slot is only read";
  }
  // The same for the pixrelay slot, which any peer can write through datahub.
  st_.seg->setPixrelayPid(uint32_t(other_));
  EXPECT_EQ(kill_process(st_, kPixrelayPidOffset), 0);
  EXPECT_TRUE(alive(other_));
}

TEST_F(KillProcess, OnlyTheRememberedChildDiesAndIsReaped) {
  startChild();
  st_.seg->setGuiPid(uint32_t(other_));  // the slot holds another process
  int rc = 0;
  const std::string out = console([&] { rc = kill_process(st_, kGuiPidOffset); });
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("pid=" + std::to_string(child_)), std::string::npos) << out;
  EXPECT_NE(out.find("pid slot holds " + std::to_string(other_)), std::string::npos) << out;
  EXPECT_TRUE(alive(other_));
  EXPECT_EQ(::waitpid(child_, nullptr, WNOHANG), -1) << "already reaped by the launcher";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(st_.seg->guiPid(), 0u);
  EXPECT_EQ(st_.child_pid[kChildGui], -1);
  EXPECT_TRUE(st_.children.empty());
  // Killed once, forgotten: a second kill signals nothing.
  const std::string again = console([&] { rc = kill_process(st_, kGuiPidOffset); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(again.find("process id not find"), std::string::npos);
  child_ = -1;
}

// A gui that hangs inside the shared segment's critical section: the launcher kills it without
// waiting for the semaphore, which comes back free when the child ends.
TEST_F(KillProcess, AChildStoppedWhileHoldingTheSemaphoreIsStillKilled) {
  ASSERT_GE(st_.semid, 0);
  const int semid = st_.semid;
  child_ = ::fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    if (ShareMemSem(semid).P() != 0) _exit(1);
    for (;;) pause();
  }
  test_support::waitFor([&] { return ShareMemSem(semid).value() == 0; }, kPatience);
  ASSERT_EQ(ShareMemSem(semid).value(), 0) << "the child holds the semaphore";
  ASSERT_EQ(::kill(child_, SIGSTOP), 0);
  st_.child_pid[kChildGui] = child_;
  st_.children.push_back(child_);
  st_.seg->setGuiPid(uint32_t(child_));

  auto done = std::async(std::launch::async, [&] { return kill_process(st_, kGuiPidOffset); });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::kill(child_, SIGKILL);  // unblocks the launcher so that the test can end
    done.wait();
    FAIL() << "kill_process waited for the semaphore the stopped child holds";
  }
  EXPECT_EQ(done.get(), 1);
  EXPECT_EQ(ShareMemSem(semid).value(), 1) << "given back when the child ended";
  EXPECT_EQ(st_.seg->guiPid(), 0u);
  EXPECT_EQ(st_.child_pid[kChildGui], -1);
  child_ = -1;
}

TEST_F(KillProcess, AChildThatEndedByItselfIsReapedAndForgotten) {
  child_ = st_.ops.spawn({"/bin/true"});
  ASSERT_GT(child_, 0);
  st_.child_pid[kChildDatahub] = child_;
  st_.children.push_back(child_);
  test_support::waitFor(
      [&] {
        reap_children(st_);
        return st_.child_pid[kChildDatahub] == -1;
      },
      kPatience);
  EXPECT_EQ(st_.child_pid[kChildDatahub], -1);
  EXPECT_EQ(
      console([&] { kill_process(st_, kDatahubPidOffset); }).find("process id not find") != std::string::npos,
      true);
  child_ = -1;
}

TEST_F(KillProcess, MissingProgramsAreReportedWithoutAPid) {
  std::string out = console([&] { launch_datahub_process(st_, 0); });
  EXPECT_NE(out.find("./datahub: cannot start (No such file or directory)"), std::string::npos) << out;
  EXPECT_NE(out.find("launch datahub " + std::to_string(st_.shmid) + "," + std::to_string(st_.semid) +
                     ", sysRet = -1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("./pixrelay: cannot start"), std::string::npos);
  EXPECT_EQ(st_.datahub_running, 1) << "the flag follows the launch";
  EXPECT_EQ(st_.child_pid[kChildDatahub], -1);
  EXPECT_TRUE(st_.children.empty());

  // A program that is there starts in the working directory with the launcher's numbers and only
  // the standard descriptors, also when the launcher holds one without close-on-exec.
  write("work/gui", "#!/bin/sh\necho \"$0 $1 $2 $3 $(pwd)\" > started.txt\nexec sleep 30\n");
  std::filesystem::permissions(path("work/gui"), std::filesystem::perms::owner_all);
  const int leaky = ::open("/dev/null", O_RDONLY);
  out = console([&] { launch_gui_process(st_, 1); });
  ::close(leaky);
  ASSERT_GT(st_.child_pid[kChildGui], 0) << out;
  child_ = st_.child_pid[kChildGui];
  const std::string proc = "/proc/" + std::to_string(child_);
  auto is_sleep = [&] {
    std::error_code ec;
    return std::filesystem::read_symlink(proc + "/exe", ec).filename().string().find("sleep") !=
           std::string::npos;
  };
  test_support::waitFor([&] { return is_sleep() && !text("work/started.txt").empty(); }, kPatience);
  EXPECT_EQ(text("work/started.txt"), "./gui 1 " + std::to_string(st_.shmid) + " " +
                                          std::to_string(st_.semid) + " " + board_.workDir() + "\n");
  int fds = 0;
  for (const auto& e : std::filesystem::directory_iterator(proc + "/fd")) {
    (void)e;
    ++fds;
  }
  EXPECT_EQ(fds, 3);
  EXPECT_EQ(
      console([&] { kill_gui_process(st_); }).find("pid=" + std::to_string(child_)) != std::string::npos,
      true);
  EXPECT_FALSE(alive(child_));
  child_ = -1;
}

}  // namespace
}  // namespace servo_program_test
