// The sample data list on a trend sampler of the project, built by the real factory with its frame
// and browse bars: the value texts by type and column format (signed words, the fixed-point
// format, '*'s for what does not fit, very long formats), the rows of the store oldest or newest
// first drawn where the columns place them, an empty row-number column without date and time
// formats, one browse axis a call, and a sampler index beyond the trend samplers.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "gui/history/VCmpSampDataList.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_charts/chart_env.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/trend_views.h"

namespace chart_test {
namespace {

constexpr uint32_t kPaper = 0xFFFF;
constexpr int kMargin = 4;

pb::SamplerDesc sampler(int16_t words, int channels) {
  pb::SamplerDesc s;
  s.block = lwWords(kBlockLw, words);
  s.cycle = 1;
  s.pages = 1;
  s.dots = 20;
  s.flags = static_cast<uint16_t>(pb::kSampCycleInTicks | pb::kSampTimes);
  for (int c = 0; c < channels; ++c) s.channels.push_back(channel(kSampInt16, 0, 100, kPen0));
  return s;
}

// A list over the whole window (200 x 120, frame and bars included): channel 0 in 4 integer
// digits, channel 1 in 2 + 2 digits, channel 2 without a column.
pb::SampDataListDesc list(uint32_t flags, int16_t index = 0) {
  pb::SampDataListDesc d;
  d.right = 199;
  d.bottom = 119;
  d.index = index;
  d.chart.direction = 1;
  for (int c = 0; c < 3; ++c) d.chart.channels.push_back(channel(kSampInt16, 0, 100, kPen0));
  d.columns = {{u"A", {4, 0, 0, 0}}, {u"B", {2, 2, 0, 0}}, {std::nullopt, {}}};
  d.form.flags = flags;
  d.form.margin = kMargin;
  d.form.background = kPaper;
  d.form.penColour = 0x8410;
  d.form.textColour = 0;
  d.form.textHeight = 16;
  d.number = pb::TableTitle{u"No.", 24, 16};
  return d;
}

class SampLists : public ChartEnv {
 protected:
  void SetUp() override {
    ChartEnv::SetUp();
    if (HasFatalFailure()) return;
    tuneProject = [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); };
    afterLoad = [this] {
      ASSERT_TRUE(test_support::readProjectFonts());
      if (trendsAt_ > 0) VDiagramObj::initBkGraphList(trendsAt_, 0);
    };
  }

  VCmpSampDataList* openList(const pb::SampDataListDesc& d, const std::vector<pb::SamplerDesc>& samplers) {
    reset();
    trendsAt_ = 0;
    openWindow({{pb::kCmpSampDataList,
                 [this, d, samplers](uint32_t at, uint32_t* end) {
                   std::vector<pb::RawRecord> out = pb::sampDataListRecords(at, d, 27, end);
                   pb::RecordPlacer p{*end, {}};
                   std::vector<int32_t> offsets;
                   for (const pb::SamplerDesc& s : samplers) offsets.push_back(pb::placeSampler(p, s, 27));
                   std::vector<uint8_t> l(4 + 4 * offsets.size());
                   byteio::put_u32le(l.data(), static_cast<uint32_t>(offsets.size()));
                   for (size_t i = 0; i < offsets.size(); ++i)
                     byteio::put_u32le(l.data() + 4 + 4 * i, static_cast<uint32_t>(offsets[i]));
                   trendsAt_ = offsets.empty() ? 0 : p.place(l);
                   for (pb::RawRecord& r : p.out) out.push_back(std::move(r));
                   *end = p.next;
                   return out;
                 }}},
               27);
    // The frame first, then the list.
    return cmp<VCmpSampDataList>(1);
  }

  // Samples of three words.
  void feed(const std::vector<std::array<int, 3>>& samples) {
    for (const auto& s : samples) {
      for (int c = 0; c < 3; ++c) setWord(kBlockLw + c, s[static_cast<size_t>(c)]);
      VDiagramObj& o = *VDiagramObj::BkGraphObjList[0];
      o.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(o.countdown));
    }
  }

