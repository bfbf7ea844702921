// User macros run by the macro control and execution threads on a board: the test macro's outputs
// as another process sees them, LB 9118, the time-out rule of LW 9465, cancelled macros that leave
// no lock held and no library loaded, failures and crashes that end only the macro, the request
// queue's rules, and the drawing requests a macro queues.
#include <dlfcn.h>

#include <atomic>
#include <future>

#include "gui/base/VMutex.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "tests/gui_regcomm_macro/macro_board.h"

// The crash case leaves the four fatal signals to the program's own handlers.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0";
}
extern "C" const char* __ubsan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0";
}

namespace macro_test {
namespace {

using E = VPLCErrInfo;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool libraryLoaded(int code) {
  const std::string name = "./macro_" + std::to_string(code) + ".so";
  void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  ::dlclose(h);
  return true;
}

int64_t msSince(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

class MacroRun : public MacroBoard {
 protected:
  // Index 2: code 7, the add-one record; index 3: code 9, the same record.
  void loadAddOne() {
    loadProject({std::nullopt, std::nullopt, addOneRecord(7), addOneRecord(9)});
    placeMacro(7);
    placeMacro(9);
  }
  void presetOutputs() {
    for (int i = 0; i < 2; ++i) setLw(200 + i, 0x1111);
    for (int i = 0; i < 4; ++i) setLw(400 + i, 0);
  }
  // Runs request (index, 0) to its end.
  void runToEnd(int index) {
    ASSERT_EQ(send(index), 1);
    ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
  }
};

TEST_F(MacroRun, OutputsAreTheInputsPlusOneAndLb9118ShowsTheRun) {
  loadAddOne();
  setLw(100, MACRO_SIM_BUSY);  // the mode word: add one after 300 ms
  setLw(101, 300);
  const auto in = doubleWords(2.5);
  for (int i = 0; i < 4; ++i) setLw(300 + i, static_cast<int16_t>(in[static_cast<size_t>(i)]));
  presetOutputs();
  setLb(49, 1);
  setLb(50, 0);
  setLb(51, 0);
  setLb(52, 0);
  setLb(53, 0);

  ASSERT_EQ(send(2), 1);
  ASSERT_TRUE(waitRunning(2));
  EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 1);
  EXPECT_TRUE(libraryLoaded(7));
  ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 0);

  EXPECT_EQ(lwFromOtherProcess(200, 2), (std::vector<uint16_t>{MACRO_SIM_BUSY + 1, 301}));
  // The macro saw 2.5: the halves were exchanged on the way in, and again on the way out.
  EXPECT_EQ(lwFromOtherProcess(400, 4), doubleWords(3.5));
  // All three output bits, none beside them.
  EXPECT_EQ(getLb(49), 1);
  EXPECT_EQ(getLb(50), 1);
  EXPECT_EQ(getLb(51), 1);
  EXPECT_EQ(getLb(52), 1);
  EXPECT_EQ(getLb(53), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgMacroError), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgMacroTimeout), 0);
  EXPECT_EQ(VMacroCodeNum::exeMacroThreadSign.load(), VMacroCodeNum::kSignFinished);
  EXPECT_FALSE(libraryLoaded(7));
}

