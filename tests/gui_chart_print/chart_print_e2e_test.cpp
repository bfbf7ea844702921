// Chart printing end to end: servo boots the real datahub and gui on a board of model 100 with a
// project of printer model 5 and a trend sampler of one LW word sampled every tick, whose chart
// print record prints pages of 20 samples with axes, Y labels in percent, time marks every 5
// samples and trigger marks of LW 400 with their time, value and description. The project's printer
// plug-in leaves each strip and page in dev/lp0 as a PBM; they are compared with pictures that the
// test draws with the project's own font from the rules, and kept.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "plugins/lpt_sim/lpt_sim.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/project_fonts.h"
#include "tests/support/wait.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/chart_prints.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/windows.h"

namespace chart_print_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace pb = project_builder;
namespace cp = project_builder::chart_print;
namespace fs = std::filesystem;

constexpr int32_t kModel = 5;
constexpr int kW = 800, kH = 480;
constexpr uint32_t kChannelLw = 3310, kTrigLw = 400;
constexpr int kChartH = 120, kStep = 4, kDots = 20, kValue = 50;
constexpr uint32_t kInk = 0x0001, kWhite = 0xFFFF;

struct Pbm {
  int w = 0, h = 0;
  std::vector<uint8_t> bits;
  bool ink(int x, int y) const {
    return (bits[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
};

// The PBMs (P4) one after another in the bytes; what follows the last whole one is left.
std::vector<Pbm> readPbms(const std::string& bytes) {
  std::vector<Pbm> out;
  size_t at = 0;
  while (at < bytes.size()) {
    Pbm p;
    int n = 0;
    if (std::sscanf(bytes.c_str() + at, "P4\n%d %d\n%n", &p.w, &p.h, &n) != 2 || n <= 0 || p.w <= 0 ||
        p.h <= 0)
      break;
    const size_t size = static_cast<size_t>((p.w + 7) / 8) * static_cast<size_t>(p.h);
    if (at + static_cast<size_t>(n) + size > bytes.size()) break;
    p.bits.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at) + n,
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n) + size));
    out.push_back(std::move(p));
    at += static_cast<size_t>(n) + size;
  }
  return out;
}

std::string clockText(std::time_t secs) {
  std::tm t{};
  localtime_r(&secs, &t);
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return s;
}

class ChartPrintEndToEnd : public servo_program_test::ServoRun {
 protected:
  void SetUp() override {
    makeBoard(100);
    writePanel();
    if (HasFatalFailure()) return;
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    install(LPT_SIM_PLUGIN, "lpt_drv.so");
    std::ofstream(board_.workDir() + "/" + lpt_sim::kConfName, std::ios::trunc)
        << "id=5\nw_amplifies=1\nh_amplifies=1\nw_divisor=1\nh_divisor=1\nprint_mode=0\n";
    lp0_ = board_.path("dev/lp0");
    std::ofstream(lp0_, std::ios::trunc).close();
    // The test draws with the project's font library.
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    ASSERT_TRUE(test_support::readProjectFonts());
    system_info.colorBits = 16;
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    panel_.emplace(shmid_, semid_);
    ASSERT_TRUE(panel_->ok());
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    ServoRun::TearDown();
  }

  void writePanel() {
    pb::Project p;
    p.formatVersion = 26;
    p.network.datahubPort = test_support::freeLoopbackPort();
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
    pb::setFontLibrary(p, pb::demoFontLibrary());
    pb::setPrinter(p, kModel, 0);
    p.setSetting32(pb::settings::kBaseWinNo, 1);
    std::vector<std::optional<pb::WinRecordDesc>> wins = {std::nullopt, pb::plainWindow(kW, kH, 0xFFFF)};
    pb::setWindows(p, wins);

    pb::SamplerDesc s;
    s.block = demo::lwWord(kChannelLw);
    s.cycle = 1;
    s.flags = pb::kSampCycleInTicks;
    s.pages = 1;
    s.dots = kDots;
    pb::GraphChannelDesc c;
    c.dataType = 0;
    c.highLimit1 = 100;
    c.pen = pb::ChartPen{1, 0, 1, kInk};
    s.channels.push_back(c);
    // The sampler's record links the chart print record behind the project's chain: its offset
    // is known once the chain is laid out, and does not change the chain's size.
    chartAt_ = 1;
    pb::BackgroundLists lists;
    lists.trendWriters = std::vector<pb::BackgroundLists::RecordWriter>{[this, s](pb::FileLayout& f) {
      pb::SamplerDesc d = s;
      d.chartPrint = chartAt_;
      return pb::addSampler(f, d, 26);
    }};
    pb::setBackgroundLists(p, lists);
    const auto end = pb::chainEnd(p);
    ASSERT_TRUE(end.has_value());
    pb::RecordPlacer placer{(*end + 3u) & ~3u, {}};
    chartAt_ = pb::placeChartPrint(placer, chartRecord(), p.formatVersion);
    ASSERT_EQ(pb::chainEnd(p), end);
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, placer.out, board_.workDir() + "/HMI0.hmi", &error)) << error;
  }

  static pb::ChartPrintDesc chartRecord() {
    pb::ChartPrintDesc d;
    d.face.left = 0;
    d.face.top = 0;
    d.face.right = 39;
    d.face.bottom = 15;
    d.face.reg = demo::lwWord(kTrigLw);
    d.face.states = 2;
    d.face.texts = {std::u16string(u"IDLE"), std::u16string(u"RUN")};
    d.face.textColour = kInk;
    d.flags = cp::pageMode(1) | cp::kAxes | cp::kTimeMarks | cp::kYLabels | cp::kTrigMarks | cp::kTrigTime |
              cp::kTrigValue | cp::kTrigDesc;
    d.chartHeight = kChartH;
    d.step = kStep;
    d.timeMarkEvery = 5;
    d.yDivisions = 4;
    d.axisPen = pb::ChartPen{1, 0, 1, kInk};
    d.labelFont = pb::RecordFont{kInk, 16, 0, 0};
    d.trigPen = pb::ChartPen{1, 0, 1, kInk};
    d.trigFont = pb::RecordFont{kInk, 16, 0, 0};
    return d;
  }

  std::vector<Pbm> printed() const {
    std::ifstream in(lp0_, std::ios::binary);
    return readPbms(std::string((std::istreambuf_iterator<char>(in)), {}));
  }
  void keep(const std::string& name, const Pbm& p) const {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::ofstream out(std::string(SCREEN_DUMP_DIR) + "/" + name, std::ios::binary | std::ios::trunc);
    out << "P4\n" << p.w << " " << p.h << "\n";
    out.write(reinterpret_cast<const char*>(p.bits.data()), static_cast<std::streamsize>(p.bits.size()));
  }

  // The dots of the chart rectangle r (chart coordinates: x along time, y across) that differ
  // between the printed page and the reference chart, turned as the paper carries it.
  static int wrongDots(const Pbm& p, const VMemory& chart, const VRect& r) {
    int wrong = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        wrong += p.ink(kChartH - 1 - y, x) != (chart.getMemPixel(x, y) != kWhite) ? 1 : 0;
    return wrong;
  }
  static void text(VMemory& m, const std::string& s, const VRect& at) {
    drawObj.curMem = &m;
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s.c_str()), VFont(kInk, 0, 16), at, -1,
                      kTxtWesternOnly);
  }
  static void line(VMemory& m, int x1, int y1, int x2, int y2) {
    drawObj.curMem = &m;
    drawObj.pen = VPen(1, 1, kInk);
    drawObj.drawLine(x1, y1, x2, y2);
  }

  int32_t chartAt_ = 0;
  std::string lp0_;
  std::optional<gui_program_test::Panel> panel_;
};

