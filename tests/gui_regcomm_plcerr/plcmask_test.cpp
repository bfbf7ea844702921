// The PLC mask: station masks of native ports 0 and 1, the port mask, the PLC-id table, and the
// copies between the working registers, the record and battery SRAM.
#include <vector>

#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VPlcMask.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm_plcerr/plcerr_board.h"

namespace plcerr_test {
namespace {

class PlcMaskTest : public PlcErrBoard {
 protected:
  void SetUp() override {
    PlcErrBoard::SetUp();
    if (HasFatalFailure()) return;
    mask().clear();
  }
  static VPlcMask& mask() { return VExComObj::PlcMask; }
  // The stored word LW `lw` straight from the SRAM file.
  uint16_t storedWord(int lwAddr) {
    const auto off = SramMap::lwOffset(lwAddr);
    EXPECT_TRUE(off.has_value());
    const auto b = sramBytes(*off, 2);
    return b.size() == 2 ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : 0xDEAD;
  }
};

TEST_F(PlcMaskTest, StationBitMasksOnlyThatNativeStation) {
  setLw(sysreg::kLwPlcMask, 1 << 5);
  EXPECT_EQ(mask().check(), 1);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 5)), 1);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 4)), 0);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 1, 5)), 0);  // port 1 has its own mask
  EXPECT_EQ(mask().isMasked(plcReg(2, 0, 5)), 0);          // station masks are this panel's only
  EXPECT_EQ(mask().isMasked(0), 0);
  // Port 1: station 200 is bit 8 of LW 9280 + 12.
  setLw(sysreg::kLwPlcMask + 16 + 12, 1 << 8);
  EXPECT_EQ(mask().check(), 1);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 1, 200)), 1);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 200)), 0);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 5)), 1);
}

TEST_F(PlcMaskTest, PortBitMasksEveryRegisterOfThePort) {
  setLw(sysreg::kLwPanelMask, 1 << 3);
  setLw(sysreg::kLwPanelMask + 15, 1 << 15);  // port 255
  mask().check();
  EXPECT_EQ(mask().isMasked(3), 1);
  EXPECT_EQ(mask().isMasked(255), 1);
  EXPECT_EQ(mask().isMasked(2), 0);
  for (int bad : {-1, 256}) EXPECT_EQ(mask().isMasked(bad), 0);
  for (int server : {kNativeId, 2, 200}) {
    EXPECT_EQ(mask().isMasked(plcReg(server, 3, 0)), 1) << server;
    EXPECT_EQ(mask().isMasked(plcReg(server, 3, 77)), 1) << server;
    EXPECT_EQ(mask().isMasked(plcReg(server, 4, 0)), 0) << server;
  }
}

TEST_F(PlcMaskTest, PlcIdTableRedirectsStationIndexes) {
  setLw(sysreg::kLwPlcIdTable + 2, 12);
  setLw(sysreg::kLwPlcIdTable + 15, 0x1234);  // the low byte is the station
  mask().check();
  EXPECT_EQ(mask().plcId(2), 12);
  EXPECT_EQ(mask().plcId(15), 0x34);
  EXPECT_EQ(mask().plcId(0), 0);
  // Indexes without an entry stand for themselves.
  for (int i : {16, 200, -1}) EXPECT_EQ(mask().plcId(i), i);
}

TEST_F(PlcMaskTest, CheckStoresAChangeAndLoadRestoresIt) {
  EXPECT_EQ(mask().check(), 0);  // all clear, nothing to store
  setLw(sysreg::kLwPlcMask, 1 << 5);
  setLw(sysreg::kLwPlcMask + 31, 0x8000);
  setLw(sysreg::kLwPanelMask + 1, 0x0002);
  setLw(sysreg::kLwPlcIdTable + 2, 12);
  ASSERT_EQ(mask().check(), 1);
  EXPECT_EQ(mask().check(), 0);  // taken already
  EXPECT_EQ(storedWord(sysreg::kLwStoredPlcMask), 1 << 5);
  EXPECT_EQ(storedWord(sysreg::kLwStoredPlcMask + 31), 0x8000);
  EXPECT_EQ(storedWord(sysreg::kLwStoredPanelMask + 1), 0x0002);
  EXPECT_EQ(storedWord(sysreg::kLwStoredPlcIdTable + 2), 12);

  // A restart: the working words are gone, the record is fresh.
  for (int w = sysreg::kLwPlcMask; w < sysreg::kLwPlcMask + 32; ++w) setLw(w, 0);
  for (int w = sysreg::kLwPanelMask; w < sysreg::kLwPanelMask + 32; ++w) setLw(w, 0);
  mask().clear();
  EXPECT_EQ(mask().load(), 1);
  EXPECT_EQ(lwWord(sysreg::kLwPlcMask), 1 << 5);
  EXPECT_EQ(lwWord(sysreg::kLwPlcMask + 31), 0x8000);
  EXPECT_EQ(lwWord(sysreg::kLwPanelMask + 1), 0x0002);
  EXPECT_EQ(lwWord(sysreg::kLwPlcIdTable + 2), 12);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 5)), 1);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 1, 255)), 1);
  EXPECT_EQ(mask().isMasked(17), 1);
  EXPECT_EQ(mask().plcId(2), 12);
  EXPECT_EQ(mask().check(), 0);
}

TEST_F(PlcMaskTest, RecordBytesAreLittleEndianBitsAtTheirOffsets) {
  setLw(sysreg::kLwPlcMask + 16, 0x0100);  // port 1, station 8
  setLw(sysreg::kLwPanelMask, 0x0008);     // port 3
  setLw(sysreg::kLwPlcIdTable + 1, 0x0B0A);
  mask().check();
  uint8_t rec[VPlcMask::kSize];
  mask().getBytes(rec);
  std::vector<uint8_t> want(VPlcMask::kSize, 0);
  want[VPlcMask::kStationMask1 + 1] = 0x01;
  want[VPlcMask::kPortMask] = 0x08;
  want[VPlcMask::kPlcIdTable + 2] = 0x0A;
  want[VPlcMask::kPlcIdTable + 3] = 0x0B;
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + VPlcMask::kSize), want);
}

TEST_F(PlcMaskTest, InitClearsRecordStoredAndWorkingCopies) {
  setLw(sysreg::kLwPlcMask + 3, 0x00F0);
  setLw(sysreg::kLwPlcIdTable, 9);
  mask().check();
  mask().init();
  EXPECT_EQ(lwWord(sysreg::kLwPlcMask + 3), 0);
  EXPECT_EQ(lwWord(sysreg::kLwPlcIdTable), 0);
  EXPECT_EQ(storedWord(sysreg::kLwStoredPlcMask + 3), 0);
  EXPECT_EQ(storedWord(sysreg::kLwStoredPlcIdTable), 0);
  EXPECT_EQ(mask().plcId(0), 0);
}

TEST_F(PlcMaskTest, UnreadableWorkingWordsAreNoChange) {
  setLw(sysreg::kLwPlcMask, 1 << 5);
  mask().check();
  lw().mapShareMem(nullptr);  // every access refused now
  EXPECT_EQ(mask().check(), 0);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 5)), 1);
  EXPECT_EQ(mask().load(), 0);
  EXPECT_EQ(mask().isMasked(plcReg(kNativeId, 0, 5)), 1);
}

}  // namespace
}  // namespace plcerr_test
