// Macro records read from the project file, the areas they are given, and their registers moved
// into and out of the areas (on the test's own thread, without the macro threads).
#include "tests/gui_regcomm_macro/macro_board.h"

namespace macro_test {
namespace {

// Encodes macro records by hand, puts them in a project file and checks how they are read, laid
// out in memory and moved to and from registers. A record has four input and four output entries,
// whose sizes count bits, bytes, words and 4-byte units in that order. Reading fills a segment,
// attaching points the shared macro_interface at an area for each entry, and the read and write
// steps then copy through those pointers until detaching clears them. That order matters, because
// the pointers and areas are shared by all segments.
class MacroRecords : public MacroBoard {
 protected:
  // The record as the only macro of a project, and as a raw record at the end of the file.
  uint32_t placeRaw(std::vector<uint8_t> bytes) {
    pb::Project p;
    // Rounds the end of an empty project's chain up to a multiple of 4, so an end at 101 would put
    // the record at 104.
    const uint32_t at = (*pb::chainEnd(p) + 3) & ~3u;
    loadProject({}, {pb::RawRecord{at, std::move(bytes)}});
    return at;
  }
};

TEST_F(MacroRecords, RecordsThatDoNotFitTheirEntriesOrTheFileReadAsNoMacro) {
  // Each case changes one thing in a record that fits exactly: 3 bits in 3 units, 2 words in 2, 8
  // bytes in 2 units of 4, and 4 bytes in 4. A refusal therefore comes from that change alone.
  auto record = [](auto change) {
    pb::MacroRecord m;
    m.code = 12;
    m.in[0] = entry(3, {lbReg(50, 3)});
    m.in[2] = entry(2, {lwReg(100, 2)});
    m.in[3] = entry(2, {lwReg(300, 4)});
    m.out[1] = entry(4, {lwReg(200, 2)});  // 4 bytes of byte units
    change(m);
    return pb::encodeMacroRecord(m);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
  };
  std::vector<Case> cases;
  cases.push_back({"as written", record([](pb::MacroRecord&) {}), true});
  cases.push_back({"3 bits in 2 bytes", record([](pb::MacroRecord& m) { m.in[0].size = 2; }), false});
  cases.push_back({"2 words in 1 unit", record([](pb::MacroRecord& m) { m.in[2].size = 1; }), false});
  cases.push_back({"a double in 1 unit of 4", record([](pb::MacroRecord& m) { m.in[3].size = 1; }), false});
  cases.push_back({"4 bytes in 3 units", record([](pb::MacroRecord& m) { m.out[1].size = 3; }), false});
  // In a bit entry a word register needs one unit per bit: 2 words make 32, so 32 units pass and
  // 31 do not.
  cases.push_back({"a word register as 32 bits",
                   record([](pb::MacroRecord& m) { m.out[0] = entry(32, {lwReg(9, 2)}); }), true});
  cases.push_back({"a word register in 31 bit bytes",
                   record([](pb::MacroRecord& m) { m.out[0] = entry(31, {lwReg(9, 2)}); }), false});
  cases.push_back({"a negative count", record([](pb::MacroRecord& m) { m.out[2].count = -1; }), false});
  {
    // The last entry claims 100 addresses; the file ends after the one that is there.
    auto b = record([](pb::MacroRecord& m) { m.out[3] = entry(400, {lwReg(400, 4)}); });
    // The count sits in the two bytes before the last 16-byte address. The 400 units give 1600
    // bytes, more than 100 such registers of 8 bytes need, so it is the end of the file that
    // refuses the record and not the size check.
    byteio::put_i16le(b.data() + b.size() - 16 - 2, 100);
    cases.push_back({"cut by the end of the file", b, false});
  }
  {
    auto b = record([](pb::MacroRecord&) {});
    b.resize(b.size() - 3);
    cases.push_back({"an address cut by the end", b, false});
  }
  cases.push_back({"only the code", {12, 0, 0, 0}, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t at = placeRaw(c.bytes);
    VMacroCodeSeg seg;
    EXPECT_EQ(seg.initMacroCodeSeg(static_cast<int>(at)), c.read ? 1 : 0);
    EXPECT_EQ(seg.code, c.read ? 12u : VMacroCodeSeg::kNoMacro);
    // A refusal can come after earlier entries were read, as in the case with 100 claimed
    // addresses, so every entry must end without an address list.
    if (!c.read) {
      for (auto& side : seg.entry)
        for (auto& e : side) EXPECT_EQ(e.addrs, nullptr);
    }
  }
  VMacroCodeSeg seg;
  // Offsets before the start and past the end of the file are refused without a record being read.
  EXPECT_EQ(seg.initMacroCodeSeg(-4), 0);
  EXPECT_EQ(seg.initMacroCodeSeg(static_cast<int>(fileBytes_.size()) + 64), 0);
  EXPECT_EQ(seg.code, VMacroCodeSeg::kNoMacro);
}

TEST_F(MacroRecords, TheTableReadsEachRecordAndOffset0AsNoMacro) {
  pb::MacroRecord bcd = addOneRecord(3);
  VRegAddr counted = lwReg(100, 2);
  counted.dataKind = kDataKindBcd;
  bcd.in[2] = entry(2, {counted});
  pb::MacroRecord overlong = addOneRecord(4);
  // One unit is too few for this entry's registers, so the third macro is refused although its
  // offset is not 0.
  overlong.out[2].size = 1;
  loadProject({std::nullopt, bcd, overlong});
  // A refused record keeps its place in the table, so the indexes that requests use do not shift.
  ASSERT_EQ(macro_tab_len, 3);
  EXPECT_EQ(pMacroCode[0].code, VMacroCodeSeg::kNoMacro);
  EXPECT_EQ(pMacroCode[1].code, 3u);
  EXPECT_EQ(pMacroCode[2].code, VMacroCodeSeg::kNoMacro);
  const auto& in2 = pMacroCode[1].entry[VMacroCodeSeg::kSideIn][2];
  EXPECT_EQ(in2.size, 2);
  ASSERT_EQ(in2.n, 1);
  EXPECT_EQ(in2.addrs[0].address, 100u);
  // The data-type bytes of a BCD register are its getBytes().
  EXPECT_EQ(getDataTypeBytes(in2.addrs[0]), 4);
  EXPECT_EQ(pMacroCode[1].entry[VMacroCodeSeg::kSideOut][0].n, 1);
  EXPECT_EQ(pMacroCode[1].entry[VMacroCodeSeg::kSideOut][0].addrs[0].count, 3);
  // A refused record runs nothing.
  placeMacro(4);
  setLw(100, MACRO_SIM_ADD);
  setLw(200, 0x1111);
  // The request is accepted because index 2 lies inside the table. With the library in place, an
  // unchanged LW 200 shows that the refused record itself stops the run.
  ASSERT_EQ(send(2), 1);
  ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(getLw(200), 0x1111);
}

TEST_F(MacroRecords, RegistersMoveBetweenTheirRegistersAndTheAreas) {
  pb::MacroRecord m;
  m.code = 5;
  m.in[0] = entry(10, {lbReg(10, 10)});
  // Data kind 0x08 leaves the register unread but keeps its room: LW 100 holds 0x5555, yet the
  // first two bytes stay 0 and LW 101 lands at offset 2.
  VRegAddr skipped = lwReg(100, 1);
  skipped.dataKind = 0x08;
  m.in[1] = entry(4, {lwReg(110, 2)});
  m.in[2] = entry(2, {skipped, lwReg(101, 1)});
  m.in[3] = entry(3, {lwReg(300, 4), lwReg(310, 2)});
  m.out[0] = entry(12, {lbReg(50, 3), lbReg(60, 9)});
  m.out[3] = entry(2, {lwReg(400, 4)});
  loadProject({m});
  VMacroCodeSeg& seg = pMacroCode[0];
  ASSERT_EQ(seg.code, 5u);

  const int lbValues = 0b1011001101;  // LB 10 .. LB 19, LB 10 the lowest bit
  for (int i = 0; i < 10; ++i) setLb(10 + i, (lbValues >> i) & 1);
  setLw(110, 0x2211);
  setLw(111, 0x4433);
  setLw(100, 0x5555);
  setLw(101, 0x0102);
  for (int i = 0; i < 4; ++i) setLw(300 + i, static_cast<int16_t>(0x1010 * (i + 1)));
  setLw(310, 0x7788);
  setLw(311, 0x0099);
  // LB 53 and LB 69 lie just past the two output ranges, 50 to 52 and 60 to 68. They start as 1 so
  // that a write of whole bytes would show.
  setLb(53, 1);
  setLb(69, 1);

  ASSERT_EQ(seg.attachMacroBuf(), 1);
  const macro_interface& mi = VMacroCodeSeg::macro_interface;
  // Sizes this small use the fixed area and its four parts.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 4; ++k) {
      void* part = s == 0 ? mi.in[k] : mi.out[k];
      EXPECT_EQ(part, VMacroCodeSeg::macro_buf[s] + VMacroCodeSeg::kPartOffset[k]) << s << " " << k;
    }
  ASSERT_EQ(seg.readDataFromInputInterface(), 1);
  const auto* bits = static_cast<const uint8_t*>(mi.in[0]);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bits[i], (lbValues >> i) & 1) << i;
  const auto* bytes = static_cast<const uint8_t*>(mi.in[1]);
  EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  const auto* words = static_cast<const uint8_t*>(mi.in[2]);
  EXPECT_EQ((std::vector<uint8_t>(words, words + 4)), (std::vector<uint8_t>{0, 0, 0x02, 0x01}));
  // The 8-byte register with its halves exchanged; the 4-byte one as it is.
  const auto* units = static_cast<const uint8_t*>(mi.in[3]);
  // LW 300 to 303 hold 0x1010, 0x2020, 0x3030 and 0x4040, so the pair from LW 302 comes first. LW
  // 310 follows at offset 8, low byte first.
  EXPECT_EQ((std::vector<uint8_t>(units, units + 12)),
            (std::vector<uint8_t>{0x30, 0x30, 0x40, 0x40, 0x10, 0x10, 0x20, 0x20, 0x88, 0x77, 0x99, 0x00}));

