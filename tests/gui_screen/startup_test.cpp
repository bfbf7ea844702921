// The screen object's start-up on a simulated board: globalInit runs in a child process (it starts
// threads that never end), which reports what it set up; the board's register file, log and frame
// buffer are looked at from outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/media/VideoCtrl.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VInputThreads.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VMouseKeyBoard.h"
#include "gui/services/VAuthUserInf.h"
#include "platform/board.h"
#include "platform/gpio_sim.h"
#include "shared/system_registers.h"
#include "tests/support/child_report.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/project_builder.h"

namespace screen_test {
namespace {

namespace pb = project_builder;
namespace sim = board::sim;
using namespace std::chrono_literals;

struct StartReport {
  int32_t done = 0;
  uint32_t starts[kThreadSlots] = {};
  uint32_t heapCapacity = 0;
  int32_t frame[4] = {};
  int32_t sysSize[3] = {};   // width, height, colour bits
  int32_t dispSize[2] = {};  // the display device's own
  int32_t projectRead = 0;
  int32_t msgSystemError = 0;
  int32_t msgDeviceError = 0;
  int32_t windows = 0;
  int32_t dirtyCount = 0;
  int32_t memoryOnHeapTop = 0;  // the screen memory starts at the temporary heap's free part
  int32_t startBaseWinNo = 0;
  uint32_t ticks = 0;  // timer_info after the turns
  uint32_t heartbeat = 0;
  int32_t usb1Present = 0;   // LB of the USB disk right after start-up
  int32_t accountSlots = 0;  // the accounts' table, filled by the settings start-up
  int32_t accountUsers = 0;
  int32_t entryOnRight = 0;   // an entry touched at (300, 500) places its keypad on the right half
  int32_t videoControl = -1;  // 0 none, 1 the two-input kind, 2 the four-channel kind
};

// The unit-0 addresses that start-up touches.
constexpr uint32_t kAltFunc54 = 0x40E00060u, kAltFunc85 = 0x40E00068u;
constexpr int kOutputs[] = {4, 54, 85};

uint32_t directionRegister(int unit, int line) {
  return sim::kGpioUnitBase[unit] + sim::gpio_direction_offset(line / 32);
}

class StartUp : public ::testing::Test {
 protected:
  void TearDown() override {
    VLwObj::Instance().mapShareMem(nullptr);
    board_.tearDown();
  }

