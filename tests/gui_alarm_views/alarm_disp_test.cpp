// The alarm display through the real factory: rows of the active alarms of its group range oldest
// first past the row offset of its register (compared with rows drawn from the rules with the
// alarms' own texts), the raise counts of LB 9124, the content extent and the browse operations,
// and the single repaint when the last alarm clears.
#include <algorithm>

#include "gui/registers/VSysRegs.h"
#include "tests/gui_alarm_views/views_env.h"

namespace views_test {
namespace {

constexpr int kDispW = 150, kDispH = 50;

// The defaults put the display in group range 0 to 0 with a one-word row offset register at
// kRowLw. The rectangle starts at (10, 10) and not at the window's corner, so mixing up window and
// display coordinates would show.
pb::AlarmDispDesc dispDesc(int w = kDispW, int h = kDispH, int32_t first = 0, int32_t last = 0) {
  pb::AlarmDispDesc d;
  d.rect = rectAt(10, 10, w, h);
  d.reg = bar_test::lwWords(kRowLw, 1);
  d.firstGroup = first;
  d.lastGroup = last;
  return d;
}

class AlarmDisp : public ViewsEnv {
 protected:
  VCmpAlarmDisp* openDisp(const pb::AlarmDispDesc& d, const std::vector<pb::AlarmDesc>& alarms) {
    return open<VCmpAlarmDisp>(pb::kCmpAlarmDisp, pb::alarmDispRecord(d, 26), alarms);
  }
  // The rows of `alarms` (indexes, top first) as the rules draw them: each text with its raise
  // count before it when LB 9124 is set, on a row image text width + 2 x font height wide, copied
  // from column x transparently one below the other and cut at the bottom.
  static VMemory reference(const std::vector<int>& alarms, int w, int h, int x = 0) {
    // Call this only after openDisp and the raises: it draws with the live alarms' own texts, and
    // the counts and LB 9124 are taken as they stand at the time of the call.
    VMemory m = blank(w, h);
    int y = 0;
    for (int i : alarms) {
      // A row that would start at or below the bottom edge ends the loop, so the height h - y
      // passed to bitBlt stays above zero.
      if (y >= h) break;
      const VAlarmObj& a = VAlarmObj::pAlarmLogList[i];
      const VRect size = a.text->dispRect(0, 0);
      const int rw = size.width() + 2 * a.text->getTextFont().height;
      VMemory row(rw, size.height(), 16);
      row.clrMemory();
      drawObj.curMem = &row;
      VRect r(0, 0, rw, size.height());
      // The count goes in before the text, and both calls work on the same rectangle r.
      a.dispFormatInfo(r);
      const int used = a.text->output(r, 0, 0, 0);
      bitBlt(row, m, VPoint(x, 0), VPoint(0, y), w, h - y, RopTransparent, nullptr);
      // The next row starts where output says this one ended, which need not be size.height().
      y += used;
    }
    // The row images are locals of the loop body, so curMem must not keep pointing at the last one
    // after the loop.
    drawObj.curMem = nullptr;
    return m;
  }
  // The row offset in the register, as the PLC or an operator writes it.
  void showOffset(int offset) { setLw(kRowLw, offset); }
  // The width of alarm i's row text.
  static int textWidth(int i) { return VAlarmObj::pAlarmLogList[i].text->dispRect(0, 0).width(); }
};

// The numbers in raised and rows are indexes into groups. The offset counts only alarms whose
// group lies in first to last.
struct RowsCase {
  const char* name;
  std::vector<int32_t> groups;  // of the alarms
  int32_t first, last;
  std::vector<int> raised;  // in this order
  int offset;
  std::vector<int> rows;  // the alarms shown, top first
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class AlarmDispRows : public AlarmDisp, public testing::WithParamInterface<RowsCase> {};

// The offset is written before the raises, and a single scan must then pick up both the register
// and the new alarms.
TEST_P(AlarmDispRows, TheRowsAreTheMatchingAlarmsOldestFirstPastTheOffset) {
  const RowsCase& c = GetParam();
  std::vector<pb::AlarmDesc> alarms;
  const char16_t* names[] = {u"Motor overload", u"Door open", u"Fan stop", u"Oil low", u"Heat"};
  for (size_t i = 0; i < c.groups.size(); ++i) alarms.push_back(alarmDesc(names[i % 5], c.groups[i], 120));
  VCmpAlarmDisp* d = openDisp(dispDesc(kDispW, kDispH, c.first, c.last), alarms);
  ASSERT_NE(d, nullptr);
  showOffset(c.offset);
  // The order of these calls sets the age of the alarms: the first one raised is the oldest and
  // belongs in the top row.
  for (int i : c.raised) raise(i);
  step();
  EXPECT_EQ(compareKept(d->image, reference(c.rows, kDispW, kDispH), kDispW, kDispH,
                        std::string("alarm rows ") + c.name),
            "");
  // The reference for no rows is blank as well; this check finds the same without relying on the
  // reference drawing.
  if (c.rows.empty()) {
    EXPECT_TRUE(allClear(d->image, kDispW, kDispH));
  }
}

// AGroupRange traced: raising 3, 2, 1, 0 gives the groups 4, 3, 2, 1 in order of age, and the
// range 2 to 3 leaves alarm 2 and then alarm 1. In OldestFirstTheLastRowCut the fifth alarm is
// missing from rows because it would start below the display.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmDispRows,
    testing::Values(
        RowsCase{"OldestFirstTheLastRowCut", {0, 0, 0, 0, 0}, 0, 0, {0, 1, 2, 3, 4}, 0, {0, 1, 2, 3}},
        RowsCase{"RaisedOrderNotRecordOrder", {0, 0, 0}, 0, 0, {2, 0, 1}, 0, {2, 0, 1}},
        RowsCase{"ANegativeOffsetShowsFromTheOldest", {0, 0, 0}, 0, 0, {0, 1, 2}, -3, {0, 1, 2}},
        RowsCase{"TheOffsetSkipsMatchingAlarms", {0, 0, 0}, 0, 0, {0, 1, 2}, 2, {2}},
        RowsCase{"AnOffsetOfTheActiveCountDrawsNothing", {0, 0, 0}, 0, 0, {0, 1, 2}, 3, {}},
        RowsCase{"AnOffsetBeyondDrawsNothing", {0, 0, 0}, 0, 0, {0, 1, 2}, 40, {}},
        RowsCase{"OtherGroupsNeitherShownNorCounted", {1, 2, 1, 1, 3}, 1, 1, {0, 1, 2, 3, 4}, 1, {2, 3}},
        RowsCase{"AGroupRange", {1, 2, 3, 4}, 2, 3, {3, 2, 1, 0}, 0, {2, 1}},
        RowsCase{"NoneActive", {0, 0}, 0, 0, {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Alarm 0 is raised, cleared and raised again, so its count is 2 while alarm 1 stands at 1. It is
// also raised again before alarm 1, which keeps it in the top row.
TEST_F(AlarmDisp, WithLb9124RowsReadTheRaiseCountAndTheContentWidens) {
  for (int numbered : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "LB 9124 " << numbered);
    if (numbered != 0)
      lw().setLBDat(sysreg::kLbAlarmNumbered, 1);
    else
      lw().clrLBDat(sysreg::kLbAlarmNumbered, 1);
    VCmpAlarmDisp* d = openDisp(dispDesc(), {alarmDesc(u"Motor overload", 0, 90), alarmDesc(u"Door", 0, 70)});
    ASSERT_NE(d, nullptr);
    showOffset(0);
    raise(0);
    clear(0);
    raise(0);
    raise(1);
    step();
    const int fontH = VAlarmObj::pAlarmLogList[0].text->getTextFont().height;
    // With a font height of zero the widening checked next would be zero too, and both passes
    // would expect the same extent.
    ASSERT_GT(fontH, 0);
    EXPECT_EQ(d->getBrowseInfo().hExtent, std::max(textWidth(0), textWidth(1)) + 2 * fontH * numbered);
    EXPECT_EQ(d->getBrowseInfo().vExtent, VAlarmObj::pAlarmLogList[0].text->dispRect(0, 0).height() +
                                              VAlarmObj::pAlarmLogList[1].text->dispRect(0, 0).height());
    EXPECT_EQ(VAlarmObj::pAlarmLogList[0].raiseCount, 2u);
    EXPECT_EQ(compareKept(d->image, reference({0, 1}, kDispW, kDispH), kDispW, kDispH,
                          "alarm rows numbered " + std::to_string(numbered)),
              "");
  }
  // The last pass leaves the bit set, so it is cleared here.
  lw().clrLBDat(sysreg::kLbAlarmNumbered, 1);
}

struct BrowseCase {
  const char* name;
  const char16_t* text;  // the widest row
  int to;
  int wantX;  // -1: the content width less the display's
  int wantResult;
};
constexpr const char16_t* kLong = u"Motor overload on the main drive of line three";

// The 400 given to alarmDesc does not set the content width: the extent must equal the measured
// text, which is why "Door" cannot be browsed in a display 150 wide. For the long text a target of
// 1000 ends at its width less 150.
TEST_F(AlarmDisp, BrowsingIsClampedToTheContent) {
  const BrowseCase cases[] = {
      {"BeyondTheContentMeetsTheRightEdge", kLong, 1000, -1, 1},
      {"InsideTheContent", kLong, 40, 40, 1},
      {"BelowZero", kLong, -5, 0, 0},
      {"NarrowContentStaysAtZero", u"Door", 40, 0, 0},
  };
  for (const BrowseCase& c : cases) {
    SCOPED_TRACE(c.name);
    VCmpAlarmDisp* d = openDisp(dispDesc(), {alarmDesc(c.text, 0, 400)});
    ASSERT_NE(d, nullptr);
    showOffset(0);
    raise(0);
    step();
    ASSERT_EQ(d->getBrowseInfo().hExtent, textWidth(0));
    const int wantX = c.wantX >= 0 ? c.wantX : textWidth(0) - kDispW;
    // The vertical target 7 must have no effect, as vPos stays 0. The result tells whether the
    // position changed, so -5 clamped to the starting 0 gives 0.
    EXPECT_EQ(d->browseTo(c.to, 7), c.wantResult);
    EXPECT_EQ(d->getBrowseInfo().hPos, wantX);
    EXPECT_EQ(d->getBrowseInfo().vPos, 0);
    EXPECT_EQ(d->browseTo(c.to, 0), 0) << "a second move to the same place moves nothing";
    step();
    EXPECT_EQ(compareKept(d->image, reference({0}, kDispW, kDispH, wantX), kDispW, kDispH,
                          std::string("alarm rows browsed ") + c.name),
              "");
  }
}

// The step is width / 16 in whole pixels: 20 gives 1 and three turns reach 3, 64 gives 4 and three
// turns reach 12, 150 gives 9. For 15 the division gives 0 and is raised to 1, so two turns reach
// 2. The long text leaves room for these moves, and turning back by the same count must end at 0.
TEST_F(AlarmDisp, AWheelTurnMovesBySixteenthsOfTheWidthAndAtLeastAPixel) {
  struct Case {
    int width, turns, wantX;
  };
  for (const Case c : {Case{20, 3, 3}, Case{64, 3, 12}, Case{15, 2, 2}, Case{150, 1, 9}}) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    VCmpAlarmDisp* d = openDisp(dispDesc(c.width, kDispH), {alarmDesc(kLong, 0, 400)});
    ASSERT_NE(d, nullptr);
    raise(0);
    step();
    EXPECT_EQ(d->stepBrowsH(0), std::max(c.width / 16, 1));
    EXPECT_EQ(d->wheel(c.turns), 1);
    EXPECT_EQ(d->getBrowseInfo().hPos, c.wantX);
    EXPECT_EQ(d->wheel(-c.turns), 1);
    EXPECT_EQ(d->getBrowseInfo().hPos, 0);
  }
}

TEST_F(AlarmDisp, NoAlarmDrawsNothingAndTheLastOneClearingRepaintsOnce) {
  VCmpAlarmDisp* d = openDisp(dispDesc(), {alarmDesc(u"Door open")});
  ASSERT_NE(d, nullptr);
  showOffset(0);
  // Calls scaning directly because its result, the request to repaint, is what is tested. The
  // change flag is reset after the scan so that the next one does not meet the same change again.
  const auto scan = [&] {
    timer_info.fetch_add(1);
    const int dirty = d->scaning();
    VAlarmObj::isAlarmInfoChange = 0;
    return dirty;
  };
  scan();
  PaintTarget empty(kDispW, kDispH);
  EXPECT_EQ(d->paint(&empty), 0) << "nothing is painted without an active alarm";
  EXPECT_TRUE(allClear(empty.image, kDispW, kDispH));
  raise(0);
  EXPECT_EQ(scan(), 1);
  PaintTarget shown(kDispW + 20, kDispH + 20);
  EXPECT_EQ(d->paint(&shown), 1);
  EXPECT_EQ(scan(), 0);
  clear(0);
  // The scan still asks for a repaint although paint then returns 0: the old rows have to go, but
  // the display has nothing of its own to draw.
  EXPECT_EQ(scan(), 1) << "the area is painted over once";
  PaintTarget after(kDispW + 20, kDispH + 20);
  EXPECT_EQ(d->paint(&after), 0);
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(scan(), 0);
  // An empty display reports an extent of 1 in both directions, not 0.
  EXPECT_EQ(d->getBrowseInfo().hExtent, 1);
  EXPECT_EQ(d->getBrowseInfo().vExtent, 1);
}

}  // namespace
}  // namespace views_test
