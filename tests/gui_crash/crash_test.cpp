// Crashes of gui, each in a forked child that runs the entry on a simulated board with a frame
// buffer: the console line of the handler, the crash screen in dev/fb0, the exit status, the SRAM
// file; a crash inside a protected worker that ends only the worker.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/VGuiEntry.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VKvDispDev.h"
#include "shared/byteio.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/fonts.h"

// The sanitizers leave the four signals to the program.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0";
}
extern "C" const char* __ubsan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0";
}

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Opens the project of the work folder as the text drawing's project file with its font library.
bool openProject(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  pfile = f;
  uint8_t start[VStartArea::kSize];
  if (readProjectAt(0, start, sizeof start) != sizeof start) return false;
  glob_start_area.decode(start);
  uint8_t entry1[4];
  if (readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4) != 4) return false;
  if (readStrLibOffset(byteio::get_u32le(entry1)) <= 0) return false;
  VFont::initFontTab();
  return true;
}

// What the child's entry runs (plain function pointers are handed to the entry).
std::function<void()> g_mainLoop;
std::string g_projectPath;
void childStartUp() {
  if (!openProject(g_projectPath)) ::_exit(3);
}
void childRunning() {
  g_mainLoop();
  ::_exit(4);  // the loop must not end
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CrashBoard : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.width = kWidth;
    o.board.height = kHeight;
    o.board.bpp = 16;
    return o;
  }
  void SetUp() override {
    LauncherFixture::SetUp();
    if (HasFatalFailure()) return;
    project_builder::Project p;
    project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
    std::string error;
    g_projectPath = board_.workDir() + "/HMI0.hmi";
    ASSERT_TRUE(p.writeFile(g_projectPath, &error)) << error;
    sramBefore_ = fileText(board_.path("dev/sram-mmap"));
    ASSERT_FALSE(sramBefore_.empty());
  }
  void TearDown() override {
    KvDispDev.closeDev();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    std::memset(str_lib_offset, 0, sizeof str_lib_offset);
    VFont::initFontTab();
    LauncherFixture::TearDown();
  }

  struct ChildEnd {
    std::optional<int> status;  // nullopt: did not end within the time and was killed
    std::string console;
  };

  // Forks a child that runs the entry with mainLoop as its main loop and waits for its end.
  ChildEnd runGui(std::function<void()> mainLoop, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const std::string console = board_.path("log/crash_console.txt");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::FILE* out = std::fopen(console.c_str(), "w");
      if (out == nullptr) ::_exit(5);
      ::dup2(::fileno(out), STDOUT_FILENO);
      ::dup2(::fileno(out), STDERR_FILENO);
      g_mainLoop = std::move(mainLoop);
      std::string args[] = {"gui", "0", std::to_string(board_.shmid()), std::to_string(board_.semid())};
      char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
      GuiScreenSteps steps;
      steps.globalInit = childStartUp;
      steps.running = childRunning;
      guiMain(4, argv, steps);
      ::_exit(6);
    }
    ChildEnd end;
    if (pid < 0) return end;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        end.status = st;
        break;
      }
      ::usleep(5000);
    }
    if (!end.status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
    }
    end.console = fileText(console);
    return end;
  }

  // The crash screen as drawn here from the drawing operations: the whole memory as a rectangle
  // with a style-2 brush, the text line's cells in the back colour, the text in the bitmap font.
  VMemory reference(const std::string& text) {
    VMemory ref(kWidth, kHeight, 16);
    drawObj.curMem = &ref;
    drawObj.pen = VPen();
    drawObj.brush = VBrush(2, 1, 0xFFFF);
    drawRect(drawObj, 0, 0, kWidth, kHeight);
    const VFont font(0xFFFF, 0, 16);
    const int cell = VFont::fontPair(16)[0].width;
    drawObj.brush = VBrush(1, 0x0020, 0x0020);
    fillRect(drawObj, 0, 0, cell * static_cast<int>(text.size()), 16, VRect::Zero());
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text.data()), font,
                      VRect(0, 0, kWidth, kHeight), static_cast<int>(text.size()), kTxtWesternOnly);
    drawObj.curMem = nullptr;
    return ref;
  }

  // Set pixels of the text's glyphs in the 16-row line, from the font library itself.
  static int glyphInk(const std::string& text) {
    const FontInfo* pair = VFont::fontPair(16);
    const FontInfo& w = pair[0];
    int ink = 0;
    uint8_t glyph[72];
    for (char c : text) {
      loadBaseGlyph(static_cast<uint8_t>(c), pair, glyph);
      const int rows = std::min(16, w.glyphRows());
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w.width; ++x) ink += (glyph[y * w.rowBytes + x / 8] >> (x % 8)) & 1;
    }
    return ink;
  }

  // Checks dev/fb0 against the reference screen of text, byte for byte, and the text's colours.
  void expectCrashScreen(const std::string& text) {
    ASSERT_EQ(text.size(), 16u);
    if (pfile == nullptr) {
      ASSERT_TRUE(openProject(g_projectPath));
    }
    ASSERT_EQ(KvDispDev.openDev(), 1);
    ASSERT_EQ(KvDispDev.get_lcd_width(), kWidth);
    const VMemory ref = reference(text);
    const size_t bytes = static_cast<size_t>(ref.rowBytes) * kHeight;
    EXPECT_EQ(std::memcmp(KvDispDev.frameMemory(), ref.data, bytes), 0) << "crash screen of " << text;

    VMemory fb(kWidth, kHeight, KvDispDev.frameMemory(), 16);
    const int cell = VFont::fontPair(16)[0].width;
    ASSERT_GT(cell, 0);
    int white = 0, other = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16 * cell; ++x) {
        const uint32_t p = fb.getMemPixel(x, y);
        if (p == 0xFFFF)
          ++white;
        else if (p != 0x0020)
          ++other;
      }
    EXPECT_EQ(other, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(white, glyphInk(text)) << text;
    KvDispDev.closeDev();
  }

  void expectSramUnchanged() { EXPECT_TRUE(fileText(board_.path("dev/sram-mmap")) == sramBefore_); }

  std::string sramBefore_;
};

