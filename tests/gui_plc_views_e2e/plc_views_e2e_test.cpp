// The demo's screen "PLC views" end to end: servo boots the real datahub and gui on a board with the
// demo project and the simulated PLC driver, the screen is opened through the MORE key and the
// screens menu. PLC bit 5 set in the driver's memory taps the logged switch once (PLC bit 0 inverts,
// bit 5 is written back to 0, nothing more); a pattern in PLC words appears as the bitmap's pixels;
// a tap on the grid's third cell writes 2 and the highlight follows; the rectangle moves to the
// (x, y) of two PLC words and its old place is repainted; the clock shows the battery SRAM clock.
// Every picture is compared with one drawn here from the rules; the dumps are kept as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "shared/byteio.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/project_fonts.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/projectbuilder/fonts.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace pv = demo::plc_views;
namespace pb = project_builder;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kClockTextH = 16;
// Where the rectangle stands when the screen opens, and where it goes.
constexpr int kFirstX = 500, kFirstY = 300, kNextX = 600, kNextY = 330;

// The bitmap's test pattern: bit x of row y.
bool pattern(int x, int y, int shift) { return ((x + 2 * y + shift) % 5) < 2; }

class PlcViewsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock in the project's bitmap font, so that the reference is drawn as gui draws it.
    keptFont_ = pv::clockFont;
    pv::clockFont = {pv::kInk, kClockTextH, 0, 0};
    demo_.customize = [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); };
    // A PLC that answers at once is read without pause and its call log turns over within seconds,
    // taking the writes the tests count with it; a line of 2 ms keeps the whole run in the log.
    demo_.plcSettings.delayMs = 2;
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(setWords(pv::kRectPlc, {kFirstX, kFirstY}));
    ASSERT_TRUE(setBitmap(0));
    ASSERT_TRUE(demo_.setPlcBit(pv::kTriggerBit, false));
    ASSERT_TRUE(demo_.openMoreScreen(pv::kWin, int(pv::kColour), &error)) << error << demo_.console();
    pfile = std::fopen((demo_.board.workDir() + "/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    ASSERT_TRUE(test_support::readProjectFonts());
    fs::create_directories(SCREEN_DUMP_DIR);
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    demo_.end();
    pv::clockFont = keptFont_;
  }

  bool setWords(uint32_t a, const std::vector<uint16_t>& v) {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a),
                                  v);
  }
  // The bitmap's 128 words: 4 a row, bit 0 of a word its leftmost pixel.
  bool setBitmap(int shift) {
    std::vector<uint16_t> words(pv::kBitmapW / 16 * pv::kBitmapH, 0);
    for (int y = 0; y < pv::kBitmapH; ++y)
      for (int x = 0; x < pv::kBitmapW; ++x)
        if (pattern(x, y, shift))
          words[static_cast<size_t>(y * 4 + x / 16)] |= static_cast<uint16_t>(1u << (x % 16));
    return setWords(pv::kBitmapPlc, words);
  }
  // Pixels of the screen's w x h area at (x0, y0) that differ from want (w x h, row by row); -1
  // without a screen.
  int differing(int x0, int y0, int w, int h, const std::vector<uint16_t>& want) const {
    const auto s = demo_.screen();
    if (s.empty()) return -1;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (s[static_cast<size_t>((y0 + y) * demo::kScreenW + x0 + x)] !=
            want[static_cast<size_t>(y * w + x)])
          ++n;
    return n;
  }
  bool shows(int x0, int y0, int w, int h, const std::vector<uint16_t>& want) const {
    return waitFor([&] { return differing(x0, y0, w, h, want) == 0; }, 10s);
  }
  // A memory's w x h pixels, row by row.
  static std::vector<uint16_t> pixelsOf(const VMemory& m, int w, int h) {
    std::vector<uint16_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(static_cast<uint16_t>(m.getMemPixel(x, y)));
    return out;
  }
  void dump(const std::string& name, const std::vector<uint16_t>& want, int w, int h) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
    test_support::Picture p;
    p.width = w;
    p.height = h;
    for (uint16_t c : want)
      for (uint8_t v : test_support::rgbOf565(c)) p.rgb.push_back(v);
    EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + name + "_reference.png", p));
  }
  bool tapAt(int x, int y) const {
    std::string error;
    return board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error);
  }

  DemoRun demo_;
  pb::RecordFont keptFont_;
};