  // A fresh board of that model and frame, with the launcher's segment mapped as the command line maps it.
  void makeBoard(int model, int width = 800, int height = 480, int bpp = 16) {
    test_support::LauncherOptions o;
    o.board.model = model;
    o.board.width = width;
    o.board.height = height;
    o.board.bpp = bpp;
    std::string error;
    ASSERT_TRUE(board_.setUp(o, &error)) << error;
    VLwObj& lw = VLwObj::Instance();
    lw.setSignal(new VSignal(board_.semid()));
    ASSERT_EQ(lw.mapShareMem(board_.seg().bytes().data()), 1);
    VLwObj::mode = 0;
  }
  void writeProject(const pb::Project& p) {
    std::string error;
    ASSERT_TRUE(p.writeFile(board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  std::vector<uint8_t> fileBytes(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> gpioLog() const {
    std::ifstream in(board_.path("log/gpio.log"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The alternate-function words all ones and the three lines inputs on both units, with an empty
  // log: what start-up changes stands out.
  void presetGpio() {
    ASSERT_TRUE(sim::gpio_write_register(kAltFunc54, 0xFFFFFFFFu));
    ASSERT_TRUE(sim::gpio_write_register(kAltFunc85, 0xFFFFFFFFu));
    for (int unit = 0; unit < 2; ++unit)
      for (int line : kOutputs) {
        uint32_t dir = 0;
        ASSERT_TRUE(sim::gpio_read_register(directionRegister(unit, line), &dir));
        ASSERT_TRUE(sim::gpio_write_register(directionRegister(unit, line), dir & ~(1u << (line % 32))));
      }
    std::ofstream(board_.path("log/gpio.log"), std::ios::trunc);
  }

  // globalInit in a child, then `turns` turns of the main loop; the child reports and ends.
  static std::optional<StartReport> startInChild(int turns = 0) {
    return test_support::inChild<StartReport>(
        [turns] {
          StartReport r;
          blockTickSignal();
          KvHmiObj.globalInit();
          for (int i = 0; i < kThreadSlots; ++i) r.starts[i] = slotStartNumber(i);
          r.heapCapacity = tempHeapObj.capacity();
          r.frame[0] = KvHmiObj.frame.left;
          r.frame[1] = KvHmiObj.frame.top;
          r.frame[2] = KvHmiObj.frame.right;
          r.frame[3] = KvHmiObj.frame.bottom;
          r.sysSize[0] = system_info.lcdWidth;
          r.sysSize[1] = system_info.lcdHeight;
          r.sysSize[2] = system_info.colorBits;
          r.dispSize[0] = KvDispDev.get_lcd_width();
          r.dispSize[1] = KvDispDev.get_lcd_height();
          r.projectRead = KvHmiObj.hasProject() ? 1 : 0;
          r.msgSystemError = VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSystemError);
          r.msgDeviceError = VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgDeviceError);
          for (VListHead* n = KvHmiObj.curWinList->next; n != KvHmiObj.curWinList; n = n->next) ++r.windows;
          r.dirtyCount = KvHmiObj.ScreenDirtyRects.count;
          r.memoryOnHeapTop = KvHmiObj.image.data == tempHeapObj.allocate(0) ? 1 : 0;
          r.startBaseWinNo = KvHmiObj.startBaseWinNo;
          r.videoControl = videoCtl == nullptr ? 0 : dynamic_cast<DovVideoCtrl*>(videoCtl) != nullptr ? 2 : 1;
          r.usb1Present = VLwObj::Instance().readLBDat(sysreg::kLbUsb1Present, 1) ? 1 : 0;
          r.accountSlots = VAuthUserInf::Instance().itemSlots();
          r.accountUsers = VAuthUserInf::Instance().users();
          VLwObj::Instance().setInputLocalBit(VPoint(300, 500));
          r.entryOnRight = VLwObj::Instance().readLBDat(sysreg::kLbEntryPlaceFirst + 4, 1) ? 1 : 0;
          for (int i = 0; i < turns; ++i) {
            KvHmiObj.runTurn();
            ::usleep(10000);
          }
          r.ticks = timer_info.load();
          r.heartbeat = static_cast<uint32_t>(VLwObj::Instance().read2LwDat(sysreg::kLwHeartbeat));
          r.done = 1;
          return r;
        },
        30s);
  }

  test_support::LauncherBoard board_;
};

TEST_F(StartUp, ModelWithGpioBringsTheProgramUpInOrder) {
  makeBoard(100);
  pb::Project p;
  p.setSetting32(pb::settings::kBaseWinNo, 7);
  VUserItem admin;
  admin.flags = VUserItem::kFlagValid;
  admin.setName("admin");
  admin.rights = 0x7;
  p.users = {admin};
  writeProject(p);
  presetGpio();
  // A USB disk in its socket: start-up's first look at the disks mounts it.
  std::filesystem::create_directories(board_.path("proc"));
  std::filesystem::create_directories(board_.path("media/sda1"));
  std::ofstream(board_.path("proc/partitions"), std::ios::trunc)
      << "major minor  #blocks  name\n\n   8     1    3915744 sda1\n";
  // What servo left on the screen goes with the first turn's copy of the whole screen.
  std::vector<uint8_t> screen = fileBytes("dev/fb0");
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7);
  std::ofstream(board_.path("dev/fb0"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(screen.data()), std::streamsize(screen.size()));

  const auto r = startInChild(30);
  ASSERT_TRUE(r && r->done);

  // The threads in their order, the tick last; the touch and key readers, when the model has
  // them, between block communication and the tick.
  const uint32_t* s = r->starts;
  EXPECT_GT(s[kSlotTtf], 0u);
  EXPECT_LT(s[kSlotTtf], s[kSlotBlockCom]);
  EXPECT_LT(s[kSlotBlockCom], s[kSlotTimer]);
  for (int slot : {kSlotTouch, kSlotKey, kSlotMouse, kSlotKeyboard})
    if (s[slot] != 0) {
      EXPECT_LT(s[kSlotBlockCom], s[slot]) << slot;
      EXPECT_LT(s[slot], s[kSlotTimer]) << slot;
    }
  EXPECT_GE(r->ticks, 2u) << "the tick runs";
  EXPECT_GE(r->heartbeat, 2u);

  EXPECT_EQ(r->projectRead, 1);
  EXPECT_EQ(r->msgSystemError, 0);
  EXPECT_EQ(r->msgDeviceError, 0);
  EXPECT_EQ(r->heapCapacity, 800u * 480u * 2u + 4096u);
  EXPECT_EQ((std::vector<int32_t>(r->frame, r->frame + 4)), (std::vector<int32_t>{0, 0, 799, 479}));
  EXPECT_EQ(r->memoryOnHeapTop, 1);
  EXPECT_EQ(r->dirtyCount, VKvHmiScr::kDirtyMax);
  EXPECT_EQ(r->startBaseWinNo, 7);
  EXPECT_EQ(r->usb1Present, 1);
  EXPECT_EQ(r->accountSlots, 64);
  EXPECT_EQ(r->accountUsers, 1);
  EXPECT_EQ(r->entryOnRight, 0) << "x 300 lies left of the middle of 800";

  // GPIO 54 and 85 get their plain function, then 4, 54 and 85 are outputs.
  uint32_t w = 0;
  ASSERT_TRUE(sim::gpio_read_register(kAltFunc54, &w));
  EXPECT_EQ(w, 0xFFFFCFFFu);
  ASSERT_TRUE(sim::gpio_read_register(kAltFunc85, &w));
  EXPECT_EQ(w, 0xFFFFF3FFu);
  for (int line : kOutputs) EXPECT_EQ(sim::gpio_line_direction(0, line), 1) << line;
  const auto log = gpioLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "word 0x40e00060 0xffffcfff"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "word 0x40e00068 0xfffff3ff"), log.end());

  // The project has no window 7: the whole screen is painted empty.
  board::reload_settings();
  const size_t at = size_t(board::setting_int("fb_start", 0)) & 0xFFF, frameBytes = 800u * 480u * 2u;
  const std::vector<uint8_t> fb = fileBytes("dev/fb0");
  ASSERT_GE(fb.size(), at + frameBytes);
  EXPECT_TRUE(std::all_of(fb.begin() + std::ptrdiff_t(at), fb.begin() + std::ptrdiff_t(at + frameBytes),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(fb.begin(), fb.begin() + std::ptrdiff_t(at), screen.begin())) << "before the frame";
}

TEST_F(StartUp, Models112And113LeaveTheGpioLinesAlone) {
  for (int model : {112, 113}) {
    SCOPED_TRACE(model);
    makeBoard(model);
    writeProject(pb::Project{});
    presetGpio();
    const auto r = startInChild();
    ASSERT_TRUE(r && r->done);
    EXPECT_GT(r->starts[kSlotTimer], 0u);
    uint32_t w = 0;
    ASSERT_TRUE(sim::gpio_read_register(kAltFunc54, &w));
    EXPECT_EQ(w, 0xFFFFFFFFu);
    ASSERT_TRUE(sim::gpio_read_register(kAltFunc85, &w));
    EXPECT_EQ(w, 0xFFFFFFFFu);
    for (int unit = 0; unit < 2; ++unit)
      for (int line : kOutputs) EXPECT_EQ(sim::gpio_line_direction(unit, line), 0) << unit << "." << line;
    for (const std::string& l : gpioLog()) EXPECT_EQ(l.rfind("word ", 0), std::string::npos) << l;
  }
}

// One screen and a page, but never less than 128 KiB.
TEST_F(StartUp, TemporaryHeapHoldsOneScreenAndAPage) {
  struct Case {
    int bpp;
    uint32_t bytes;
  };
  for (const Case& c : {Case{16, 320u * 240u * 2u + 4096u}, Case{8, 131072u}}) {
    SCOPED_TRACE(c.bpp);
    makeBoard(100, 320, 240, c.bpp);
    writeProject(pb::Project{});
    const auto r = startInChild();
    ASSERT_TRUE(r && r->done);
    EXPECT_EQ(r->sysSize[2], c.bpp);
    EXPECT_EQ(r->heapCapacity, c.bytes);
    EXPECT_EQ((std::vector<int32_t>(r->frame, r->frame + 4)), (std::vector<int32_t>{0, 0, 319, 239}));
  }
}

TEST_F(StartUp, VerticalProjectTurnsTheFrameWhileTheDisplayKeepsItsSize) {
  makeBoard(100, 800, 480);
  pb::Project p;
  p.setSetting32(pb::settings::kVertical, 1);
  writeProject(p);
  const auto r = startInChild();
  ASSERT_TRUE(r && r->done);
  EXPECT_EQ((std::vector<int32_t>(r->frame, r->frame + 4)), (std::vector<int32_t>{0, 0, 479, 799}));
  EXPECT_EQ(r->sysSize[0], 480);
  EXPECT_EQ(r->sysSize[1], 800);
  EXPECT_EQ(r->dispSize[0], 800);
  EXPECT_EQ(r->dispSize[1], 480);
  // The keypad placement halves the project's frame: x 300 lies right of the middle of 480.
  EXPECT_EQ(r->entryOnRight, 1);
  EXPECT_EQ(r->heapCapacity, 800u * 480u * 2u + 4096u);
}

TEST_F(StartUp, ModelWithoutReadersStartsNeither) {
  makeBoard(72);
  writeProject(pb::Project{});
  const auto r = startInChild();
  ASSERT_TRUE(r && r->done);
  EXPECT_EQ(r->starts[kSlotTouch], 0u);
  EXPECT_EQ(r->starts[kSlotKey], 0u);
  EXPECT_GT(r->starts[kSlotTimer], 0u);
}

TEST_F(StartUp, TheVideoControlFollowsTheModel) {
  struct Case {
    int model;
    int control;
  } cases[] = {{7, 1}, {35, 2}, {32, 0}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    makeBoard(c.model);
    writeProject(pb::Project{});
    const auto r = startInChild(2);
    ASSERT_TRUE(r && r->done);
    EXPECT_EQ(r->videoControl, c.control);
    TearDown();
  }
}

// The models of each reader as the tables give them.
TEST(InputReaders, ModelsOfTheTouchAndKeyReaders) {
  struct Case {
    int model;
    bool touch, key;
  };
  for (const Case& c :
       {Case{0, true, false},    Case{26, true, true},   Case{31, true, false},  Case{32, false, true},
        Case{33, false, true},   Case{35, false, true},  Case{36, true, false},  Case{52, false, true},
        Case{53, false, false},  Case{64, true, true},   Case{72, false, false}, Case{76, true, false},
        Case{86, true, true},    Case{100, true, false}, Case{129, true, false}, Case{130, false, false},
        Case{229, false, false}, Case{230, false, true}, Case{237, false, true}, Case{238, false, false},
        Case{255, false, false}}) {
    EXPECT_EQ(modelHasTouchReader(c.model), c.touch) << c.model;
    EXPECT_EQ(modelHasKeyReader(c.model), c.key) << c.model;
    if (!c.touch) {
      EXPECT_EQ(TouchThreadFuncs[static_cast<size_t>(c.model)], nullptr) << c.model;
    }
    EXPECT_EQ(KeyThreadFuncs[static_cast<size_t>(c.model)], c.key ? &keyThreadFunc : nullptr) << c.model;
  }
}

// A display that does not open raises "Device Error"; the project is read and the program runs on.
TEST_F(StartUp, DisplayThatDoesNotOpenIsReportedAndStartUpGoesOn) {
  makeBoard(100);
  writeProject(pb::Project{});
  std::filesystem::remove(board_.path("dev/fb0"));
  const auto r = startInChild(30);
  ASSERT_TRUE(r && r->done);
  EXPECT_EQ(r->msgDeviceError, 1);
  EXPECT_EQ(r->msgSystemError, 0);
  EXPECT_EQ(r->projectRead, 1);
  EXPECT_EQ(r->dispSize[0], 0);
  EXPECT_EQ(r->heapCapacity, 131072u);
  EXPECT_GT(r->starts[kSlotTimer], 0u);
  EXPECT_GE(r->heartbeat, 2u);
}

TEST(ScreenObject, PinyinWindowRectangle) { EXPECT_EQ(spellWinRect, VRect::fromEdges(10, 10, 209, 41)); }

// No project file, or a file that is no project: message 0, no project window (only the
// information, print and cursor windows, which need no record), and the threads, the tick and the
// loop run on.
TEST_F(StartUp, WithoutAProjectThePanelRunsOnEmpty) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
  };
  for (const Case& c : {Case{"no file", {}}, Case{"no project", std::vector<uint8_t>(64, 0xA5)}}) {
    SCOPED_TRACE(c.what);
    makeBoard(100);
    if (!c.file.empty())
      std::ofstream(board_.workDir() + "/HMI0.hmi", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    const auto r = startInChild(30);
    ASSERT_TRUE(r && r->done);
    EXPECT_EQ(r->projectRead, 0);
    EXPECT_EQ(r->msgSystemError, 1);
    EXPECT_EQ(r->windows, 3);
    EXPECT_EQ(r->startBaseWinNo, -1);
    EXPECT_GT(r->starts[kSlotBlockCom], 0u);
    EXPECT_GT(r->starts[kSlotTimer], 0u);
    EXPECT_GE(r->ticks, 2u);
    EXPECT_GE(r->heartbeat, 2u);
  }
}

}  // namespace
}  // namespace screen_test
