// The component register part: its address from the project file or given, the PLC-id station and
// the register offset applied to the configured values, its slot in the row of its server, and its
// value read from the row after the row's block read.
#include <cstdio>

#include "gui/base/VHmiFile.h"
#include "gui/regcomm/VCommParts.h"
#include "routing_fixture.h"
#include "tools/projectbuilder/raw_records.h"

namespace routing_test {
namespace {

// Rows made as the window's gathering pass makes them: tag and capacity, with address arrays.
struct Rows {
  std::vector<VWinCommBuf> rows;
  std::vector<std::vector<VRegAddr>> addrs;
  std::vector<std::vector<uint8_t>> data;
  explicit Rows(std::vector<std::pair<int, uint32_t>> tags) {
    rows.resize(tags.size());
    addrs.resize(tags.size());
    data.resize(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      addrs[i].resize(tags[i].second);
      rows[i].serverIdTag = tags[i].first;
      rows[i].addrCount = tags[i].second;
      rows[i].addrs = addrs[i].data();
    }
  }
  // The data areas, once every part is placed.
  void allocate() {
    for (size_t i = 0; i < rows.size(); ++i) {
      data[i].assign(rows[i].dataSize, 0);
      rows[i].data = data[i].data();
    }
  }
  VWinCommBuf* get() { return rows.data(); }
  int n() const { return static_cast<int>(rows.size()); }
};

VCommParts* waiting(const VRegAddr& a) {
  VCommParts* p = new VCommParts(a, 1);
  p->slot = VCommParts::kWantSlot;
  return p;
}

class Parts : public RoutingBoard {
 protected:
  void TearDown() override {
    for (VCommParts* p : parts_) delete p;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    RoutingBoard::TearDown();
  }
  VCommParts* keep(VCommParts* p) {
    parts_.push_back(p);
    return p;
  }
  static void setPlcId(int index, uint8_t station) {
    uint8_t b[VPlcMask::kSize];
    VExComObj::PlcMask.getBytes(b);
    b[VPlcMask::kPlcIdTable + 2 * index] = station;
    VExComObj::PlcMask.setBytes(b);
  }
  std::vector<VCommParts*> parts_;
};

TEST_F(Parts, StationFromThePlcIdTable) {
  setPlcId(3, 17);
  VRegAddr a = plcWord(kNativeId, 40, 1, 2, 3);
  a.flags = kRegFlagPlcIdStation;
  VCommParts* p = keep(new VCommParts(a, 1));
  EXPECT_EQ(p->addr.station, 17);
  EXPECT_EQ(p->cfgStation, 3);
  EXPECT_EQ(p->flag, 1);
  EXPECT_EQ(p->checkPlcId(), 0);
  setPlcId(3, 18);
  EXPECT_EQ(p->checkPlcId(), 1);
  EXPECT_EQ(p->addr.station, 18);
  EXPECT_EQ(p->checkPlcId(), 0);
  // Without the flag the station is the address's own.
  VCommParts* q = keep(new VCommParts(plcWord(kNativeId, 40, 1, 2, 3), 0));
  EXPECT_EQ(q->addr.station, 3);
  EXPECT_EQ(q->checkPlcId(), 0);
  // An index without an entry stands for itself.
  a.station = 20;
  EXPECT_EQ(keep(new VCommParts(a, 1))->addr.station, 20);
}

TEST_F(Parts, OffsetsApplyToTheConfiguredAddress) {
  VCommParts* p = keep(new VCommParts(plcWord(kNativeId, 500), 1));
  EXPECT_EQ(p->offsetPlcAddr(10), 1);
  EXPECT_EQ(p->offsetPlcAddr(10), 1);
  EXPECT_EQ(p->addr.address, 510u);
  p->offsetPlcAddr(-500);
  EXPECT_EQ(p->addr.address, 0u);
  EXPECT_EQ(p->cfgAddress, 500u);
}

TEST_F(Parts, SlotsInTheRowsOfTheirServers) {
  Rows rows({{kNativeId, 3}, {VWinCommBuf::kOwnSpacesTag, 1}});
  VCommParts* two = keep(waiting(plcWord(kNativeId, 0, 1)));
  VCommParts* four = keep(waiting(plcWord(kNativeId, 10, 2)));
  VCommParts* own = keep(waiting(ownLwAddr(100, 1)));
  VCommParts* ownFull = keep(waiting(ownLwAddr(101, 1)));
  VCommParts* noRow = keep(waiting(plcWord(kRemoteId, 0)));
  VCommParts* notWaiting = keep(new VCommParts(plcWord(kNativeId, 20), 1));
  for (VCommParts* p : parts_) p->setWinComBufIndex(rows.get(), rows.n());
  EXPECT_EQ(two->slot, 0);
  EXPECT_EQ(four->slot, 3);
  EXPECT_EQ(two->row, &rows.rows[0]);
  EXPECT_EQ(rows.rows[0].dataSize, 8u);
  EXPECT_EQ(rows.rows[0].filled, 2u);
  EXPECT_EQ(rows.addrs[0][0], two->addr);
  EXPECT_EQ(rows.addrs[0][1], four->addr);
  EXPECT_EQ(own->slot, 0);
  EXPECT_EQ(own->row, &rows.rows[1]);
  // The row of the own spaces holds one address: the second part is not placed and reads 0.
  EXPECT_EQ(ownFull->slot, VCommParts::kNoSlot);
  EXPECT_EQ(ownFull->row, nullptr);
  EXPECT_EQ(rows.rows[1].dataSize, 3u);
  EXPECT_EQ(rows.rows[1].filled, 1u);
  // Without a row of its tag, or not waiting: unchanged.
  EXPECT_EQ(noRow->slot, VCommParts::kWantSlot);
  EXPECT_EQ(notWaiting->slot, VCommParts::kNoSlot);
  EXPECT_EQ(notWaiting->row, nullptr);

  // Values come from the records that the row's block read fills.
  rows.allocate();
  byteio::put_u16le(lwArea() + 200, 0x4242);
  VRegAddr* a = rows.rows[1].addrs;
  EXPECT_EQ(VComObj::TheComObj(a[0])->recvBlockCommDat(a, rows.rows[1].filled, rows.rows[1].data, 1), 1);
  uint16_t v = 0;
  EXPECT_EQ(own->readFromComBuf(&v, sizeof v), 1);
  EXPECT_EQ(v, 0x4242);
  v = 0x1111;
  EXPECT_EQ(ownFull->readFromComBuf(&v, sizeof v), 0);
  EXPECT_EQ(v, 0x1111);
  // A record not read yet holds 0 (status 0).
  uint8_t four8[4] = {9, 9, 9, 9};
  EXPECT_EQ(four->readFromComBuf(four8), 0);
  rows.data[0][3] = 2;  // "not read yet" from a block answer
  EXPECT_EQ(four->readFromComBuf(four8), 2);
}

TEST_F(Parts, NeverPlacedReadsNothing) {
  VCommParts p;
  EXPECT_EQ(p.addr, VRegAddr{});
  EXPECT_EQ(p.slot, VCommParts::kNoSlot);
  uint8_t b[2] = {7, 7};
  EXPECT_EQ(p.readFromComBuf(b), 0);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[1], 7);
}

TEST_F(Parts, AddressFromTheProjectFile) {
  project_builder::Project prj;
  const std::optional<uint32_t> at = project_builder::chainEnd(prj);
  ASSERT_TRUE(at);
  VRegAddr a = plcWord(kNativeId, 1234, 4, 1, 3);
  a.flags = kRegFlagPlcIdStation;
  setPlcId(3, 9);
  const auto raw = a.toBytes();
  const std::string path = board_.path("work/HMI0.hmi");
  ASSERT_TRUE(
      project_builder::writeWithRecords(prj, {{*at, std::vector<uint8_t>(raw.begin(), raw.end())}}, path));
  pfile = std::fopen(path.c_str(), "rb");
  ASSERT_NE(pfile, nullptr);
  VCommParts* p = keep(new VCommParts(static_cast<int>(*at), 1));
  EXPECT_EQ(p->cfgAddress, 1234u);
  EXPECT_EQ(p->cfgStation, 3);
  EXPECT_EQ(p->addr.station, 9);
  EXPECT_EQ(p->addr.count, 4);
  EXPECT_EQ(p->slot, VCommParts::kNoSlot);
  // A record that the file does not hold in full: the all-zero address.
  VCommParts* cut = keep(new VCommParts(static_cast<int>(*at) + 8, 1));
  EXPECT_EQ(cut->addr, VRegAddr{});
  EXPECT_EQ(keep(new VCommParts(-1, 1))->addr, VRegAddr{});
}

}  // namespace
}  // namespace routing_test