TEST_F(ChartPrintEndToEnd, TheStripAndPagesOfTheSamplesWithATriggerMarkOfLw400) {
  panel_->setLw(kChannelLw, kValue);
  panel_->setLw(kTrigLw, 0);
  ASSERT_TRUE(waitFor([&] { return printed().size() >= 2u; }, 60s)) << console();
  const std::vector<Pbm> first = printed();
  keep("chart_strip.pbm", first[0]);
  keep("chart_page1.pbm", first[1]);
  const VFont f(kInk, 0, 16);
  const int dw = f.charSize('0', CharEncWestern).width, fh = f.charSize('0', CharEncWestern).height;
  const int gh = kChartH - fh;
  // The strip: as wide as the chart is high, its labels from the top.
  const int sw = (4 * dw + 13) / 8 * 8;
  ASSERT_EQ(first[0].w, kChartH);
  ASSERT_EQ(first[0].h, sw);
  VMemory strip(sw, kChartH, 16);
  strip.fillMemBlock(0, 0, sw, kChartH, kWhite);
  line(strip, sw - 1, 0, sw - 1, gh - 1);
  const char* labels[] = {"100%", "75%", "50%", "25%", "0%"};
  for (int i = 0; i <= 4; ++i) {
    line(strip, sw - 1, i * (gh / 4), sw - 7, i * (gh / 4));
    text(strip, labels[i], VRect(0, i * (gh / 4), 4 * dw, fh));
  }
  EXPECT_EQ(wrongDots(first[0], strip, VRect(0, 0, sw, kChartH)), 0);
  // The first page: 19 steps of the 20 samples.
  EXPECT_EQ(first[1].w, kChartH);
  EXPECT_EQ(first[1].h, kStep * (kDots - 1));

  // A change of LW 400: a page printed after it carries the line across the graph at that
  // sample's row, its time and value (the channel's) beside it.
  const size_t before = printed().size();
  const std::time_t setAt = std::time(nullptr);
  panel_->setLw(kTrigLw, 1);
  ASSERT_TRUE(waitFor([&] { return printed().size() >= before + 2; }, 60s)) << console();
  const std::time_t seenAt = std::time(nullptr);
  const std::vector<Pbm> all = printed();
  bool found = false;
  for (size_t k = before; k < before + 2 && !found; ++k) {
    const Pbm& page = all[k];
    keep("chart_page" + std::to_string(k) + ".pbm", page);
    ASSERT_EQ(page.w, kChartH);
    for (int row = 0; row < page.h && !found; ++row) {
      bool across = true;
      for (int y = 0; y < gh && across; ++y) across = page.ink(kChartH - 1 - y, row);
      if (!across) continue;
      found = true;
      EXPECT_EQ(row % kStep, 0) << "page " << k << " row " << row;
      // Which second the sample was taken in lies between the change and the page.
      int best = -1;
      for (std::time_t t = setAt - 1; t <= seenAt; ++t) {
        VMemory want(kW, kChartH, 16);
        want.fillMemBlock(0, 0, kW, kChartH, kWhite);
        line(want, row, 0, row, gh - 1);
        text(want, clockText(t), VRect(row, 0, 8 * dw, fh));
        text(want, std::to_string(kValue), VRect(row, fh, 8 * dw, fh));
        const int right = std::min(row + 8 * dw, page.h) - 1;
        const int wrong = wrongDots(page, want, VRect(VPoint(row, 0), VPoint(right, 2 * fh - 1)));
        if (best < 0 || wrong < best) best = wrong;
      }
      EXPECT_EQ(best, 0) << "page " << k << " row " << row;
    }
  }
  EXPECT_TRUE(found) << "no trigger line in the two pages after the change";
}

}  // namespace
}  // namespace chart_print_test