TEST_F(PlcViewsEndToEnd, PlcBit5TapsTheLoggedSwitchOnceAndIsWrittenBackTo0) {
  const size_t switchWrites = demo_.bitWrites(pv::kSwitchBit).size();
  const size_t triggerWrites = demo_.bitWrites(pv::kTriggerBit).size();
  // Two rising edges, each one tap of the switch and one reset write.
  for (int edge = 1; edge <= 2; ++edge) {
    SCOPED_TRACE("edge " + std::to_string(edge));
    // A new edge counts only once the panel has read the reset 0 back: two reads after the write.
    if (edge > 1) {
      ASSERT_TRUE(waitFor([&] { return demo_.bitReadsSinceWrite(pv::kTriggerBit) >= 2; }, 10s));
    }
    ASSERT_TRUE(demo_.setPlcBit(pv::kTriggerBit, true));
    const bool on = edge == 1;
    ASSERT_TRUE(waitFor(
        [&] {
          // The driver logs a write after it has stored it: wait for both records.
          return demo_.plcBit(pv::kSwitchBit) == on && !demo_.plcBit(pv::kTriggerBit) &&
                 demo_.bitWrites(pv::kSwitchBit).size() >= switchWrites + static_cast<size_t>(edge) &&
                 demo_.bitWrites(pv::kTriggerBit).size() >= triggerWrites + static_cast<size_t>(edge);
        },
        10s))
        << demo_.console();
    const auto sw = demo_.bitWrites(pv::kSwitchBit), trig = demo_.bitWrites(pv::kTriggerBit);
    ASSERT_EQ(sw.size(), switchWrites + static_cast<size_t>(edge));
    EXPECT_EQ(sw.back(), on ? "01" : "00");
    ASSERT_EQ(trig.size(), triggerWrites + static_cast<size_t>(edge));
    EXPECT_EQ(trig.back(), "00");
    // The switch's face follows its bit.
    const uint16_t face = on ? pv::kSwitchOn : pv::kSwitchOff;
    EXPECT_TRUE(
        shows(pv::kSwitchX, pv::kSwitchY, pv::kSwitchW, 4, std::vector<uint16_t>(4 * pv::kSwitchW, face)));
  }
}

TEST_F(PlcViewsEndToEnd, APatternInPlcWordsAppearsAsTheBitmapsPixels) {
  for (int shift : {0, 3}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    ASSERT_TRUE(setBitmap(shift));
    std::vector<uint16_t> want;
    for (int y = 0; y < pv::kBitmapH; ++y)
      for (int x = 0; x < pv::kBitmapW; ++x)
        want.push_back(static_cast<uint16_t>(pattern(x, y, shift) ? pv::kBitmapInk : pv::kPaper));
    const bool ok = shows(pv::kBitmapX, pv::kBitmapY, pv::kBitmapW, pv::kBitmapH, want);
    dump("bitmap_" + std::to_string(shift), want, pv::kBitmapW, pv::kBitmapH);
    EXPECT_TRUE(ok) << differing(pv::kBitmapX, pv::kBitmapY, pv::kBitmapW, pv::kBitmapH, want)
                    << " pixels differ";
  }
}

// The grid by the rules: the background, the highlight over columns c (inclusive edges), the lines
// at (extent - 1) x i / n and at the far edges.
std::vector<uint16_t> gridReference(int column) {
  const int w = pv::kGridW, h = pv::kGridH;
  VMemory m(w, h + 4, 16);
  m.clrMemory();
  drawObj.curMem = &m;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, pv::kGridBack, pv::kGridBack);
  drawRect(drawObj, 0, 0, w, h);
  if (column >= 0) {
    const int left = w * column / pv::kGridCells, right = w * (column + 1) / pv::kGridCells;
    drawObj.brush = VBrush(1, pv::kGridSelection, pv::kGridSelection);
    drawRect(drawObj, left, 0, right - left + 1, h);
  }
  drawObj.pen = VPen(1, 1, pv::kGridLines);
  drawObj.drawLine(0, 0, w - 1, 0);
  drawObj.drawLine(0, h - 1, w - 1, h - 1);
  for (int j = 0; j <= pv::kGridCells; ++j) {
    const int x = j == pv::kGridCells ? w - 1 : (w - 1) * j / pv::kGridCells;
    drawObj.drawLine(x, 0, x, h - 1);
  }
  drawObj.curMem = nullptr;
  std::vector<uint16_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(static_cast<uint16_t>(m.getMemPixel(x, y)));
  return out;
}