  auto* outBits = static_cast<uint8_t*>(mi.out[0]);
  // The first three bytes go to LB 50 to 52 and the other nine to LB 60 to 68, so the second range
  // runs one bit past a full byte.
  const uint8_t want[12] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  std::memcpy(outBits, want, sizeof want);
  auto* outUnits = static_cast<uint8_t*>(mi.out[3]);
  const uint8_t dbl[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(outUnits, dbl, sizeof dbl);
  ASSERT_EQ(seg.writeDataToOutputInterface(), 1);
  EXPECT_EQ(getLb(50), 1);
  EXPECT_EQ(getLb(51), 0);
  EXPECT_EQ(getLb(52), 1);
  EXPECT_EQ(getLb(53), 1);  // beside the 3 bits
  for (int i = 0; i < 8; ++i) EXPECT_EQ(getLb(60 + i), 1) << i;
  EXPECT_EQ(getLb(68), 0);  // the last bit of a partial byte
  EXPECT_EQ(getLb(69), 1);
  // Bytes 5 to 8 go to LW 400 and 401 and bytes 1 to 4 to LW 402 and 403, the same exchange as on
  // input.
  EXPECT_EQ(lwFromOtherProcess(400, 4), (std::vector<uint16_t>{0x0605, 0x0807, 0x0201, 0x0403}));
  seg.detachMacroBuf();
  for (void* p : mi.in) EXPECT_EQ(p, nullptr);
  for (void* p : mi.out) EXPECT_EQ(p, nullptr);
}

TEST_F(MacroRecords, LargeEntriesTakeExactlyTheirBytesFromTheHeap) {
  pb::MacroRecord m;
  m.code = 6;
  m.in[0] = entry(5, {lbReg(0, 5)});     // 8 rounded
  m.in[2] = entry(1025, {lwReg(0, 3)});  // 1026 rounded: past the fixed part
  m.in[3] = entry(1, {lwReg(20, 2)});
  m.out[2] = entry(2, {lwReg(200, 2)});  // this side fits the fixed area
  loadProject({m});
  VMacroCodeSeg& seg = pMacroCode[0];
  // Taken after loading, so that the difference counts just what attaching takes.
  const uint64_t used = VSysHeapRecord::usedSize();
  ASSERT_EQ(seg.attachMacroBuf(), 1);
  const macro_interface& mi = VMacroCodeSeg::macro_interface;
  const auto* base = static_cast<const uint8_t*>(mi.in[0]);
  // One oversized entry moves its whole side to a single heap block, small entries included: 8 + 0
  // + 2052 + 4 = 2064 bytes. The output side stays in the fixed area.
  const uint32_t total = 8 + 0 + 1026 * 2 + 1 * 4;
  EXPECT_EQ(VSysHeapRecord::recordedSize(base), total);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used + total);
  // An empty entry takes no bytes, so its pointer equals that of the next entry.
  EXPECT_EQ(static_cast<const uint8_t*>(mi.in[1]), base + 8);
  EXPECT_EQ(static_cast<const uint8_t*>(mi.in[2]), base + 8);
  EXPECT_EQ(static_cast<const uint8_t*>(mi.in[3]), base + 8 + 2052);
  EXPECT_EQ(mi.out[2], VMacroCodeSeg::macro_buf[1] + 2048);
  // The block must start zeroed, since inputs that are not read keep what is there.
  for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(base[i], 0) << i;
  seg.detachMacroBuf();
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
}

}  // namespace
}  // namespace macro_test
