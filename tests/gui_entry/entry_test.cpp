// The entry of gui: the start script, the file query, the command line and the order of the entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/VGuiEntry.h"
#include "gui/base/VFileInf.h"
#include "gui/base/VStartArea.h"
#include "shared/sharemem.h"
#include "tests/gui_entry/entry_board.h"
#include "tests/support/zone_scope.h"

namespace entry_test {
namespace {

// Adds nothing to EntryBoard, whose SetUp makes the etc/init.d folder but no rcS; each test
// decides whether the script exists before it calls the code.
class StartScript : public EntryBoard {};

// SetInitRcs answers 1 when it inserted the move line, 0 when the line was already somewhere in
// the script (even after the start, or behind an echo), and -1 when there is no servo start to put
// it before. With 0 and -1 the text must stay byte for byte.
TEST_F(StartScript, MoveLineGoesBeforeTheFirstServoStart) {
  std::string longTail;
  // Numbered lines make a lost, repeated or swapped block show up as a mismatch; the loop stops at
  // the first complete line that reaches 3000 bytes.
  for (int i = 0; longTail.size() < 3000; ++i)
    longTail += "# keep line " + std::to_string(i) + " of the script\n";
  struct Case {
    const char* name;
    std::string before;
    int result;
    std::optional<std::string> after;  // nullopt: unchanged
  };
  const std::vector<Case> cases = {
      {"present before the start", "#!/bin/sh\nmv servo.bak servo\n./servo &\n", 0, std::nullopt},
      {"present after the start", "#!/bin/sh\n./servo &\necho mv servo.bak servo\n", 0, std::nullopt},
      {"start as the last line", "#!/bin/sh\nmount -a\ncd /work\n./servo &\n", 1,
       "#!/bin/sh\nmount -a\ncd /work\nmv servo.bak servo\n./servo &\n"},
      {"only the first start", "cd /work\n./servo &\n./servo 1 &\n", 1,
       "cd /work\nmv servo.bak servo\n./servo &\n./servo 1 &\n"},
      {"no start", "#!/bin/sh\ncd /work\n./gui 0 1 2 &\n", -1, std::nullopt},
      {"empty script", "", -1, std::nullopt},
      // Past 1,024 bytes everything stays, in order.
      {"long script", "#!/bin/sh\ncd /work\n./servo &\n" + longTail, 1,
       "#!/bin/sh\ncd /work\nmv servo.bak servo\n./servo &\n" + longTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode 0750 differs from writeFile's default 0755, so a rewrite that does not carry the
    // script's own permissions over fails the mode check below.
    writeFile(rcsPath(), c.before, 0750);
    EXPECT_EQ(SetInitRcs(), c.result);
    EXPECT_EQ(readFile(rcsPath()), c.after.value_or(c.before));
    struct stat st {};
    ASSERT_EQ(::stat(rcsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // A second run finds the line and leaves the script alone.
    if (c.result == 1) {
      EXPECT_EQ(SetInitRcs(), 0);
      EXPECT_EQ(readFile(rcsPath()), c.after);
    }
  }
  // Nothing but the script is left in its folder.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(board_.path("etc/init.d")))
    names.push_back(e.path().filename().string());
  // A helper file left behind by any of the rewrites would appear as a second name here.
  EXPECT_EQ(names, std::vector<std::string>{"rcS"});
}

TEST_F(StartScript, MissingScriptIsNotMade) {
  EXPECT_EQ(SetInitRcs(), -1);
  EXPECT_FALSE(std::filesystem::exists(rcsPath()));
}

using test_support::ZoneScope;

TEST_F(StartScript, FileInfoGivesTheLocalDateAndTheSize) {
  const std::string file = board_.path("work/gui");
  // The content is 1234 bytes long so that the size expected below cannot be mistaken for a
  // default.
  writeFile(file, std::string(1234, 'x'), 0755);
  std::tm utc{};
  utc.tm_year = 2015 - 1900;
  utc.tm_mon = 2;
  utc.tm_mday = 2;
  utc.tm_hour = 20;  // 2 March 20:00 UTC is already 3 March ten hours east
  // timegm reads the fields as UTC whatever zone is set; the two entries are the access and the
  // modification time.
  const timespec times[2] = {{::timegm(&utc), 0}, {::timegm(&utc), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  {
    // POSIX zone strings count westward, so "UTC-10" lies ten hours east of UTC: 20:00 on 2 March
    // becomes 06:00 on 3 March, hence 20150303.
    ZoneScope zone("UTC-10");
    const VFileInf inf = GetFileInf(file.c_str());
    EXPECT_EQ(inf.date, 20150303u);
    EXPECT_EQ(inf.size, 1234u);
  }
  {
    ZoneScope zone("UTC0");
    EXPECT_EQ(GetFileInf(file.c_str()).date, 20150302u);
  }
  const VFileInf none = GetFileInf(board_.path("work/missing").c_str());
  EXPECT_EQ(none.date, 0u);
  EXPECT_EQ(none.size, 0u);
}

class CommandLine : public EntryBoard {};

// One accepted command line does four things: it stores the mode, maps the segment, records this
// process's pid and puts the move line into the start script. The semaphore must read 1, meaning
// free, afterwards.
TEST_F(CommandLine, GoodArgumentsJoinThePanel) {
  writeFile(rcsPath(), "#!/bin/sh\n./servo &\n");
  Argv args = launcherArgs(1);
  ASSERT_EQ(lw().parseCmdInfo(args.argc(), args.argv()), VLwObj::kCmdDone);
  EXPECT_EQ(VLwObj::mode.load(), 1);
  EXPECT_EQ(board_.seg().guiPid(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(board_.sem().value(), 1);
  ASSERT_TRUE(lw().mapped());
  EXPECT_EQ(lw().signal()->id(), board_.semid());
  // The mapping is the launcher's segment: a word written through it is what the launcher sees.
  const uint8_t v[2] = {0x34, 0x12};
  ASSERT_EQ(lw().writeLwDat(4000, v), 1);
  EXPECT_EQ(board_.seg().lw(4000), 0x1234);
  EXPECT_EQ(board_.sem().value(), 1);
  EXPECT_EQ(readFile(rcsPath()), "#!/bin/sh\nmv servo.bak servo\n./servo &\n");
}

TEST_F(CommandLine, RefusedCommandLinesTouchNothing) {
  writeFile(rcsPath(), "#!/bin/sh\n./servo &\n");
  VSignal* const sem = lw().signal();
  // No case below passes 7, so a parse that stored the mode before checking the other arguments
  // would be noticed.
  VLwObj::mode = 7;
  const int before = attachCount();

  // Making and removing a segment yields an id that is a well-formed number but names nothing, so
  // the refusal comes from attaching and not from parsing.
  const int goneShm = shmget(IPC_PRIVATE, ShareMemSeg::kSize, IPC_CREAT | 0600);
  ASSERT_GE(goneShm, 0);
  shmctl(goneShm, IPC_RMID, nullptr);
  const int smallShm = shmget(IPC_PRIVATE, 100, IPC_CREAT | 0600);
  ASSERT_GE(smallShm, 0);
  const int goneSem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(goneSem, 0);
  semctl(goneSem, 0, IPC_RMID);

  const std::string shm = std::to_string(board_.shmid());
  const std::string semId = std::to_string(board_.semid());
  struct Case {
    std::vector<std::string> args;
    int result;
  };
  // The number cases cover a letter, trailing text, an empty argument, a negative id and
  // 99999999999, which is beyond a 32-bit int. In the last case the segment is good and only the
  // semaphore is gone.
  const std::vector<Case> cases = {
      {{"gui"}, VLwObj::kCmdTooFewArgs},
      {{"gui", "0", shm}, VLwObj::kCmdTooFewArgs},
      {{"gui", "x", shm, semId}, VLwObj::kCmdBadNumber},
      {{"gui", "0", shm + "z", semId}, VLwObj::kCmdBadNumber},
      {{"gui", "0", shm, ""}, VLwObj::kCmdBadNumber},
      {{"gui", "0", "-1", semId}, VLwObj::kCmdBadNumber},
      {{"gui", "0", shm, "99999999999"}, VLwObj::kCmdBadNumber},
      {{"gui", "0", std::to_string(goneShm), semId}, VLwObj::kCmdNoSegment},
      {{"gui", "0", std::to_string(smallShm), semId}, VLwObj::kCmdNoSegment},
      {{"gui", "0", shm, std::to_string(goneSem)}, VLwObj::kCmdNoSemaphore},
  };
  for (const Case& c : cases) {
    // The short cases have no args[2] or args[3] to read, so the sizes are tested first.
    SCOPED_TRACE(c.args.size() > 2 ? c.args[1] + " " + c.args[2] + " " + (c.args.size() > 3 ? c.args[3] : "")
                                   : "short");
    Argv a(c.args);
    EXPECT_EQ(lw().parseCmdInfo(a.argc(), a.argv()), c.result);
    EXPECT_EQ(VLwObj::mode.load(), 7);
    EXPECT_EQ(lw().signal(), sem);
    EXPECT_TRUE(lw().mapped());
    EXPECT_EQ(board_.seg().guiPid(), 0u);
    // This matters most for the missing semaphore: the segment could be attached by then, and a
    // refusal must not leave an extra mapping.
    EXPECT_EQ(attachCount(), before);
    EXPECT_EQ(board_.sem().value(), 1);
  }
  // The small segment is queried before it is removed, since the id cannot be relied on
  // afterwards; a count of 0 shows that no refused call stayed attached.
  shmid_ds ds{};
  ASSERT_EQ(shmctl(smallShm, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_nattch, 0u);
  shmctl(smallShm, IPC_RMID, nullptr);
  EXPECT_EQ(readFile(rcsPath()), "#!/bin/sh\n./servo &\n");
}

// The entry blocks SIGALRM in the calling thread, here the test's own, so the signal mask is saved
// before each test and restored after it; otherwise the block would carry over into later tests.
class Entry : public EntryBoard {
 protected:
  void SetUp() override {
    EntryBoard::SetUp();
    // With a null new set the call only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &saved_);
    calls_.clear();
  }
  void TearDown() override {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    EntryBoard::TearDown();
  }
  static bool tickSignalBlocked() {
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, SIGALRM) == 1;
  }

  sigset_t saved_{};
  // The step lambdas capture nothing, so what they record has to be static. Statics outlive a
  // test, which is why SetUp empties the call list.
  static inline std::vector<std::string> calls_;
  static inline bool blockedAtStart_ = false;
  static inline int semid_ = -1;
  static inline int semAtStart_ = -1;
};

TEST_F(Entry, RunsStartUpThenLoopWithTheTickSignalBlocked) {
  // SIGALRM is unblocked first so that the block seen in globalInit can only come from guiMain,
  // not from an inherited mask.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  Argv args = launcherArgs(0);
  semid_ = board_.semid();
  GuiScreenSteps steps;
  steps.globalInit = [] {
    blockedAtStart_ = tickSignalBlocked();
    semAtStart_ = ShareMemSem(semid_).value();
    calls_.push_back("init");
  };
  steps.running = [] { calls_.push_back("running"); };
  EXPECT_EQ(guiMain(args.argc(), args.argv(), steps), 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"init", "running"}));
  EXPECT_TRUE(blockedAtStart_);
  EXPECT_EQ(semAtStart_, 1);  // the start-up finds the semaphore free again
  EXPECT_EQ(board_.seg().guiPid(), static_cast<uint32_t>(::getpid()));
}

// Three arguments are one too few: the entry must return nonzero and print its usage, without
// running either step or writing the pid.
TEST_F(Entry, UnusableCommandLineEndsWithAReason) {
  Argv args({"gui", "0", "1"});
  GuiScreenSteps steps;
  steps.globalInit = [] { calls_.push_back("init"); };
  steps.running = [] { calls_.push_back("running"); };
  ::testing::internal::CaptureStderr();
  const int status = guiMain(args.argc(), args.argv(), steps);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("usage"), std::string::npos) << err;
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(board_.seg().guiPid(), 0u);
}

TEST(ProjectRecords, FieldsByOffsetAndTag) {
  uint8_t raw[AppendGlobInfo::kSize] = {};
  raw[0] = 16;                                                         // picture depth
  raw[24] = 1;                                                         // common-window flag
  raw[28] = 0x02, raw[29] = 0x01;                                      // language 0x0102
  // Low byte first these are 0xFFFFFFFE, which is -2 as a signed 32-bit value.
  raw[100] = 0xFE, raw[101] = 0xFF, raw[102] = 0xFF, raw[103] = 0xFF;  // -2
  raw[500] = 'i', raw[501] = 'o', raw[502] = 'c', raw[503] = 't';
  raw[504] = 3;
  raw[508] = 's', raw[509] = 'w', raw[510] = 'd', raw[511] = 12;
  AppendGlobInfo info;
  info.load(raw);
  EXPECT_EQ(info.u32At(0), 16u);
  EXPECT_EQ(info.byteAt(24), 1);
  EXPECT_EQ(info.u16At(28), 0x0102);
  EXPECT_EQ(info.i32At(100), -2);
  EXPECT_TRUE(info.hasTag(AppendGlobInfo::kIoctTag, "ioct"));
  // The byte after "ioct" is 3, not 'l', so the longer tag fails on its fifth character.
  EXPECT_FALSE(info.hasTag(AppendGlobInfo::kIoctTag, "ioctl"));
  EXPECT_EQ(info.u32At(AppendGlobInfo::kIoctPeriod), 3u);
  EXPECT_TRUE(info.hasTag(508, "swd"));
  EXPECT_EQ(info.byteAt(511), 12);
  // Nothing past the block is read or written.
  EXPECT_EQ(info.u32At(509), 0u);
  // A read that starts inside the block but ends past it gives 0, not a partial value: byte 511
  // holds 12, yet the word there reads 0.
  EXPECT_EQ(info.u16At(511), 0u);
  EXPECT_EQ(info.byteAt(512), 0);
  EXPECT_FALSE(info.hasTag(510, "swdx"));
  EXPECT_FALSE(info.setU32(509, 1));
  EXPECT_FALSE(info.setTag(511, "ab"));
  // The refused setTag must not have written its first character, although that one would still
  // have fitted.
  EXPECT_EQ(info.byteAt(511), 12);

  // Byte 8 holds the version 26, bytes 16 to 19 the stamp 0x12345678 and bytes 20 to 23 the table
  // offset 0x200, each low byte first.
  const uint8_t start[VStartArea::kSize] = {0, 0, 0, 0, 0,    0,    0,    0,    26,   0,    0, 0,
                                            0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x00, 0x02, 0, 0};
  VStartArea area;
  area.decode(start);
  EXPECT_EQ(area.formatVersion(), 26u);
  EXPECT_EQ(area.projectStamp(), 0x12345678u);
  EXPECT_EQ(area.segTableOffset(), 0x200u);
}

}  // namespace
}  // namespace entry_test
