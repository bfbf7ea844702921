// A project of format 7 with a number display and a text display on PLC words, booted by servo with
// the real datahub and gui on a board of model 100 and the simulated PLC driver on device port 0:
// 12345 written into the driver's memory appears as the number display's digits in dev/fb0, and a
// word pair holding "BADC" shows "ABCD" once the test sets LB 9137; each compared with the text
// drawn by the text primitive in the project's own font.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/project_fonts.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/early_displays.h"
#include "tools/projectbuilder/fonts.h"

namespace gui_program_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr uint32_t kDigitsWord = 1710, kTextWord = 1720;
constexpr int kX = 100, kDigitsY = 100, kTextY = 160, kCells = 8, kCell = 8, kH = 16;
constexpr uint32_t kInk = 0x001F, kPaper = 0xFFFF;

std::vector<pb::RawRecord> earlyPanel(pb::Project& p) {
  demo::addPanelNetwork(p);
  p.formatVersion = 7;
  pb::setFontLibrary(p, pb::demoFontLibrary());
  pb::WinRecordDesc w = demo::fullScreenWindow(kPaper);
  w.components = {{0x203, {}, 0}, {0x204, {}, 0}};
  pb::setWindows(p, {std::nullopt, w});
  uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
  pb::DigitDispDesc d;
  d.left = kX;
  d.top = kDigitsY;
  d.right = kX + kCells * kCell - 1;
  d.bottom = kDigitsY + kH - 1;
  d.reg = demo::plcWord(kDigitsWord);
  d.trait.intDigits = 5;
  d.trait.fracDigits = 0;
  d.trait.fontColour = kInk;
  d.trait.align = 0;
  pb::TextDispDesc t;
  t.left = kX;
  t.top = kTextY;
  t.right = kX + 4 * kCell - 1;
  t.bottom = kTextY + kH - 1;
  t.reg = demo::plcWord(kTextWord);
  t.reg.count = 2;
  t.fontColour = kInk;
  std::vector<pb::RawRecord> records;
  w.components[0].rawOffset = static_cast<int32_t>(at);
  for (auto& r : pb::digitDispRecords(at, d, 7, &at)) records.push_back(std::move(r));
  w.components[1].rawOffset = static_cast<int32_t>(at);
  for (auto& r : pb::textDispRecords(at, t, 7, &at)) records.push_back(std::move(r));
  pb::setWindows(p, {std::nullopt, w});
  p.setSetting32(pb::settings::kColorBits, demo::kColorBits);
  p.setSetting32(pb::settings::kBaseWinNo, 1);
  return records;
}

class EarlyDisplaysEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.panelWriter = earlyPanel;
    std::string error;
    ASSERT_TRUE(
        run_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(waitFor([&] { return run_.pixel(2, 2) == int(kPaper); }, 20s)) << run_.console();
    // The project's font library, read as gui reads it, for the references.
    pfile = std::fopen((run_.board.workDir() + "/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    ASSERT_TRUE(test_support::readProjectFonts());
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    run_.end();
  }

  bool setWords(uint32_t a, const std::vector<uint16_t>& v) {
    return run_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a),
                                 v);
  }
  // Whether the screen at (x, y) shows text as the primitive draws it over n cells in the ink,
  // the window's paper around it.
  bool shows(int x, int y, const std::string& text, int n, int flags) const {
    VMemory m(n * kCell, kH + 4, 16);
    m.clrMemory();
    drawObj.curMem = &m;
    std::vector<uint8_t> t(text.begin(), text.end());
    t.resize(64, 0);
    dispOneLineString(drawObj, t.data(), VFont(kInk, 0, kH), VRect(0, 0, n * kCell, kH), n, flags);
    drawObj.curMem = nullptr;
    const auto s = run_.screen();
    if (s.empty()) return false;
    int ink = 0;
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < n * kCell; ++c) {
        const uint32_t want = m.getMemPixel(c, r) != 0 ? kInk : kPaper;
        ink += want == kInk;
        if (s[static_cast<size_t>((y + r) * demo::kScreenW + x + c)] != want) return false;
      }
    return ink > 0;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(run_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }

  DemoRun run_;
};

TEST_F(EarlyDisplaysEndToEnd, APlcNumberAndAPlcTextAppearAndLb9137SwapsTheTextsBytes) {
  ASSERT_TRUE(setWords(kDigitsWord, {12345}));
  ASSERT_TRUE(waitFor([&] { return shows(kX, kDigitsY, "12345", kCells, 0); }, 10s)) << run_.console();
  ASSERT_TRUE(setWords(kTextWord, {uint16_t('B' | 'A' << 8), uint16_t('D' | 'C' << 8)}));
  ASSERT_TRUE(waitFor([&] { return shows(kX, kTextY, "BADC", 4, kTxtAddGap); }, 10s)) << run_.console();
  dump("early_badc");
  run_.panel->setLb(sysreg::kLbSwapTextBytes, true);
  ASSERT_TRUE(waitFor([&] { return shows(kX, kTextY, "ABCD", 4, kTxtAddGap); }, 10s)) << run_.console();
  EXPECT_TRUE(shows(kX, kDigitsY, "12345", kCells, 0));
  dump("early_abcd");
}

}  // namespace
}  // namespace gui_program_test