// LW 9465 in units of 80 ms (0 counts as 1); a macro over its time is cancelled, message 11 names
// it, its outputs are not written, and the next macro runs.
TEST_F(MacroRun, TimeOutFollowsLw9465) {
  struct Case {
    int16_t timeout;
    int16_t mode;
    int16_t busyMs;
    bool finishes;
    int64_t minMs;  // from the start of the run to its end
    int64_t maxMs;
  };
  const Case cases[] = {
      {0, MACRO_SIM_LOOP, 0, false, 80, 1500},      {0, MACRO_SIM_BUSY, 20, true, 20, 1500},
      {0, MACRO_SIM_BUSY, 1000, false, 80, 900},    {25, MACRO_SIM_LOOP, 0, false, 2000, 6000},
      {25, MACRO_SIM_BUSY, 1000, true, 1000, 1900},
  };
  loadAddOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LW 9465 " << c.timeout << ", mode " << c.mode << ", " << c.busyMs
                                    << " ms");
    E::errorInfoCode[0] = 0;
    VMacroCodeNum::execptMacroCode = 0;
    setLw(sysreg::kLwMacroTimeout, c.timeout);
    setLw(100, c.mode);
    setLw(101, c.busyMs);
    presetOutputs();
    ASSERT_EQ(send(2), 1);
    ASSERT_TRUE(waitRunning(2));
    const auto start = Clock::now();
    ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
    const int64_t took = msSince(start);
    EXPECT_GE(took, c.minMs - 15);  // the start was seen up to a step late
    EXPECT_LE(took, c.maxMs);
    EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 0);
    EXPECT_FALSE(libraryLoaded(7));
    if (c.finishes) {
      EXPECT_EQ(E::isErrorInfo(E::kMsgMacroTimeout), 0);
      EXPECT_EQ(getLw(200), c.mode + 1);
    } else {
      EXPECT_EQ(E::isErrorInfo(E::kMsgMacroTimeout), 1);
      EXPECT_EQ(VMacroCodeNum::execptMacroCode.load(), 7);
      EXPECT_EQ(getLw(200), 0x1111);
      // The next macro runs.
      setLw(100, MACRO_SIM_ADD);
      runToEnd(3);
      EXPECT_EQ(getLw(200), MACRO_SIM_ADD + 1);
    }
  }
}

// A macro cancelled while it keeps calling LocalRead leaves neither the semaphore nor the heap lock
// held, and its library is gone.
TEST_F(MacroRun, AMacroStoppedInsideLocalReadLeavesNoLockHeld) {
  loadAddOne();
  setLw(sysreg::kLwMacroTimeout, 0);
  setLw(100, MACRO_SIM_LOOP_READ);
  setLw(101, 500);
  presetOutputs();
  runToEnd(2);
  EXPECT_EQ(E::isErrorInfo(E::kMsgMacroTimeout), 1);
  EXPECT_EQ(VMacroCodeNum::execptMacroCode.load(), 7);
  EXPECT_FALSE(libraryLoaded(7));
  EXPECT_TRUE(semTakenByOtherProcessWithin(100));
  // Allocation on another thread, with a bound: a heap mutex left held would block it for good.
  auto alloc = std::async(std::launch::async, [] {
    void* p = VMallocSysHeap2(64 * 1024);
    void* q = VMallocSysHeap(64);
    const bool ok = p != nullptr && q != nullptr;
    VFreeSysHeap2(p);
    VFreeSysHeap(q, 64);
    return ok;
  });
  ASSERT_EQ(alloc.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_TRUE(alloc.get());
  EXPECT_EQ(getLw(200), 0x1111);
  setLw(100, MACRO_SIM_ADD);
  runToEnd(2);
  EXPECT_EQ(getLw(200), MACRO_SIM_ADD + 1);
}

TEST_F(MacroRun, AMissingLibraryOrEntryGivesMessage6AndThePanelGoesOn) {
  struct Case {
    const char* what;
    const char* file;  // placed as macro_7.so; null: none
  };
  const Case cases[] = {{"no library", nullptr}, {"no macro_main", MACRO_NO_ENTRY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadProject({std::nullopt, std::nullopt, addOneRecord(7), addOneRecord(9)});
    std::filesystem::remove(board_.workDir() + "/macro_7.so");
    if (c.file != nullptr) placeMacro(7, c.file);
    placeMacro(9);
    E::errorInfoCode[0] = 0;
    VMacroCodeNum::execptMacroCode = 0;
    setLw(100, MACRO_SIM_ADD);
    presetOutputs();
    runToEnd(2);
    EXPECT_EQ(E::isErrorInfo(E::kMsgMacroError), 1);
    EXPECT_EQ(VMacroCodeNum::execptMacroCode.load(), 7);
    EXPECT_EQ(getLw(200), 0x1111);
    EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 0);
    EXPECT_FALSE(libraryLoaded(7));
    runToEnd(3);
    EXPECT_EQ(getLw(200), MACRO_SIM_ADD + 1);
  }
}

// The crash runs in a forked child, whose exit code tells which check failed.
TEST_F(MacroRun, ACrashInsideTheMacroEndsOnlyTheMacro) {
  loadAddOne();
  setLw(100, MACRO_SIM_CRASH);
  presetOutputs();
  ASSERT_TRUE(idle());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only the forking thread lives on in the child: a control thread of an earlier test is gone.
    threadGroup[kSlotCtlMacro] = 0;
    if (send(2) != 1 || !waitIdle(std::chrono::seconds(10))) ::_exit(10);
    if (E::isErrorInfo(E::kMsgMacroError) != 1) ::_exit(11);
    if (VMacroCodeNum::execptMacroCode.load() != 7) ::_exit(12);
    if (getLw(200) != 0x1111) ::_exit(13);
    if (libraryLoaded(7)) ::_exit(14);
    int16_t add = MACRO_SIM_ADD;
    lw().writeLwDat(100, &add);
    if (send(3) != 1 || !waitIdle(std::chrono::seconds(10))) ::_exit(15);
    if (getLw(200) != MACRO_SIM_ADD + 1) ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(lwFromOtherProcess(200, 1), std::vector<uint16_t>{MACRO_SIM_ADD + 1});
}

TEST_F(MacroRun, AnInputThatCannotBeReadRunsNothing) {
  pb::MacroRecord bad = addOneRecord(7);
  bad.in[1] = entry(2, {lwReg(20000, 1)});  // beyond the local words
  loadProject({std::nullopt, std::nullopt, bad});
  placeMacro(7);
  setLw(100, MACRO_SIM_ADD);
  presetOutputs();
  VMacroCodeNum::exeMacroThreadSign = 42;
  runToEnd(2);
  EXPECT_EQ(VMacroCodeNum::exeMacroThreadSign.load(), 42);  // no macro thread was started
  EXPECT_EQ(getLw(200), 0x1111);
  EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgMacroError), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgMacroTimeout), 0);
}

