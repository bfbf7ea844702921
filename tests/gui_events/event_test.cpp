// Events read from a builder project: their conditions on bits and words in main-loop turns, the
// record ring (overwriting, sequence numbers, recoveries after a clear), the bit they write, their
// pop-up windows, the external clock of their stamps and the record head an event display draws.
#include <sys/time.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VText.h"
#include "gui/widget/VWinIf.h"
#include "platform/wall_clock.h"
#include "tests/gui_events/event_board.h"
#include "tests/support/png_picture.h"
#include "tests/support/zone_scope.h"
#include "tools/projectbuilder/fonts.h"

namespace event_test {
namespace {

// Event i of a case table watches word kLw + i or bit kLb + i, so each event of a test has a
// register of its own and one turn can judge them together.
constexpr int kLw = 2800;
constexpr int kLb = 2800;
// Passed by the tests that look at the ring in memory alone. The sequence number test leaves it
// out, because there the ring has to come back from a store after a reload.
const StoreSettings kNoStores{0, 0, 0, 0, false};

// Two ways lead to a record here. Tests of the conditions write registers and run turn(), while
// tests of the ring call trigger() and recover(), which skip the registers and make a record at
// once.
class Events : public EventBoard {
 protected:
  // The index is the event's place in the vector given to loadEvents, so it holds only after a
  // load that succeeded.
  static VEventObj& ev(int i) { return VEventObj::pEventLogList[i]; }
  // A trigger of event i as the pass makes it, without a register.
  static void trigger(int i) {
    // The flag has to be set before the call: recordEvtIdx gets the same argument for a trigger
    // and for a recovery, so event i's own state is what tells them apart.
    ev(i).active = 1;
    VEventObj::recordEvtIdx(i);
  }
  static void recover(int i) {
    ev(i).active = 0;
    VEventObj::recordEvtIdx(i);
  }
};

// ---- conditions ----

struct CondCase {
  uint8_t condition;
  // The one-sided conditions compare with the threshold; inside and outside use low and high
  // instead, and both of these bounds count as inside.
  int16_t threshold;
  int32_t low, high;
  // The raw register word, kept unsigned so that a case can give the bit pattern, such as 0xFFFE,
  // that the event has to read as -2.
  uint16_t value;
  bool active;
};

TEST_F(Events, EveryConditionCodeComparesAsTheRecordSays) {
  const CondCase cases[] = {
      {kEvtBelow, 10, 0, 0, 9, true},
      {kEvtBelow, 10, 0, 0, 10, false},
      {kEvtAbove, 10, 0, 0, 11, true},
      {kEvtAbove, 10, 0, 0, 10, false},
      {kEvtInside, 0, 10, 20, 9, false},
      {kEvtInside, 0, 10, 20, 10, true},
      {kEvtInside, 0, 10, 20, 20, true},
      {kEvtInside, 0, 10, 20, 21, false},
      {kEvtOutside, 0, 10, 20, 9, true},
      {kEvtOutside, 0, 10, 20, 10, false},
      {kEvtOutside, 0, 10, 20, 20, false},
      {kEvtOutside, 0, 10, 20, 21, true},
      {kEvtAtMost, 10, 0, 0, 10, true},
      {kEvtAtMost, 10, 0, 0, 11, false},
      {kEvtAtLeast, 10, 0, 0, 10, true},
      {kEvtAtLeast, 10, 0, 0, 9, false},
      // A 2-byte register is signed: 0xFFFF is -1.
      {kEvtBelow, 0, 0, 0, 0xFFFF, true},
      {kEvtAbove, 0, 0, 0, 0xFFFF, false},
      {kEvtInside, 0, -5, -1, 0xFFFF, true},
      // The threshold is signed too.
      {kEvtAbove, -3, 0, 0, 0xFFFE, true},
      // Unknown codes change nothing.
      {6, 10, 0, 0, 0, false},
      {200, 10, 0, 0, 99, false},
  };
  std::vector<pb::EventDesc> events;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CondCase& c = cases[i];
    events.push_back(wordEvent(kLw + static_cast<uint32_t>(i), c.condition, c.threshold, c.low, c.high));
  }
  loadEvents(events, kNoStores);
  // A fatal assertion in a helper ends only the helper, so the test has to stop by itself before
  // it indexes events that were not loaded.
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < std::size(cases); ++i) setWord(kLw + static_cast<int>(i), cases[i].value);
  turn();
  // Each active case adds one record. In this table 11 of the 22 cases are active, so the ring has
  // to hold 11 after the first turn and still 11 after the second.
  size_t expected = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ev(static_cast<int>(i)).active, cases[i].active ? 1 : 0) << "case " << i;
    expected += cases[i].active ? 1 : 0;
  }
  EXPECT_EQ(VEventObj::curRecEvts, static_cast<int32_t>(expected));
  // The flag tells of the last pass only: 1 after a pass that made records, back to 0 after the
  // quiet pass that follows.
  EXPECT_EQ(VEventObj::isEventInfoChange, 1);
  // A second pass with nothing changed records nothing.
  turn();
  EXPECT_EQ(VEventObj::curRecEvts, static_cast<int32_t>(expected));
  EXPECT_EQ(VEventObj::isEventInfoChange, 0);
}

