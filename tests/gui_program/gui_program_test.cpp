// The real gui program on a simulated board: servo boots it beside the real datahub and brings it
// back when its heartbeat stops; it runs the project's start macro; and without a project it keeps
// running, with its heartbeat, on an empty screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/macros.h"
#include "tools/projectbuilder/project_builder.h"

namespace gui_program_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using test_support::gone;
using test_support::waitFor;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class GuiUnderServo : public servo_program_test::ServoRun {
 protected:
  void installPrograms() {
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
  }
};

TEST_F(GuiUnderServo, ServoBootsTheRealGuiAndBringsItBackWhenItHangs) {
  makeBoard(100);
  writeProject();
  installPrograms();
  startServo();
  ASSERT_TRUE(consoleHas("Launch datahub & gui", 10s)) << console();
  Panel panel(shmid_, semid_);
  ASSERT_TRUE(panel.ok());
  ASSERT_TRUE(waitFor([&] { return panel.guiPid() != 0 && panel.datahubPid() != 0; }, 15s)) << console();
  const pid_t gui = static_cast<pid_t>(panel.guiPid()), datahub = static_cast<pid_t>(panel.datahubPid());
  ASSERT_TRUE(consoleHas("./gui started, pid=" + std::to_string(gui) + "\n", 5s)) << console();
  EXPECT_NE(console().find("./datahub started, pid=" + std::to_string(datahub)), std::string::npos);
  // Of the three programs only pixrelay is missing.
  EXPECT_NE(console().find("./pixrelay: cannot start"), std::string::npos) << console();
  EXPECT_EQ(console().find("./gui: cannot start"), std::string::npos) << console();
  EXPECT_EQ(console().find("./datahub: cannot start"), std::string::npos) << console();

  // Watched, the heartbeat moves about ten times a second and servo relaunches nothing.
  panel.watchGui();
  const auto t0 = std::chrono::steady_clock::now();
  const uint32_t h0 = panel.heartbeat();
  std::this_thread::sleep_for(20s);
  const uint32_t h1 = panel.heartbeat();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double perSecond = (h1 - h0) / seconds;
  EXPECT_GE(perSecond, 7.0) << h0 << " -> " << h1;
  EXPECT_LE(perSecond, 12.0) << h0 << " -> " << h1;
  EXPECT_EQ(count(console(), "./gui started"), 1u) << console();
  EXPECT_EQ(panel.guiPid(), static_cast<uint32_t>(gui));
  EXPECT_FALSE(gone(gui));

  // A gui that stops is killed and a new one runs.
  ASSERT_EQ(::kill(gui, SIGSTOP), 0);
  EXPECT_TRUE(consoleHas("gui heartbeat stopped", 12s)) << console();
  ASSERT_TRUE(waitFor([&] { return count(console(), "./gui started") == 2; }, 10s)) << console();
  EXPECT_TRUE(waitFor([&] { return gone(gui); }, 5s));
  ASSERT_TRUE(waitFor([&] { return panel.guiPid() != 0 && panel.guiPid() != uint32_t(gui); }, 10s))
      << console();
  const pid_t second = static_cast<pid_t>(panel.guiPid());
  EXPECT_FALSE(gone(second));
  EXPECT_TRUE(panel.beating(3s));
  EXPECT_FALSE(gone(datahub)) << "datahub keeps running";

  panel.close();
  endAndCheckNothingLeft({datahub, second});
}