struct SignalCase {
  int sig;
  const char* line;
  const char* text;
};

TEST_F(CrashBoard, MainLoopCrashPaintsTheCrashScreenAndEndsWithTheSignalStatus) {
  const SignalCase cases[] = {
      {SIGABRT, "HandleExcp0:6\n", "(06)System Crash"},
      {SIGBUS, "HandleExcp0:7\n", "(07)System Crash"},
      {SIGFPE, "HandleExcp0:8\n", "(08)System Crash"},
      {SIGSEGV, "HandleExcp0:11\n", "(11)System Crash"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ChildEnd end = runGui([sig = c.sig] {
      ::usleep(1000);
      ::raise(sig);
    });
    ASSERT_TRUE(end.status.has_value()) << end.console;
    ASSERT_TRUE(WIFEXITED(*end.status)) << end.console;
    EXPECT_EQ(WEXITSTATUS(*end.status), 128 + c.sig);
    EXPECT_NE(end.console.find(c.line), std::string::npos) << end.console;
    expectCrashScreen(c.text);
    expectSramUnchanged();
  }
}

TEST_F(CrashBoard, CrashTextIsTheSignalInTwoDigits) {
  uint16_t units[VExcpSigInf::kCrashTextUnits];
  const std::pair<int, std::u16string> cases[] = {{11, u"(11)System Crash"},
                                                  {6, u"(06)System Crash"},
                                                  {256 + 8, u"(08)System Crash"},
                                                  {64, u"(64)System Crash"}};
  for (const auto& [sig, want] : cases) {
    VExcpSigInf::crashText(sig, units);
    EXPECT_EQ(std::u16string(units, units + VExcpSigInf::kCrashTextUnits), want) << sig;
  }
}

// A worker protected by buffer 1 survives its crashes; after it ended, a crash on another thread
// reaches the main thread's buffer, never the worker's.
TEST_F(CrashBoard, WorkerCrashEndsOnlyTheWorkerAndLaterCrashesGoToTheMainThread) {
  const ChildEnd end = runGui([] {
    int caught[2] = {0, 0};
    std::thread worker([&caught] {
      for (int& c : caught) {
        VExcpSigInf::RegExcepFuns(1);
        const int sig = sigsetjmp(VExcpSigInf::Instance(1), 1);
        if (sig == 0) {
          ::raise(SIGFPE);
          std::printf("worker went on\n");
        } else {
          c = sig;
        }
        VExcpSigInf::Disarm();
      }
    });
    worker.join();
    std::printf("worker caught %d %d, main goes on\n", caught[0], caught[1]);
    std::fflush(stdout);
    std::thread other([] { ::raise(SIGSEGV); });
    other.detach();
    for (int i = 0; i < 400; ++i) ::usleep(10000);
    std::printf("main not reached\n");
  });
  ASSERT_TRUE(end.status.has_value()) << end.console;
  ASSERT_TRUE(WIFEXITED(*end.status)) << end.console;
  EXPECT_EQ(WEXITSTATUS(*end.status), 128 + SIGSEGV);
  const std::string& con = end.console;
  const size_t first = con.find("HandleExcp1:8\n");
  ASSERT_NE(first, std::string::npos) << con;
  EXPECT_NE(con.find("HandleExcp1:8\n", first + 1), std::string::npos) << con;
  const size_t goesOn = con.find("worker caught 8 8, main goes on");
  ASSERT_NE(goesOn, std::string::npos) << con;
  EXPECT_NE(con.find("HandleExcp0:11\n", goesOn), std::string::npos) << con;
  EXPECT_EQ(con.find("HandleExcp1:11"), std::string::npos) << con;
  EXPECT_EQ(con.find("went on"), std::string::npos) << con;
  EXPECT_EQ(con.find("not reached"), std::string::npos) << con;
  expectCrashScreen("(11)System Crash");
  expectSramUnchanged();
}

// The crashing thread holds the heap lock and the shared-memory semaphore: painting needs
// neither, so the screen still comes and the process ends.
TEST_F(CrashBoard, CrashWhileHoldingTheHeapLockAndTheSemaphoreStillPaints) {
  const ChildEnd end = runGui([] {
    mutex_sysheap.lock();
    mutex_memalloc.lock();
    if (VLwObj::Instance().signal() == nullptr || VLwObj::Instance().signal()->wait() != 0) ::_exit(7);
    ::raise(SIGSEGV);
  });
  ASSERT_TRUE(end.status.has_value()) << "no end within 5 s: " << end.console;
  ASSERT_TRUE(WIFEXITED(*end.status)) << end.console;
  EXPECT_EQ(WEXITSTATUS(*end.status), 128 + SIGSEGV);
  expectCrashScreen("(11)System Crash");
}

// Without buffer 0 armed a crash is not caught: a worker's buffer that was armed once and has
// gone with its thread is not jumped to.
TEST_F(CrashBoard, CrashBeforeTheMainBufferIsArmedTakesTheDefaultAction) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::thread worker([] {
      VExcpSigInf::RegExcepFuns(1);
      if (sigsetjmp(VExcpSigInf::Instance(1), 1) != 0) ::_exit(8);
      VExcpSigInf::Disarm();
    });
    worker.join();
    std::thread other([] { ::raise(SIGBUS); });
    other.join();
    ::_exit(9);
  }
  ASSERT_GT(pid, 0);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(st)) << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  EXPECT_EQ(WTERMSIG(st), SIGBUS);
}

}  // namespace