TEST_F(Events, BitEventsFollowTheirTriggerValueAndAnUnreadRegisterChangesNothing) {
  VRegAddr plc = panelBit(0);
  plc.regType = 1;
  plc.station = 1;
  plc.serverId = 9;  // never reached: its slot never holds a valid value
  pb::EventDesc unread = bitEvent(0, 0);
  unread.reg = plc;
  // The order gives the indexes used below: events 0 to 2 watch panel bits, and event 3 watches
  // the register that is never read.
  loadEvents({bitEvent(kLb, 1), bitEvent(kLb + 1, 0), bitEvent(kLb + 2, 1), unread}, kNoStores);
  if (HasFatalFailure()) return;
  setLbBit(kLb, true);
  setLbBit(kLb + 1, false);
  setLbBit(kLb + 2, false);
  // Three turns with steady bits still give one record per active event, hence the count of 2
  // further down: a record is made at the change, not at each pass.
  for (int i = 0; i < 3; ++i) turn();
  EXPECT_EQ(ev(0).active, 1);
  EXPECT_EQ(ev(1).active, 1) << "trigger value 0: active while the bit is clear";
  EXPECT_EQ(ev(2).active, 0);
  EXPECT_EQ(ev(3).active, 0) << "an unread register leaves the event as it was";
  // Fatal on purpose, as is the same check after the recovery, since r[0] and r[1] are indexed
  // afterwards.
  ASSERT_EQ(VEventObj::curRecEvts, 2);
  // The recovery stamps the record; the ring keeps it.
  setLbBit(kLb, false);
  turn();
  EXPECT_EQ(ev(0).active, 0);
  ASSERT_EQ(VEventObj::curRecEvts, 2);
  const std::vector<VEventRecord> r = ringRecords();
  EXPECT_EQ(r[0].eventIdx, 0);
  EXPECT_EQ(r[0].flags & VEventRecord::kActive, 0);
  // A recover time of 0 seconds means not yet recovered, as in record 1 below, which is still
  // active.
  EXPECT_NE(r[0].recover.sec, 0u);
  EXPECT_EQ(r[1].eventIdx, 1);
  EXPECT_EQ(r[1].flags, VEventRecord::kActive);
  EXPECT_EQ(r[1].recover.sec, 0u);
}

// ---- the ring ----

TEST_F(Events, The1025thRecordOverwritesTheOldest) {
  loadEvents({bitEvent(kLb)}, kNoStores);
  if (HasFatalFailure()) return;
  // The records get the numbers 0 to 1024. Slots 0 to 1023 fill up first, and number 1024 goes
  // back to slot 0 and replaces number 0.
  for (int n = 0; n < 1025; ++n) {
    trigger(0);
    recover(0);
  }
  EXPECT_EQ(VEventObj::curRecEvts, 1024);
  // This is the slot of the newest record, not of the next free one; after a clear it is -1, as
  // the next test shows.
  EXPECT_EQ(VEventObj::next_evt_idx, 0);
  // The list comes oldest first whatever the slots are, so its last entry here is the record in
  // slot 0.
  const std::vector<VEventRecord> r = ringRecords();
  ASSERT_EQ(r.size(), 1024u);
  EXPECT_EQ(r.front().seqNo, 1u) << "record 0 was overwritten";
  EXPECT_EQ(r.back().seqNo, 1024u);
  EXPECT_EQ(VEventObj::curEventRecord[0].seqNo, 1024u);
}

