// The chart printer of a trend sampler, the sampler stepped by the test: when pages and the Y axis
// strip are queued, refused pages, the quarter turn, time and trigger marks with their labels and
// descriptions, labels that continue on the next page, the pictures against references drawn from
// the rules, and the records that give no signal or no printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gui_chart_print/chart_print_env.h"

namespace chart_print_test {
namespace {

using bar_test::compareKept;

// The y of a 0-100 value on a graph gh high, as a curve draws it (upward, thin pen).
int curveY(int v, int gh) {
  // The division cuts off and the clamp keeps the result inside the graph. With gh 60, value 50
  // gives c = 30 and row 29, value 0 gives row 59, and value 100 gives -1, which is clamped to the
  // top row 0.
  const int c = v * gh / 100;
  return std::clamp(gh - c - 1, 0, gh - 1);
}

// ---- paging ----

TEST_F(ChartPrintBoard, PagesAndTheStripByPageMode) {
  // Neighbouring pages share their boundary sample, so after the first page of p samples each
  // further one needs p - 1 new ones. Two sampler pages of 3 dots make p = 6, which closes at
  // samples 6, 11 and 16. A stripWidth of -1 means that the width is worked out from the label
  // font.
  struct Case {
    const char* name;
    uint32_t mode;
    uint16_t dots, pages;
    uint32_t flags;
    int samples;
    std::vector<int> printedAt;  // the samples that close a page
    int stripWidth;              // 0: no strip
  } cases[] = {
      {"mode 0: a one-step page for every sample after the first", 0, 10, 1, cp::kAxes, 5, {2, 3, 4, 5}, 8},
      {"mode 1: the p-th sample, then every p - 1", 1, 5, 1, cp::kAxes, 14, {5, 9, 13}, 8},
      {"mode 2: pages x dots", 2, 3, 2, cp::kAxes, 17, {6, 11, 16}, 8},
      {"no axes: no strip", 1, 4, 1, 0, 8, {4, 7}, 0},
      {"labels widen the strip", 1, 4, 1, cp::kAxes | cp::kYLabels, 4, {4}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // load() asserts that exactly one trend sampler is listed and printer() reads the first entry,
    // so the previous case's sampler is released before the next record is loaded.
    VDiagramObj::freeBkGraphList();
    load(trend(c.dots, c.pages), printDesc(cp::pageMode(static_cast<int>(c.mode)) | c.flags, 60, 4));
    ASSERT_NE(printer(), nullptr);
    const int p = printer()->pageLength;
    // Room for four characters, as in "100%", plus 13, rounded down to a multiple of 8. With
    // digits 8 wide this is 45, so 40. Without label characters the same sum gives 13, so the 8 of
    // the other cases.
    const int strip = c.stripWidth >= 0 ? c.stripWidth : (4 * digitW(font(kInk)) + 13) / 8 * 8;
    for (int i = 1; i <= c.samples; ++i) {
      sample(i);
      // Taking the queue after each sample ties every job to the sample that caused it. The strip
      // is expected once, as the job ahead of the first page.
      const std::vector<Page> got = pages();
      const bool closes = std::find(c.printedAt.begin(), c.printedAt.end(), i) != c.printedAt.end();
      const bool first = closes && i == c.printedAt.front();
      const size_t want = closes ? (first && strip > 0 ? 2u : 1u) : 0u;
      ASSERT_EQ(got.size(), want) << "sample " << i;
      if (!closes) continue;
      if (first && strip > 0) {
        EXPECT_EQ(got[0].w, 60);
        EXPECT_EQ(got[0].h, strip);
      }
      EXPECT_EQ(got.back().w, 60);
      // The turned page is as wide as the chart is high, and its height runs along time. p samples
      // span p - 1 steps, so 5 samples at step 4 give 16 rows.
      EXPECT_EQ(got.back().h, 4 * (p - 1));
    }
    EXPECT_EQ(printer()->pages, static_cast<int>(c.printedAt.size()));
  }
}

TEST_F(ChartPrintBoard, ARefusedPageIsLostAndTheNextIsPrinted) {
  // Without kAxes no strip is queued, so the job counts below are pages and fillers alone. Pages
  // close at samples 4, 7, 10 and 13.
  load(trend(4), printDesc(cp::pageMode(1)));
  ASSERT_NE(printer(), nullptr);
  // The chart queue full of other jobs.
  int queued = 0;
  for (;;) {
    VPrintItem job;
    // Two bytes hold the one 16-bit pixel of a 1 x 1 job.
    job.printDat = static_cast<uint8_t*>(VMallocSysHeap2(2));
    job.rect = VRect(0, 0, 1, 1);
    job.dataKind = 1;
    job.scale = 10;
    if (VPrintItem::sendPrintRequest(job, VPrintItem::kChartQueue) != 1) break;
    // Reached after an accepted send, when the buffer belongs to the queued job; pages() frees it
    // later through freePrintDat. On a refusal the loop leaves with the buffer still attached to
    // the local job.
    job.detachPrintDat();
    ++queued;
  }
  // The queue refuses one job before its record count is reached.
  EXPECT_EQ(queued, VPrintItem::kRecords - 1);
  for (int i = 1; i <= 4; ++i) sample(i);
  // The counter moves on although the queue refused the page: it counts pages closed, not pages
  // delivered.
  EXPECT_EQ(printer()->pages, 1);
  std::vector<Page> got = pages();
  ASSERT_EQ(got.size(), static_cast<size_t>(queued)) << "only the other jobs wait";
  // The fillers are 1 wide, while a page of this printer would be 60 wide, so the width shows that
  // none slipped in.
  for (const Page& p : got) EXPECT_EQ(p.w, 1);
  // The next page goes on, three samples later.
  for (int i = 5; i <= 7; ++i) sample(i);
  // Sample 4 closed the lost page and also opens this one, so samples 5 to 7 complete it with
  // three steps of 4.
  got = pages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].h, 4 * 3);
  // LB 9017 refuses prints: that page is lost too, and the one after is printed.
  setLb(sysreg::kLbPrintRefused, true);
  for (int i = 8; i <= 10; ++i) sample(i);
  EXPECT_TRUE(pages().empty());
  setLb(sysreg::kLbPrintRefused, false);
  for (int i = 11; i <= 13; ++i) sample(i);
  EXPECT_EQ(pages().size(), 1u);
  // Pages closed at samples 4, 7, 10 and 13; the first and third were lost but are counted.
  EXPECT_EQ(printer()->pages, 4);
}

TEST_F(ChartPrintBoard, TheQuarterTurnPutsSourceXYAtHMinus1MinusYX) {
  load(trend(4), printDesc(cp::pageMode(1)));
  ASSERT_NE(printer(), nullptr);
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {3, 2}, {2, 5}, {7, 7}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    // A source wider and higher than the part turned: only the top-left part goes.
    VMemory src(s.w + 2, s.h + 3, 16);
    // x * 64 + y differs for every pixel because y stays below 64, and the added 1 keeps all
    // values off zero. A pixel that lands in the wrong place therefore shows up as a wrong value.
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) src.setMemPixel(x, y, static_cast<uint32_t>(1 + x * 64 + y));
    // Calls the turn directly, without any sample; a result of 1 goes with one queued job.
    ASSERT_EQ(printer()->printing(src, s.w, s.h), 1);
    const std::vector<Page> got = pages();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].w, s.h);
    ASSERT_EQ(got[0].h, s.w);
    // For the 3 x 2 part, source (0, 0) lands at (1, 0) and source (2, 1) at (0, 2), the latter
    // with the value 1 + 128 + 1 = 130.
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        EXPECT_EQ(static_cast<uint32_t>(got[0].pixels.getMemPixel(s.h - 1 - y, x)),
                  static_cast<uint32_t>(1 + x * 64 + y))
            << x << ", " << y;
  }
}

