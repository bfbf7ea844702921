// The demo's screen "Recipe" end to end: servo boots the real datahub and gui on a board with the
// demo project, its device port allowing 32 words a request, and the simulated PLC driver. The
// upload button copies PLC words 100-199 into the recipe words at the index of LW 9000 in 32-word
// blocks, with LB 9011 and LB 9012 up while it runs; the download button restores changed words;
// a download whose writes the driver refuses still sends every block, ends its marks and shows
// "Transmit Data Failed". The transfer button fills LW 1410-1413 from PLC words 100-103, and LB 120
// set by its switch transfers once and is reset. The screen is kept as a PNG dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VSysMsg.h"
#include "shared/com_port_record.h"
#include "tests/gui_program/demo_run.h"
#include "tests/gui_program/more_screen.h"
#include "tests/support/demo_screen.h"
#include "tests/support/info_window_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_recipe.h"
#include "tools/projectbuilder/fonts.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace rc = demo::recipe;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr uint16_t kIndex = 7;
constexpr int kRwFirstByte = 1024;  // the recipe words' first SRAM byte
constexpr int kUp = 9011, kDown = 9010, kBusy = 9012;

class RecipeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The demo's port with 32 words a request; the font library the information window writes
    // its messages in.
    demo_.customize = [](project_builder::Project& p) {
      ComPortRecord r = ComPortRecord::launcherDefault(0);
      r.maxWords = 32;
      p.ports.clear();
      p.addPort(r);
      project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
    };
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    std::vector<uint16_t> words;
    for (int i = 0; i < rc::kBlockWords; ++i) words.push_back(static_cast<uint16_t>(0x1000 + i));
    ASSERT_TRUE(setPlcWords(rc::kPlcFirst, words));
    ASSERT_TRUE(openMoreScreen(demo_, rc::kWin, rc::kColour, &error)) << error << demo_.console();
    demo_.panel->setLw(rc::kIndexLw, kIndex);
    demo_.panel->setLw(rc::kIndexLw + 1, 0);
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void tapKey(int x, int y) {
    std::string error;
    ASSERT_TRUE(tapScreenAt(demo_, x + rc::kButtonW / 2, y + rc::kButtonH / 2, &error)) << error;
  }
  bool setPlcWords(uint32_t a, const std::vector<uint16_t>& v) const {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a),
                                  v);
  }
  std::vector<uint16_t> plcWords(uint32_t a, int n) const {
    const auto w =
        demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a), n);
    return w ? *w : std::vector<uint16_t>{};
  }
  // The recipe words 0..n-1 at the index, from the SRAM file.
  std::vector<uint16_t> recipeWords(int n) const {
    std::ifstream f(demo_.board.path("dev/sram-mmap"), std::ios::binary);
    f.seekg(kRwFirstByte + 2 * kIndex);
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) {
      uint8_t b[2] = {};
      if (!f.read(reinterpret_cast<char*>(b), 2)) break;
      out.push_back(static_cast<uint16_t>(b[0] | b[1] << 8));
    }
    return out;
  }
  // The driver's calls of `entry` for PLC words from 100 up to 199, as (address, count).
  std::vector<std::pair<long long, long long>> blockCalls(const std::string& entry) const {
    std::vector<std::pair<long long, long long>> out;
    for (const auto& c : demo_.plc->calls(DemoRun::kPort, entry)) {
      const long long a = c.num("addr"), n = c.num("count");
      // The screen's displays have PLC words 100-109 read as well: the copy's blocks are those of
      // 32 words, and the rest of 4 words at 196.
      if (c.num("type") != demo::kPlcWordType) continue;
      if (!((n == 32 && a >= rc::kPlcFirst) || (a == 196 && n == 4))) continue;
      out.emplace_back(a, n);
    }
    return out;
  }
  // LB n seen at 1, then the copy's marks at 0.
  bool sawMarksAndEnd(int n) {
    const bool up = waitFor([&] { return demo_.panel->lb(n) && demo_.panel->lb(kBusy); }, 20s);
    const bool end = waitFor(
        [&] { return !demo_.panel->lb(kUp) && !demo_.panel->lb(kDown) && !demo_.panel->lb(kBusy); }, 20s);
    return up && end;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }

  DemoRun demo_;
};

using Calls = std::vector<std::pair<long long, long long>>;

