// The event stores: the SRAM ring loaded oldest first from its counters, records of events outside
// the list refused by both stores, hold files judged by their whole records, the slots a change
// writes, the catch-up of both stores after a start from SRAM and after dropped changes, and the
// CSV line of a change in the file's encoding. What the stores wrote is read from the board's SRAM
// file and from the hold file with the builder's reader.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/services/VCsvEvent.h"
#include "tests/gui_events/event_board.h"
#include "tools/projectbuilder/global_tables.h"

namespace event_test {
namespace {

constexpr int kLb = 2820;

class EventStores : public EventBoard {
 protected:
  static VEventObj& ev(int i) { return VEventObj::pEventLogList[i]; }
  static void trigger(int i) {
    ev(i).active = 1;
    VEventObj::recordEvtIdx(i);
  }
  static void recover(int i) {
    ev(i).active = 0;
    VEventObj::recordEvtIdx(i);
  }
  static std::vector<pb::EventDesc> events(int n) {
    std::vector<pb::EventDesc> v;
    for (int i = 0; i < n; ++i) v.push_back(bitEvent(kLb + static_cast<uint32_t>(i)));
    return v;
  }
  void setCounters(uint16_t count, uint16_t next) {
    setWord(SramEventRing::kCountLw, count);
    setWord(SramEventRing::kNextLw, next);
  }
  std::vector<VEventRecord> sramRecords(int n) const {
    std::vector<VEventRecord> v;
    for (int s = 0; s < n; ++s) v.push_back(sramSlot(s));
    return v;
  }
  static pb::StoreHeadView headOf(uint16_t medium, uint8_t owner = 7) {
    return pb::StoreHeadView{{'.', 'e', 'v', 't'}, owner, kStamp, medium};
  }
  // A hold file of the project's head: control, the records, then `tail` more bytes.
  void putHoldFile(int medium, uint32_t count, uint32_t next, const std::vector<VEventRecord>& recs,
                   size_t tail = 0) {
    std::vector<uint8_t> b(24 + 32 * recs.size() + tail, 0);
    const auto h = pb::storeHeadBytes(headOf(static_cast<uint16_t>(medium)));
    std::copy(h.begin(), h.end(), b.begin());
    byteio::put_u32le(b.data() + 16, count);
    byteio::put_u32le(b.data() + 20, next);
    for (size_t i = 0; i < recs.size(); ++i) recs[i].encode(b.data() + 24 + 32 * i);
    fs::create_directories(board_.path(diskDir(medium) + "/historystore"));
    std::ofstream(board_.path(diskDir(medium) + "/historystore/h0000.evt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

TEST_F(EventStores, AFullSramRingLoadsFromItsNextSlotOldestFirst) {
  loadEvents(events(1));
  if (HasFatalFailure()) return;
  for (int s = 0; s < 100; ++s) putSramSlot(s, record(0, static_cast<uint32_t>(s), 1000 + s));
  setCounters(100, 37);
  reload(events(1));
  if (HasFatalFailure()) return;
  ASSERT_EQ(VEventObj::curRecEvts, 100);
  EXPECT_EQ(VEventObj::next_evt_idx, 99);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(VEventObj::curEventRecord[i].seqNo, static_cast<uint32_t>(i < 63 ? 37 + i : i - 63)) << i;
  EXPECT_EQ(VEventObj::newEvtSeqNum, 37) << "the newest is the record of slot 36";
}

TEST_F(EventStores, RecordsOfEventsOutsideTheListAreRefusedByBothStores) {
  StoreSettings st;
  st.medium = 2;
  // The SRAM ring: five records, one naming event 40 of 10.
  loadEvents(events(10), st);
  if (HasFatalFailure()) return;
  for (int s = 0; s < 5; ++s) putSramSlot(s, record(static_cast<int16_t>(s == 2 ? 40 : s), s, 1000));
  setCounters(5, 5);
  insertDisk(2);
  std::vector<VEventRecord> recs;
  for (int s = 0; s < 3; ++s) recs.push_back(record(static_cast<int16_t>(s == 1 ? 40 : 0), s, 2000));
  putHoldFile(2, 3, 3, recs);
  reload(events(10), st);
  if (HasFatalFailure()) return;
  EXPECT_EQ(VEventObj::curRecEvts, 0);
  EXPECT_EQ(VEventObj::next_evt_idx, -1);
  EXPECT_EQ(word(SramEventRing::kCountLw), 0);
  EXPECT_EQ(word(SramEventRing::kNextLw), 0);
  const auto f = holdFile(2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->count, 0u) << "the file's control is reset";
  EXPECT_EQ(f->next, 0u);
  // A file whose records all name events of the list loads.
  recs[1] = record(9, 1, 2000);
  putHoldFile(2, 3, 3, recs);
  reload(events(10), st);
  if (HasFatalFailure()) return;
  EXPECT_EQ(VEventObj::curRecEvts, 3);
  EXPECT_EQ(VEventObj::curEventRecord[1].eventIdx, 9);
}

TEST_F(EventStores, AHoldFileCountsOnlyItsWholeRecords) {
  struct Case {
    uint32_t count, next;
    size_t records, tail;
    int loaded;
  };
  // 8 + 32k + 16 bytes behind the head hold k whole records.
  const Case cases[] = {
      {5, 5, 5, 16, 5}, {6, 6, 5, 16, 0}, {5, 5, 5, 0, 5},    {5, 6, 5, 0, 0},
      {0, 0, 5, 0, 0},  {4, 2, 5, 0, 4},  {1025, 1, 5, 0, 0}, {3, 0, 3, 31, 3},
  };
  StoreSettings st;
  st.records = 0;  // no SRAM store: the file is asked
  st.medium = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " next " + std::to_string(c.next) + " records " +
                 std::to_string(c.records) + " tail " + std::to_string(c.tail));
    std::vector<VEventRecord> recs;
    for (size_t s = 0; s < c.records; ++s) recs.push_back(record(0, static_cast<uint32_t>(s), 3000));
    putHoldFile(3, c.count, c.next, recs, c.tail);
    setLbBit(9155, true);
    reload(events(1), st);
    if (HasFatalFailure()) return;
    EXPECT_EQ(VEventObj::curRecEvts, c.loaded);
    const auto f = holdFile(3);
    ASSERT_TRUE(f.has_value());
    if (c.loaded == 0 && c.count != 0) {
      EXPECT_EQ(f->count, 0u) << "a refused file is reset";
    }
  }
  // Count 4 with next 2 is a wrapped ring: slots 2 and 3, then 0 and 1.
  std::vector<VEventRecord> recs;
  for (uint32_t s = 0; s < 4; ++s) recs.push_back(record(0, s, 3000));
  putHoldFile(3, 4, 2, recs);
  reload(events(1), st);
  if (HasFatalFailure()) return;
  ASSERT_EQ(VEventObj::curRecEvts, 4);
  const uint32_t want[] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(VEventObj::curEventRecord[i].seqNo, want[i]);
}

TEST_F(EventStores, TheSramStoreWritesTheSlotItsPositionNames) {
  struct Case {
    uint16_t count, next;
    int position;
    uint32_t flags;
    int written;  // the slot written, -1 none
    uint16_t count2, next2;
  };
  const Case cases[] = {
      {4, 2, 0, VEventRecord::kActive, 2, 4, 3},  // a full ring: the oldest goes
      {4, 3, 0, VEventRecord::kActive, 3, 4, 0},
      {2, 2, 0, VEventRecord::kActive, 2, 3, 3},
      {4, 2, 1, VEventRecord::kActive | VEventRecord::kAcked, 1, 4, 2},  // acknowledged: no count change
      {4, 2, 4, 0, 2, 4, 2},                                             // a recovery of the oldest
      {4, 2, 5, 0, -1, 4, 2},                                            // older than the ring keeps
  };
  loadEvents(events(1), StoreSettings{4, kRecipeWords, 0, 0, false});
  if (HasFatalFailure()) return;
  VRwEvt store(kRecipeWords, 4);
  ASSERT_EQ(store.capacity(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " next " + std::to_string(c.next) + " position " +
                 std::to_string(c.position));
    for (int s = 0; s < 4; ++s) putSramSlot(s, record(0, static_cast<uint32_t>(s), 100 + s));
    setCounters(c.count, c.next);
    // An older record is written only over its own slot: the same event, number and trigger.
    VEventRecord r = c.position == 0 ? record(0, 77, 500) : sramSlot(c.written >= 0 ? c.written : 0);
    r.flags = static_cast<uint8_t>(c.flags);
    r.recover = Time32{900, 1};
    EXPECT_EQ(store.store(r, c.position, 0, c.flags), c.written >= 0 ? 1 : 0);
    for (int s = 0; s < 4; ++s)
      EXPECT_EQ(sramSlot(s).recover.sec, s == c.written ? 900u : 0u) << "slot " << s;
    EXPECT_EQ(word(SramEventRing::kCountLw), c.count2);
    EXPECT_EQ(word(SramEventRing::kNextLw), c.next2);
  }
  // An older record whose slot holds another one (a dropped change before it) is not written
  // there; the store answers 1 so that the check brings the ring in line.
  for (int s = 0; s < 4; ++s) putSramSlot(s, record(0, static_cast<uint32_t>(s), 100 + s));
  setCounters(4, 2);
  VEventRecord other = record(0, 999, 555, VEventRecord::kActive | VEventRecord::kAcked);
  EXPECT_EQ(store.store(other, 1, 1, other.flags), 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(sramSlot(s), record(0, static_cast<uint32_t>(s), 100 + s)) << s;
  // Settings word 30 at 0: no SRAM ring.
  EXPECT_EQ(VRwEvt(kRecipeWords, 0).isValid(), 0);
}

TEST_F(EventStores, WithoutConfiguredRecordsThereIsNoSramStore) {
  loadEvents(events(1), StoreSettings{0, kRecipeWords, 0, 0, false});
  if (HasFatalFailure()) return;
  ASSERT_NE(VEventObj::EvtStore[0], nullptr);
  EXPECT_EQ(VEventObj::EvtStore[0]->isValid(), 0);
  EXPECT_EQ(VEventObj::EvtStore[1], nullptr);
  EXPECT_EQ(isSlotBusy(kSlotEventStore), 0) << "no valid store: no store thread";
  setLbBit(kLb, true);
  turn();
  EXPECT_EQ(VEventObj::curRecEvts, 1);
  EXPECT_EQ(word(SramEventRing::kCountLw), 0);
  EXPECT_EQ(sramSlot(0), VEventRecord{});
}

TEST_F(EventStores, AnAcknowledgementRewritesTheSameSlotInBothStores) {
  StoreSettings st;
  st.medium = 2;
  st.csv = true;
  insertDisk(2);
  loadEvents(events(2), st);
  if (HasFatalFailure()) return;
  setLbBit(kLb, true);
  turn();
  setLbBit(kLb + 1, true);
  turn();
  settle();
  if (HasFatalFailure()) return;
  ASSERT_EQ(word(SramEventRing::kCountLw), 2);
  auto f = holdFile(2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->head, headOf(2));
  ASSERT_EQ(f->count, 2u);
  // The older record, at position 2.
  ASSERT_EQ(VEventObj::acknowledge(0), 1);
  EXPECT_EQ(VEventObj::acknowledge(0), 0) << "acknowledged once";
  settle();
  if (HasFatalFailure()) return;
  const VEventRecord mem = VEventObj::curEventRecord[0];
  EXPECT_EQ(mem.flags, VEventRecord::kActive | VEventRecord::kAcked);
  EXPECT_NE(mem.ack.sec, 0u);
  EXPECT_EQ(sramSlot(0), mem);
  EXPECT_EQ(word(SramEventRing::kCountLw), 2);
  EXPECT_EQ(word(SramEventRing::kNextLw), 2);
  f = holdFile(2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->count, 2u);
  EXPECT_EQ(f->next, 2u);
  ASSERT_GE(f->records.size(), 2u);
  EXPECT_EQ(VEventRecord::decode(f->records[0].data()), mem);
  EXPECT_EQ(VEventRecord::decode(f->records[1].data()), VEventObj::curEventRecord[1]);
}

TEST_F(EventStores, TheFirstChangeAfterAStartFromSramRewritesTheWholeHoldFile) {
  StoreSettings st;
  st.medium = 2;
  insertDisk(2);
  loadEvents(events(1), st);
  if (HasFatalFailure()) return;
  for (int n = 0; n < 2; ++n) {
    trigger(0);
    recover(0);
  }
  settle();
  if (HasFatalFailure()) return;
  ASSERT_EQ(holdFile(2)->count, 2u);
  // The disk away: the SRAM ring goes on alone.
  setLbBit(9154, false);
  for (int n = 0; n < 2; ++n) {
    trigger(0);
    recover(0);
  }
  settle();
  if (HasFatalFailure()) return;
  ASSERT_EQ(word(SramEventRing::kCountLw), 4);
  ASSERT_EQ(holdFile(2)->count, 2u);
  setLbBit(9154, true);
  reload(events(1), st);
  if (HasFatalFailure()) return;
  ASSERT_EQ(VEventObj::curRecEvts, 4) << "loaded from SRAM";
  trigger(0);
  settle();
  if (HasFatalFailure()) return;
  const auto f = holdFile(2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->count, 5u);
  EXPECT_EQ(f->next, 5u);
  ASSERT_GE(f->records.size(), 5u);
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(VEventRecord::decode(f->records[s].data()), VEventObj::curEventRecord[s]) << s;
}

TEST_F(EventStores, AfterAFullQueueTheSramRingCatchesUpWithTheMemoryRing) {
  startThread_ = false;
  VEventObj::setStoreThreadOnUse(false);
  loadEvents(events(1));
  if (HasFatalFailure()) return;
  ASSERT_EQ(isSlotBusy(kSlotEventStore), 0);
  const auto before = VEventObj::storeCounts();
  // 63 changes fill the queue; the 64th, a new record, is dropped.
  for (int n = 0; n < VEventObj::kStoreQueue - 1; ++n) trigger(0), ev(0).active = 0;
  trigger(0);
  EXPECT_EQ(VEventObj::storeCounts().dropped, before.dropped + 1);
  ASSERT_EQ(VEventObj::startStoreThread(), 1);
  settle();
  if (HasFatalFailure()) return;
  ASSERT_EQ(word(SramEventRing::kCountLw), VEventObj::kStoreQueue - 1);
  // The acknowledgement of the newest record names a slot the SRAM ring does not hold.
  ASSERT_EQ(VEventObj::acknowledge(VEventObj::next_evt_idx), 1);
  settle();
  if (HasFatalFailure()) return;
  trigger(0);
  settle();
  if (HasFatalFailure()) return;
  const std::vector<VEventRecord> mem = ringRecords();
  ASSERT_EQ(mem.size(), 65u);
  EXPECT_EQ(word(SramEventRing::kCountLw), 65);
  EXPECT_EQ(word(SramEventRing::kNextLw), 65);
  EXPECT_EQ(sramRecords(65), mem);
}

// ---- the CSV line ----

TEST_F(EventStores, TheCsvLineWritesTrueTypeTextsAsCodesAndBitmapTextsByTheCodeMap) {
  struct Case {
    bool trueType, unicode;
    std::vector<uint8_t> bytes;
    int chars;
  };
  // The text "A" and unit 0x8001; code map 1 gives the GB2312 pair D6 D0, code map 2 the UTF-16 code.
  const Case cases[] = {
      {false, false, {1, 'A', 0xD6, 0xD0}, 2},
      {false, true, {1, 'A', 0, 0x2D, 0x4E}, 2},
      {true, false, {1, 'A', 0x01, 0x80}, 2},
      {true, true, {1, 'A', 0, 0x01, 0x80}, 2},
  };
  pb::EventDesc bitmap = bitEvent(kLb, 1, u"A\u8001");
  pb::EventDesc ttf = bitmap;
  ttf.colourWord = 1u << 24;
  loadEvents({bitmap, ttf}, StoreSettings{0, 0, 0, 0, false}, 26, [](pb::Project& p) {
    pb::setCodeMap(p, pb::Table::CodeMap1, {{0x8001, 0xD0D6}});
    pb::setCodeMap(p, pb::Table::CodeMap2, {{0x8001, 0x4E2D}});
  });
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trueType ? "TrueType" : "bitmap") + (c.unicode ? ", UTF-16" : ", 8-bit"));
    const VEventRecord r = record(c.trueType ? 1 : 0, 0, 1000);
    uint8_t out[64];
    int chars = 0;
    const uint32_t flags = c.trueType ? EvtStoreItem::kTrueTypeText : 0;
    const size_t n = VUsbEvt::csvLine(r, 1, flags, c.unicode, out, sizeof out, &chars);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes);
    EXPECT_EQ(chars, c.chars);
  }
}

TEST_F(EventStores, EveryChangeAppendsACsvLineWithItsMode) {
  StoreSettings st;
  st.medium = 1;
  st.csv = true;
  insertDisk(1);
  loadEvents({bitEvent(kLb, 1, u"Pump")}, st, 24);
  if (HasFatalFailure()) return;
  ASSERT_NE(VEventObj::GetEvtCsv(), nullptr);
  EXPECT_EQ(VEventObj::GetEvtCsv(), VEventObj::EvtStore[1]->csv());
  setLbBit(kLb, true);
  turn();
  VEventObj::acknowledge(VEventObj::next_evt_idx);
  setLbBit(kLb, false);
  turn();
  settle();
  if (HasFatalFailure()) return;
  std::vector<std::string> lines;
  for (const auto& e : fs::directory_iterator(board_.path("disk/sd/event/events"))) {
    std::ifstream in(e.path());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 4u) << "the title and three changes";
  EXPECT_EQ(lines[0], "TIME,ACT ,CONTENT,");
  const char* const want[] = {",0,Pump", ",1,Pump", ",2,Pump"};
  for (int i = 0; i < 3; ++i) EXPECT_NE(lines[1 + i].find(want[i]), std::string::npos) << lines[1 + i];
}

}  // namespace
}  // namespace event_test
