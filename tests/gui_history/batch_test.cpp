// The register batches of the background objects: one buffer per server tag in ascending order,
// slots in the order of the four lists, the address unit rule of main registers read from the
// project, the values read from the slots, enrolment with the PLC error watch, and the lock that
// lets another thread copy a slot while the main loop refreshes its buffer.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "gui/base/VHmiFile.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "tests/gui_history/bkcmp_objects.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tools/projectbuilder/raw_records.h"

namespace bkcmp_test {
namespace {

namespace pb = project_builder;
using client_test::kNativeId;
using client_test::kRemoteId;
using client_test::plcWord;
using List = VBkCmpLists::List;

constexpr int kOwnTag = VWinCommBuf::kOwnSpacesTag;

// The panel's own spaces as this panel (server id 1) names them; the cases are made before any
// test sets its id.
VRegAddr lwWords(uint32_t n, int16_t count) {
  VRegAddr a = ownLwAddr(n, count);
  a.serverId = kNativeId;
  return a;
}
VRegAddr lbBits(uint32_t n, int16_t count) {
  VRegAddr a = ownLbAddr(n, count);
  a.serverId = kNativeId;
  return a;
}
// Turns a word address into a bit address by giving it no element bytes; its record in a row then
// takes one status byte and one data byte.
VRegAddr plcBit(int server, uint32_t n) {
  VRegAddr a = plcWord(server, n);
  a.elemBytes = 0;
  a.addrUnit = 0;
  a.regType = 1;
  return a;
}

// Gives a test an empty set of objects and no communication items. Both are cleared before and
// after, because the items and the object lists are shared by the whole process and leftovers
// would change the rows and counts expected here.
class BkCmpBoard : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    // This class does not destroy the heap in TearDown, so one left by an earlier test is used
    // again.
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    VComBase::FreeAllItems();
    objs_.reset();
  }
  void TearDown() override {
    objs_.reset();
    VComBase::FreeAllItems();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    ClientBoard::TearDown();
  }
  // Raw records behind an empty project's chain, opened as the project file; the records' offsets.
  std::vector<int> openRecords(const std::vector<std::vector<uint8_t>>& records) {
    pb::Project p;
    const auto end = pb::chainEnd(p);
    EXPECT_TRUE(end.has_value());
    // Records start on multiples of 4: a chain ending at 102 puts the first one at 104, and a
    // record of 14 bytes moves the next one on by 16. The offsets returned are the ones actually
    // written, so a test object can be built from them directly.
    uint32_t at = (end.value_or(0) + 3) & ~3u;
    std::vector<pb::RawRecord> raw;
    std::vector<int> offsets;
    for (const auto& r : records) {
      offsets.push_back(static_cast<int>(at));
      raw.push_back({at, r});
      at += (static_cast<uint32_t>(r.size()) + 3) & ~3u;
    }
    const std::string path = board_.root() + "/bk.hmi";
    std::string error;
    EXPECT_TRUE(pb::writeWithRecords(p, raw, path, &error)) << error;
    // The file stays open in the global pfile because objects read their registers from it when
    // they are constructed; TearDown closes it.
    pfile = std::fopen(path.c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    return offsets;
  }

  ObjectSet objs_;
};

// ---- the buffers of a set of objects ----

struct ObjSpec {
  List list;
  std::vector<VRegAddr> regs;  // main, second, third
};
// What one buffer must look like: its server tag, the number of registers placed in it, and the
// total bytes of their records.
struct RowSpec {
  int tag;
  uint32_t filled;
  uint32_t dataSize;
};
struct BatchCase {
  const char* name;
  std::vector<ObjSpec> objects;
  std::vector<RowSpec> rows;
  // Per object, per register: {row tag, slot}.
  std::vector<std::vector<std::pair<int, int>>> slots;
};
// GoogleTest finds this by name and prints the case's name in a failure instead of its raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// A slot is a byte offset in its row, and each record is one status byte plus the data: 3 bytes
// for a word, 5 for two words, 2 for a bit. Two registers of 2 and 1 words thus lie at 0 and 5 and
// fill 8 bytes. The lists are walked as kPlcCtrl, kAlarms, kEvents, kSamplers, so four single
// words land at 0, 3, 6 and 9 whatever order the objects were added in.
std::vector<BatchCase> batchCases() {
  const VRegAddr lw = lwWords(100, 1), remote = plcWord(kRemoteId, 40), native = plcWord(kNativeId, 7);
  return {
      {"TagsReportedDescendingGiveAscendingRows",
       {{List::kAlarms, {lw, remote, native}}},
       {{kNativeId, 1, 3}, {kRemoteId, 1, 3}, {kOwnTag, 1, 3}},
       {{{kOwnTag, 0}, {kRemoteId, 0}, {kNativeId, 0}}}},
      {"TwoObjectsOfOneServerShareARow",
       {{List::kAlarms, {plcWord(kRemoteId, 40, 2)}}, {List::kAlarms, {plcWord(kRemoteId, 60)}}},
       {{kRemoteId, 2, 8}},
       {{{kRemoteId, 0}}, {{kRemoteId, 5}}}},
      {"ABitRegisterTakesTwoBytes",
       {{List::kEvents, {plcBit(kNativeId, 3)}}},
       {{kNativeId, 1, 2}},
       {{{kNativeId, 0}}}},
      {"TheListsAreWalkedInTheirOrder",
       {{List::kSamplers, {plcWord(kNativeId, 1)}},
        {List::kEvents, {plcWord(kNativeId, 2)}},
        {List::kAlarms, {plcWord(kNativeId, 3)}},
        {List::kPlcCtrl, {plcWord(kNativeId, 4)}}},
       {{kNativeId, 4, 12}},
       {{{kNativeId, 9}}, {{kNativeId, 6}}, {{kNativeId, 3}}, {{kNativeId, 0}}}},
      {"ThePanelsOwnWordsShareOneRow",
       {{List::kPlcCtrl, {lwWords(10, 2), lwWords(20, 1)}}, {List::kSamplers, {lbBits(5, 1)}}},
       {{kOwnTag, 3, 5 + 3 + 2}},
       {{{kOwnTag, 0}, {kOwnTag, 5}}, {{kOwnTag, 8}}}},
      {"ObjectsWithoutRegistersMakeNoRow", {{List::kAlarms, {}}, {List::kEvents, {}}}, {}, {{}, {}}},
  };
}

class BkCmpBatch : public BkCmpBoard, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BkCmpBatch, BuffersAndSlotsFollowTheTagsAndTheLists) {
  const BatchCase& c = GetParam();
  std::vector<TestObj*> made;
  for (const ObjSpec& o : c.objects) {
    // A register the case does not list is passed on as absent, so one call serves objects with
    // none to three registers.
    auto at = [&](size_t i) { return i < o.regs.size() ? std::optional<VRegAddr>(o.regs[i]) : std::nullopt; };
    // The pointers are kept while more objects are added, so the set must not move the ones it
    // already holds.
    made.push_back(&objs_.add(o.list, at(0), at(1), at(2)));
  }
  VBackCmpBase::initBkCmpComBuf();
  ASSERT_EQ(VBackCmpBase::bkCmpDatahubs, c.rows.size());
  for (size_t i = 0; i < c.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const VWinCommBuf& r = VBackCmpBase::pBkCmpComBuf[i];
    EXPECT_EQ(r.serverIdTag, c.rows[i].tag);
    EXPECT_EQ(r.filled, c.rows[i].filled);
    // Both counts must agree: every address counted for the row has also been given its slot.
    EXPECT_EQ(r.addrCount, c.rows[i].filled);
    EXPECT_EQ(r.dataSize, c.rows[i].dataSize);
    ASSERT_NE(r.data, nullptr);
    // A zero status byte means not read yet, so a new buffer must start zeroed or a reader could
    // take leftovers for a value.
    for (uint32_t k = 0; k < r.dataSize; ++k) EXPECT_EQ(r.data[k], 0) << "byte " << k;
  }
  // Without registers there is no allocation at all, and code that walks the rows has to go by
  // bkCmpDatahubs rather than the pointer.
  if (c.rows.empty()) {
    EXPECT_EQ(VBackCmpBase::pBkCmpComBuf, nullptr);
  }
  ASSERT_EQ(made.size(), c.slots.size());
  for (size_t o = 0; o < made.size(); ++o) {
    const std::vector<VCommParts*> parts = made[o]->parts();
    ASSERT_EQ(parts.size(), c.slots[o].size());
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE("object " + std::to_string(o) + " register " + std::to_string(k));
      // The row is looked up by its tag, because the position of a tag depends on which other
      // servers the case uses.
      EXPECT_EQ(parts[k]->row, rowOf(c.slots[o][k].first));
      EXPECT_EQ(parts[k]->slot, c.slots[o][k].second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BkCmpBatch, ::testing::ValuesIn(batchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BkCmpBoard, WithoutRegistersNothingIsEnrolledOrRead) {
  objs_.add(List::kAlarms, std::nullopt);
  VBackCmpBase::initBkCmpComBuf();
  EXPECT_EQ(VBackCmpBase::bkCmpDatahubs, 0u);
  EXPECT_EQ(VBackCmpBase::pBkCmpComBuf, nullptr);
  // Both calls must cope with a null buffer and a count of 0, which is the normal state of a
  // project without background registers.
  VBackCmpBase::bkCmpBlockEnrol();
  VBackCmpBase::bkCmpBlockComm();
  EXPECT_EQ(VComBase::ItemCount(), 0);
  // The pattern shows that a read without a register returns 0 and leaves the caller's variable as
  // it was.
  uint16_t v = 0x5555;
  EXPECT_EQ(objs_.add(List::kEvents, std::nullopt).readAddressData(v), 0);
  EXPECT_EQ(v, 0x5555);
}

TEST_F(BkCmpBoard, EnrolmentRecordsThePlcRegistersOfTheServerRowsOnly) {
  const VRegAddr a = plcWord(kNativeId, 7), b = plcWord(kNativeId, 8), lw = lwWords(30, 1);
  objs_.add(List::kAlarms, a, lw);
  objs_.add(List::kEvents, b);
  VBackCmpBase::initBkCmpComBuf();
  ASSERT_EQ(rowTags(), (std::vector<int>{kNativeId, kOwnTag}));
  VPLCErrInfo* rec = record(a);
  ASSERT_NE(rec, nullptr);
  const uint32_t before = rec->addrItems;
  // Registers a and b count on the same record, so it grows by two; the panel's own word lw adds
  // nothing. The count is compared with its earlier value because the record need not start at
  // zero.
  VBackCmpBase::bkCmpBlockEnrol();
  EXPECT_EQ(rec->addrItems, before + 2);
  // The loop's refresh sends the server row to the block communication: one item for its
  // addresses; the panel's own words are read where they are.
  VBackCmpBase::bkCmpBlockComm();
  EXPECT_EQ(VComBase::ItemCount(), 1);
  EXPECT_NE(VComBase::FindItem(VBackCmpBase::kBlockKey, 0, kNativeId), nullptr);
  // A new build withdraws what the old one enrolled.
  VBackCmpBase::initBkCmpComBuf();
  EXPECT_EQ(rec->addrItems, before);
  EXPECT_EQ(VComBase::FindItem(VBackCmpBase::kBlockKey, 0, kNativeId), nullptr);
}

TEST_F(BkCmpBoard, TheInstalledHooksAreTheBatchOperations) {
  // Cleared first, so that the comparisons prove the installation itself, and cleared again at the
  // end so later tests do not run these hooks.
  bkGrdLoadHooks = BkGrdLoadHooks{};
  bkGrdLoopHooks = BkGrdLoopHooks{};
  installBkGrdHooks();
  EXPECT_EQ(bkGrdLoadHooks.initBkCmpComBuf, &VBackCmpBase::initBkCmpComBuf);
  EXPECT_EQ(bkGrdLoadHooks.bkCmpBlockEnrol, &VBackCmpBase::bkCmpBlockEnrol);
  EXPECT_EQ(bkGrdLoopHooks.bkCmpBlockComm, &VBackCmpBase::bkCmpBlockComm);
  bkGrdLoadHooks = BkGrdLoadHooks{};
  bkGrdLoopHooks = BkGrdLoopHooks{};
}

// ---- main registers from the project ----

TEST_F(BkCmpBoard, MainRegistersOfThePanelsWordTypesCountInTwoByteUnits) {
  struct UnitCase {
    uint8_t type;
    uint8_t unit;  // as recorded
    uint8_t expect;
  };
  // Types 251, 253 and 255 come out with unit 2 whether 1 or 4 was recorded. The others keep what
  // the project says, including the 0 of type 254.
  const UnitCase cases[] = {{251, 1, 2}, {253, 1, 2}, {255, 4, 2}, {252, 1, 1}, {254, 0, 0}, {3, 1, 1}};
  std::vector<std::vector<uint8_t>> records;
  for (const UnitCase& u : cases) {
    VRegAddr a = lwWords(50, 1);
    a.regType = u.type;
    a.addrUnit = u.unit;
    const auto bytes = a.toBytes();
    records.emplace_back(bytes.begin(), bytes.end());
  }
  const std::vector<int> at = openRecords(records);
  ASSERT_EQ(at.size(), std::size(cases));
  for (size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE("type " + std::to_string(cases[i].type));
    // Built from the file offset alone, the object reads its main register through pfile, and the
    // unit rule is applied during that read.
    TestObj o(at[i]);
    ASSERT_NE(o.theReg(), nullptr);
    EXPECT_EQ(o.theReg()->addr.regType, cases[i].type);
    EXPECT_EQ(o.theReg()->addr.addrUnit, cases[i].expect);
    EXPECT_EQ(o.state, 1u);
    EXPECT_EQ(o.secondReg, nullptr);
    EXPECT_EQ(o.spare, 0u);
  }
}

// ---- reading a slot ----

TEST_F(BkCmpBoard, ReadAddressDataGivesOneForAValidSlotAndTheValueWhateverItsStatus) {
  TestObj& o = objs_.add(List::kAlarms, plcWord(kRemoteId, 40, 2));
  VBackCmpBase::initBkCmpComBuf();
  ASSERT_NE(o.theReg()->row, nullptr);
  // Points at the record inside the row. Writing there plays the part of a finished communication
  // without any server.
  uint8_t* rec = o.theReg()->row->getObjBuf(o.theReg()->slot);
  uint16_t v[2] = {0x7777, 0x7777};
  // Zeroed: no read yet.
  EXPECT_EQ(o.readAddressData(v), 0);
  EXPECT_EQ(v[0], 0);
  struct SlotCase {
    uint8_t status;
    int expect;
  };
  // Only status 1 counts as valid, but the data is copied in every case: with status 2 the call
  // returns 0 and still delivers 0x1236.
  for (const SlotCase s : {SlotCase{1, 1}, SlotCase{2, 0}, SlotCase{0, 0}}) {
    SCOPED_TRACE("status " + std::to_string(s.status));
    rec[0] = s.status;
    // The data follows the status byte directly and is therefore unaligned, so it is written byte
    // by byte in little-endian order.
    byteio::put_u16le(rec + 1, 0x1234 + s.status);
    byteio::put_u16le(rec + 3, 0xABCD);
    EXPECT_EQ(o.readAddressData(v), s.expect);
    EXPECT_EQ(v[0], 0x1234 + s.status);
    EXPECT_EQ(v[1], 0xABCD);
    uint16_t w[2] = {};
    // The locked read returns the status byte itself, 2 for instance, where readAddressData
    // reduces it to 1 or 0.
    EXPECT_EQ(VBackCmpBase::readComBufLocked(o.theReg(), w, sizeof w), s.status);
    EXPECT_EQ(w[0], v[0]);
  }
  // Less room than the register's bytes: its head, and nothing past the room.
  uint16_t head[2] = {0x9999, 0x9999};
  // A single variable offers room for two bytes of the four. The last case left status 0 and the
  // words 0x1234 and 0xABCD, so the call returns 0, delivers the first word, and must not spill
  // the second into head[1].
  EXPECT_EQ(o.readAddressData(head[0]), 0);
  EXPECT_EQ(head[0], 0x1234);
  EXPECT_EQ(head[1], 0x9999);
  EXPECT_EQ(VBackCmpBase::readComBufLocked(o.theReg(), head, 1), 0);
  EXPECT_EQ(head[0], 0x1234);
}

// ---- the utilities over an array of objects ----

TEST_F(BkCmpBoard, TheArrayUtilitiesBuildWhatTheListsBuild) {
  TestObj arr[] = {TestObj(plcWord(kRemoteId, 1, 2)), TestObj(lwWords(9, 1), plcWord(kNativeId, 4)),
                   TestObj(plcWord(kRemoteId, 3))};
  unsigned counters[VWinCommBuf::kTags] = {};
  ASSERT_EQ(VBackCmpBase::bkCmpDatahubs, 0u);
  // The first pass counts registers per tag, adds one to bkCmpDatahubs for each tag met for the
  // first time, and marks the registers as wanting a slot. The buffers can be sized only after it
  // has seen all the objects.
  VBackCmpBase::enrolComInfo(counters, std::span<TestObj>(arr));
  EXPECT_EQ(VBackCmpBase::bkCmpDatahubs, 3u);
  EXPECT_EQ(counters[kRemoteId], 2u);
  EXPECT_EQ(counters[kNativeId], 1u);
  EXPECT_EQ(counters[kOwnTag], 1u);
  EXPECT_EQ(arr[0].theReg()->slot, VCommParts::kWantSlot);
  const unsigned n = VBackCmpBase::bkCmpDatahubs;
  // These rows are held locally and never put in pBkCmpComBuf, so the shared count goes back to 0;
  // left at 3, it would announce rows that do not exist.
  VBackCmpBase::bkCmpDatahubs = 0;
  VWinCommBuf* rows = VWinCommBuf::CreatComBuf(counters, n);
  ASSERT_NE(rows, nullptr);
  // The second pass places the marked registers. In the remote row arr[0] takes 5 bytes from 0 and
  // arr[2] takes 3 from 5, which makes the 8 bytes checked below. The two registers of arr[1] end
  // up in different rows.
  VBackCmpBase::setComIdx(rows, n, std::span<TestObj>(arr));
  EXPECT_EQ(rows[0].serverIdTag, kNativeId);
  EXPECT_EQ(rows[1].serverIdTag, kRemoteId);
  EXPECT_EQ(rows[2].serverIdTag, kOwnTag);
  EXPECT_EQ(arr[0].theReg()->row, &rows[1]);
  EXPECT_EQ(arr[0].theReg()->slot, 0);
  EXPECT_EQ(arr[2].theReg()->slot, 5);
  EXPECT_EQ(arr[1].theReg()->row, &rows[2]);
  EXPECT_EQ(arr[1].secondReg->row, &rows[0]);
  EXPECT_EQ(rows[1].dataSize, 8u);
  // The rows were created by hand, so they are released here with the same count they were created
  // with.
  VWinCommBuf::ReleaseComBuf(rows, n);
}

// ---- the lock ----

// A thread copies one slot 100,000 times while the main loop refreshes the buffer from two words
// that it sets to alternating equal pairs between refreshes: every valid copy holds one pair.
TEST_F(BkCmpBoard, BkCmpLockAThreadNeverSeesAMixedPair) {
  constexpr uint32_t kWord = 500;
  TestObj& o = objs_.add(List::kSamplers, lwWords(kWord, 2));
  VBackCmpBase::initBkCmpComBuf();
  ASSERT_EQ(rowTags(), (std::vector<int>{kOwnTag}));
  // The area is addressed in bytes and a word takes two, so word 500 starts at byte 1000.
  uint8_t* lw = lwArea() + 2 * kWord;
  auto setPair = [&](uint16_t v) {
    byteio::put_u16le(lw, v);
    byteio::put_u16le(lw + 2, v);
  };
  // One refresh before the thread starts makes the slot valid, so the reader never meets the
  // zeroed state and all its reads can be expected to succeed.
  setPair(0x1111);
  VBackCmpBase::bkCmpBlockComm();
  uint16_t first[2] = {};
  ASSERT_EQ(o.readAddressData(first), 1);
  ASSERT_EQ(first[0], 0x1111);

  constexpr int kReads = 100000;
  std::atomic<bool> done{false};
  std::atomic<int> valid{0}, mixed{0};
  std::thread reader([&] {
    for (int i = 0; i < kReads; ++i) {
      uint16_t pair[2] = {};
      if (VBackCmpBase::readComBufLocked(o.theReg(), pair, sizeof pair) != 1) continue;
      valid.fetch_add(1, std::memory_order_relaxed);
      // Two equal words are not enough: the value must also be one of the two that were written,
      // which catches a copy of cleared or foreign bytes.
      const bool one = pair[0] == 0x1111 || pair[0] == 0x2222;
      if (pair[0] != pair[1] || !one) mixed.fetch_add(1, std::memory_order_relaxed);
    }
    done = true;
  });
  int syncs = 0;
  while (!done.load()) {
    // The words change only on this thread and between refreshes, so each refresh copies an equal
    // pair. A mixed pair could arise only from a copy that overlaps the refresh of the buffer.
    setPair(syncs % 2 == 0 ? 0x2222 : 0x1111);
    VBackCmpBase::bkCmpBlockComm();
    ++syncs;
  }
  // After the join the relaxed counters are complete and can be read, and the object is no longer
  // in use by the thread when the test ends.
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  // No read may be turned away either: a refresh must not let the reader see the slot as invalid
  // while it is being rewritten.
  EXPECT_EQ(valid.load(), kReads);
  RecordProperty("refreshes", syncs);
}

}  // namespace
}  // namespace bkcmp_test
