// The clock display: its text by the rules (the four date orders, leading zeros, two- and four-digit
// years, the weekday, both hour forms), clock words out of range cut to the buffer, and the text as
// drawn from the battery SRAM clock, rebuilt every 4 ticks and redrawn only when it changed.
#include <cstring>
#include <string>
#include <vector>

#include "gui/display/VCmpDateTimeDisp.h"
#include "gui/graphics/VDrawTxt.h"
#include "shared/byteio.h"
#include "tests/gui_plc_views/views_env.h"

namespace views_test {
namespace {

using Clock = int16_t[VCmpDateTimeDisp::kClockWords];
constexpr uint32_t kInk = 0x8000;

// second, minute, hour, day, month, year, weekday
void setClock(Clock& c, int s, int m, int h, int day, int month, int year, int wd) {
  const int v[] = {s, m, h, day, month, year, wd};
  for (int i = 0; i < VCmpDateTimeDisp::kClockWords; ++i) c[i] = static_cast<int16_t>(v[i]);
}

std::string textOf(const Clock& c, int date, int time, uint32_t options, char sep = '/') {
  char out[VCmpDateTimeDisp::kTextBytes];
  std::memset(out, 'x', sizeof out);
  VCmpDateTimeDisp::formatClock(c, date, time, options, sep, out);
  return out;
}

TEST(ClockText, ByTheModesAndOptions) {
  struct Case {
    const char* name;
    int s, m, h, day, month, year, wd;
    int date, time;
    uint32_t options;
    char sep;
    std::string want;
  };
  constexpr uint32_t Y4 = 0x1, NZ = 0x2, H12 = 0x4, WD = 0x8;
  const Case cases[] = {
      {"the example", 0, 5, 9, 4, 3, 2026, 3, 3, 2, Y4 | WD, '/', "2026/03/04 (WED) 09:05"},
      {"day-month-year without zeros", 0, 0, 0, 4, 3, 2026, 3, 1, 0, Y4 | NZ, '/', "4/3/2026"},
      {"day-month-year with zeros", 0, 0, 0, 4, 3, 2026, 3, 1, 0, Y4, '/', "04/03/2026"},
      {"month-day-year, two digits", 0, 0, 0, 4, 3, 2026, 3, 2, 0, 0, '-', "03-04-26"},
      {"2005 as 05", 0, 0, 0, 4, 3, 2005, 3, 3, 0, 0, '.', "05.03.04"},
      {"month-day", 0, 0, 0, 4, 3, 2026, 3, 4, 0, 0, '/', "03/04"},
      {"an unknown date mode gives no date", 0, 0, 0, 4, 3, 2026, 3, 5, 2, 0, '/', "00:00"},
      {"half past midnight at 12 hours", 0, 30, 0, 1, 1, 2026, 4, 0, 2, H12, '/', "00:30 AM"},
      {"noon", 0, 0, 12, 1, 1, 2026, 4, 0, 2, H12, '/', "12:00 PM"},
      {"one in the afternoon", 0, 0, 13, 1, 1, 2026, 4, 0, 2, H12, '/', "01:00 PM"},
      {"hour 25 at 12 hours", 0, 0, 25, 1, 1, 2026, 4, 0, 2, H12, '/', "13:00 PM"},
      {"seconds at 24 hours", 7, 5, 21, 1, 1, 2026, 4, 0, 1, 0, '/', "21:05:07"},
      {"a weekday without date or time", 0, 0, 0, 4, 3, 2026, 3, 0, 0, WD, '/', "(WED)"},
      {"the weekday modulo 7", 0, 0, 0, 4, 3, 2026, 9, 0, 0, WD, '/', "(TUE)"},
      {"a negative weekday", 0, 0, 0, 4, 3, 2026, -1, 0, 0, WD, '/', "(SAT)"},
      {"the longest combination: 28 characters", 7, 5, 9, 4, 3, 2026, 3, 3, 1, Y4 | WD | H12, '/',
       "2026/03/04 (WED) 09:05:07 AM"},
      {"nothing selected", 7, 5, 9, 4, 3, 2026, 3, 0, 0, Y4 | NZ | H12, '/', ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clock c;
    setClock(c, k.s, k.m, k.h, k.day, k.month, k.year, k.wd);
    EXPECT_EQ(textOf(c, k.date, k.time, k.options, k.sep), k.want);
  }
}

TEST(ClockText, WordsOfABatteryLossAreCutToTheBuffer) {
  Clock c;
  setClock(c, -32768, -32768, -32768, -32768, -32768, -32768, -32768);
  const std::string t = textOf(c, 3, 1, 0xF);
  // Whole: "-32768/-32768/-32768 (SAT) -32768:-32768:-32768 AM", cut at 31 characters.
  EXPECT_EQ(t.size(), 31u);
  EXPECT_EQ(t, std::string("-32768/-32768/-32768 (SAT) -32768:-32768:-32768 AM").substr(0, 31));
}

class ClockDisplay : public ViewEnv {
 protected:
  // The clock words into battery SRAM bytes 512-525.
  void putClock(int s, int m, int h, int day, int month, int year, int wd) {
    std::vector<uint8_t> b(2 * VCmpDateTimeDisp::kClockWords);
    const int v[] = {s, m, h, day, month, year, wd};
    for (int i = 0; i < VCmpDateTimeDisp::kClockWords; ++i)
      byteio::put_u16le(b.data() + 2 * i, static_cast<uint16_t>(v[i]));
    putSram(VCmpDateTimeDisp::kClockAt, b);
  }
  static pb::DateTimeDesc desc(int date, int time, uint32_t options) {
    pb::DateTimeDesc d;
    d.face = viewFace(0, 0, 180, 24, lwWords(300, 1));
    d.textRect = {2, 4, 177, 21};
    d.font = {kInk, 16, 0, 0};
    d.dateMode = date;
    d.timeMode = time;
    d.options = options;
    return d;
  }
  VCmpDateTimeDisp* open(const pb::DateTimeDesc& d) {
    return openOne<VCmpDateTimeDisp>(0x20b, d,
                                     [](uint32_t at, const pb::DateTimeDesc& x, int32_t v, uint32_t* end) {
                                       return pb::dateTimeRecords(at, x, v, end);
                                     });
  }
  // The text as the rules draw it into the component's text rectangle.
  static VMemory reference(const std::string& text) {
    VMemory m = blank(180, 24);
    drawObj.curMem = &m;
    std::vector<uint8_t> t(text.begin(), text.end());
    t.push_back(0);
    dispOneLineString(drawObj, t.data(), VFont(kInk, 0, 16), VRect::fromEdges(2, 4, 177, 21), -1, 0);
    drawObj.curMem = nullptr;
    return m;
  }
};

TEST_F(ClockDisplay, ShowsTheSramClockAndLeavesItsRegisterOutOfTheReads) {
  putClock(0, 5, 9, 4, 3, 2026, 3);
  VCmpDateTimeDisp* c = open(desc(3, 2, 0x9));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->theReg()->row, nullptr) << "the main register is not read";
  EXPECT_EQ(c->printMask, 1u);
  EXPECT_EQ(c->textRect, VRect::fromEdges(2, 4, 177, 21));
  tick();
  EXPECT_STREQ(c->text, "2026/03/04 (WED) 09:05");
  EXPECT_EQ(compareKept(c->image, reference("2026/03/04 (WED) 09:05"), 180, 24, "clock the example"), "");
}

TEST_F(ClockDisplay, NothingSelectedDrawsNothing) {
  putClock(0, 5, 9, 4, 3, 2026, 3);
  VCmpDateTimeDisp* c = open(desc(0, 0, 0x7));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_STREQ(c->text, "");
  EXPECT_EQ(compareKept(c->image, blank(180, 24), 180, 24, "clock nothing selected"), "");
}

TEST_F(ClockDisplay, WithoutSecondsTheTextChangesOnceAMinuteAndIsRebuiltEveryFourTicks) {
  putClock(0, 5, 9, 4, 3, 2026, 3);
  VCmpDateTimeDisp* c = open(desc(0, 2, 0));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  later(1);
  c->isRefreshCmp();
  EXPECT_STREQ(c->text, "09:05");
  EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshChanged);
  c->setRefreshState(0);
  struct Step {
    const char* name;
    int ticks, second, minute;
    const char* text;
    bool redraw;
  };
  const Step steps[] = {
      {"seconds pass: the same text, no redraw", 4, 30, 5, "09:05", false},
      {"a new minute within 4 ticks: not yet rebuilt", 3, 0, 6, "09:05", false},
      {"one tick more: rebuilt and redrawn", 1, 0, 6, "09:06", true},
      {"the stamp renewed: again not before 4 ticks", 2, 0, 7, "09:06", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    putClock(s.second, s.minute, 9, 4, 3, 2026, 3);
    later(s.ticks);
    EXPECT_EQ(c->isRefreshCmp(), 1);
    EXPECT_STREQ(c->text, s.text);
    EXPECT_EQ(c->refreshState(), s.redraw ? VCmpBase::kRefreshChanged : 0u);
    c->setRefreshState(0);
  }
}

}  // namespace
}  // namespace views_test