  // The data rows as the rules draw them: a row height of the digit height, each value column
  // as wide as its digits, cells at margin / 2 behind the column start, the value columns
  // behind the row-number column (6 digits) when it exists.
  static VMemory rows(const VCmpSampDataList* c, const std::vector<std::array<std::string, 2>>& texts,
                      bool numberColumn) {
    const int w = c->frame.width(), h = c->frame.height();
    VMemory m = blank(w, h);
    drawObj.curMem = &m;
    drawObj.pen = VPen(0, 0, 0);
    drawObj.brush = VBrush(1, kPaper, kPaper);
    drawRect(drawObj, 0, 0, w, h);
    const VFont font(0, 0, 16);
    const VSize d = font.charSize('0', CharEncWestern);
    int x0 = 0;
    if (numberColumn) x0 += kMargin + std::max(6 * d.width, 24);
    const int widths[2] = {4 * d.width, 5 * d.width};
    for (size_t r = 0; r < texts.size(); ++r) {
      int x = x0;
      const int y = static_cast<int>(r + 1) * d.height;
      for (int k = 0; k < 2; ++k) {
        const std::string& t = texts[r][static_cast<size_t>(k)];
        dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(t.c_str()), font,
                          VRect(x + kMargin / 2, y, widths[k], d.height), -1, 0);
        x += kMargin + widths[k];
      }
    }
    drawObj.curMem = nullptr;
    return m;
  }
  // The rows below the title row of the list's image against the reference.
  static std::string compareRows(const VCmpSampDataList* c, const VMemory& want, const std::string& name) {
    const int w = c->frame.width(), h = c->frame.height(), top = c->lineSize().height;
    VMemory got = blank(w, h), ref = blank(w, h);
    for (int y = top; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        got.setMemPixel(x, y, c->image.getMemPixel(x, y));
        ref.setMemPixel(x, y, want.getMemPixel(x, y));
      }
    return compareKept(got, ref, w, h, name);
  }

  int32_t trendsAt_ = 0;
};

TEST_F(SampLists, AValueShowsByItsTypeAndFormatOrAsStarsWhenItDoesNotFit) {
  struct Case {
    const char* name;
    uint8_t type;
    uint8_t intDigits, decimals;
    std::vector<uint8_t> bytes;
    std::string text;
  };
  std::string point200 = "." + std::string(200, '*');
  std::string tiny255 = "0." + std::string(255, '0');
  for (const Case& k : std::vector<Case>{
           {"signed word 0xFFFF", kSampInt16, 4, 0, {0xFF, 0xFF}, "-1"},
           {"unsigned word 0xFFFF", kSampUint16, 5, 0, {0xFF, 0xFF}, "65535"},
           {"12345 in 2 + 2 digits", kSampInt16, 2, 2, {0x39, 0x30}, "**.**"},
           {"12345 in 3 + 2 digits", kSampInt16, 3, 2, {0x39, 0x30}, "123.45"},
           {"-70000 signed 32", kSampInt32, 6, 0, {0x90, 0xEE, 0xFE, 0xFF}, "-70000"},
           {"too wide without decimals", kSampInt32, 3, 0, {0x90, 0xEE, 0xFE, 0xFF}, "***"},
           {"float 125 in 3 + 1", kSampFloat, 3, 1, {0x00, 0x00, 0xFA, 0x42}, "12.5"},
           // 7 / 10^200 is 0.000...07: 202 characters for a column of 201.
           {"200 decimals", kSampInt16, 0, 200, {0x07, 0x00}, point200},
           {"255 + 255 digits", kSampUint16, 255, 255, {0x00, 0x00}, tiny255},
       }) {
    SCOPED_TRACE(k.name);
    VGraphChannel ch;
    ch.dataType = k.type;
    ch.ex.columnFormat[0] = k.intDigits;
    ch.ex.columnFormat[1] = k.decimals;
    char out[VCmpSampDataList::kCellChars + 1];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(VCmpSampDataList::cellText(ch, k.bytes.data(), out, sizeof out),
              static_cast<int>(k.text.size()));
    EXPECT_EQ(std::string(out), k.text);
  }
}

TEST_F(SampLists, TheStoresRowsStandOldestOrNewestFirstUnderTheirColumns) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool numbers;
  };
  for (const Case& k : {Case{"oldest first", 0, false}, Case{"newest first", pb::kSampListNewestFirst, false},
                        // A row-number column without date and time formats: its title, no numbers.
                        Case{"number column without formats", pb::kSampListNumbers, true}}) {
    SCOPED_TRACE(k.name);
    auto* c = openList(list(k.flags), {sampler(3, 3)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->sampler, nullptr);
    EXPECT_EQ(c->numberTitle != nullptr, k.numbers);
    EXPECT_EQ(c->dateTitle, nullptr);
    feed({{-1, 12345, 7}, {42, 1234, 8}, {9999, -5, 9}});
    tick();
    std::vector<std::array<std::string, 2>> texts = {{"-1", "**.**"}, {"42", "12.34"}, {"9999", "-0.05"}};
    if ((k.flags & pb::kSampListNewestFirst) != 0) std::reverse(texts.begin(), texts.end());
    EXPECT_EQ(compareRows(c, rows(c, texts, k.numbers), std::string("sample list ") + k.name), "");
  }
}

