// The event display through the real factory over records laid into the event ring: the rows in
// both orders past the row offset (compared with rows drawn from the rules with the events' own
// texts and the records' heads), the colours of the states, the walks of a full ring, touches and
// keys by acknowledge mode, the acknowledgement posted once, the blinking frame, the extent that
// only widens, and the models on which a touch finds the selected row.
#include <algorithm>

#include "gui/widget/VHoldMsg.h"
#include "tests/gui_alarm_views/views_env.h"

namespace views_test {
namespace {

// kAt is both the left and the top of the display inside its window; touchAt adds it again to
// reach a row.
constexpr int kDispW = 180, kDispH = 50, kAt = 10;
constexpr uint32_t kAckColour = 0x07E0, kRecoverColour = 0xF800, kFrameColour = 0xFFE0;
// This head takes 15 character cells: 6 for the sequence number and 9 for the trigger time with
// seconds.
constexpr uint32_t kFormat = evt_disp::kSeqNo | evt_disp::kTrigger | evt_disp::kSeconds;

// Mode 1 is the default because a single touch then only selects, so tests can touch a row without
// changing its record.
pb::EventDispDesc dispDesc(uint32_t format = kFormat, uint8_t mode = 1, int h = kDispH, int32_t first = 0,
                           int32_t last = 0) {
  pb::EventDispDesc d;
  d.rect = rectAt(kAt, kAt, kDispW, h);
  d.reg = bar_test::lwWords(kRowLw, 1);
  d.ackMode = mode;
  d.frameColour = kFrameColour;
  d.ackColour = kAckColour;
  d.recoverColour = kRecoverColour;
  d.format = format;
  d.firstGroup = first;
  d.lastGroup = last;
  return d;
}

// A record of event e: sequence number, trigger second, state flags.
VEventRecord rec(int16_t e, uint32_t seq, uint8_t flags = VEventRecord::kActive) {
  VEventRecord r;
  r.eventIdx = e;
  r.seqNo = seq;
  r.flags = flags;
  // Steps of 61 seconds move both the minute and the second from one record to the next, so two
  // rows drawn in the wrong order differ in their times as well as in their numbers.
  r.trigger = Time32{1767000000u + seq * 61u, 0};
  return r;
}

class EventDisp : public ViewsEnv {
 protected:
  VCmpEventDisp* openDisp(const pb::EventDispDesc& d, const std::vector<pb::EventDesc>& events) {
    return open<VCmpEventDisp>(pb::kCmpEventDisp, pb::eventDispRecord(d, 26), {}, events);
  }
  // The position in groups becomes the event's index, which is what rec takes as its first
  // argument. Texts repeat after four events.
  static std::vector<pb::EventDesc> events(const std::vector<int32_t>& groups) {
    std::vector<pb::EventDesc> out;
    const char16_t* names[] = {u"Motor overload", u"Door open", u"Fan stop", u"Oil low"};
    for (size_t i = 0; i < groups.size(); ++i) out.push_back(eventDesc(names[i % 4], groups[i], 140));
    return out;
  }
  // The rows of the ring slots given (top first) as the rules draw them.
  static VMemory reference(const VCmpEventDisp& d, const std::vector<int>& slots, int w, int h) {
    // Slots index the ring, and the record found there names its event, whose text is drawn. The
    // reference therefore has to be made after fillRing, and again after an acknowledgement, since
    // it reads the flags as they are now.
    VMemory m = blank(w, h);
    int y = 0;
    for (int s : slots) {
      const VEventRecord& r = VEventObj::curEventRecord[s];
      VText* t = VEventObj::pEventLogList[r.eventIdx].text;
      const VRect size = t->dispRect(0, 0);
      // The head is measured in cells as wide as the digit 0 of the event's own font, so the row
      // is nFmtChars() such cells plus the text.
      const int w0 = t->getTextFont().charSize('0', CharEncWestern).width;
      const int rw = d.nFmtChars() * w0 + size.width();
      VMemory row(rw, size.height(), 16);
      row.clrMemory();
      drawObj.curMem = &row;
      // The text object belongs to the event and is shared with the display under test. Its colour
      // word is saved here and put back after the row; otherwise later rows of the same event, and
      // the display itself, would take over this record's colour. The top byte is kept in the
      // changed colours too.
      const uint32_t kept = t->getTextFont().colorWord;
      // Inactive is tested first, so a record that is both acknowledged and recovered is drawn in
      // the recover colour. A record that is active and not acknowledged keeps the text's own
      // colour.
      if ((r.flags & VEventRecord::kActive) == 0)
        t->setTextFontColor(kRecoverColour | (kept & 0xFF000000u));
      else if ((r.flags & VEventRecord::kAcked) != 0)
        t->setTextFontColor(kAckColour | (kept & 0xFF000000u));
      VRect rr(0, 0, rw, size.height());
      r.dispFormatInfo(rr, d.format);
      const int used = t->output(rr, 0, 0, 0);
      t->setTextFontColor(kept);
      bitBlt(row, m, VPoint(0, 0), VPoint(0, y), w, h - y, RopTransparent, nullptr);
      y += used;
    }
    // The last row image is gone once the loop ends, so the drawing target must not go on pointing
    // at it.
    drawObj.curMem = nullptr;
    return m;
  }
  // A touch at row pixel y of the display, as the dispatch leaves it in curMsg.
  void touchAt(int y) {
    // The message holds screen coordinates: the window's frame, the display's place in it, then 5
    // pixels in from the left and y down from the display's top.
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(win_.frame.left + kAt + 5);
    curMsg.y = static_cast<int16_t>(win_.frame.top + kAt + y);
  }
  // The height of event 0's text stands for the height of a row, so the tests that use it need
  // events with texts of equal height.
  static int rowH() { return VEventObj::pEventLogList[0].text->dispHeight(0); }
  // Dropped posts are added in, so an attempt to post counts even if the store had no room for it.
  // Tests compare two readings rather than the total.
  static uint64_t posted() {
    const auto c = VEventObj::storeCounts();
    return c.posted + c.dropped;
  }
  void showOffset(int offset) { setLw(kRowLw, offset); }
};

// firstSlot is where ring[0] is laid, and rows names slots, not positions in ring. The two differ
// as soon as firstSlot is not 0.
struct RowsCase {
  const char* name;
  std::vector<int32_t> groups;     // of the events
  std::vector<VEventRecord> ring;  // oldest first
  int firstSlot;
  uint32_t format;
  int offset;
  int32_t first, last;
  std::vector<int> rows;  // ring slots, top first
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class EventDispRows : public EventDisp, public testing::WithParamInterface<RowsCase> {};

TEST_P(EventDispRows, TheRowsFollowTheRingTheOrderAndTheOffset) {
  const RowsCase& c = GetParam();
  VCmpEventDisp* d = openDisp(dispDesc(c.format, 1, kDispH, c.first, c.last), events(c.groups));
  ASSERT_NE(d, nullptr);
  showOffset(c.offset);
  fillRing(c.ring, c.firstSlot);
  // The scan that sees the ring change redraws; the next one takes the register's offset.
  step();
  step();
  // The reference takes the head's width from the open display and the flags from the ring, so it
  // must be drawn while both are in place.
  EXPECT_EQ(compareKept(d->image, reference(*d, c.rows, kDispW, kDispH), kDispW, kDispH,
                        std::string("event rows ") + c.name),
            "");
  // A touch on the first row selects its record, or nothing when no row is shown.
  touchAt(2);
  // The result is 1 when a row is hit and 2 when there is none. The selection is the record's
  // slot, so this also checks that touch and drawing agree on which record is in the first row.
  EXPECT_EQ(d->dealButtonDown(), c.rows.empty() ? 2 : 1);
  EXPECT_EQ(d->selected(), c.rows.empty() ? -1 : c.rows[0]);
}

const uint8_t kAcked = VEventRecord::kActive | VEventRecord::kAcked;
// A recovered record has no state bits at all: recovery shows by kActive being absent, not by a
// bit of its own.
const uint8_t kRecovered = 0;
const uint8_t kAckedRecovered = VEventRecord::kAcked;

// AWrappedRing traced: four records from slot 1022 fill 1022, 1023, 0 and 1. The newest is in slot
// 1, the offset 1 skips it, and the rows are 0, 1023, 1022. In OtherGroupsNeitherShownNorCounted
// slots 0 and 2 are in group 1, so newest first the offset skips slot 2 and leaves slot 0; had it
// counted slot 3 of group 2, slot 2 would show. TheColoursOfTheStates covers the four combinations
// of active and acknowledged.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventDispRows,
    testing::Values(
        RowsCase{"NewestFirst", {0, 0}, {rec(0, 0), rec(1, 1), rec(0, 2)}, 0, kFormat, 0, 0, 0, {2, 1, 0}},
        RowsCase{"OldestFirstWithBit16",
                 {0, 0},
                 {rec(0, 0), rec(1, 1), rec(0, 2)},
                 0,
                 kFormat | (1u << 16),
                 0,
                 0,
                 0,
                 {0, 1, 2}},
        RowsCase{
            "TheOffsetSkipsRecords", {0, 0}, {rec(0, 0), rec(1, 1), rec(0, 2)}, 0, kFormat, 1, 0, 0, {1, 0}},
        RowsCase{"ANegativeOffsetCountsAsZero", {0, 0}, {rec(0, 0), rec(1, 1)}, 0, kFormat, -4, 0, 0, {1, 0}},
        RowsCase{"AnOffsetOfAllMatchesDrawsAndSelectsNothing",
                 {0, 0},
                 {rec(0, 0), rec(1, 1)},
                 0,
                 kFormat,
                 2,
                 0,
                 0,
                 {}},
        RowsCase{
            "AnOffsetBeyondDrawsAndSelectsNothing", {0, 0}, {rec(0, 0), rec(1, 1)}, 0, kFormat, 9, 0, 0, {}},
        RowsCase{"OtherGroupsNeitherShownNorCounted",
                 {1, 2, 1},
                 {rec(0, 0), rec(1, 1), rec(2, 2), rec(1, 3)},
                 0,
                 kFormat,
                 1,
                 1,
                 1,
                 {0}},
        RowsCase{"TheColoursOfTheStates",
                 {0, 0},
                 {rec(0, 0, kAckedRecovered), rec(1, 1, kRecovered), rec(0, 2, kAcked), rec(1, 3)},
                 0,
                 kFormat,
                 0,
                 0,
                 0,
                 {3, 2, 1, 0}},
        RowsCase{"Bit17HidesInactiveRows",
                 {0, 0},
                 {rec(0, 0), rec(1, 1, kRecovered), rec(0, 2)},
                 0,
                 kFormat | (1u << 17),
                 0,
                 0,
                 0,
                 {2, 0}},
        RowsCase{"Bit17HiddenRowsStillCountForTheOffset",
                 {0, 0},
                 {rec(0, 0), rec(1, 1, kRecovered), rec(0, 2)},
                 0,
                 kFormat | (1u << 17),
                 1,
                 0,
                 0,
                 {0}},
        RowsCase{"AWrappedRing",
                 {0, 0},
                 {rec(0, 0), rec(1, 1), rec(0, 2), rec(1, 3)},
                 1022,
                 kFormat,
                 1,
                 0,
                 0,
                 {0, 1023, 1022}},
        RowsCase{"DateAndAllTimes",
                 {0, 0},
                 {rec(0, 0), rec(1, 1)},
                 0,
                 evt_disp::kSeqNo | evt_disp::kDate | evt_disp::kLongDate | evt_disp::kTrigger |
                     evt_disp::kAck | evt_disp::kRecover | evt_disp::kMillis,
                 0,
                 0,
                 0,
                 {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The count depends on the format alone, so no record or scan is needed. A plain time takes 6
// cells, with seconds 9, with milliseconds 13. kDayHourMin wins over kMillis, giving 9 and not 13.
// In the last case three times of 13 make the 39, for 56 cells in all.
TEST_F(EventDisp, TheHeadTakesItsCharacterCellsByTheFormat) {
  struct Case {
    uint32_t format;
    int cells;
  };
  using namespace evt_disp;
  const Case cases[] = {{0, 0},
                        {kSeqNo, 6},
                        {kDate, 6},
                        {kDate | kLongDate, 11},
                        {kTrigger, 6},
                        {kTrigger | kAck | kRecover, 18},
                        {kTrigger | kDayHourMin, 9},
                        {kTrigger | kSeconds, 9},
                        {kTrigger | kMillis, 13},
                        {kTrigger | kDayHourMin | kMillis, 9},
                        {kSeqNo | kDate | kLongDate | kTrigger | kAck | kRecover | kMillis, 6 + 11 + 39}};
  for (const Case& c : cases) {
    VCmpEventDisp* d = openDisp(dispDesc(c.format), events({0}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nFmtChars(), c.cells) << "format " << c.format;
  }
}

TEST_F(EventDisp, EveryWalkOfAFullRingVisitsEachRecordAtMostOnce) {
  struct Case {
    int32_t first, last;
    int matching;
  };
  // The records alternate between an event of group 1 and one of group 2, so the 1,024 that remain
  // split into 512 and 512. The range 0 to 2 takes them all and 3 to 3 takes none.
  for (const Case c : {Case{0, 2, 1024}, Case{1, 1, 512}, Case{2, 2, 512}, Case{3, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << "groups " << c.first << "-" << c.last);
    VCmpEventDisp* d = openDisp(dispDesc(kFormat, 1, kDispH, c.first, c.last), events({1, 2}));
    ASSERT_NE(d, nullptr);
    std::vector<VEventRecord> ring;
    for (int i = 0; i < 1024 + 300; ++i)
      ring.push_back(rec(static_cast<int16_t>(i % 2), static_cast<uint32_t>(i)));
    // 1,324 records through 1,024 slots: the ring is full and has turned over.
    fillRing(ring, 500);
    ASSERT_EQ(VEventObj::curRecEvts, 1024);
    showOffset(0);
    step();
    // The test's own count of the records of the range.
    int counted = 0;
    for (int s = 0; s < 1024; ++s)
      if (VEventObj::pEventLogList[VEventObj::curEventRecord[s].eventIdx].belong2(c.first, c.last)) ++counted;
    ASSERT_EQ(counted, c.matching);
    EXPECT_EQ(d->totalItems(), c.matching);
    // The ring is full, so the slot after next_evt_idx is taken as the oldest. The walk down
    // starts at next_evt_idx and goes towards older records, the walk up starts at the oldest and
    // goes towards newer ones.
    const int next = VEventObj::next_evt_idx, oldest = (next + 1) % 1024;
    // Without a match there is no first item to find, so the walks below, which expect one, are
    // left out.
    if (c.matching == 0) {
      EXPECT_EQ(d->idxOfItem1(), -1);
      EXPECT_TRUE(allClear(d->image, kDispW, kDispH));
      continue;
    }
    // Asking for one match more than there are must give -1. A walk that went round the full ring
    // a second time would count a record twice and return a slot here.
    EXPECT_EQ(d->turn2Down(next, c.matching + 1), -1);
    EXPECT_EQ(d->turn2Up(oldest, c.matching + 1), -1);
    EXPECT_NE(d->turn2Down(next, c.matching), -1);
    EXPECT_NE(d->turn2Up(oldest, c.matching), -1);
    // Newest first, an offset of matching - 1 leaves one record: with 512 matches, 511 are skipped
    // and the oldest is both first and last row.
    showOffset(c.matching - 1);
    step();
    EXPECT_EQ(d->idxOfItem1(), d->turn2Up(oldest, 1)) << "the last page starts at the oldest match";
    // One step further skips the last match as well, so drawing, item count and touch must all
    // report nothing.
    showOffset(c.matching);
    step();
    EXPECT_EQ(d->idxOfItem1(), -1);
    EXPECT_LE(d->dispItems(), 0);
    EXPECT_TRUE(allClear(d->image, kDispW, kDispH));
    touchAt(2);
    EXPECT_EQ(d->dealButtonDown(), 2);
  }
}

// What a touch or a double touch does by acknowledge mode.
struct AckCase {
  // A result of 1 means the row was handled, and 4 is what a double touch gives in modes 2 and 7,
  // where it leaves the record unacknowledged and nothing selected.
  uint8_t mode;
  bool doubleTouch;
  int wantResult;
  bool wantAcked;
  int wantSelected;  // -1 none, else the touched row's slot
};

TEST_F(EventDisp, TouchesActByTheAcknowledgeMode) {
  // Mode 0 acknowledges on a single touch. Mode 1 only selects on a single touch and acknowledges
  // on a double one. In mode 2 neither kind of touch acknowledges.
  const AckCase cases[] = {
      {0, false, 1, true, 1},  {1, false, 1, false, 1}, {1, true, 1, true, 1},
      {2, false, 1, false, 1}, {2, true, 4, false, -1}, {7, true, 4, false, -1},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << (c.doubleTouch ? " double" : " single"));
    VCmpEventDisp* d = openDisp(dispDesc(kFormat, c.mode), events({0, 0}));
    ASSERT_NE(d, nullptr);
    showOffset(0);
    fillRing({rec(0, 0), rec(1, 1), rec(0, 2)});
    step();
    const uint64_t before = posted();
    touchAt(rowH() + 3);  // the second row: slot 1
    EXPECT_EQ(c.doubleTouch ? d->dealDblClick() : d->dealButtonDown(), c.wantResult);
    EXPECT_EQ((VEventObj::curEventRecord[1].flags & VEventRecord::kAcked) != 0, c.wantAcked);
    // The flag in the ring and the post to the store go together: one post if the record was
    // acknowledged, none otherwise.
    EXPECT_EQ(posted() - before, c.wantAcked ? 1u : 0u);
    EXPECT_EQ(d->selected(), c.wantSelected);
    for (int s : {0, 2}) EXPECT_EQ(VEventObj::curEventRecord[s].flags & VEventRecord::kAcked, 0) << s;
    // Below the last row nothing is found.
    touchAt(3 * rowH() + 2);
    // The double touches listed are all in modes other than 0, so this check runs for the single
    // touches only. They return 2 below the last row whatever the mode.
    if (c.mode == 0 || !c.doubleTouch) {
      EXPECT_EQ(c.doubleTouch ? d->dealDblClick() : d->dealButtonDown(), 2);
    }
  }
}

TEST_F(EventDisp, TheNewestIsAcknowledgedOnceAndAgainOnlyReopens) {
  VCmpEventDisp* d = openDisp(dispDesc(kFormat, 0), events({0, 0}));
  ASSERT_NE(d, nullptr);
  showOffset(0);
  fillRing({rec(0, 0), rec(1, 1)});
  step();
  const uint64_t before = posted();
  touchAt(3);
  EXPECT_EQ(d->dealButtonDown(), 1);
  // A copy, not a reference: the second touch is checked by comparing the record in the ring with
  // its state after the first.
  const VEventRecord acked = VEventObj::curEventRecord[1];
  EXPECT_NE(acked.flags & VEventRecord::kAcked, 0);
  EXPECT_NE(acked.ack.sec, 0u) << "stamped";
  EXPECT_EQ(posted() - before, 1u);
  // The acknowledgement changes the row's colour, and a scan is needed before the image can be
  // compared with a reference drawn from the new flags.
  step();
  EXPECT_EQ(
      compareKept(d->image, reference(*d, {1, 0}, kDispW, kDispH), kDispW, kDispH, "event rows acknowledged"),
      "");
  touchAt(3);
  // Touching an acknowledged row still returns 1, so the result alone does not tell whether
  // anything was acknowledged. The unchanged record, time stamp included, and the post count do.
  EXPECT_EQ(d->dealButtonDown(), 1);
  EXPECT_EQ(VEventObj::curEventRecord[1], acked) << "nothing changes";
  EXPECT_EQ(posted() - before, 1u) << "nothing more is posted";
}

// doPrev goes to the newer record and doNext to the older one, so on screen they move down and up
// when the oldest is on top, and up and down when the newest is. Past either end the selection
// falls back to the first row.
TEST_F(EventDisp, KeysMoveTheSelectionNewerAndOlderWhateverTheOrder) {
  for (uint32_t order : {0u, 1u << 16}) {
    SCOPED_TRACE(order != 0 ? "oldest first" : "newest first");
    VCmpEventDisp* d = openDisp(dispDesc(kFormat | order, 2), events({0, 0}));
    ASSERT_NE(d, nullptr);
    showOffset(0);
    fillRing({rec(0, 0), rec(1, 1), rec(0, 2)});
    step();
    EXPECT_EQ(d->doPrev(), 0) << "no selection";
    EXPECT_EQ(d->doNext(), 0);
    EXPECT_EQ(d->doEsc(), 0);
    // With nothing selected Enter only picks the first row. It takes a second Enter, further down,
    // to acknowledge.
    EXPECT_EQ(d->doExe(), 1);
    const int first = order != 0 ? 0 : 2;
    ASSERT_EQ(d->selected(), first) << "Enter selects the first row";
    EXPECT_EQ(d->selRect().top, 0);
    if (order != 0) {
      EXPECT_EQ(d->doPrev(), 1);
      EXPECT_EQ(d->selected(), 1) << "towards newer";
      EXPECT_EQ(d->selRect().top, rowH());
      EXPECT_EQ(d->doPrev(), 1);
      EXPECT_EQ(d->selected(), 2);
      EXPECT_EQ(d->doNext(), 1);
      EXPECT_EQ(d->selected(), 1) << "towards older";
    } else {
      EXPECT_EQ(d->doPrev(), 1);
      EXPECT_EQ(d->selected(), 2) << "nothing newer: the first row";
      EXPECT_EQ(d->doNext(), 1);
      EXPECT_EQ(d->selected(), 1);
      EXPECT_EQ(d->selRect().top, rowH());
      EXPECT_EQ(d->doNext(), 1);
      EXPECT_EQ(d->selected(), 0);
      EXPECT_EQ(d->doNext(), 1);
      EXPECT_EQ(d->selected(), 2) << "nothing older: the first row";
    }
    // The two orders arrive here with different selections, slot 1 for oldest first and slot 2 for
    // newest first, neither acknowledged so far. Mode 2, which ignores touches for acknowledging,
    // does not hold back the Enter key.
    const uint64_t before = posted();
    EXPECT_EQ(d->doExe(), 1);
    EXPECT_NE(VEventObj::curEventRecord[d->selected()].flags & VEventRecord::kAcked, 0)
        << "Enter acknowledges";
    EXPECT_EQ(posted() - before, 1u);
    EXPECT_EQ(d->doEsc(), 1);
    EXPECT_EQ(d->selected(), -1);
    EXPECT_TRUE(d->selRect().isEmpty());
  }
}

TEST_F(EventDisp, ASelectionScrolledOutThenEnterSelectsTheFirstRow) {
  VCmpEventDisp* d = openDisp(dispDesc(kFormat, 1), events({0, 0}));
  ASSERT_NE(d, nullptr);
  showOffset(0);
  std::vector<VEventRecord> ring{rec(0, 0), rec(1, 1)};
  fillRing(ring);
  step();
  touchAt(3);
  ASSERT_EQ(d->dealButtonDown(), 1);
  ASSERT_EQ(d->selected(), 1);
  // The first two records stay in slots 0 and 1, so slot 1 is still the selected record. With
  // eight records, newest first, it is the seventh row and falls below the display's 50 pixels.
  for (uint32_t s = 2; s < 8; ++s) ring.push_back(rec(static_cast<int16_t>(s % 2), s));
  fillRing(ring);
  step();
  EXPECT_EQ(d->selected(), 1) << "the selection stays with its record";
  EXPECT_TRUE(d->selRect().isEmpty()) << "its row is not drawn";
  const uint64_t before = posted();
  // Enter must not acknowledge a record whose row the operator cannot see. It selects the newest,
  // slot 7, instead, and the post count and flags confirm that no record was touched.
  EXPECT_EQ(d->doExe(), 1);
  EXPECT_EQ(d->selected(), 7);
  EXPECT_EQ(posted(), before) << "nothing acknowledged";
  for (int s = 0; s < 8; ++s) EXPECT_EQ(VEventObj::curEventRecord[s].flags & VEventRecord::kAcked, 0);
}

TEST_F(EventDisp, TheFrameColourAlternatesEveryEightTicks) {
  VCmpEventDisp* d = openDisp(dispDesc(kFormat, 1), events({0}));
  ASSERT_NE(d, nullptr);
  showOffset(0);
  fillRing({rec(0, 0), rec(0, 1)});
  step();
  touchAt(3);
  ASSERT_EQ(d->dealButtonDown(), 1);
  std::vector<int> changes;
  // The first change may come at any tick, as it depends on where the tick count stands when the
  // row is selected. Only the gaps between changes are therefore checked; 50 ticks hold six full
  // periods of 8, enough for the five changes asked for below.
  uint32_t last = d->frameColour;
  for (int t = 1; t <= 50; ++t) {
    step();
    if (uint32_t{d->frameColour} != last) changes.push_back(t);
    // The colour switches between its configured value and the bitwise complement of all 32 bits.
    EXPECT_TRUE(uint32_t{d->frameColour} == kFrameColour || uint32_t{d->frameColour} == ~kFrameColour);
    last = d->frameColour;
  }
  ASSERT_GE(changes.size(), 5u);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 8) << i;
  // The frame is drawn in the colour of the moment around the selected row.
  PaintTarget target(300, 200);
  d->paint(&target);
  // The newest record was touched and is the top row, so the frame's corner is pixel (0, 0) of the
  // image. Only the low 16 bits of the colour are compared, as the complement also has the upper
  // ones set.
  EXPECT_EQ(uint32_t{d->image.getMemPixel(0, 0)}, uint32_t{d->frameColour} & 0xFFFF);
}

TEST_F(EventDisp, TheContentWidthNeverShrinks) {
  std::vector<pb::EventDesc> evs{eventDesc(u"Motor overload on the main drive of line three", 0, 400),
                                 eventDesc(u"Door", 0, 100)};
  VCmpEventDisp* d = openDisp(dispDesc(kFormat, 1), evs);
  ASSERT_NE(d, nullptr);
  showOffset(0);
  std::vector<VEventRecord> ring{rec(0, 0)};
  fillRing(ring);
  step();
  const int wide = d->getBrowseInfo().hExtent;
  const int w0 = VEventObj::pEventLogList[0].text->getTextFont().charSize('0', CharEncWestern).width;
  EXPECT_EQ(wide, d->nFmtChars() * w0 + VEventObj::pEventLogList[0].text->dispRect(0, 0).width());
  // The move is clamped to the content width less the display's 180, which puts the view at the
  // right edge.
  EXPECT_EQ(d->browseTo(100000, 0), 1);
  EXPECT_EQ(d->getBrowseInfo().hPos, wide - kDispW);
  // Sixteen short rows push the wide one out of the newest sixteen.
  for (uint32_t s = 1; s <= 16; ++s) ring.push_back(rec(1, s));
  fillRing(ring);
  step();
  // The wide row no longer counts among the sixteen, yet the width stays, and with it the position
  // at the right edge stays valid. The height does follow the records: sixteen short rows and not
  // seventeen.
  EXPECT_EQ(d->getBrowseInfo().hExtent, wide);
  EXPECT_EQ(d->getBrowseInfo().hPos, wide - kDispW);
  EXPECT_EQ(d->getBrowseInfo().vExtent, 16 * VEventObj::pEventLogList[1].text->dispRect(0, 0).height());
  // An emptied ring starts again from nothing.
  fillRing({});
  step();
  // Only the empty ring resets the width, to 1, and the position has to return to 0 with it.
  EXPECT_EQ(d->getBrowseInfo().hExtent, 1);
  EXPECT_EQ(d->getBrowseInfo().hPos, 0);
}

// Mode 0 makes the touch acknowledge at once, so the flags show which record it found. The newest,
// slot 2, is selected by key and the touch then lands on the third row, slot 0. Models 33, 54 and
// 231 acknowledge slot 2, the selected one; 100 and 36 acknowledge slot 0, the one under the
// finger.
TEST_F(EventDisp, OnTheModelsThatAskForItATouchFindsTheSelectedRow) {
  struct Case {
    int model;
    int wantAcked;  // the slot acknowledged by a touch on the third row
  };
  for (const Case c : {Case{33, 2}, Case{54, 2}, Case{231, 2}, Case{100, 0}, Case{36, 0}}) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    // The model is set before the display is opened, so it is in force from its creation on.
    eeHwInfo.setModelCode(static_cast<uint8_t>(c.model));
    VCmpEventDisp* d = openDisp(dispDesc(kFormat, 0), events({0, 0}));
    ASSERT_NE(d, nullptr);
    showOffset(0);
    fillRing({rec(0, 0), rec(1, 1), rec(0, 2)});
    step();
    ASSERT_EQ(d->doExe(), 1);  // the first row (the newest) selected by key
    ASSERT_EQ(d->selected(), 2);
    touchAt(2 * rowH() + 3);
    EXPECT_EQ(d->dealButtonDown(), 1);
    // Checking all three slots also shows that exactly one record was acknowledged.
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ((VEventObj::curEventRecord[s].flags & VEventRecord::kAcked) != 0, s == c.wantAcked) << s;
  }
}

}  // namespace
}  // namespace views_test