TEST_F(PlcViewsEndToEnd, ATapOnTheThirdCellWrites2AndTheHighlightFollows) {
  ASSERT_TRUE(shows(pv::kGridX, pv::kGridY, pv::kGridW, pv::kGridH, gridReference(0)))
      << "the word's 0 selects the first cell";
  const size_t before = demo_.wordWrites(pv::kGridPlc).size();
  const int cell = pv::kGridW / pv::kGridCells;
  ASSERT_TRUE(tapAt(pv::kGridX + 2 * cell + cell / 2, pv::kGridY + pv::kGridH / 2));
  ASSERT_TRUE(waitFor([&] { return demo_.wordWrites(pv::kGridPlc).size() > before; }, 10s))
      << demo_.console();
  const auto word = demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                          static_cast<int>(pv::kGridPlc), 1);
  ASSERT_TRUE(word && word->size() == 1);
  EXPECT_EQ((*word)[0], 2);
  EXPECT_EQ(demo_.wordWrites(pv::kGridPlc).size(), before + 1);
  const auto want = gridReference(2);
  const bool ok = shows(pv::kGridX, pv::kGridY, pv::kGridW, pv::kGridH, want);
  dump("grid_third_cell", want, pv::kGridW, pv::kGridH);
  EXPECT_TRUE(ok);
}

std::vector<uint16_t> rectReference() {
  VMemory m(pv::kRectW, pv::kRectH + 4, 16);
  m.clrMemory();
  VDraw d;
  d.curMem = &m;
  d.pen = VPen(1, 2, pv::kRectPen);
  d.brush = VBrush(1, pv::kRectFill, pv::kRectFill);
  drawRect(d, 0, 0, pv::kRectW, pv::kRectH);
  std::vector<uint16_t> out;
  for (int y = 0; y < pv::kRectH; ++y)
    for (int x = 0; x < pv::kRectW; ++x) {
      const auto c = static_cast<uint16_t>(m.getMemPixel(x, y));
      out.push_back(c != 0 ? c : static_cast<uint16_t>(pv::kColour));
    }
  return out;
}

TEST_F(PlcViewsEndToEnd, TheRectangleMovesToTheWordsAndItsOldPlaceIsRepainted) {
  const auto rect = rectReference();
  const std::vector<uint16_t> window(static_cast<size_t>(pv::kRectW * pv::kRectH),
                                     static_cast<uint16_t>(pv::kColour));
  ASSERT_TRUE(shows(kFirstX, kFirstY, pv::kRectW, pv::kRectH, rect)) << demo_.console();
  ASSERT_TRUE(setWords(pv::kRectPlc, {kNextX, kNextY}));
  const bool moved = shows(kNextX, kNextY, pv::kRectW, pv::kRectH, rect);
  dump("rect_moved", rect, pv::kRectW, pv::kRectH);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(shows(kFirstX, kFirstY, pv::kRectW, pv::kRectH, window)) << "the old place shows the window";
}

TEST_F(PlcViewsEndToEnd, TheClockShowsTheBatterySramClock) {
  const int w = pv::kClockW, h = pv::kClockH;
  const VRect text = VRect::fromEdges(pv::kClockTextInset, pv::kClockTextInset, w - 1 - pv::kClockTextInset,
                                      h - 1 - pv::kClockTextInset);
  const char* const days[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  std::string last;
  // The clock words as they stand (gui copies the wall clock into them every second), in the
  // screen's order: year-month-day, weekday, hours and minutes.
  auto want = [&] {
    std::ifstream in(demo_.board.path("dev/sram-mmap"), std::ios::binary);
    in.seekg(512);
    uint8_t b[14] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    int16_t c[7];
    for (int i = 0; i < 7; ++i) c[i] = byteio::get_i16le(b + 2 * i);
    char t[64];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d (%s) %02d:%02d", c[5], c[4], c[3], days[((c[6] % 7) + 7) % 7],
                  c[2], c[1]);
    last = t;
    VMemory m(w, h + 4, 16);
    m.clrMemory();
    drawObj.curMem = &m;
    drawObj.pen = VPen(0, 0, 0);
    drawObj.brush = VBrush(1, pv::kPaper, pv::kPaper);
    drawRect(drawObj, 0, 0, w, h);
    std::vector<uint8_t> bytes(last.begin(), last.end());
    bytes.push_back(0);
    dispOneLineString(drawObj, bytes.data(), VFont(pv::kInk, 0, kClockTextH), text, -1, 0);
    drawObj.curMem = nullptr;
    return pixelsOf(m, w, h);
  };
  std::vector<uint16_t> ref;
  const bool ok = waitFor(
      [&] {
        ref = want();
        return differing(pv::kClockX, pv::kClockY, w, h, ref) == 0;
      },
      10s);
  dump("clock", ref, w, h);
  EXPECT_TRUE(ok) << "the clock does not show " << last;
}

}  // namespace
}  // namespace gui_program_test