TEST_F(MacroRun, InputsMarkedNotToBeReadStartAsZero) {
  pb::MacroRecord m = addOneRecord(7);
  VRegAddr skipped = lwReg(100, 2);
  skipped.dataKind = 0x08;
  m.in[2] = entry(2, {skipped});
  loadProject({std::nullopt, std::nullopt, m});
  placeMacro(7);
  setLw(100, 55);  // would be no mode of the test macro
  setLw(101, 66);
  presetOutputs();
  runToEnd(2);
  EXPECT_EQ(getLw(200), 1);
  EXPECT_EQ(getLw(201), 1);
}

TEST_F(MacroRun, ARequestQueuesOnceWhileWaitingOrRunning) {
  loadAddOne();
  setLw(100, MACRO_SIM_BUSY);
  setLw(101, 400);
  ASSERT_EQ(send(2), 1);
  ASSERT_TRUE(waitRunning(2));
  EXPECT_EQ(send(2), 1);  // the one being run
  EXPECT_EQ(macroList.count(), 0);
  EXPECT_EQ(send(3), 1);
  EXPECT_EQ(send(3), 1);  // the one waiting
  EXPECT_EQ(macroList.count(), 1);
  EXPECT_EQ(send(3, 5), 1);  // another requester: another request
  EXPECT_EQ(macroList.count(), 2);
  EXPECT_EQ(send(2), 1);
  EXPECT_EQ(macroList.count(), 2);
  // Past the table: nothing.
  EXPECT_EQ(send(4), 1);
  EXPECT_EQ(send(0xFFFF), 1);
  EXPECT_EQ(macroList.count(), 2);
  ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(getLb(sysreg::kLbMacroRunning), 0);
}

