// Battery SRAM on a simulated board: the access rule, the settings check word, the clock copy and
// the small settings accessors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "gui/registers/VInComObj.h"
#include "gui/registers/VSysRegs.h"
#include "platform/path_check.h"
#include "platform/wall_clock.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace regcomm_test {
namespace {

class SramSpace : public RegcommBoard {};

// A model with a small SRAM, so the far end of the device is cheap to reach.
class SramSmallModel : public RegcommBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 52;
    return o;
  }
};

TEST_F(SramSmallModel, RangeIsCutToTheModelsSram) {
  ASSERT_EQ(panelModel(), 52);  // loaded from the board's hardware block
  const int S = VInComObj::sramSize();
  ASSERT_EQ(S, 32768);
  struct Case {
    int offset;
    int length;
    int result;
    bool overflow;  // message 14
  };
  for (const Case& c : std::vector<Case>{
           {S - 4, 10, 4, false},
           {S - 10, 10, 10, false},
           {S, 10, 0, true},
           {S + 100, 1, 0, true},
           {0, S, S, false},
           {0, S + 1, S, false},
           {-2, 4, 0, true},  // a negative offset passes "offset < S" but is refused
           {10, -1, 0, true},
           {INT32_MAX, INT32_MAX, 0, true},
           {1000, 0, 0, false},
       }) {
    VPLCErrInfo::clearErrorInfo(14);
    std::vector<uint8_t> buf(static_cast<size_t>(c.length > 0 ? std::min(c.length, S + 1) : 1) + 8, 0xA5);
    EXPECT_EQ(VInComObj::readSRAM(buf.data(), c.offset, c.length), c.result) << c.offset << "+" << c.length;
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(14), c.overflow ? 1 : 0) << c.offset << "+" << c.length;
    EXPECT_EQ(buf[static_cast<size_t>(c.result)], 0xA5) << "read past the moved bytes";
  }
  // Writes are cut the same way and never grow the device.
  const std::vector<uint8_t> data(10, 0x5A);
  EXPECT_EQ(VInComObj::writingSRamData(data.data(), S - 4, 10), 4);
  EXPECT_EQ(sramBytes(S - 4, 10), std::vector<uint8_t>(4, 0x5A));
  EXPECT_EQ(VInComObj::writingSRamData(data.data(), -4, 10), 0);
}

TEST_F(SramSpace, ModelWithoutSramRefusesEverything) {
  eeHwInfo.setModelCode(130);
  uint8_t b[4];
  EXPECT_EQ(VInComObj::readSRAM(b, 600, 2), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(14), 1);
}

TEST_F(SramSpace, MissingDeviceRetriesFiveTimes) {
  ASSERT_EQ(std::remove(sramPath().c_str()), 0);
  uint8_t b[2];
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VInComObj::readSRAM(b, 600, 2), -1);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 38);  // four sleeps of 10 ms between five opens
  EXPECT_LT(ms, 500);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
  EXPECT_EQ(VInComObj::writeSRAM(b, 600, 2), -1);
  // The register path reports the failure too, for reads and writes.
  EXPECT_EQ(lw().readShareMem(regAddr(255, 2, 10010, 1), b), 0);
  EXPECT_EQ(lw().writeShareMem(regAddr(255, 2, 10010, 1), b), 0);
  EXPECT_EQ(lw().readShareMem(regAddr(255, 2, 100, 1), b), 1);  // the segment is unaffected
}