// ---- marks ----

TEST_F(ChartPrintBoard, TimeMarksAtTheFirstSampleAndThenEveryInterval) {
  // Positions count from 0, so with an interval of 3 the samples 1, 4 and 7 carry the marks 0, 3
  // and 6. With an interval of 5 the second mark would need a sixth sample, and four give just the
  // first.
  struct Case {
    int interval, samples;
    std::vector<int> positions;  // newest first
  } cases[] = {
      {3, 7, {6, 3, 0}},
      {1, 3, {2, 1, 0}},
      {0, 2, {1, 0}},  // no interval: every sample
      {5, 4, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    VDiagramObj::freeBkGraphList();
    pb::ChartPrintDesc d = printDesc(cp::pageMode(1) | cp::kTimeMarks);
    d.timeMarkEvery = c.interval;
    // A page of 20 samples is longer than any case here, so no page closes and the marks keep
    // positions counted from the first sample.
    load(trend(20), d);
    ASSERT_NE(printer(), nullptr);
    for (int i = 1; i <= c.samples; ++i) sample(i);
    ASSERT_EQ(printer()->markCount(), static_cast<int>(c.positions.size()));
    for (size_t i = 0; i < c.positions.size(); ++i) {
      const VTrigInf* m = printer()->markAt(static_cast<int>(i));
      EXPECT_EQ(m->pagePos, c.positions[i]);
      // A value of -1 alone does not tell a time mark, since a trigger word of -1 gives the same
      // value; the trigger flag has to be tested as well.
      EXPECT_EQ(m->value, -1);
      EXPECT_FALSE(m->trigger);
    }
  }
}

TEST_F(ChartPrintBoard, TriggerMarksAtTheFirstReadAndAtEveryChange) {
  load(trend(20), printDesc(cp::pageMode(1) | cp::kTrigMarks));
  ASSERT_NE(printer(), nullptr);
  struct Step {
    int trig, value;
    bool marks;
  } steps[] = {
      {0, 11, true},                   // the first successful read
      {0, 12, false},                  // unchanged
      {1, 13, true},                   // changed
      {1, 14, false}, {-1, 15, true},  // a negative value is a trigger, not a time mark, and keeps no copy
  };
  int marks = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // The trigger word is written before sample(), whose pass over the batch comes ahead of the
    // sampling step, so the change belongs to this very sample.
    setLw(kTrigLw, steps[i].trig);
    sample(steps[i].value);
    if (steps[i].marks) ++marks;
    ASSERT_EQ(printer()->markCount(), marks);
    if (!steps[i].marks) continue;
    const VTrigInf* m = printer()->markAt(0);
    EXPECT_TRUE(m->trigger);
    // Each step takes one sample on the first page, so the step's index is also the mark's
    // position.
    EXPECT_EQ(m->pagePos, static_cast<int>(i));
    EXPECT_EQ(m->value, steps[i].trig);
    // The mark copies the channel's word at the moment of the change: 13 for the trigger value 1.
    // For the negative trigger the copy is not made and the data reads 0.
    EXPECT_EQ(byteio::get_i16le(m->data), steps[i].trig >= 0 ? steps[i].value : 0);
  }
}

