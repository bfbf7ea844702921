// The system-register poll played turn by turn on a simulated board: the launcher's segment mapped
// into VLwObj as gui has it, a second process that writes the registers into the segment as
// datahub or servo would, and a target table that records every call the poll makes outside the
// register spaces. Steps are tested by a table of cases, each a list of turns: the registers
// written before the turn, then what must hold after it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VPollTargets.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VBackLight.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"
#include "tests/support/file_bytes.h"

namespace poll_test {

// One register as the other process writes it: LB (0 or 1) or LW (16 bits).
struct RegWrite {
  enum Kind { kLb, kLw } kind;
  int n;
  int value;
};
inline RegWrite LB(int n, int v) { return {RegWrite::kLb, n, v}; }
inline RegWrite LW(int n, int v) { return {RegWrite::kLw, n, v}; }
// A 32-bit value over LW n (low half) and LW n + 1.
inline std::vector<RegWrite> LW32(int n, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {LW(n, static_cast<int>(u & 0xFFFFu)), LW(n + 1, static_cast<int>(u >> 16))};
}

class PollBoard;

// One turn of a case: what the other process writes first, what the test does in its own process
// (gui's side) before the turn, and what must hold after it.
struct Turn {
  std::vector<RegWrite> writes;
  std::function<void(PollBoard&)> check;
  std::function<void(PollBoard&)> before = nullptr;
};

struct StepCase {
  const char* name;  // the test's name: letters, digits and '_'
  std::vector<Turn> turns;
  // Run once before the first turn (SRAM contents, the settings block, files of the board).
  std::function<void(PollBoard&)> prepare = nullptr;
  int model = 100;
};

inline void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
inline std::string caseName(const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; }

class PollBoard : public screen_test::ProjectBoard {
 public:
  // What the recording table's rows were called with, one line per call, in order.
  static inline std::vector<std::string> calls;
  // What the recording row of the recipe marks hands the poll: whether a copy started or ended
  // (false afterwards, as a taken signal) and the copies running.
  static inline bool recipeSignal = false;
  static inline RecipeCopies recipeCopies;
  // What the recording flip row answers; its setter changes it.
  static inline int flipped = 0;
  // What the recording file-browser row answers.
  static inline int browserReopens = 0;

  static PollTargets recordingTargets() {
    PollTargets t;
    t.hideWindow = [](PollWindow w, int on) {
      static const char* const kNames[] = {"fast", "client", "led", "work"};
      calls.push_back(std::string(on ? "minimize " : "maximize ") + kNames[static_cast<int>(w)]);
    };
    t.takeRecipeMarks = [](RecipeCopies* running) {
      const bool r = recipeSignal;
      recipeSignal = false;
      *running = recipeCopies;
      return r;
    };
    t.switchLibTexts = [] { calls.push_back("lib texts"); };
    t.updateTaskIcons = [] { calls.push_back("task icons"); };
    t.spellPage = [](int16_t p) { calls.push_back("spell page " + std::to_string(p)); };
    t.spellMode = [](int on) { calls.push_back("spell " + std::to_string(on)); };
    t.offsetWindow = [](int w, int off) {
      calls.push_back("offset " + std::to_string(w) + " " + std::to_string(off));
    };
    t.caretPage = [](unsigned p) { calls.push_back("caret page " + std::to_string(p)); };
    t.restartBaseEntryOrder = [] { calls.push_back("base entry order"); };
    t.restartScreenEntryOrder = [] { calls.push_back("screen entry order"); };
    t.padMode = [](int m) { calls.push_back("pad mode " + std::to_string(m)); };
    t.padWidth = [](int w) { calls.push_back("pad width " + std::to_string(w)); };
    t.padColour = [](int c) { calls.push_back("pad colour " + std::to_string(c)); };
    t.reopenFileBrowser = [](int tree) {
      calls.push_back("file browser " + std::to_string(tree));
      return browserReopens;
    };
    // ---- rows of the second half ----
    t.closeFileBrowser = [] { calls.push_back("close file browser"); };
    t.textAlphaOn = [] { calls.push_back("text alpha"); };
    t.screenFlipped = [] { return flipped; };
    t.setScreenFlip = [](int on) {
      calls.push_back("flip " + std::to_string(on));
      flipped = on;
    };
    return t;
  }