TEST_F(SampLists, InHistoryModeTheSelectionRegisterChoosesTheDayFile) {
  setBit(sysreg::kLbSdPresent, true);
  const std::string folder = board_.path("disk/sd/trend/tr");
  std::filesystem::create_directories(folder);
  auto put = [&](const std::string& day, const std::string& text) {
    std::FILE* f = std::fopen((folder + "/" + day + ".csv").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  put("20270305", "TIME,CH0,CH1,CH2,\n08:00:01,11,1111,5,\n08:00:02,22,123456,6,\n");
  put("20270304", "TIME,CH0,CH1,CH2,\n09:00:00,33,3333,7,\n");
  constexpr uint32_t kSelectLw = 3090;
  setWord(kSelectLw, 0);
  pb::SampDataListDesc d = list(pb::kSampListHistory);
  d.selection = lwWords(kSelectLw, 1);
  pb::SamplerDesc s = sampler(3, 3);
  s.flags = static_cast<uint16_t>(s.flags | pb::kSampCsv | pb::sampMedium(1));
  CsvSettingsRecord csv;
  csv.setName("tr");
  s.csv = csv;
  auto* c = openList(d, {s});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->sampler, nullptr);
  ASSERT_NE(c->regs[VCmpDiagram::kGroupDots].part, nullptr) << "the selection register";
  tick();
  tick();
  EXPECT_EQ(c->selection, 0);
  // The newest file first; a field wider than its column shows as stars.
  EXPECT_EQ(compareRows(c, rows(c, {{"11", "1111"}, {"22", "**.**"}}, false), "sample list history file 0"),
            "");
  setWord(kSelectLw, 1);
  tick();
  tick();
  EXPECT_EQ(c->selection, 1);
  EXPECT_EQ(compareRows(c, rows(c, {{"33", "3333"}}, false), "sample list history file 1"), "");
  setBit(sysreg::kLbSdPresent, false);
}

TEST_F(SampLists, OneBrowseCallMovesOneAxisTheHorizontalFirst) {
  auto* c = openList(list(0), {sampler(3, 3)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  std::vector<std::array<int, 3>> many;
  for (int s = 0; s < 20; ++s) many.push_back({s, s, s});
  feed(many);
  tick();
  // Wider than the list: a row four times as wide by its margin.
  c->form.margin = 200;
  c->line = VSize(0, 0);
  tick();
  const VKvWidget::BrowseInfo b = c->getBrowseInfo();
  ASSERT_GT(b.hExtent, c->frame.width());
  ASSERT_GT(b.vExtent, c->frame.height());
  EXPECT_EQ(c->browseTo(30, 40), 1);
  EXPECT_EQ(c->getBrowseInfo().hPos, 30);
  EXPECT_EQ(c->getBrowseInfo().vPos, 0) << "y is not taken with x";
  EXPECT_EQ(c->browseTo(30, 40), 1);
  EXPECT_EQ(c->getBrowseInfo().vPos, 40);
  EXPECT_EQ(c->browseTo(30, 40), 0);
  // Both limited to the table.
  EXPECT_EQ(c->browseTo(100000, 0), 1);
  EXPECT_EQ(c->getBrowseInfo().hPos, b.hExtent - c->frame.width());
  EXPECT_EQ(c->stepBrowsV(0), c->lineSize().height);
  EXPECT_EQ(c->stepBrowsH(0), std::max(c->frame.width() / 16, 1));
}

TEST_F(SampLists, AListWithoutItsSamplerDrawsItsTitlesOnly) {
  for (int16_t index : {int16_t{1}, int16_t{-1}, int16_t{300}}) {
    SCOPED_TRACE(index);
    auto* c = openList(list(0, index), {sampler(3, 3)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sampler, nullptr);
    feed({{1, 2, 3}});
    tick();
    EXPECT_EQ(compareRows(c, rows(c, {}, false), "sample list without sampler"), "");
  }
}

}  // namespace
}  // namespace chart_test