TEST_F(ChartPrintBoard, TriggerValueTextsByTheChannelType) {
  struct Case {
    uint8_t type;
    int32_t lo, hi;
    // The channel's bytes stand lowest first: 0x10, 0x27 is 0x2710, which is 10000. Types of 16
    // bits use the first two bytes, the others all four. For the float type the limits are given
    // as the bits of the float, not as whole numbers.
    uint8_t bytes[8];
    const char* text;
  } cases[] = {
      {kSampInt16, -20, 0, {0xF6, 0xFF}, "-10"},
      {kSampUint16, 0, 20000, {0x10, 0x27}, "10000"},
      {kSampInt32, 0, 2000000, {0x40, 0x42, 0x0F, 0x00}, "1000000"},
      {kSampFloat, 0, 0x40A00000, {0x00, 0x00, 0x20, 0x40}, "2.500000"},  // 2.5 of 0-5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VDiagramObj::freeBkGraphList();
    pb::SamplerDesc s = trend(4);
    // The 32-bit types take two words from the block, the 16-bit ones a single word.
    s.block = lwWords(kBlockLw, static_cast<int16_t>(c.type == kSampInt16 || c.type == kSampUint16 ? 1 : 2));
    s.channels[0].dataType = c.type;
    s.channels[0].lowLimit1 = c.lo;
    s.channels[0].highLimit1 = c.hi;
    load(s, printDesc(cp::pageMode(1) | cp::kTrigMarks | cp::kTrigValue, 60, 30));
    ASSERT_NE(printer(), nullptr);
    // The channel's value as the sample holds it.
    for (size_t k = 0; k < 4; k += 2)
      setLw(kBlockLw + static_cast<uint32_t>(k / 2), byteio::get_i16le(c.bytes + k));
    // The batch pass and the sampling step are called here one by one because sample() would write
    // its own 16-bit value over the channel's low word.
    VBackCmpBase::bkCmpBlockComm();
    sampler().updateDatBuf(1, VComObj::kChanSampling, 1);
    // The trigger word stays as it was, so these samples add no mark; the fourth closes the page.
    for (int i = 2; i <= 4; ++i) sampler().updateDatBuf(1, VComObj::kChanSampling, 1);
    const std::vector<Page> got = pages();
    ASSERT_EQ(got.size(), 1u);
    const int ch = 60, gw = 90;
    VMemory want = white(gw, ch);
    const VFont f = font(kBlue);
    // Eight digit widths, just the length of the longest text, "2.500000". As no trigger time is
    // printed, the value starts at the top row.
    const VRect area(0, 0, 8 * digitW(f), fontH(f));
    line(want, 0, 0, 0, ch - 1, kRed);
    text(want, c.text, f, area);
    // The value halfway up keeps the curve away from the label's rows, which are compared.
    const VMemory paper = turned(want, gw, ch);
    for (int y = 0; y < fontH(f); ++y)
      for (int x = 0; x < area.width(); ++x)
        ASSERT_EQ(static_cast<uint32_t>(got[0].pixels.getMemPixel(ch - 1 - y, x)),
                  static_cast<uint32_t>(paper.getMemPixel(ch - 1 - y, x)))
            << x << ", " << y;
  }
}