// The start macro (settings bytes 26-27) is macro index 2, whose code is 7: gui runs work/macro_7.so
// once it has read the project. Its inputs lie in recipe words of the battery SRAM, which are there
// before gui starts; it writes them + 1 to LW 200-201.
TEST_F(GuiUnderServo, TheProjectsStartMacroRuns) {
  makeBoard(100);
  constexpr uint8_t kOwnId = 3;
  auto reg = [](uint8_t type, uint32_t address, int16_t count) {
    VRegAddr a;
    a.serverId = kOwnId;
    a.regType = type;
    a.elemBytes = type == sysreg::kTypeLb ? 0 : 2;
    a.addrUnit = a.elemBytes;
    a.address = address;
    a.count = count;
    return a;
  };
  constexpr uint8_t kRecipeWord = 253;
  pb::MacroRecord m;
  m.code = 7;
  m.in[2] = pb::MacroEntry{2, {reg(kRecipeWord, 100, 2)}, {}};
  m.in[3] = pb::MacroEntry{2, {reg(sysreg::kTypeLw, 300, 4)}, {}};
  m.out[0] = pb::MacroEntry{3, {reg(sysreg::kTypeLb, 50, 3)}, {}};
  m.out[2] = pb::MacroEntry{2, {reg(sysreg::kTypeLw, 200, 2)}, {}};
  m.out[3] = pb::MacroEntry{2, {reg(sysreg::kTypeLw, 400, 4)}, {}};
  pb::MacroRecord other = m;
  other.code = 5;
  pb::Project p;
  p.network.serverId = kOwnId;
  p.setSetting16(pb::settings::kStartMacro, 2);
  pb::setMacroTable(p, {std::nullopt, other, m});
  writeProject(p);
  installPrograms();
  std::filesystem::copy_file(MACRO_SIM, board_.workDir() + "/macro_7.so");
  // Recipe words 100-101: the macro's own word (0 adds one) and 41.
  {
    std::fstream sram(board_.path("dev/sram-mmap"), std::ios::in | std::ios::out | std::ios::binary);
    uint8_t words[4];
    byteio::put_u16le(words, 0);
    byteio::put_u16le(words + 2, 41);
    sram.seekp(SramMap::kRecipeArea + 2 * 100);
    sram.write(reinterpret_cast<const char*>(words), sizeof words);
  }
  startServo();
  Panel panel(shmid_, semid_);
  ASSERT_TRUE(panel.ok());
  EXPECT_TRUE(waitFor(
      [&] {
        return panel.lw(200, 2) == std::vector<uint16_t>{1, 42};
      },
      30s))
      << panel.lw(200, 2)[0] << " " << panel.lw(200, 2)[1] << "\n"
      << console();
  const pid_t gui = static_cast<pid_t>(panel.guiPid()), datahub = static_cast<pid_t>(panel.datahubPid());
  EXPECT_FALSE(gone(gui));
  panel.close();
  endAndCheckNothingLeft({datahub, gui});
}

// gui started as servo starts it, on a board whose work folder holds no project, a file that is
// no project, or a FIFO under the project's name (whose open would wait for a writer): it says why
// on its console and runs on, its heartbeat moving.
class GuiAlone : public test_support::LauncherFixture {};

TEST_F(GuiAlone, WithoutAProjectItRunsOn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
    const char* says;
    bool fifo = false;
  };
  for (const Case& c : {Case{"no file", {}, "gui: no project file opens: running without a project"},
                        Case{"no project", std::vector<uint8_t>(100, 0x5A),
                             "gui: HMI0.hmi is no project: running without a project"},
                        Case{"a FIFO", {}, "gui: no project file opens: running without a project", true}}) {
    SCOPED_TRACE(c.what);
    const std::string project = board_.workDir() + "/HMI0.hmi";
    std::filesystem::remove(project);
    if (!c.file.empty())
      std::ofstream(project, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(project.c_str(), 0600), 0);
    }
    const pid_t gui = board_.startProgram(GUI_PROGRAM, 0);
    ASSERT_GT(gui, 0);
    Panel panel(board_.shmid(), board_.semid());
    ASSERT_TRUE(panel.ok());
    EXPECT_TRUE(waitFor([&] { return board_.console(gui).find(c.says) != std::string::npos; }, 10s))
        << board_.console(gui);
    EXPECT_TRUE(waitFor([&] { return panel.guiPid() == static_cast<uint32_t>(gui); }, 10s));
    EXPECT_TRUE(panel.beating(3s));
    EXPECT_FALSE(board_.waitProgram(gui, 2s).has_value()) << "gui ended\n" << board_.console(gui);
    EXPECT_TRUE(panel.beating(3s));
    const int status = board_.stopProgram(gui, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << board_.console(gui);
  }
}

}  // namespace
}  // namespace gui_program_test