TEST_F(SramSpace, TheDeviceKeptOpenIsTheOneAtItsPath) {
  // The device stays open between accesses; whatever happens at its path, an access sees the
  // device that is there now, as one that opened it afresh would.
  const std::vector<uint8_t> size = sramBytes(0, 1 << 20);
  ASSERT_FALSE(size.empty());
  const auto device = [&](uint8_t fill) {
    std::vector<uint8_t> b(size.size(), fill);
    const std::string made = sramPath() + ".new";
    std::ofstream(made, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return made;
  };
  struct Case {
    const char* change;
    std::function<void()> act;
    int result;        // of a two-byte read at 600
    uint8_t byte;      // what it read
    bool deviceError;  // message 20
  };
  const std::vector<Case> cases = {
      {"written by another program",
       [&] {
         putSram(600, {0x11, 0x11});
       },
       2, 0x11, false},
      {"replaced", [&] { std::filesystem::rename(device(0x22), sramPath()); }, 2, 0x22, false},
      {"moved away, a folder in its place",
       [&] {
         std::filesystem::rename(sramPath(), sramPath() + ".kept");
         std::filesystem::create_directory(sramPath());
       },
       -1, 0, true},
      {"moved back",
       [&] {
         std::filesystem::remove(sramPath());
         std::filesystem::rename(sramPath() + ".kept", sramPath());
       },
       2, 0x22, false},
      {"removed", [&] { std::filesystem::remove(sramPath()); }, -1, 0, true},
      {"made again", [&] { std::filesystem::rename(device(0x33), sramPath()); }, 2, 0x33, false},
      {"removed and made again in place",
       [&] {
         std::filesystem::remove(sramPath());
         std::filesystem::rename(device(0x44), sramPath());
       },
       2, 0x44, false},
      {"emptied in place", [&] { std::filesystem::resize_file(sramPath(), 0); }, 0, 0, false},
  };
  uint8_t b[2] = {0, 0};
  ASSERT_EQ(VInComObj::readSRAM(b, 600, 2), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.act();
    VPLCErrInfo::clearErrorInfo(20);
    b[0] = b[1] = 0;
    EXPECT_EQ(VInComObj::readSRAM(b, 600, 2), c.result);
    EXPECT_EQ(b[0], c.byte);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), c.deviceError ? 1 : 0);
  }
  // A write goes to the device at the path too.
  std::filesystem::rename(device(0), sramPath());
  ASSERT_EQ(VInComObj::writingSRamData(b, 600, 2), 2);
  const uint8_t w[2] = {0x5A, 0xA5};
  EXPECT_EQ(VInComObj::writingSRamData(w, 600, 2), 2);
  EXPECT_EQ(sramBytes(600, 2), (std::vector<uint8_t>{0x5A, 0xA5}));
}

// Once a main loop counts turns, the device kept open is checked against its path once a turn:
// what is at the path is read from the next turn on.
TEST_F(SramSpace, TheDevicePathIsLookedAtOnceATurn) {
  struct EveryUseAgain {
    ~EveryUseAgain() { board::path_check_every_use(); }
  } restore;
  uint8_t b[2] = {0, 0};
  ASSERT_EQ(VInComObj::readSRAM(b, 600, 2), 2);
  uint64_t before = VInComObj::sramPathLooks();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VInComObj::readSRAM(b, 600, 2), 2);
  EXPECT_EQ(VInComObj::sramPathLooks() - before, 4u) << "no turns yet: every access looks";

  board::path_check_turn();
  before = VInComObj::sramPathLooks();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VInComObj::readSRAM(b, 600, 2), 2);
  EXPECT_EQ(VInComObj::sramPathLooks() - before, 1u);

  const std::vector<uint8_t> size = sramBytes(0, 1 << 20);
  ASSERT_FALSE(size.empty());
  const std::string made = sramPath() + ".new";
  {
    const std::vector<uint8_t> fill(size.size(), 0x66);
    std::ofstream(made, std::ios::binary)
        .write(reinterpret_cast<const char*>(fill.data()), static_cast<std::streamsize>(fill.size()));
  }
  std::filesystem::rename(made, sramPath());
  board::path_check_turn();
  ASSERT_EQ(VInComObj::readSRAM(b, 600, 2), 2);
  EXPECT_EQ(b[0], 0x66);
  std::filesystem::remove(sramPath());
  board::path_check_turn();
  VPLCErrInfo::clearErrorInfo(20);
  EXPECT_EQ(VInComObj::readSRAM(b, 600, 2), -1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(20), 1);
}

TEST_F(SramSpace, CheckWordOfTheGuardedBytes) {
  // A fresh board holds zeros at 530-551: the word of twenty zero bytes is 0.
  EXPECT_EQ(VInComObj::checkSram(), 1);
  // A byte changed behind the upkeep's back makes the word stale; checkSram repairs it.
  putSram(SramMap::kCheckedFirst, {0x01});
  EXPECT_EQ(VInComObj::checkSram(), 0);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwCheckWord) & 0xFFFF, 0xEB23);
  EXPECT_EQ(sramBytes(SramMap::kCheckWord, 2), (std::vector<uint8_t>{0x23, 0xEB}));
  EXPECT_EQ(VInComObj::checkSram(), 1);
}