TEST_F(ChartPrintBoard, ADescriptionOnlyForValuesBelowTheStateCount) {
  // Step 50: the two marks' descriptions (40 wide) do not meet.
  load(trend(4), printDesc(cp::pageMode(1) | cp::kTrigMarks | cp::kTrigDesc, 60, 50));
  ASSERT_NE(printer(), nullptr);
  setLw(kTrigLw, 1);
  sample(10);  // position 0: state 1 drawn
  setLw(kTrigLw, 2);
  sample(20);  // position 1: no state 2
  sample(30);
  sample(40);
  const std::vector<Page> got = pages();
  ASSERT_EQ(got.size(), 1u);
  const int ch = 60;
  // Counts state text dots in the 16 rows and 40 columns of one description, read through the
  // quarter turn. Green is a fair sign of the text because the curve and trigger lines are red and
  // the green reference line is switched off.
  const auto inkIn = [&](int x0) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = x0; x < x0 + 40; ++x) n += got[0].pixels.getMemPixel(ch - 1 - y, x) == kGreen ? 1 : 0;
    return n;
  };
  // The marks stand at columns 0 and 50, so each search starts one column past the trigger line.
  EXPECT_GT(inkIn(1), 0) << "state 1's text beside the first mark";
  EXPECT_EQ(inkIn(51), 0) << "nothing for a value past the states";
}

// ---- pictures ----