TEST_F(RecipeEndToEnd, UploadAndDownloadInBlocksOf32Words) {
  std::vector<uint16_t> want;
  for (int i = 0; i < rc::kBlockWords; ++i) want.push_back(static_cast<uint16_t>(0x1000 + i));
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  tapKey(rc::kUploadX, rc::kRow1);
  EXPECT_TRUE(sawMarksAndEnd(kUp)) << demo_.console();
  EXPECT_EQ(blockCalls("zq_plc_read"), (Calls{{100, 32}, {132, 32}, {164, 32}, {196, 4}}));
  EXPECT_EQ(recipeWords(rc::kBlockWords), want);
  dump("recipe_uploaded");

  // The words change in the PLC; the download brings the recipe back.
  ASSERT_TRUE(setPlcWords(rc::kPlcFirst, std::vector<uint16_t>(rc::kBlockWords, 0)));
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  tapKey(rc::kDownloadX, rc::kRow1);
  EXPECT_TRUE(sawMarksAndEnd(kDown)) << demo_.console();
  EXPECT_EQ(blockCalls("zq_plc_write"), (Calls{{100, 32}, {132, 32}, {164, 32}, {196, 4}}));
  EXPECT_EQ(plcWords(rc::kPlcFirst, rc::kBlockWords), want);

  // The driver refuses every write of a download: each block is still sent, the marks end and the
  // information window shows "Transmit Data Failed".
  const auto failed = test_support::infoWindowPicture(demo_.board.workDir() + "/HMI0.hmi", demo::kScreenW,
                                                      demo::kScreenH, VSysMsg::kMsgTransmitFailed);
  ASSERT_GT(failed.textPixels, 40);
  sim_plc::Control refuse;
  refuse.result = 3;
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  ASSERT_TRUE(demo_.plc->set_control(DemoRun::kPort, refuse));
  tapKey(rc::kDownloadX, rc::kRow1);
  EXPECT_TRUE(sawMarksAndEnd(kDown)) << demo_.console();
  // datahub tries a refused write again itself: each block once or more, in order.
  Calls refused = blockCalls("zq_plc_write");
  refused.erase(std::unique(refused.begin(), refused.end()), refused.end());
  EXPECT_EQ(refused, (Calls{{100, 32}, {132, 32}, {164, 32}, {196, 4}}));
  ASSERT_TRUE(demo_.plc->clear_control(DemoRun::kPort));
  std::vector<uint16_t> got;
  const bool shown = waitFor(
      [&] {
        got = test_support::screenPart(demo_.screen(), demo::kScreenW, failed);
        return got == failed.px;
      },
      20s);
  dump("recipe_transmit_failed");
  EXPECT_TRUE(shown) << test_support::firstDifference(got, failed.px, failed.width) << demo_.console();
}

TEST_F(RecipeEndToEnd, TransfersOnAPressAndOnTheTriggerBit) {
  // The transfers' reads of PLC words 100-103 in the driver's log.
  auto transferReads = [&] {
    int n = 0;
    for (const auto& c : demo_.plc->calls(DemoRun::kPort, "zq_plc_read"))
      if (c.num("type") == demo::kPlcWordType && c.num("addr") == rc::kPlcFirst &&
          c.num("count") == rc::kCopyWords)
        ++n;
    return n;
  };
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  tapKey(rc::kCopyX, rc::kRow4);
  const std::vector<uint16_t> want = {0x1000, 0x1001, 0x1002, 0x1003};
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(rc::kCopyLw, 4) == want; }, 20s)) << demo_.console();
  EXPECT_NE(demo_.panel->lw(rc::kTriggerCopyLw, 4), want) << "only on its trigger";
  EXPECT_EQ(transferReads(), 1);

  // The switch sets LB 120: one transfer, and the bit is reset.
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  tapKey(rc::kSwitchX, rc::kRow5);
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(rc::kTriggerCopyLw, 4) == want; }, 20s))
      << demo_.console();
  EXPECT_TRUE(waitFor([&] { return !demo_.panel->lb(rc::kTriggerLb); }, 20s));
  // The switch shows the reset bit: its face of state 0 again.
  EXPECT_TRUE(waitFor([&] { return demo_.pixel(rc::kSwitchX + 2, rc::kRow5 + 2) == rc::kSwitchOff; }, 20s));
  EXPECT_EQ(transferReads(), 1) << "one transfer for the edge";
  dump("recipe_transfers");
}

}  // namespace
}  // namespace gui_program_test
