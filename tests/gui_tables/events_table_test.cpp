// The event-history table: its titles and action texts as the builder writes them, the action
// field cut off the row text in both encodings, and a three-row table drawn as the rules place its
// grid, title row and cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpEvtCsvDisp.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "gui/services/VCsvEvent.h"
#include "tests/gui_csv/csv_board.h"
#include "tests/support/project_fonts.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace tables_test {
namespace {

using namespace csv_test;

constexpr uint32_t kInk = 0x0841, kPaper = 0xFFFF, kTitleColour = 0xCE79, kGrid = 0x8410;
constexpr int kMargin = 4;
// The title and three rows of 16 pixels (the titles' height), the table wider than its rows.
constexpr int kRowH = 16, kW = 560, kH = 4 * kRowH;

pb::TableTitle title(const std::u16string& t, int w) { return {t, static_cast<int16_t>(w), kRowH}; }

class EventTable : public CsvBoard {
 protected:
  void SetUp() override {
    CsvBoard::SetUp();
    if (HasFatalFailure()) return;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  static pb::TableDesc desc() {
    pb::TableDesc d;
    d.left = 10;
    d.top = 10;
    d.right = static_cast<int16_t>(10 + kW - 1);
    d.bottom = static_cast<int16_t>(10 + kH - 1);
    d.reg = demo::lwWord(2220);
    d.flags = 0x01 | 0x02 | 0x08;
    d.penColour = kGrid;
    d.margin = kMargin;
    d.background = kPaper;
    d.titleColour = kTitleColour;
    d.dateFormat = 3;
    d.dateSeparator = '/';
    d.timeFormat = 1;
    d.number = title(u"No.", 24);
    d.date = title(u"Date", 32);
    d.time = title(u"Time", 32);
    d.action = title(u"Act", 40);
    d.content = title(u"Event", 200);
    d.textColour = kInk;
    d.titleAlign = 0;
    return d;
  }
  // The project (its font library) with the event store's record "ev" on the SD card and the
  // table's records behind the chain, opened: the table's record offset; events_ reads the store.
  int open(const pb::TableDesc& d, int format = 25) {
    pb::Project p = project();
    p.formatVersion = format;
    p.operLog = record("ev");
    p.operLogDisk = 1;
    pb::setFontLibrary(p, pb::demoFontLibrary());
    loadProject(p);
    const uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
    EXPECT_TRUE(
        pb::writeWithRecords(p, pb::eventTableRecords(at, d, format), board_.workDir() + "/HMI0.hmi"));
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    EXPECT_TRUE(test_support::readProjectFonts());
    events_ = std::make_unique<VCsvEvent>(glob_append_info.i32At(pb::settings::kOperLogRecord), 1);
    return static_cast<int>(at);
  }

  std::unique_ptr<VCsvEvent> events_;
};

TEST_F(EventTable, TheRecordGivesItsTitlesAndActionTexts) {
  struct Case {
    int format;
    uint32_t flags;
    bool number, texts;
  } cases[] = {
      {26, 0x08, true, false}, {26, 0x48, true, true}, {24, 0x40, false, true}, {24, 0x00, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
    pb::TableDesc d = desc();
    d.flags = c.flags;
    d.actionTexts = {title(u"ALARM", 48), title(u"ACK", 24), std::nullopt};
    VCmpEvtCsvDisp t(open(d, c.format), nullptr);
    EXPECT_EQ(t.printMask, 1u);
    EXPECT_EQ(t.titles[VCmpFormDisp::kNumberTitle] != nullptr, c.number);
    ASSERT_NE(t.titles[VCmpFormDisp::kDateTitle], nullptr);
    ASSERT_NE(t.titles[VCmpFormDisp::kTimeTitle], nullptr);
    ASSERT_NE(t.titles[VCmpEvtCsvDisp::kActionTitle], nullptr);
    ASSERT_NE(t.titles[VCmpFormDisp::kContentTitle], nullptr);
    EXPECT_EQ(t.titles[VCmpFormDisp::kContentTitle]->rect, VRect(0, 0, 200, kRowH));
    EXPECT_EQ(t.actionTexts[0] != nullptr, c.texts);
    EXPECT_EQ(t.actionTexts[1] != nullptr, c.texts);
    EXPECT_EQ(t.actionTexts[2], nullptr);
    // The action column: the largest of its title and its texts.
    EXPECT_EQ(t.exInfSz(), VSize(c.texts ? 48 : 40, kRowH));
    EXPECT_EQ(t.items(), 0) << "no event store: titles only";
  }
}

TEST(EventAction, TheActionFieldIsCutAtTheFirstSeparatorAndReadAsADecimal) {
  struct Case {
    bool unicode;
    std::string row;
    int code;
    std::string rest;
  } cases[] = {
      {false, "1,Pump on", 1, "Pump on"},
      {false, "2,Tank, high", 2, "Tank, high"},
      {false, "x,text", -1, "text"},
      {false, "7", 7, "7"},  // no separator: read, kept whole
      {false, "Pump on", -1, "Pump on"},
      {false, ",text", -1, "text"},
      {true, "0\tTank high\t", 0, "Tank high\t"},
      {true, "12\tx\t", 12, "x\t"},
      {true, "a\tb\t", -1, "b\t"},
      {true, "plain", -1, "plain"},
      {false, std::string(70, '1') + ",x", 1000000, "x"},  // cut at 63 digits, bounded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<uint16_t> u16(c.row.begin(), c.row.end());
    u16.push_back(0);
    const std::string u8 = c.row;
    const void* text =
        c.unicode ? static_cast<const void*>(u16.data()) : static_cast<const void*>(u8.c_str());
    int length = static_cast<int>(c.row.size());
    EXPECT_EQ(VCmpEvtCsvDisp::cutAction(text, length, c.unicode), c.code);
    std::string rest;
    for (int i = 0; i < length; ++i)
      rest.push_back(c.unicode ? static_cast<char>(static_cast<const uint16_t*>(text)[i])
                               : static_cast<const char*>(text)[i]);
    EXPECT_EQ(rest, c.rest);
  }
}

// The table of three rows as the rules draw it: paper, the title row's fill as wide as the row,
// the grid over the visible rows with a line under each row and after each column, and per row
// the number, date, time, action and content cells at their column's start + margin / 2,
// vertically centred by the digit height.
TEST_F(EventTable, ThreeRowsAsTheRulesDrawThem) {
  // The event store's day file as it writes it in UTF-16: action, TAB, text, TAB.
  put("disk/sd/event/ev/20270305.csv", kBom + u16("TIME\tACT \tCONTENT\t\n08:15:02\t1\tPump on\t\n"
                                                  "09:00:10\t0\tTank high\t\n10:30:00\t2\tPump on\t\n"));
  VCmpEvtCsvDisp t(open(desc(), 26), nullptr);
  t.source = events_.get();
  t.initObjMem();
  ASSERT_NE(t.image.data, nullptr);
  t.isRefreshCmp();
  ASSERT_EQ(t.items(), 3);
  EXPECT_EQ(t.update(), 1);

  const VFont f(kInk, 0, 16);
  const VSize digit = f.charSize('0', CharEncWestern);
  // Number 6 digits, date 9, time 9, the action title's 40, the content's 200 (the file's widest
  // field, "Tank high", is 9 characters of two digits each).
  const int widths[] = {std::max(6 * digit.width, 24), std::max(9 * digit.width, 32),
                        std::max(9 * digit.width, 32), 40, std::max(2 * 9 * digit.width, 200)};
  const int rowH = std::max<int>(digit.height, kRowH);
  // Fixed columns, margin, the action group, margin, the content, the pen.
  const int rowW = (kMargin + widths[0]) + (kMargin + widths[1]) + (kMargin + widths[2]) + kMargin + 40 +
                   kMargin + widths[4] + 1;
  VMemory want(kW, kH, 16);
  VMemory* const kept = drawObj.curMem;
  drawObj.curMem = &want;
  drawObj.brush = VBrush(1, kPaper, kPaper);
  fillRect(drawObj, 0, 0, kW, kH, VRect());
  drawObj.brush = VBrush(1, kTitleColour, kTitleColour);
  fillRect(drawObj, 0, 0, rowW, rowH, VRect());
  drawObj.pen = VPen(1, 1, kGrid);
  drawGrids(drawObj, VRect(0, 0, rowW - 1, 4 * rowH), 4, 1);
  const int lineAfter[] = {kMargin + widths[0], 2 * kMargin + widths[0] + widths[1],
                           3 * kMargin + widths[0] + widths[1] + widths[2],
                           4 * kMargin + widths[0] + widths[1] + widths[2] + 40};
  for (const int x : lineAfter) drawObj.drawLine(x, 0, x, 4 * rowH);
  const std::vector<std::vector<std::string>> rows = {{"0", "27/03/05", "08:15:02", "1", "Pump on"},
                                                      {"1", "27/03/05", "09:00:10", "0", "Tank high"},
                                                      {"2", "27/03/05", "10:30:00", "2", "Pump on"}};
  const int starts[] = {0, lineAfter[0], lineAfter[1], lineAfter[2], lineAfter[3]};
  for (size_t r = 0; r < rows.size(); ++r) {
    const int y = static_cast<int>(r + 1) * rowH;
    for (size_t c = 0; c < 5; ++c) {
      const VRect cell(starts[c] + kMargin / 2, y + (rowH - digit.height) / 2, widths[c], digit.height);
      const std::string& text = rows[r][c];
      if (c == 4) {  // the file's own text, in UTF-16
        const std::vector<uint16_t> units(text.begin(), text.end());
        dispOneLineUnicodeStr(drawObj, units.data(), f, cell, static_cast<int>(units.size()), 0);
      } else {
        dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text.c_str()), f, cell, -1, 0);
      }
    }
  }
  drawObj.curMem = kept;
  // The title texts are the label texts' own: the title row is compared on its grid and fill only.
  int ink = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t w = want.getMemPixel(x, y), g = t.image.getMemPixel(x, y);
      if (y > 0 && y < rowH && g == kInk) continue;
      ink += y >= rowH && w == kInk;
      ASSERT_EQ(g, w) << "(" << x << ", " << y << ")";
    }
  EXPECT_GT(ink, 0);
}

}  // namespace
}  // namespace tables_test
