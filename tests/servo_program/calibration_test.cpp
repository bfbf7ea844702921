// The interactive touch calibration against a virtual finger that finds each cross on the frame
// buffer and presses it through a skewed 12-bit raw map.
#include <algorithm>
#include <filesystem>

#include "servo/touch.h"
#include "shared/sram_map.h"
#include "tests/servo_program/program_fixture.h"
#include "tests/support/finger.h"

namespace servo_program_test {
namespace {

using test_support::kSkewedMap;
using test_support::Point;
using test_support::RawMap;
using test_support::VirtualFinger;

using namespace servo;

// Each test plans a virtual finger's touches, runs the real calibration while the finger answers
// its crosses, then compares the touches and the stored touch blocks. A run takes up to ten
// touches: five to compute limits and matrix, then five to verify the result. The block is read
// back from all three copies, so a failed run can be shown to leave each of them as it was. The
// finger's plan is indexed by touch from 0, so indexes 5 to 9 are the verification.
class Calibration : public ProgramBoard {
 protected:
  // The bytes must start at address 0 and reach past the touch block, because the offset is
  // applied here and the decoded result is dereferenced without a check.
  EeTouchBlock blockAt(const std::vector<uint8_t>& bytes) const {
    return *EeTouchBlock::decode(std::span<const uint8_t>(bytes).subspan(SramMap::kTouchBlock));
  }
  // The block in the three places it lives: the launcher's image, SRAM and the EEPROM.
  std::array<EeTouchBlock, 3> stored() const {
    std::vector<uint8_t> shadow(st_.eeprom_shadow.begin(), st_.eeprom_shadow.end());
    return {blockAt(shadow), blockAt(sram(0, 256)), blockAt(file("dev/eeprom"))};
  }
  int calibrate(VirtualFinger& finger, std::string* out) {
    // No test expects -9, so a call that never assigned its result cannot pass for success or
    // failure.
    int rc = -9;
    // The finger must already be running when the calibration starts, since the call waits for its
    // touches; the tests read what it recorded only after it has stopped.
    finger.start();
    *out = console([&] { rc = calibrate_ads7846(st_); });
    finger.stop();
    return rc;
  }
};

TEST_F(Calibration, StoresLimitsMatrixAndThresholdInAllThreeCopies) {
  const int W = 800, H = 480;
  VirtualFinger finger(board_.root(), W, H, kSkewedMap);
  finger.plan(2, {0, 0, 12, 260, true});   // a long press: only its first five samples count
  finger.plan(6, {19, 0, 6, 150, false});  // verification, 19 px off: passes
  finger.plan(9, {0, -19, 6, 150, false});
  // Emptied first so that the requests looked up at the end can only come from this calibration.
  clearLog("ioctl.log");
  std::string out;
  ASSERT_EQ(calibrate(finger, &out), 1) << out;
  EXPECT_NE(out.find("TP adjust success!"), std::string::npos);

  const std::vector<Point> want = {{20, 20},   {780, 460}, {780, 20}, {20, 460}, {780, 460},
                                   {400, 240}, {20, 20},   {780, 20}, {20, 460}, {780, 460}};
  EXPECT_EQ(finger.touched(), want);

  // Limits from the readings at (20, 20) and (780, 460), by the Part's rule.
  const Point a = kSkewedMap.raw({20, 20}), b = kSkewedMap.raw({780, 460});
  // The two crosses stand 20 px inside the edges, so their distance covers W - 40 pixels and is
  // stretched to the full width before halving. Readings of 3700 and 660 on 800 px give 3040 * 800
  // / 760 / 2 = 1600 around a middle of 2180, so the limits are 3780 and 580. Multiplying first
  // keeps the integer division from losing the scale.
  const int dx = ((a.x - b.x) * W / (W - 40)) / 2, mx = (a.x + b.x) / 2;
  const int dy = ((a.y - b.y) * H / (H - 40)) / 2, my = (a.y + b.y) / 2;
  const auto pressures = finger.pressures();
  uint32_t summed = 0;
  for (size_t k = 0; k < 5; ++k) summed += pressures[k];
  // Half the sum of five readings is two and a half times their average: five readings of 100 give
  // 250.
  const uint16_t threshold = uint16_t(summed / 2);

  for (const EeTouchBlock& blk : stored()) {
    EXPECT_EQ(blk.maxX, mx + dx);
    EXPECT_EQ(blk.minX, mx - dx);
    EXPECT_EQ(blk.maxY, my + dy);
    EXPECT_EQ(blk.minY, my - dy);
    EXPECT_TRUE(blk.sumValid());
    EXPECT_EQ(blk.hasThreshold, 1);
    EXPECT_EQ(blk.threshold, threshold);
    // The check is the flag plus both threshold bytes, cut to 8 bits: 250 gives 251, and 0x1FF
    // gives 257, stored as 1.
    EXPECT_EQ(blk.thresholdCheck, uint8_t(1 + (threshold & 0xFF) + (threshold >> 8)));
    for (Point p : {Point{400, 240}, Point{20, 20}, Point{780, 20}, Point{20, 460}, Point{780, 460}}) {
      auto got = blk.matrix.map(kSkewedMap.raw(p));
      ASSERT_TRUE(got);
      // The matrix works in whole pixels, so a rounding error of one is accepted.
      EXPECT_LE(std::abs(got->x - p.x), 1) << p.x << "," << p.y;
      EXPECT_LE(std::abs(got->y - p.y), 1) << p.x << "," << p.y;
    }
  }
  const auto log = lines("log/ioctl.log");
  // Only the presence of each request is checked, not its order.
  for (const std::string& line : std::vector<std::string>{
           "/dev/ads7846 0x5 800", "/dev/ads7846 0x6 480", "/dev/ads7846 0xd 0", "/dev/ads7846 0xe 0",
           "/dev/ads7846 0x3 " + std::to_string(mx + dx), "/dev/ads7846 0xa " + std::to_string(mx - dx),
           "/dev/ads7846 0x4 " + std::to_string(my + dy), "/dev/ads7846 0xb " + std::to_string(my - dy),
           std::string("/dev/ads7846 0xd 1")})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(Calibration, TwentyPixelsOffFailsAndStoresNothing) {
  // Touch 5 is the centre cross and is missed along x; touch 8 is (20, 460) and is missed along y.
  // With the 19 px that pass in the test above, this pins the limit on both axes.
  for (size_t miss : {5u, 8u}) {
    const auto before = stored();
    VirtualFinger finger(board_.root(), 800, 480, kSkewedMap);
    finger.plan(miss, {miss == 5 ? 20 : 0, miss == 5 ? 0 : -20, 6, 150, false});
    std::string out;
    EXPECT_EQ(calibrate(finger, &out), -1);
    EXPECT_NE(out.find("TP adjust fail!"), std::string::npos) << out;
    EXPECT_EQ(out.find("TP adjust success!"), std::string::npos);
    EXPECT_EQ(finger.touched().size(), miss + 1) << "the failing point ends it";
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(Calibration, SmallScreenTargets) {
  resizeScreen(320, 240);
  VirtualFinger finger(board_.root(), 320, 240, kSkewedMap);
  std::string out;
  ASSERT_EQ(calibrate(finger, &out), 1) << out;
  const std::vector<Point> want = {{20, 20},   {300, 220}, {300, 20}, {20, 220}, {300, 220},
                                   {160, 120}, {20, 20},   {300, 20}, {20, 220}, {300, 220}};
  EXPECT_EQ(finger.touched(), want);
  // This point is none of the crosses, so the matrix has to be right between them, and here it
  // must be exact.
  for (const EeTouchBlock& blk : stored())
    EXPECT_EQ(blk.matrix.map(kSkewedMap.raw({100, 50})), (Point{100, 50}));
}

TEST_F(Calibration, MatrixBeyond32BitsFailsLikeDividerZero) {
  const auto before = stored();
  VirtualFinger finger(board_.root(), 800, 480, RawMap{-4, 0, 4000, 0, -6, 3800});
  std::string out;
  EXPECT_EQ(calibrate(finger, &out), -1);
  EXPECT_NE(out.find("tp set matrix error"), std::string::npos) << out;
  // Five touches mean that the run ended at the matrix, before the first verification cross.
  EXPECT_EQ(finger.touched().size(), 5u);
  EXPECT_EQ(stored(), before);
}

TEST_F(Calibration, MissingDeviceStoresNothing) {
  std::filesystem::remove(path("dev/ads7846"));
  const auto before = stored();
  int rc = -9;
  const std::string out = console([&] { rc = calibrate_ads7846(st_); });
  // A missing device is not reported as the -1 of a failed calibration, and the starting -9 would
  // fail here too.
  EXPECT_GE(rc, 0);
  EXPECT_NE(out.find("open file ads7846 error!"), std::string::npos);
  EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace servo_program_test