  // The recording without the rows that the value steps call in every turn (pinyin page, caret
  // page, drawing pad).
  static std::vector<std::string> eventCalls() {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("spell page", 0) != 0 && c.rfind("caret page", 0) != 0 && c.rfind("pad ", 0) != 0)
        out.push_back(c);
    return out;
  }
  // Lines of the recording that start with prefix.
  static std::vector<std::string> callsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  // The other process: attaches the segment by id and writes under the semaphore.
  void writeRegs(const std::vector<RegWrite>& writes) {
    if (writes.empty()) return;
    const int shmid = board_.shmid();
    const int semid = board_.semid();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      {
        auto att = ShareMemAttach::attach(shmid);
        auto seg = att ? ShareMemSeg::open(att->bytes()) : std::nullopt;
        if (!seg) {
          rc = 2;
        } else {
          ShareMemLock lock{ShareMemSem(semid)};
          if (!lock.held()) rc = 3;
          for (const RegWrite& w : writes) {
            const bool ok = w.kind == RegWrite::kLb ? seg->setLb(w.n, w.value != 0)
                                                    : seg->setLw(w.n, static_cast<uint16_t>(w.value));
            if (!ok) rc = 4;
          }
        }
      }
      ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the writing process failed";
  }

  // One main-loop turn; the poll is its first work.
  static void turn() { KvHmiObj.runTurn(); }

  // Plays a case: prepare, then per turn the writes, the test's own part, the turn and the check.
  void play(const StepCase& c) {
    if (c.prepare) c.prepare(*this);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < c.turns.size(); ++i) {
      SCOPED_TRACE("turn " + std::to_string(i + 1));
      const Turn& t = c.turns[i];
      writeRegs(t.writes);
      if (HasFatalFailure()) return;
      if (t.before) t.before(*this);
      calls.clear();
      turn();
      if (t.check) t.check(*this);
      if (HasFatalFailure()) return;
    }
  }

  // ---- what a check looks at ----
  int lb(int n) const { return lw().readLBDat(n, 1) & 1; }
  int lwv(int n) const { return static_cast<int16_t>(lw().readLwDat(n)); }
  int lw32(int n) const { return lw().read2LwDat(n); }
  std::vector<std::string> logLines(const std::string& name) const {
    std::ifstream in(board_.path("log/" + name));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  size_t countLines(const std::string& log, const std::string& line) const {
    size_t n = 0;
    for (const std::string& l : logLines(log)) n += l == line ? 1 : 0;
    return n;
  }
  std::vector<uint8_t> fileBytes(const std::string& rel, size_t off, size_t n) const {
    return test_support::readFileBytes(board_.path(rel), off, n);
  }
  void putFileBytes(const std::string& rel, size_t off, const std::vector<uint8_t>& b) const {
    test_support::writeFileBytes(board_.path(rel), off, b);
  }
  std::vector<uint8_t> sram(size_t off, size_t n) const { return fileBytes("dev/sram-mmap", off, n); }
  std::vector<uint8_t> eeprom(size_t off, size_t n) const { return fileBytes("dev/eeprom", off, n); }
  int sram16(size_t off) const {
    const auto b = sram(off, 2);
    return b.size() == 2 ? static_cast<int16_t>(byteio::get_u16le(b.data())) : -99999;
  }
  int eeprom16(size_t off) const {
    const auto b = eeprom(off, 2);
    return b.size() == 2 ? static_cast<int16_t>(byteio::get_u16le(b.data())) : -99999;
  }
  void putSram16(size_t off, int v) const {
    uint8_t b[2];
    byteio::put_u16le(b, static_cast<uint16_t>(v));
    putFileBytes("dev/sram-mmap", off, {b[0], b[1]});
  }
  static bool messageRaised(int index) {
    return (VPLCErrInfo::errorInfoCode[index / 32].load() >> (index % 32)) & 1u;
  }
  std::string boardPath(const std::string& rel) const { return board_.path(rel); }
  test_support::LauncherBoard& board() { return board_; }

 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    screen_test::resetWindowGlobals();
    lw().initPlcChgReg();  // no window offset, as the start values have it
    VLwObj::pollState = VPollState{};
    VLwObj::GlobLwStatus = 0;
    VPLCErrInfo::errorInfoCode[0] = 0;
    VPLCErrInfo::errorInfoCode[1] = 0;
    VPLCErrInfo::maskCtrl[0] = 0;
    VPLCErrInfo::maskCtrl[1] = 0;
    glob_append_info_init.clear();
    MemWordInf r;
    while (memWdInfList.take(&r)) {
    }
    calls.clear();
    recipeSignal = false;
    recipeCopies = {};
    flipped = 0;
    browserReopens = 0;
    pollTargets = recordingTargets();
  }
  void TearDown() override {
    waitForLightWorker();
    pollTargets = defaultPollTargets();
    VLwObj::pollState = VPollState{};
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  // The contrast and backlight worker holds GlobHmiStatus bit 0 for a second after its work; it
  // must be done before the board goes.
  static void waitForLightWorker() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((GlobHmiStatus.load() & kHmiStatusLightThread) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

// The fixture of a table of cases, with the board model of each case.
class PollStepBoard : public PollBoard, public ::testing::WithParamInterface<StepCase> {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = GetParam().model;
    return o;
  }
};

}  // namespace poll_test