TEST_F(SramSpace, OneWordWriteRenewsTheWordAtOnceTheWholeBlockDoesNot) {
  const int16_t v = 0x1234;
  ASSERT_EQ(lw().writeLwDat(sysreg::kLwBeepOption, &v), 1);  // byte 536
  uint8_t g[20] = {};
  g[4] = 0x34;
  g[5] = 0x12;
  EXPECT_EQ(lw().readLwDat(sysreg::kLwCheckWord) & 0xFFFF, VInComObj::settingsCheckWord(g));
  EXPECT_EQ(VInComObj::checkSram(), 1);

  std::vector<uint8_t> block(VInComObj::kAppendInfSize);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(VInComObj::setSramAppendInf(block.data()), 1);
  EXPECT_EQ(sramBytes(SramMap::kAppendInfo, block.size()), block);
  EXPECT_EQ(VInComObj::checkSram(), 0);
  EXPECT_EQ(VInComObj::checkSram(), 1);
  std::vector<uint8_t> back(VInComObj::kAppendInfSize);
  ASSERT_EQ(VInComObj::getSramAppendInf(back.data()), 1);
  EXPECT_EQ(back, block);
}

TEST_F(SramSpace, ClockCopyFromABrokenDownTime) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  t.tm_wday = 5;  // a Friday
  ASSERT_EQ(VLwObj::setLWRtcTime(t), 1);
  const int want[7] = {9, 7, 14, 5, 3, 2027, 5};
  const std::vector<uint8_t> raw = sramBytes(SramMap::kClockCopy, 14);
  ASSERT_EQ(raw.size(), 14u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(raw[2 * i] | (raw[2 * i + 1] << 8), want[i]) << "word " << i;
    EXPECT_EQ(lw().readLwDat(sysreg::kLwClockCopy + i), want[i]) << "LW " << 10000 + i;
  }
  // Stored from the tick, not through the register path: the clocks are left alone.
  EXPECT_TRUE(logLines("clock.log").empty());
}

// The tick's clock copy reads the programs' wall clock: stepped to a day of 2031, the copy shows it
// while the host's clock stays where it is.
TEST_F(SramSpace, ClockCopyFollowsTheSteppedWallClock) {
  std::tm want{};
  want.tm_year = 2031 - 1900;
  want.tm_mon = 6;
  want.tm_mday = 4;
  want.tm_hour = 10;
  want.tm_min = 20;
  want.tm_sec = 30;
  want.tm_isdst = -1;
  const std::time_t target = std::mktime(&want);
  ASSERT_NE(target, std::time_t(-1));
  ASSERT_TRUE(board::sim::step_wall_clock((int64_t(target) - int64_t(std::time(nullptr))) * 1000000));
  const int rc = VLwObj::setLWRtcTime();
  ASSERT_TRUE(board::sim::step_wall_clock(0));
  ASSERT_EQ(rc, 1);
  EXPECT_LT(std::time(nullptr), target);
  // The second may have turned between the step and the copy.
  EXPECT_GE(lw().readLwDat(sysreg::kLwClockCopy), 30);
  EXPECT_LE(lw().readLwDat(sysreg::kLwClockCopy), 31);
  const int rest[6] = {20, 10, 4, 7, 2031, want.tm_wday};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(lw().readLwDat(sysreg::kLwClockCopy + 1 + i), rest[i]) << "LW " << 10001 + i;
}

TEST_F(SramSpace, SettingsOfTheEepromShadow) {
  putSram(SramMap::kBacklightCur, {0x34, 0x82});
  putSram(SramMap::kContrastCur, {0xFF, 0xFF});
  putSram(SramMap::kAudioVolume, {0xEC, 0xFF});  // 30 - 50
  EXPECT_EQ(VInComObj::getCurBrightness(), 0x8234);
  EXPECT_EQ(VInComObj::getCurContrast(), 0xFFFF);
  EXPECT_EQ(VInComObj::getCurAudVol(), 30);

  std::vector<uint8_t> net(VInComObj::kEeComInfSize);
  for (size_t i = 0; i < net.size(); ++i) net[i] = static_cast<uint8_t>(200 - i);
  ASSERT_EQ(VInComObj::setEeComInf(net.data()), 1);
  EXPECT_EQ(sramBytes(SramMap::kNetBlock, net.size()), net);
  std::vector<uint8_t> back(net.size());
  ASSERT_EQ(VInComObj::getEeComInf(back.data()), 1);
  EXPECT_EQ(back, net);
}

}  // namespace
}  // namespace regcomm_test