TEST_F(Events, ARecoveryAfterTheClearFindsNoRecordAndPostsNothing) {
  loadEvents({bitEvent(kLb)}, kNoStores);
  if (HasFatalFailure()) return;
  setLbBit(kLb, true);
  turn();
  ASSERT_EQ(VEventObj::curRecEvts, 1);
  // The clear comes while the event is still active, so the falling bit afterwards is a recovery
  // whose record is gone.
  VEventObj::ClrRecInf();
  EXPECT_EQ(VEventObj::curRecEvts, 0);
  EXPECT_EQ(VEventObj::next_evt_idx, -1);
  // Posted and dropped are added up, so a record handed to the stores shows in the sum whether it
  // was taken or dropped.
  const auto before = VEventObj::storeCounts();
  setLbBit(kLb, false);
  turn();
  EXPECT_EQ(ev(0).active, 0);
  EXPECT_EQ(VEventObj::curRecEvts, 0);
  const auto after = VEventObj::storeCounts();
  EXPECT_EQ(after.posted + after.dropped, before.posted + before.dropped);
  // The next trigger starts the numbers again at 0, in slot 0.
  setLbBit(kLb, true);
  turn();
  EXPECT_EQ(VEventObj::next_evt_idx, 0);
  EXPECT_EQ(VEventObj::curEventRecord[0].seqNo, 0u);
}

TEST_F(Events, SequenceNumbersWrapAt65536AndARestartGoesOnFromTheNewest) {
  loadEvents({bitEvent(kLb)});
  if (HasFatalFailure()) return;
  // Starts the counter two short of the wrap, so that three records cross it: 65534, 65535, 0.
  VEventObj::newEvtSeqNum = 65534;
  for (int n = 0; n < 3; ++n) {
    trigger(0);
    recover(0);
  }
  std::vector<VEventRecord> r = ringRecords();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].seqNo, 65534u);
  EXPECT_EQ(r[1].seqNo, 65535u);
  EXPECT_EQ(r[2].seqNo, 0u);
  // Has to come before the reload, because the three records are then expected back from the
  // store.
  settle();
  if (HasFatalFailure()) return;
  reload({bitEvent(kLb)});
  if (HasFatalFailure()) return;
  r = ringRecords();
  ASSERT_EQ(r.size(), 3u) << "the ring comes back from the SRAM store";
  EXPECT_EQ(r[2].seqNo, 0u);
  // The count goes on from the newest record, 0 + 1 = 1. Going on from the largest number in the
  // ring, 65535, would give another result.
  EXPECT_EQ(VEventObj::newEvtSeqNum, 1);
  trigger(0);
  EXPECT_EQ(ringRecords().back().seqNo, 1u);
}

TEST_F(Events, TheWriteActionSetsClearsOrTogglesItsBitAtEveryTrigger) {
  struct Case {
    uint16_t value;
    std::vector<int> after;  // the target after each of three triggers
  };
  // Value 0 clears, 1 sets, and both 2 and 3 toggle.
  const Case cases[] = {{0, {0, 0, 0}}, {1, {1, 1, 1}}, {2, {1, 0, 1}}, {3, {1, 0, 1}}};
  std::vector<pb::EventDesc> events;
  for (size_t i = 0; i < std::size(cases); ++i) {
    pb::EventDesc d = bitEvent(kLb + static_cast<uint32_t>(i));
    d.actions = evt_act::kWrite;
    d.writeValue = cases[i].value;
    // Targets lie 50 bits above the triggers, so no write can set off another event of the table.
    d.writeTarget = panelBit(kLb + 50 + static_cast<uint32_t>(i));
    events.push_back(d);
  }
  loadEvents(events, kNoStores);
  if (HasFatalFailure()) return;
  // Each target starts at the state that its first write has to change: true for the clearing
  // case, false for the others. A write that never happened would show at the first trigger.
  for (size_t i = 0; i < std::size(cases); ++i) setLbBit(kLb + 50 + static_cast<int>(i), cases[i].value == 0);
  // Each round raises the bits and lowers them again, because an event that stays active does not
  // trigger a second time.
  for (int t = 0; t < 3; ++t) {
    for (size_t i = 0; i < std::size(cases); ++i) setLbBit(kLb + static_cast<int>(i), true);
    turn();
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(lb(kLb + 50 + static_cast<int>(i)), cases[i].after[static_cast<size_t>(t)])
          << "write value " << cases[i].value << ", trigger " << t + 1;
    // The recovery writes nothing.
    for (size_t i = 0; i < std::size(cases); ++i) setLbBit(kLb + static_cast<int>(i), false);
    turn();
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(lb(kLb + 50 + static_cast<int>(i)), cases[i].after[static_cast<size_t>(t)]);
  }
}

