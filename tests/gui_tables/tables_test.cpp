// The tables of a screen: the row size from the column titles' fonts, the totals and the browse
// offsets, the day file the main value chooses and the file row of each data row, rows drawn in a
// memory of the component's size whatever the file's widest field, and the operation log's user
// cut; their records as the builder writes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpFormDisp.h"
#include "gui/display/VCmpOperLogDisp.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "tests/gui_csv/csv_board.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace tables_test {
namespace {

using namespace csv_test;

constexpr uint32_t kInk = 0x0841 | (0u << 24);

pb::TableTitle title(const std::u16string& t, int w = 40) { return {t, static_cast<int16_t>(w), 16}; }

// A table of the operation log over the log "ops" of the SD card.
class Tables : public CsvBoard {
 protected:
  void SetUp() override {
    CsvBoard::SetUp();
    VFont::initFontTab();
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  // The project with the log record and the table's records behind its chain, opened: the
  // table's record offset; log_ is the log's reader.
  int open(const pb::TableDesc& d, int format = 26) {
    pb::Project p = project();
    p.formatVersion = format;
    p.operLog = record("ops");
    p.operLogDisk = 1;
    loadProject(p);
    const auto chain = pb::chainEnd(p);
    EXPECT_TRUE(chain.has_value());
    const uint32_t at = (*chain + 3u) & ~3u;
    const auto records = pb::operLogTableRecords(at, d, format);
    EXPECT_TRUE(pb::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi"));
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    log_ = std::make_unique<VCsvLog>(glob_append_info.i32At(pb::settings::kOperLogRecord), 1);
    return static_cast<int>(at);
  }
  static pb::TableDesc desc() {
    pb::TableDesc d;
    d.left = 10;
    d.top = 10;
    d.right = 409;
    d.bottom = 209;
    d.reg = demo::lwWord(2200);
    d.flags = 0x08 | 0x80;
    d.penColour = 0x8410;
    d.margin = 4;
    d.frameWidth = 2;
    d.frameColour = 0x001F;
    d.background = 0xFFFF;
    d.titleColour = 0xCE79;
    d.dateFormat = 3;
    d.timeFormat = 1;
    d.number = title(u"No.");
    d.date = title(u"Date");
    d.time = title(u"Time");
    d.content = title(u"Operation", 80);
    d.user = title(u"User");
    d.textColour = kInk;
    return d;
  }
  // The day file of 2027-03-05 with `rows` lines "user TAB text".
  void dayFile(const std::string& day, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string s = kBom + u16("TIME\tUSER\tCONTENT\t\n");
    for (const auto& r : rows) s += u16("08:15:02\t" + r.first + "\t" + r.second + "\t\n");
    put("disk/sd/log/ops/" + day + ".csv", s);
  }

  // The table over the test's log.
  struct Table : VCmpFormDisp {
    Table(int offset, VCsvFile* log) : VCmpFormDisp(offset, 4, log) {
      for (int k = 0; k < 4; ++k) titles[k] = new VLabeltext();
      for (int k = 0; k < 4; ++k) {
        titles[k]->font = VFont(kInk, 0, 16);
        titles[k]->rect = VRect(0, 0, 24, 16);
      }
    }
  };

  std::unique_ptr<VCsvLog> log_;
};

TEST_F(Tables, TheRecordShrinksByTheFrameAndItsTitlesFollowTheirColumns) {
  struct Case {
    int format;
    uint32_t flags;
    int dateFormat, timeFormat;
    bool number, date, time, user;
  } cases[] = {
      {26, 0x88, 3, 1, true, true, true, true},     {24, 0x88, 3, 1, true, true, true, true},
      {26, 0x00, 0, 0, false, false, false, false}, {24, 0x08, 1, 0, true, true, false, false},
      {26, 0x80, 0, 2, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
    pb::TableDesc d = desc();
    d.flags = c.flags;
    d.dateFormat = c.dateFormat;
    d.timeFormat = c.timeFormat;
    VCmpOperLogDisp t(open(d, c.format));
    EXPECT_EQ(t.frame, VRect(12, 12, 396, 196));
    EXPECT_EQ(t.localRect, VRect(0, 0, 396, 196));
    EXPECT_EQ(t.getFrame().width, 2);
    EXPECT_EQ(static_cast<uint32_t>(t.getFrame().colour), 0x001Fu);
    EXPECT_EQ(t.formPrm().background, 0xFFFFu);
    EXPECT_EQ(t.printMask, 1u);
    EXPECT_EQ(t.titles[VCmpFormDisp::kNumberTitle] != nullptr, c.number);
    EXPECT_EQ(t.titles[VCmpFormDisp::kDateTitle] != nullptr, c.date);
    EXPECT_EQ(t.titles[VCmpFormDisp::kTimeTitle] != nullptr, c.time);
    ASSERT_NE(t.titles[VCmpFormDisp::kContentTitle], nullptr);
    EXPECT_EQ(t.titles[VCmpFormDisp::kContentTitle]->rect, VRect(0, 0, 80, 16));
    EXPECT_EQ(t.titles[VCmpOperLogDisp::kUserTitle] != nullptr, c.user);
    if (c.number) {
      EXPECT_EQ(t.titles[VCmpFormDisp::kNumberTitle]->rect, VRect(0, 0, 40, 16));
    }
    if (c.user) {
      EXPECT_EQ(static_cast<VLabeltext*>(t.titles[VCmpOperLogDisp::kUserTitle])->str.length, 4);
    }
  }
}

TEST_F(Tables, TheRowSizeComesFromTheTitlesFonts) {
  // Digits of 8 x 16; margin 4; a content of 12 characters in UTF-16 (two digits each).
  dayFile("20270305", {{"admin", "Pump on"}});
  pb::TableDesc d = desc();
  d.flags = 0x08;
  struct Case {
    int timeFormat;
    int fontHeight;
    int rowGap;
    int width, height;
    bool cached;
  } cases[] = {
      // number 6 x 8 = 48, date 9 x 8 = 72, time 9 x 8 = 72, each + 4; then margin, no extra
      // group, margin, content max(8 x 8 x 2, 24) = 128 (the widest field: the time), pen 1.
      {1, 16, 0, (4 + 48) + (4 + 72) + (4 + 72) + 4 + 4 + 128 + 1, 16, true},
      {3, 16, 0, (4 + 48) + (4 + 72) + (4 + 104) + 4 + 4 + 128 + 1, 16, true},  // 13 digits
      {2, 16, 3, (4 + 48) + (4 + 72) + (4 + 48) + 4 + 4 + 128 + 1, 19, true},
      {1, 16, -40, (4 + 48) + (4 + 72) + (4 + 72) + 4 + 4 + 128 + 1, 1, true},  // below 1 counts as 1
      {1, 0, 0, (4 + 24) * 3 + 4 + 4 + 24 + 1, 16, false},  // digits of no size: the titles' widths
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.timeFormat << " font " << c.fontHeight);
    d.timeFormat = c.timeFormat;
    d.rowGap = c.rowGap;
    const int off = open(d);
    Table t(off, log_.get());
    for (VText* x : t.titles) {
      if (x == nullptr) continue;
      x->font = VFont(kInk, 0, static_cast<int16_t>(c.fontHeight));
    }
    const VCmpFormDisp::RowSize r = t.lineSize();
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(t.rowSize.height > 0, c.cached);
  }
}

TEST_F(Tables, TotalsCountTheTitleAndASpareRow) {
  for (const int n : {0, 1, 10}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<std::string, std::string>> rows(static_cast<size_t>(n), {"op", "x"});
    dayFile("20270305", rows);
    const int off = open(desc());
    Table t(off, log_.get());
    t.lineSize();  // reads the file
    t.isRefreshCmp();
    EXPECT_EQ(t.itemCount, n);
    EXPECT_EQ(t.getBrowseInfo().vExtent, (n + 2) * 16);
    EXPECT_EQ(t.getBrowseInfo().hExtent, t.lineSize().width);
  }
}

TEST_F(Tables, RowsComeFromTheChosenDayInTheChosenOrder) {
  dayFile("20270303", {{"a", "old"}});
  dayFile("20270304", {{"b", "middle"}});
  std::vector<std::pair<std::string, std::string>> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"op", "row " + std::to_string(i)});
  dayFile("20270305", ten);
  struct Case {
    int value;
    uint32_t flags;
    const char* file;
    int firstRow;
  } cases[] = {
      {0, 0, "20270305.csv", 0},           {1, 0, "20270304.csv", 0},
      {7, 0, "20270303.csv", 0},           {-3, 0, "20270305.csv", 0},    // negative: 0
      {20270304, 0x20, "20270304.csv", 0}, {0, 0x10, "20270305.csv", 9},  // newest first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " flags " << c.flags);
    pb::TableDesc d = desc();
    d.flags = c.flags | 0x08;
    const int off = open(d);
    Table t(off, log_.get());
    t.lastValue = c.value;
    t.lineSize();
    t.isRefreshCmp();
    t.update();
    ASSERT_NE(log_->csvInf, nullptr);
    EXPECT_STREQ(log_->csvInf->name, c.file);
    EXPECT_EQ(t.fileRow(0), c.firstRow);
  }
}

TEST_F(Tables, BrowsingMovesByPixelsSidewaysAndByWholeRowsDownwards) {
  std::vector<std::pair<std::string, std::string>> rows(40, {"op", std::string(60, 'w')});
  dayFile("20270305", rows);
  const int off = open(desc());
  Table t(off, log_.get());
  t.lineSize();
  t.isRefreshCmp();
  const VKvWidget::BrowseInfo all = t.getBrowseInfo();
  ASSERT_GT(all.hExtent, t.frame.width());
  EXPECT_EQ(t.stepBrowsV(1), 16);
  EXPECT_EQ(t.stepBrowsH(1), 396 / 16);
  struct Step {
    int dx, dy;
    int changed;
    int x, y;
    int firstRow;
  } steps[] = {
      {0, 10, 1, 0, 10, 0},  // less than a row: the same first row
      {0, 6, 1, 0, 16, 1},   // one row
      {30, 0, 1, 30, 16, 1},
      {0, 0, 0, 30, 16, 1},
      {5, 16, 1, 35, 32, 2},  // both at once: both kept
      {100000, 100000, 1, all.hExtent - 396, all.vExtent - 196, (all.vExtent - 196) / 16},
      {-100000, -100000, 1, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.dx << ", " << s.dy);
    EXPECT_EQ(t.browseBy(s.dx, s.dy), s.changed);
    EXPECT_EQ(t.getBrowseInfo().hPos, s.x);
    EXPECT_EQ(t.getBrowseInfo().vPos, s.y);
    EXPECT_EQ(t.fileRow(0), s.firstRow);
  }
}

TEST_F(Tables, AVeryWideFieldIsDrawnInAMemoryOfTheComponentsSize) {
  dayFile("20270305", {{"op", std::string(8000, 'W')}, {"op", "short"}});
  const int off = open(desc());
  Table t(off, log_.get());
  t.lineSize();
  t.isRefreshCmp();
  EXPECT_GT(t.lineSize().width, 8000 * 16);
  t.initObjMem();
  ASSERT_NE(t.image.data, nullptr);
  EXPECT_EQ(t.update(), 1);
  EXPECT_EQ(t.image.width, 396);
  // The title row's fill reaches across the component at any offset.
  for (const int x : {0, 64000, t.getBrowseInfo().hExtent}) {
    SCOPED_TRACE(x);
    t.browseTo(x, 0);
    t.update();
    EXPECT_EQ(t.image.getMemPixel(200, 2), 0xCE79u);
    EXPECT_EQ(t.image.getMemPixel(200, 40), 0xFFFFu);
  }
}

}  // namespace
}  // namespace tables_test