TEST_F(ChartPrintBoard, APageAsTheRulesDrawIt) {
  const uint32_t flags = cp::pageMode(1) | cp::kAxes | cp::kTimeMarks | cp::kRefLine1 | cp::kTrigMarks |
                         cp::kTrigTime | cp::kTrigValue;
  pb::ChartPrintDesc d = printDesc(flags, 80, 12);
  d.timeMarkEvery = 4;
  d.refValue1 = 75;
  load(trend(6), d);
  ASSERT_NE(printer(), nullptr);
  const int values[] = {10, 40, 90, 20, 60, 100};
  // Set before the first sample, so that the first read makes a trigger mark at position 0; the
  // change at i == 2 makes the second.
  setLw(kTrigLw, 0);
  for (int i = 0; i < 6; ++i) {
    if (i == 2) setLw(kTrigLw, 1);
    sample(values[i]);
  }
  std::vector<Page> got = pages();
  ASSERT_EQ(got.size(), 2u);  // strip, then the page
  const VFont lf = font(kInk), tf = font(kBlue);
  // The time band takes one font height off the bottom of the chart. With a font 16 high, gh is
  // 64, the axis lies on row 63 and the band starts on row 64. The width is 12 * 5 = 60.
  const int ch = 80, step = 12, p = 6, gw = step * (p - 1), gh = ch - fontH(lf), gb = gh - 1;
  VMemory want = white(gw, ch);
  line(want, 0, gb, gw - 1, gb, kInk);
  for (int i = 1; i < p; ++i) line(want, i * step, gb, i * step, gb - 6, kInk);
  // Measured down from gh: with gh 64, the value 75 gives 64 - 48 = row 16.
  const int refY = gh - gh * 75 / 100;
  line(want, 0, refY, gw - 1, refY, kGreen);
  // The drawing order matters, since later strokes cover earlier ones: axis and ticks, reference
  // line, curve, then the marks.
  for (int j = 1; j < p; ++j)
    line(want, (j - 1) * step, curveY(values[j - 1], gh), j * step, curveY(values[j], gh), kRed);
  // Marks of samples 1-5, newest first: the trigger at sample 3 (value 1), the time mark at
  // sample 5, the trigger at sample 1 (value 0), the time mark at sample 1.
  const VRect timeBand(0, 0, 8 * digitW(lf), fontH(lf));
  const VRect trigTime(0, 0, 8 * digitW(tf), fontH(tf)), trigValue(0, 0, 8 * digitW(tf), fontH(tf));
  // back counts samples before the newest, which is position 5: position 2 is 3 back and position
  // 0 is 5 back. The value printed is the channel's, here 90 for position 2, not that of the
  // trigger word.
  const auto trigger = [&](int pos, int value, unsigned back) {
    const int x = pos * step;
    line(want, x, 0, x, gb, kRed);
    text(want, timeOf(back, false), tf, VRect(x, 0, trigTime.width(), trigTime.height()));
    text(want, std::to_string(value), tf, VRect(x, trigTime.height(), trigValue.width(), trigValue.height()));
  };
  const auto timeMark = [&](int pos, unsigned back) {
    const int x = pos * step;
    text(want, timeOf(back, false), lf, VRect(x, gb + 1, timeBand.width(), timeBand.height()));
    line(want, x, gb, x, gb - 10, kInk);
  };
  // Texts of neighbouring marks can overlap, so the marks have to be drawn in the printer's order.
  // At position 0 the trigger comes before the time mark.
  timeMark(4, 1);
  trigger(2, values[2], 3);
  trigger(0, values[0], 5);
  timeMark(0, 5);
  const VMemory paper = turned(want, gw, ch);
  EXPECT_EQ(compareKept(got[1].pixels, paper, ch, gw, "chart page"), "");
}

TEST_F(ChartPrintBoard, TheYStripAsTheRulesDrawIt) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t divisions;
    int32_t lo, hi;
    std::vector<std::string> labels;  // from the top; empty: none
    // The characters the label column is sized for: 4 for "100%", 3 for "150" or "-50". Without
    // divisions the column keeps its width although no label is drawn.
    int chars;
  } cases[] = {
      {"percent in four", cp::kYLabels, 4, 0, 100, {"100%", "75%", "50%", "25%", "0%"}, 4},
      {"channel units", cp::kYLabels | cp::kChannelUnits, 2, -50, 150, {"150", "50", "-50"}, 3},
      {"no divisions: one tick, no labels", cp::kYLabels, 0, 0, 100, {}, 4},
      {"no labels", 0, 4, 0, 100, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VDiagramObj::freeBkGraphList();
    pb::SamplerDesc s = trend(3);
    s.channels[0].lowLimit1 = c.lo;
    s.channels[0].highLimit1 = c.hi;
    pb::ChartPrintDesc d = printDesc(cp::pageMode(1) | cp::kAxes | c.flags, 90, 4);
    d.yDivisions = c.divisions;
    load(s, d);
    ASSERT_NE(printer(), nullptr);
    for (int i = 1; i <= 3; ++i) sample(50);
    const std::vector<Page> got = pages();
    ASSERT_EQ(got.size(), 2u);
    const VFont lf = font(kInk);
    const int ch = 90, gh = ch, sw = (c.chars * digitW(lf) + 13) / 8 * 8;
    ASSERT_EQ(got[0].h, sw);
    VMemory want = white(sw, ch);
    line(want, sw - 1, 0, sw - 1, gh - 1, kInk);
    const int n = static_cast<int>(c.divisions);
    // Zero divisions must not be divided by; dy then is 0 and the loop runs once, for a single
    // tick at the top. Four divisions of 90 rows give 22, so ticks at 0, 22, 44, 66 and 88.
    const int dy = n > 0 ? gh / n : 0;
    for (int i = 0; i <= n; ++i) {
      line(want, sw - 1, i * dy, sw - 7, i * dy, kInk);
      if (!c.labels.empty())
        text(want, c.labels[static_cast<size_t>(i)], lf, VRect(0, i * dy, c.chars * digitW(lf), fontH(lf)));
    }
    EXPECT_EQ(compareKept(got[0].pixels, turned(want, sw, ch), ch, sw, std::string("y strip ") + c.name), "");
  }
}

