// The cells of time-stamped tables: the record, the row strings of every date and time format, and
// the background, title row and grid as pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/components/VReportFormData.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"

namespace {

// Fills a VReportFormData by hand or from raw bytes and checks what it decodes, formats or draws.
// The drawing tests share a fixture that points the global drawObj.curMem at a small memory, so
// results can be read back pixel by pixel. Column layout is checked with texts that record their
// rectangle instead of drawing.
TEST(ReportForm, RecordRoundTrip) {
  uint8_t rec[VReportFormData::kSize];
  for (size_t k = 0; k < sizeof rec; ++k) rec[k] = static_cast<uint8_t>(3 * k + 1);
  const VReportFormData f = VReportFormData::decode(rec);
  // Bytes 6 and 7 hold 3*6+1 = 0x13 and 3*7+1 = 0x16, low byte first; a shifted offset or swapped
  // order would give another number.
  EXPECT_EQ(f.penWidth, 0x1613);
  EXPECT_EQ(f.dateFormat, 0x7673706du);
  uint8_t back[VReportFormData::kSize];
  f.encode(back);
  EXPECT_EQ(std::memcmp(rec, back, sizeof rec), 0);
}

TEST(ReportForm, RowStrings) {
  // second, minute, hour, day, month, year, millisecond
  short t[7] = {5, 4, 13, 15, 3, 2024, 7};
  // Date formats 1, 2 and 3 order the parts day-month-year, month-day-year and year-month-day;
  // format 0, or a clear number flag, must leave an empty string.
  struct Case {
    uint32_t flags, date, sep, time;
    const char *number, *dateText, *clock;
  } cases[] = {
      {VReportFormData::kNumberColumn, 3, '/', 1, "12", "24/03/15", "13:04:05"},
      {0, 1, '-', 2, "", "15-03-24", "13:04"},
      {0, 2, '.', 3, "", "03.15.24", "13:04:05:007"},
      {0, 0, '/', 0, "", "", ""},
  };
  for (const Case& c : cases) {
    VReportFormData f;
    f.flags = c.flags, f.dateFormat = c.date, f.dateSeparator = c.sep, f.timeFormat = c.time;
    char n[32], d[32], k[32];
    f.rowStrings(t, 12, n, d, k);
    EXPECT_STREQ(n, c.number);
    EXPECT_STREQ(d, c.dateText);
    EXPECT_STREQ(k, c.clock);
  }
}

class ReportDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = drawObj.curMem;
    drawObj.curMem = &mem_;
  }
  // mem_ dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { drawObj.curMem = saved_; }
  uint32_t at(int x, int y) const { return mem_.getMemPixel(x, y); }
  VMemory mem_{60, 40, 16};
  VMemory* saved_ = nullptr;
};

TEST_F(ReportDraw, BackgroundTitleAndRowLines) {
  VReportFormData f;
  f.background = 0x001F;
  f.titleColour = 0x07E0;
  f.flags = VReportFormData::kRowLines;
  f.penStyle = 1, f.penWidth = 1, f.penColour = 0xF800;
  f.drawBkGrd(VRect(0, 0, 60, 40), VSize(60, 10));
  EXPECT_EQ(at(30, 5), 0x07E0u);                                         // title row
  EXPECT_EQ(at(30, 15), 0x001Fu);                                        // background
  // The closing line of the last row would fall on y = 40, just outside the rectangle, and is
  // expected on 39.
  for (int y : {0, 10, 20, 30, 39}) EXPECT_EQ(at(30, y), 0xF800u) << y;  // 4 rows of 10
  EXPECT_EQ(at(30, 25), 0x001Fu);
}

TEST_F(ReportDraw, RowHeightZeroDrawsNoGrid) {
  VReportFormData f;
  f.background = 0x001F;
  f.flags = VReportFormData::kRowLines | VReportFormData::kColumnLines;
  f.penStyle = 1, f.penWidth = 1, f.penColour = 0xF800;
  // A row height of 0 must suppress the column lines as well, although their flag is set.
  f.drawBkGrd(VRect(0, 0, 60, 40), VSize(60, 0));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) ASSERT_EQ(at(x, y), 0x001Fu) << x << "," << y;
  }
}

// A column text that notes where it was asked to draw.
struct NotedText : VText {
  // The layout takes the column width from rect, so only the width matters here.
  explicit NotedText(int width) { rect = VRect(0, 0, width, 12); }
  int output(const VRect& r, int, int, int) override {
    drawnAt = r;
    return r.height();
  }
  VRect drawnAt;
};

TEST_F(ReportDraw, ColumnsAdvanceByMarginAndWidth) {
  VReportFormData f;
  f.margin = 4;
  f.timeFormat = 1;
  NotedText number(30), clock(50);
  // A null text takes up neither width nor margin, so the clock follows the number directly.
  VText* texts[3] = {&number, nullptr, &clock};
  EXPECT_EQ(f.drawInfoTitle(VRect(0, 0, 60, 40), texts, VSize(200, 20), 0, 0), 4 + 30 + 4 + 50);
  EXPECT_EQ(number.drawnAt.left, 2);
  // The first column ends at 4 + 30 = 34, and half the margin is put before the text, giving 36.
  EXPECT_EQ(clock.drawnAt.left, 4 + 30 + 2);
  short t[7] = {};
  // The result is an end position, not a width: start 10 plus the same 88 as the title.
  EXPECT_EQ(f.drawInfoVal(texts, VSize(200, 20), 10, 20, t, 1), 10 + 88);
}

}  // namespace