// A window that records the sub-windows asked of it.
class RecordingWindow : public VWinIf {
 public:
  FrameInfo getFrame() const override { return {}; }
  const VRect* getDirtyRect(int) override { return nullptr; }
  int winNo() const override { return 1; }
  VWinIf* objOperWin() override { return this; }
  void updateInvalidRects(VCmpBase*) override {}
  // Notes the request and returns a window rather than null, so the caller sees the sub-window as
  // opened.
  VWinIf* creatSubWin(int no, const VRect& r) override {
    opened.push_back(no);
    rects.push_back(r);
    return this;
  }
  int minimize() override { return 0; }
  int maximize() override { return 0; }
  uint8_t attributes() const override { return 0; }
  int isCovered() const override { return 0; }
  VWinIf* nextWin() const override { return nullptr; }
  void mov2Center() override {}
  void setDefKeyFuncTab(int) override {}
  int inputNext(const VCmpInput*) override { return 0; }

  // Both lists grow together, one entry for each window asked for.
  std::vector<int> opened;
  std::vector<VRect> rects;
};

TEST_F(Events, TheWindowPopsUpAtTheTriggerOrAtTheAcknowledgementAsBit3Says) {
  struct Case {
    uint8_t actions;
    // The number of windows expected, 0 or 1, from each of the two calls. The pop-up bit has to be
    // set for either; the trigger bit alone opens nothing.
    int atAck, atTrigger;  // popupEventWin with flag 0 and with flag 8
  };
  const Case cases[] = {{evt_act::kPopup, 1, 0},
                        {evt_act::kPopup | evt_act::kPopupAtTrigger, 0, 1},
                        {evt_act::kPopupAtTrigger, 0, 0},
                        {0, 0, 0}};
  std::vector<pb::EventDesc> events;
  for (size_t i = 0; i < std::size(cases); ++i) {
    pb::EventDesc d = bitEvent(kLb + static_cast<uint32_t>(i));
    d.actions = cases[i].actions;
    // A different number for each event, so a window opened for the wrong event would be noticed.
    d.windowNo = static_cast<uint16_t>(100 + i);
    events.push_back(d);
  }
  loadEvents(events, kNoStores);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < std::size(cases); ++i) {
    RecordingWindow w;
    EXPECT_EQ(ev(static_cast<int>(i)).popupEventWin(&w, 0), cases[i].atAck) << i;
    EXPECT_EQ(ev(static_cast<int>(i)).popupEventWin(&w, evt_act::kPopupAtTrigger), cases[i].atTrigger) << i;
    // With n = 0 the expected list is empty; with n = 1 it holds just this event's window number.
    const size_t n = static_cast<size_t>(cases[i].atAck + cases[i].atTrigger);
    EXPECT_EQ(w.opened, std::vector<int>(n, static_cast<int>(100 + i)));
    for (const VRect& r : w.rects) EXPECT_EQ(r, VRect::Zero());
  }
}

// ---- the time stamps ----

struct ClockCase {
  // The words go to registers 9010 to 9017 in this order. Values out of range are cut and not
  // carried: 75 seconds become 15 while the minute stays 3, and 1234 milliseconds become 234.
  std::vector<uint16_t> words;  // second, minute, hour, day, month, year, weekday, millisecond
  int y, mo, d, h, mi, s, ms;
};