TEST_F(ChartPrintBoard, LabelsPastThePagesEndContinueOnTheNext) {
  // Pages of 5 samples 20 apart: the time mark of sample 4 lies 20 before the page's end and is 5
  // digits wide.
  pb::ChartPrintDesc d = printDesc(cp::pageMode(1) | cp::kTimeMarks | cp::kShortTime, 60, 20);
  // Marks fall on positions 0 and 3, so on samples 1 and 4; the second starts at column 3 * 20 =
  // 60 of a page 80 wide.
  d.timeMarkEvery = 3;
  load(trend(5), d);
  ASSERT_NE(printer(), nullptr);
  for (int i = 1; i <= 5; ++i) sample(i * 10);
  ASSERT_EQ(pages().size(), 1u);
  // Read now, while sample 4 is one before the newest; four samples later the same index would
  // name another sample.
  const std::string fourth = timeOf(1, true);
  for (int i = 6; i <= 9; ++i) sample(i * 10);
  const std::vector<Page> got = pages();
  ASSERT_EQ(got.size(), 1u);
  const VFont lf = font(kInk);
  const int ch = 60, gw = 80, band = fontH(lf), gb = ch - band - 1, labelW = 5 * digitW(lf);
  ASSERT_GT(60 + labelW, gw) << "the label must reach past the page";
  // The whole label is drawn on a picture wide enough to hold it, and its columns from gw on are
  // what page 2 must begin with. With digits 8 wide the label ends at column 100, so 20 columns
  // carry over.
  VMemory wide = white(60 + labelW, ch);
  text(wide, fourth, lf, VRect(60, gb + 1, labelW, band));
  // Page 2's columns 0 .. overhang - 1 of the time band hold the rest of sample 4's label.
  for (int y = gb + 1; y < ch; ++y)
    for (int x = 0; x < 60 + labelW - gw; ++x)
      ASSERT_EQ(static_cast<uint32_t>(got[0].pixels.getMemPixel(ch - 1 - y, x)),
                static_cast<uint32_t>(wide.getMemPixel(gw + x, y)))
          << x << ", " << y;
}

// ---- faults ----

TEST_F(ChartPrintBoard, EqualLimitsAndNoDivisionsGiveNoSignal) {
  pb::SamplerDesc s = trend(3);
  s.channels[0].lowLimit1 = 50;
  s.channels[0].highLimit1 = 50;
  pb::ChartPrintDesc d = printDesc(cp::pageMode(1) | cp::kAxes | cp::kYLabels | cp::kChannelUnits |
                                   cp::kRefLine1 | cp::kRefLine2);
  d.yDivisions = 0;
  d.refValue1 = 50;
  d.refValue2 = 51;
  load(s, d);
  ASSERT_NE(printer(), nullptr);
  // Equal limits would leave a range of 0 to divide by; the upper one is raised to 51, which makes
  // the range 1.
  EXPECT_EQ(printer()->highLimit, 51);
  const int gh = printer()->graphArea().height();
  // The value 50 is now 0 percent and gives gh, one row below the graph's last; 51 is 100 percent
  // and gives row 0.
  EXPECT_EQ(printer()->refY1, gh);
  EXPECT_EQ(printer()->refY2, 0);
  char label[VGraphPrint::kLabelChars] = {};
  // A label asked for with no divisions returns 0 instead of dividing by their number.
  EXPECT_EQ(printer()->loadYCrdStr(0, label), 0);
  for (int i = 1; i <= 6; ++i) sample(50);
  // Pages of 3 samples close at samples 3 and 5; the sixth belongs to a page still open.
  EXPECT_EQ(pages().size(), 3u);  // strip and two pages
}