TEST_F(MacroRun, AFullQueueRefusesTheRequest) {
  loadAddOne();
  setLw(100, MACRO_SIM_BUSY);
  setLw(101, 500);
  ASSERT_EQ(send(2), 1);
  ASSERT_TRUE(waitRunning(2));
  // Index 0 has no macro; each requester number makes a request of its own.
  for (int i = 1; i <= 63; ++i) ASSERT_EQ(send(0, i), 1) << i;
  EXPECT_EQ(send(0, 64), 0);
  EXPECT_EQ(macroList.count(), 63);
  ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
}

TEST_F(MacroRun, TheMacrosDrawingArrivesAsSevenQueuedRecords) {
  loadAddOne();
  setLw(100, MACRO_SIM_DRAW);
  setLw(101, 20);
  presetOutputs();
  runToEnd(2);
  EXPECT_EQ(getLw(200), 16);  // the display depth LoadSysParam gave
  EXPECT_EQ(getLw(201), 7);   // requests queued
  std::vector<GraphPrmRecord> got;
  GraphPrmRecord r;
  while (graphPrmList.take(&r)) got.push_back(r);
  ASSERT_EQ(got.size(), 7u);
  struct Want {
    int32_t kind;
    VPen pen;
    VBrush brush;
    std::vector<int32_t> prm;
  };
  VBrush hollow;
  hollow.style = 0;
  const int b = 20;
  const Want want[] = {
      {kGraphPrmLine, VPen(1, 2, 0xF800), VBrush(), {b, b + 1, b + 2, b + 3}},
      {kGraphPrmRect, VPen(1, 1, 0x07E0), VBrush(1, 0x001F, 0xFFFF), {b, b + 1, 30, 20, 0}},
      {kGraphPrmRect, VPen(2, 1, 0x0000), VBrush(3, 0xF800, 0x07E0), {b, b + 1, 30, 60, 50}},
      {kGraphPrmPolygon, VPen(1, 1, 0xFFFF), VBrush(256, 0x001F, 0xF800), {}},
      {kGraphPrmEllipse, VPen(1, 4, 0x1234), VBrush(0, 0, 0), {b, b, 40, 20}},
      {kGraphPrmArc, VPen(1, 3, 0x4321), hollow, {b, b, 40, 40, 0, 90}},
      {kGraphPrmPie, VPen(1, 1, 0x0001), VBrush(1, 0x5555, 0xAAAA), {b, b, 40, 40, 90, 180}},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].pen.style, want[i].pen.style);
    EXPECT_EQ(got[i].pen.width, want[i].pen.width);
    EXPECT_EQ(static_cast<uint32_t>(got[i].pen.colour), static_cast<uint32_t>(want[i].pen.colour));
    EXPECT_EQ(got[i].brush, want[i].brush);
    if (got[i].kind == kGraphPrmPolygon) continue;
    for (size_t k = 0; k < want[i].prm.size(); ++k) EXPECT_EQ(got[i].prm[k], want[i].prm[k]) << k;
  }
  ASSERT_EQ(got[3].poly.count, 3);
  const VPoint* p = got[3].poly.points;
  EXPECT_EQ(p[0].x, b);
  EXPECT_EQ(p[0].y, b);
  EXPECT_EQ(p[1].x, b + 10);
  EXPECT_EQ(p[1].y, b);
  EXPECT_EQ(p[2].x, b + 5);
  EXPECT_EQ(p[2].y, b + 8);
  for (GraphPrmRecord& rec : got) releaseGraphPrm(rec);
}

TEST_F(MacroRun, TheMacroWritesOwnRegistersThroughLocalWrite) {
  pb::MacroRecord m = addOneRecord(7);
  m.in[2] = entry(4, {lwReg(100, 3)});
  loadProject({std::nullopt, std::nullopt, m});
  placeMacro(7);
  setLw(100, MACRO_SIM_WRITE);
  setLw(101, 777);
  setLw(102, 4242);
  presetOutputs();
  runToEnd(2);
  EXPECT_EQ(lwFromOtherProcess(777, 1), std::vector<uint16_t>{4242});
  EXPECT_EQ(getLw(200), 1);  // LocalWrite's result
}

}  // namespace
}  // namespace macro_test