namespace tables_test {
namespace {

// The user part of an operation-log row, in both encodings.
TEST(OperLogUser, TheUserIsCutAtTheFirstSeparatorAndTheSeparatorGoesWithIt) {
  struct Case {
    bool unicode;
    std::string row;
    std::string user;
    std::string rest;
  } cases[] = {
      {true, "admin\t(ON)\t", "admin", "(ON)\t"},
      {true, "\t(ON)\t", "", "(ON)\t"},  // nobody logged in
      {true, "no separator", "", "no separator"},
      {true, std::string(70, 'u') + "\tx", std::string(63, 'u'), "x"},
      {false, "admin,(ON),", "admin", "(ON),"},
      {false, "op,a,b", "op", "a,b"},
      {false, "plain", "", "plain"},
      {false, std::string(130, 'u') + ",x", std::string(127, 'u'), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<uint16_t> u16(c.row.begin(), c.row.end());
    u16.push_back(0);
    std::string u8 = c.row;
    const void* text =
        c.unicode ? static_cast<const void*>(u16.data()) : static_cast<const void*>(u8.c_str());
    int length = static_cast<int>(c.row.size());
    uint16_t user[VCmpOperLogDisp::kUserBytes + 1] = {};
    const int n = VCmpOperLogDisp::cutUser(text, length, c.unicode, user);
    EXPECT_EQ(n, static_cast<int>(c.user.size()));
    std::string got, rest;
    for (int i = 0; i < n; ++i)
      got.push_back(c.unicode ? static_cast<char>(user[i]) : reinterpret_cast<const char*>(user)[i]);
    EXPECT_EQ(got, c.user);
    EXPECT_EQ(length, static_cast<int>(c.rest.size()));
    for (int i = 0; i < length; ++i)
      rest.push_back(c.unicode ? static_cast<char>(static_cast<const uint16_t*>(text)[i])
                               : static_cast<const char*>(text)[i]);
    EXPECT_EQ(rest, c.rest);
  }
}

}  // namespace
}  // namespace tables_test