TEST_F(Events, TheExternalClockIsCutIntoADate) {
  const ClockCase cases[] = {
      {{75, 3, 4, 5, 0, 1900, 2, 1234}, 1971, 1, 5, 4, 3, 15, 234},
      {{10, 20, 3, 15, 6, 2020, 1, 5}, 2020, 6, 15, 3, 20, 10, 5},
      {{59, 59, 23, 0, 12, 2001, 0, 999}, 2001, 12, 1, 23, 59, 59, 999},
      {{0, 61, 25, 33, 14, 2010, 0, 0}, 2010, 1, 1, 1, 1, 0, 0},
  };
  // The expected seconds come from timegm, which counts in UTC, so the zone is fixed to make both
  // sides agree.
  test_support::ZoneScope utc("UTC0");
  loadEvents({bitEvent(kLb)}, kNoStores, 26, [](pb::Project& p) { p.setSetting32(320, 1); });
  if (HasFatalFailure()) return;
  for (const ClockCase& c : cases) {
    for (size_t i = 0; i < c.words.size(); ++i) setWord(9010 + static_cast<int>(i), c.words[i]);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 1971 January is 71 and 0.
    t.tm_year = c.y - 1900;
    t.tm_mon = c.mo - 1;
    t.tm_mday = c.d;
    t.tm_hour = c.h;
    t.tm_min = c.mi;
    t.tm_sec = c.s;
    const timeval got = VEventObj::getRtcTime();
    EXPECT_EQ(got.tv_sec, ::timegm(&t)) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(got.tv_usec, c.ms * 1000);
  }
}

TEST_F(Events, WithoutTheExternalClockTheStampIsTheTimeOfDay) {
  loadEvents({bitEvent(kLb)}, kNoStores);
  if (HasFatalFailure()) return;
  // The clock registers are filled with small numbers, so a stamp taken from them would fall
  // outside the bracket below.
  for (int i = 0; i < 8; ++i) setWord(9010 + i, 1);
  // The clock is read before and after the call, since a second may pass in between and one exact
  // value could not be demanded.
  const time_t before = board::wall_now().tv_sec;
  const timeval got = VEventObj::getRtcTime();
  EXPECT_GE(got.tv_sec, before);
  EXPECT_LE(got.tv_sec, board::wall_now().tv_sec);
}

TEST(EventRecord, IsThirtyTwoBytesFieldByField) {
  VEventRecord r;
  r.eventIdx = -2;
  r.flags = 3;
  r.seqNo = 65535;
  r.trigger = Time32{0x01020304, 5};
  r.ack = Time32{0x11121314, 6};
  r.recover = Time32{0xF1F2F3F4, 7};
  // Filled with 0xAA so that a byte that encode leaves out shows up. Byte 3, after the flags, has
  // to be written as 0 too.
  uint8_t b[32];
  std::memset(b, 0xAA, sizeof b);
  r.encode(b);
  // Numbers are stored low byte first, -2 as FE FF. The index, flags and sequence number take
  // bytes 0 to 7, then each time takes 8 bytes: 4 of seconds and 4 of milliseconds.
  const std::vector<uint8_t> want{0xFE, 0xFF, 3,    0,    0xFF, 0xFF, 0,    0,    4,    3, 2,
                                  1,    5,    0,    0,    0,    0x14, 0x13, 0x12, 0x11, 6, 0,
                                  0,    0,    0xF4, 0xF3, 0xF2, 0xF1, 7,    0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(b, b + 32), want);
  EXPECT_EQ(VEventRecord::decode(b), r);
}