TEST_F(ChartPrintBoard, RecordsThatMakeNoPrinterLeaveTheSamplerSampling) {
  // Each record breaks one rule. In the last, 19 steps of 400 by 20000 rows at 2 bytes come to
  // 304,000,000 bytes, far over the limit.
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t height, step;
  } cases[] = {
      {"page mode 5", cp::pageMode(5) | cp::kAxes, 60, 4},
      {"page mode 3", cp::pageMode(3), 60, 4},
      {"no step", cp::pageMode(1), 60, 0},
      {"no height", cp::pageMode(1), 0, 4},
      {"a time band over the whole chart", cp::pageMode(1) | cp::kTimeMarks, 16, 4},
      {"a page of more than 16 MiB", cp::pageMode(1), 20000, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VDiagramObj::freeBkGraphList();
    load(trend(20), printDesc(c.flags, c.height, c.step));
    EXPECT_EQ(printer(), nullptr);
    for (int i = 1; i <= 5; ++i) sample(i);
    // A refused chart print record must not cost the sampler its data, so all five samples are
    // stored.
    EXPECT_EQ(sampler().curDots(), 5);
    EXPECT_TRUE(pages().empty());
  }
}

TEST_F(ChartPrintBoard, TheChosenChannelPastTheSamplersIsChannelZero) {
  pb::SamplerDesc s = trend(3, 1, 2);
  s.channels[0].highLimit1 = 100;
  s.channels[1].highLimit1 = 1000;
  pb::ChartPrintDesc d = printDesc(cp::pageMode(1));
  d.channel = 7;
  load(s, d);
  ASSERT_NE(printer(), nullptr);
  // The sampler has channels 0 and 1, so 7 is out of range and the printer's copy of the record is
  // set to 0. Limits of 100 and 1000 show which channel was taken.
  EXPECT_EQ(printer()->rec.channel, 0u);
  EXPECT_EQ(printer()->highLimit, 100);
  d.channel = 1;
  VDiagramObj::freeBkGraphList();
  load(s, d);
  ASSERT_NE(printer(), nullptr);
  EXPECT_EQ(printer()->highLimit, 1000);
}

TEST_F(ChartPrintBoard, EveryChannelIsDrawnInItsOwnPen) {
  load(trend(3, 1, 2), printDesc(cp::pageMode(1), 50, 10));
  ASSERT_NE(printer(), nullptr);
  const int a[] = {0, 50, 100}, b[] = {100, 50, 0};
  for (int i = 0; i < 3; ++i) {
    // The second channel's word is written first because sample() passes over the whole block
    // right after writing the first one.
    setLw(kBlockLw + 1, b[i]);
    sample(a[i]);
  }
  const std::vector<Page> got = pages();
  ASSERT_EQ(got.size(), 1u);
  const int ch = 50, gw = 20, gh = ch;
  VMemory want = white(gw, ch);
  for (int j = 1; j < 3; ++j) {
    // The curves meet at column 10, row 24. Within each step the first channel is drawn before the
    // second, so blue covers red where they touch.
    line(want, (j - 1) * 10, curveY(a[j - 1], gh), j * 10, curveY(a[j], gh), kRed);
    line(want, (j - 1) * 10, curveY(b[j - 1], gh), j * 10, curveY(b[j], gh), kBlue);
  }
  EXPECT_EQ(compareKept(got[0].pixels, turned(want, gw, ch), ch, gw, "two channels"), "");
}

}  // namespace
}  // namespace chart_print_test
