// Printing end to end: servo boots the real datahub and gui on a board of model 100 (800 x 480 x 16)
// with a project of printer model 5 on port 0 and the project's printer plug-in configured as model
// A white base screen holds a black 200 x 100 block; the print keys leave PBMs in dev/lp0 whose
// ink lies exactly over the block, at the panel's size and scaled by 3, as drawn here from the
// rules. The PBMs and the screen are kept for a look.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "plugins/lpt_sim/lpt_sim.h"
#include "tests/gui_history_print/printer_calls.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"
#include "tools/projectbuilder/windows.h"

namespace print_pipeline_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace pb = project_builder;
namespace fs = std::filesystem;

constexpr int32_t kModel = 5;
constexpr int kW = 800, kH = 480;
constexpr int kBlockX = 300, kBlockY = 180, kBlockW = 200, kBlockH = 100;
constexpr uint16_t kBlack = 0x0001, kWhite = 0xFFFF;
constexpr int kKeyY = 400, kKeyW = 80, kKeyH = 40;
constexpr int kKeyAtScale10 = 20, kKeyAtScale15 = 120;
constexpr uint32_t kBlockBit = 3200;  // LB of the block (a lamp that shows black either way)

// A decoded P4 picture.
struct Pbm {
  int w = 0, h = 0;
  std::vector<uint8_t> bits;
  bool ink(int x, int y) const {
    return (bits[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
};
std::optional<Pbm> readPbm(const std::string& bytes) {
  Pbm p;
  int n = 0;
  if (std::sscanf(bytes.c_str(), "P4\n%d %d\n%n", &p.w, &p.h, &n) != 2 || n <= 0 || p.w <= 0 || p.h <= 0)
    return std::nullopt;
  const size_t size = static_cast<size_t>((p.w + 7) / 8) * static_cast<size_t>(p.h);
  if (bytes.size() != static_cast<size_t>(n) + size) return std::nullopt;
  p.bits.assign(bytes.begin() + n, bytes.end());
  return p;
}

// The dots that hold ink after nearest-neighbour scaling (the source column of dot x is
// (x * srcW + dstW / 2) / dstW) and the threshold, which inks the black and not the white.
bool inkedByRule(int x, int y, int dstW, int dstH) {
  const int sx = std::min((x * kW + dstW / 2) / dstW, kW - 1);
  const int sy = std::min((y * kH + dstH / 2) / dstH, kH - 1);
  return sx >= kBlockX && sx < kBlockX + kBlockW && sy >= kBlockY && sy < kBlockY + kBlockH;
}

class PrintEndToEnd : public servo_program_test::ServoRun {
 protected:
  void SetUp() override {
    makeBoard(100);
    writePanel();
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    install(LPT_SIM_PLUGIN, "lpt_drv.so");
    printer(1, 1);
    lp0_ = board_.path("dev/lp0");
    std::ofstream(lp0_, std::ios::trunc).close();
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    panel_.emplace(shmid_, semid_);
    ASSERT_TRUE(panel_->ok());
    // The base screen with its block on the frame buffer.
    const bool shown = waitFor([&] { return pixel(kBlockX + 5, kBlockY + 5) == kBlack; }, 15s);
    dump("print_screen.png");
    ASSERT_TRUE(shown) << std::hex << pixel(kBlockX + 5, kBlockY + 5) << " " << pixel(10, 10) << "\n"
                       << console();
    ASSERT_EQ(pixel(kBlockX - 1, kBlockY), kWhite);
  }

  // The white base screen: the block (a lamp whose two faces are black rectangles) and two print
  // keys whose faces are white, so that they leave no ink.
  void writePanel() {
    pb::Project p;
    p.formatVersion = 26;
    p.network.datahubPort = test_support::freeLoopbackPort();
    // The block's bit is this panel's own, read through its datahub by its row of the IP map.
    p.network.serverId = demo::kPanelId;
    pb::IpMapRow own;
    own.serverId = demo::kPanelId;
    own.port = p.network.datahubPort;
    own.ip = pb::ipv4(127, 0, 0, 1);
    p.ipMap.push_back(own);
    for (uint8_t d : {0, 1}) {
      ComPortRecord r = ComPortRecord::launcherDefault(d);
      r.driverNo = ComPortRecord::kNoDriver;
      p.addPort(r);
    }
    pb::setPrinter(p, kModel, 0);
    p.setSetting32(pb::settings::kBaseWinNo, 1);
    pb::WinRecordDesc base;
    base.right = kW - 1;
    base.bottom = kH - 1;
    base.brushStyle = 1;
    base.brushFore = base.brushBack = kWhite;
    base.components = {{0x201, {}, 0}, {0x305, {}, 0}, {0x305, {}, 0}};
    std::vector<std::optional<pb::WinRecordDesc>> wins = {std::nullopt, base};
    pb::setWindows(p, wins);
    uint32_t next = (*pb::chainEnd(p) + 3u) & ~3u;
    std::vector<pb::RawRecord> records;
    pb::BitLampDesc lamp;
    lamp.face.left = kBlockX;
    lamp.face.top = kBlockY;
    lamp.face.right = kBlockX + kBlockW - 1;
    lamp.face.bottom = kBlockY + kBlockH - 1;
    lamp.face.reg = demo::lbBit(kBlockBit);
    pb::ShapeDesc block = pb::shapeDesc(pb::kShapeRect, 0, 0, kBlockW - 1, kBlockH - 1, kBlack);
    block.brushStyle = 1;
    block.brushFore = block.brushBack = kBlack;
    lamp.face.vectmaps = {{block}, {block}};
    wins[1]->components[0].rawOffset = static_cast<int32_t>(next);
    for (auto& r : pb::bitLampRecords(next, lamp, p.formatVersion, &next)) records.push_back(std::move(r));
    for (auto [i, x, scale] : {std::tuple{1, kKeyAtScale10, 10}, std::tuple{2, kKeyAtScale15, 15}}) {
      pb::FunctionKeyDesc key;
      key.face.left = static_cast<int16_t>(x);
      key.face.top = kKeyY;
      key.face.right = static_cast<int16_t>(x + kKeyW - 1);
      key.face.bottom = kKeyY + kKeyH - 1;
      pb::ShapeDesc face = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, kWhite);
      face.brushStyle = 1;
      face.brushFore = face.brushBack = kWhite;
      key.face.vectmaps = {{face}, {face}};
      key.code = 769;
      key.param = scale << 16 | 0x20;  // scale, and the window backgrounds in the page
      wins[1]->components[static_cast<size_t>(i)].rawOffset = static_cast<int32_t>(next);
      for (auto& r : pb::functionKeyRecords(next, key, p.formatVersion, &next))
        records.push_back(std::move(r));
    }
    pb::setWindows(p, wins);
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  // The plug-in as printer model 5 of magnification m/1 (read at every job).
  void printer(int wAmp, int hAmp) const {
    std::ofstream(board_.workDir() + "/" + lpt_sim::kConfName, std::ios::trunc)
        << "id=5\nw_amplifies=" << wAmp << "\nh_amplifies=" << hAmp
        << "\nw_divisor=1\nh_divisor=1\nprint_mode=0\n";
  }
  uint16_t pixel(int x, int y) const {
    const auto s = test_support::boardScreen(board_.root(), kW, kH);
    return s.empty() ? 0 : s[static_cast<size_t>(y) * kW + x];
  }
  void tap(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  std::vector<std::string> calls() const { return printerCalls(board_.root()); }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void dump(const std::string& name) const {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }
  void keep(const std::string& name, const std::string& bytes) const {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::ofstream(std::string(SCREEN_DUMP_DIR) + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static void expectInkByRule(const Pbm& p) {
    int wrong = 0, ink = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        ink += p.ink(x, y);
        wrong += p.ink(x, y) != inkedByRule(x, y, p.w, p.h);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 0);
  }

  std::string lp0_;
  std::optional<gui_program_test::Panel> panel_;
};

TEST_F(PrintEndToEnd, PrintKeysLeaveTheScreenOnThePrinter) {
  // Magnification 1/1, scale 10: the page at the panel's size.
  tap(kKeyAtScale10 + kKeyW / 2, kKeyY + kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return calls().size() == 1; }, 15s))
      << "LB 9016 " << panel_->lb(sysreg::kLbPrintError) << "\n"
      << console();
  EXPECT_EQ(calls()[0], "print 0 800 480 48000 1");
  const std::string first = slurp(lp0_);
  keep("print_800x480.pbm", first);
  const auto page = readPbm(first);
  ASSERT_TRUE(page) << first.substr(0, 32);
  EXPECT_EQ(page->w, kW);
  EXPECT_EQ(page->h, kH);
  expectInkByRule(*page);
  EXPECT_TRUE(waitFor([&] { return !panel_->lb(sysreg::kLbPrinting); }, 5s));
  EXPECT_FALSE(panel_->lb(sysreg::kLbPrintError));

  // Magnification 2/1 and scale 15: 2,400 x 1,440 dots. dev/lp0 is now a FIFO that this test holds
  // open without reading, so the print stays at the printer (LB 9132) until the test takes it.
  printer(2, 2);
  fs::remove(lp0_);
  ASSERT_EQ(::mkfifo(lp0_.c_str(), 0600), 0);
  const int fifo = ::open(lp0_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  tap(kKeyAtScale15 + kKeyW / 2, kKeyY + kKeyH / 2);
  EXPECT_TRUE(waitFor([&] { return panel_->lb(sysreg::kLbPrinting); }, 15s)) << console();
  ASSERT_EQ(::fcntl(fifo, F_SETFL, 0), 0);
  std::string second;
  char buf[65536];
  for (ssize_t n; (n = ::read(fifo, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    second.append(buf, static_cast<size_t>(n));
  }
  ::close(fifo);
  keep("print_2400x1440.pbm", second);
  const auto big = readPbm(second);
  ASSERT_TRUE(big) << second.size();
  EXPECT_EQ(big->w, 2400);
  EXPECT_EQ(big->h, 1440);
  expectInkByRule(*big);
  EXPECT_TRUE(waitFor([&] { return !panel_->lb(sysreg::kLbPrinting); }, 5s));
  ASSERT_TRUE(waitFor([&] { return calls().size() == 2; }, 5s));
  EXPECT_EQ(calls()[1], "print 0 2400 1440 432000 1");
  EXPECT_FALSE(panel_->lb(sysreg::kLbPrintError));
}

}  // namespace
}  // namespace print_pipeline_test