TEST(EventRecord, TheTimeFormsFollowBits4To8) {
  test_support::ZoneScope utc("UTC0");
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 8;
  t.tm_min = 30;
  t.tm_sec = 45;
  // 123456 microseconds print as 123 milliseconds; the rest is dropped.
  const timeval tv{::timegm(&t), 123456};
  struct Case {
    VEvtDispFormat fmt;
    const char* text;
  };
  // When several bits are set, the day form wins over seconds, and seconds win over milliseconds.
  const Case cases[] = {{0, "08:30"},
                        {evt_disp::kDayHourMin, "17/08:30"},
                        {evt_disp::kSeconds, "08:30:45"},
                        {evt_disp::kMillis, "08:30:45:123"},
                        {evt_disp::kDayHourMin | evt_disp::kSeconds | evt_disp::kMillis, "17/08:30"},
                        {evt_disp::kSeconds | evt_disp::kMillis, "08:30:45"}};
  for (const Case& c : cases) {
    char s[32];
    EXPECT_EQ(VEventRecord::formatTime(tv, c.fmt, s, sizeof s), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(s, c.text) << c.fmt;
  }
}

// The row head drawn into a memory, and the reference drawn from the rules: the sequence number,
// then each time one digit width behind the one before, an empty time leaving its room blank.
TEST_F(Events, TheRecordHeadIsDrawnAsAnEventDisplayRowShowsIt) {
  test_support::ZoneScope utc("UTC0");
  loadEvents({bitEvent(kLb)}, kNoStores, 26,
             [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); });
  if (HasFatalFailure()) return;
  VFont& font = ev(0).text->getTextFont();
  const int digit = font.charSize('0', CharEncWestern).width;
  // With a width of 0 all the positions below would fall together and the comparison would prove
  // little.
  ASSERT_GT(digit, 0);
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 8;
  t.tm_min = 30;
  const VEventRecord rec = record(0, 12, static_cast<uint32_t>(::timegm(&t)));
  // The sequence number, the long date, the trigger, the (empty) acknowledge and the recover time.
  const VEvtDispFormat fmt = evt_disp::kSeqNo | evt_disp::kDate | evt_disp::kLongDate | evt_disp::kTrigger |
                             evt_disp::kAck | evt_disp::kRecover;
  constexpr int W = 320, H = 20;
  const VRect start(4, 2, 316, 18);
  const auto blank = [&] {
    VMemory m(W, H, 16);
    std::memset(m.data, 0xFF, static_cast<size_t>(m.rowBytes) * H);
    return m;
  };
  VMemory got = blank();
  // curMem is shared by all drawing, and it is pointed at local memories here, so it has to be put
  // back before they go out of scope.
  VMemory* keep = drawObj.curMem;
  drawObj.curMem = &got;
  // dispFormatInfo moves the left edge of the rectangle it gets past what it has drawn, so it
  // works on a copy and start stays good for the reference.
  VRect row = start;
  rec.dispFormatInfo(row, fmt);
  // "12" 3, "2024/05/17" 11, "08:30" 6 and two empty times of 6 each.
  EXPECT_EQ(row.left, start.left + (3 + 11 + 6 + 6 + 6) * digit);
  VMemory want = blank();
  drawObj.curMem = &want;
  // Draws one text of the reference, its left edge given in digit widths from the start of the
  // row.
  const auto put = [&](const char* s, int at) {
    VRect r = start;
    r.left = static_cast<int16_t>(start.left + at * digit);
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s), font, r, static_cast<int>(std::strlen(s)),
                      0);
  };
  put("12", 0);
  put("2024/05/17", 3);
  put("08:30", 14);
  drawObj.curMem = keep;
  int ink = 0, differ = 0;
  test_support::Picture pic;
  pic.width = W;
  pic.height = H;
  pic.rgb.resize(static_cast<size_t>(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t g = got.getMemPixel(x, y);
      differ += g != want.getMemPixel(x, y);
      if (g != 0xFFFF) {
        ++ink;
        // The drawn texts end within 3 + 11 + 6 = 20 digit widths; the two empty times after them
        // move the edge on but leave no ink.
        EXPECT_LT(x, start.left + 20 * digit) << "nothing where the empty times keep their room";
      }
      const auto rgb = test_support::rgbOf565(static_cast<uint16_t>(g));
      std::memcpy(pic.rgb.data() + (static_cast<size_t>(y) * W + x) * 3, rgb.data(), 3);
    }
  // Two blank pictures would also be equal, so some ink is demanded before the comparison counts.
  EXPECT_GT(ink, 30);
  EXPECT_EQ(differ, 0);
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/event_record_head.png", pic));
}

}  // namespace
}  // namespace event_test
