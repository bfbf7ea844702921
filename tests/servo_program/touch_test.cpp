// The touch block codec, the matrix in 64-bit arithmetic, the averaging read of one touch and the
// start-up hand-over of a stored calibration to the driver.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>

#include "platform/board.h"
#include "servo/touch.h"
#include "shared/sram_map.h"
#include "shared/touch_block.h"
#include "tests/servo_program/program_fixture.h"
#include "tests/support/finger.h"
#include "tools/board/board_tool.h"

namespace servo_program_test {
namespace {

using test_support::kSkewedMap;
using test_support::Point;
using test_support::RawMap;
using test_support::VirtualFinger;

using namespace servo;

TEST(TouchBlock, FieldsAtTheirBytesWithSumAndThresholdCheck) {
  EeTouchBlock b;
  b.maxX = 0x0102;
  b.maxY = 0x0304;
  b.minX = 0x0506;
  b.minY = 0x0708;
  b.matrix = {-2, 3, -400000, 5, -6, 7, -8};
  b.seal();
  b.setThreshold(0x01F4);
  std::array<uint8_t, EeTouchBlock::kSize> bytes{};
  b.encode(bytes);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[7], 0x07);
  EXPECT_EQ(bytes[8], 0xFE);  // An = -2
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[32], 0xF8);  // Divider = -8
  uint32_t sum = 0;
  for (size_t i = 0; i < 36; ++i) sum += bytes[i];
  EXPECT_EQ(bytes[36] | bytes[37] << 8 | bytes[38] << 16 | uint32_t(bytes[39]) << 24, sum);
  EXPECT_EQ(bytes[40], 1);
  EXPECT_EQ(bytes[41], 0xF4);
  EXPECT_EQ(bytes[42], 0x01);
  EXPECT_EQ(bytes[43], uint8_t(1 + 0xF4 + 0x01));
  auto back = EeTouchBlock::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_TRUE(back->sumValid());
  EXPECT_TRUE(back->thresholdValid());
  back->thresholdCheck ^= 1;
  EXPECT_FALSE(back->thresholdValid());
  back->matrix.Cn += 1;
  EXPECT_FALSE(back->sumValid());
  EXPECT_FALSE(EeTouchBlock::decode(std::span<const uint8_t>(bytes).first(43)));
}

TEST(TouchBlock, FreshBoardCarriesAValidIdentityBlock) {
  const auto ee = board_tool::eepromImage(100, 800, 480);
  auto b = EeTouchBlock::decode(std::span<const uint8_t>(ee).subspan(SramMap::kTouchBlock));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->sumValid());
  EXPECT_EQ(b->matrix.map({123, 456}), (Point{123, 456}));
}

TEST(TouchMatrixTest, ProductsPass32BitsAndCoefficientsMustFit) {
  // A 12-bit skewed map on an 800 x 480 screen: An * x passes 32 bits.
  const std::array<Point, 3> screen{{{780, 20}, {20, 460}, {780, 460}}};
  std::array<Point, 3> raw{};
  for (size_t i = 0; i < 3; ++i) raw[i] = kSkewedMap.raw(screen[i]);
  auto m = TouchMatrix::fromPoints(screen, raw);
  ASSERT_TRUE(m);
  EXPECT_GT(std::abs(int64_t(m->An) * 4000), int64_t(INT32_MAX));
  for (Point p : {Point{400, 240}, Point{20, 20}, Point{799, 0}, Point{0, 479}})
    EXPECT_EQ(m->map(kSkewedMap.raw(p)), p) << p.x << "," << p.y;

  // Axes running against the screen put the offset term past 32 bits: refused like Divider 0.
  const RawMap reversed{-4, 0, 4000, 0, -6, 3800};
  for (size_t i = 0; i < 3; ++i) raw[i] = reversed.raw(screen[i]);
  EXPECT_FALSE(TouchMatrix::fromPoints(screen, raw));
  TouchMatrix untouched{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(setCalibrationMatrix(screen, raw, untouched), -1);
  EXPECT_EQ(untouched, (TouchMatrix{1, 2, 3, 4, 5, 6, 7}));

  // Collinear readings.
  raw = {{{100, 100}, {200, 200}, {300, 300}}};
  EXPECT_FALSE(TouchMatrix::fromPoints(screen, raw));
  Point out{9, 9};
  EXPECT_EQ(getDisplayPoint(out, {1, 1}, TouchMatrix{}), -1);
  EXPECT_EQ(out, (Point{9, 9}));
  // Truncation towards zero.
  EXPECT_EQ((TouchMatrix{1, 0, 0, 0, -1, 0, 2}).map({7, 7}), (Point{3, -3}));
}

TEST(TouchMatrixTest, LimitsFromTheTwoCornerReadings) {
  // 800 wide: d = ((A - B) * 800 / 760) / 2, m = (A + B) / 2.
  // x: d = (3500 * 800 / 760 = 3684) / 2 = 1842 around 2050; y: -3818 / 2 = -1909 around 1950, the
  // divisions truncating towards zero.
  const TouchLimits l = touch_limits({3800, 200}, {300, 3700}, 800, 480);
  EXPECT_EQ(l.maxX, 3892);
  EXPECT_EQ(l.minX, 208);
  EXPECT_EQ(l.maxY, 41);
  EXPECT_EQ(l.minY, 3859);
  EXPECT_EQ(verify_points(320, 240),
            (std::array<Point, 5>{{{160, 120}, {20, 20}, {300, 20}, {20, 220}, {300, 220}}}));
  EXPECT_EQ(matrix_points(320, 240), (std::array<Point, 3>{{{300, 20}, {20, 220}, {300, 220}}}));
}

class TouchRead : public ProgramBoard {
 protected:
  void SetUp() override {
    ProgramBoard::SetUp();
    fd_ = board::open_device(kTouchDev, O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    board::close_device(fd_);
    ProgramBoard::TearDown();
  }
  void feed(const std::vector<board_tool::RawTouchSample>& s) {
    std::string error;
    ASSERT_TRUE(board_tool::feedRawTouch(board_.root(), s, &error)) << error;
  }
  int fd_ = -1;
};

TEST_F(TouchRead, LongPressAveragesTheFirstFiveAndPressureSkipsTheFirst) {
  clearLog("gpio.log");
  feed({{1, 100, 1000, 5000},
        {1, 102, 1002, 300},
        {1, 104, 1004, 310},
        {1, 106, 1006, 320},
        {1, 108, 1008, 330},
        {1, 3000, 3000, 9999},
        {1, 3000, 3000, 9999},
        {0, 0, 0, 0}});
  std::optional<TouchReading> r;
  const std::string out = console([&] { r = GetTouchInf(st_, fd_, 5); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->raw, (Point{104, 1004}));
  EXPECT_EQ(r->pressure, (300u + 310 + 320 + 330) / 4);
  // The first sample sounded the long beep (model 100: GPIO 95), once.
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"gpio 0.95 1", "gpio 0.95 0"}));
  // One sample: no pressure.
  feed(board_tool::rawPressSamples(50, 60, 700, 3));
  r = GetTouchInf(st_, fd_, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->raw, (Point{50, 60}));
  EXPECT_EQ(r->pressure, 0u);
}

TEST_F(TouchRead, TouchEndingBeforeAnySumIsRedone) {
  feed({{0, 0, 0, 0}});
  feed({{1, 0, 40, 100}, {1, 0, 40, 100}, {0, 0, 0, 0}});  // x sums to 0
  feed(board_tool::rawPressSamples(70, 80, 100, 2));
  std::optional<TouchReading> r;
  const std::string out = console([&] { r = GetTouchInf(st_, fd_, 5); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->raw, (Point{70, 80}));
  size_t redo = 0;
  for (size_t p = out.find("redo"); p != std::string::npos; p = out.find("redo", p + 1)) ++redo;
  EXPECT_EQ(redo, 2u) << out;
}

void stop_on_alarm(int) { request_stop(); }

TEST_F(TouchRead, AStopEndsAWaitingRead) {
  // The stop comes from a signal handler, as SIGTERM's does, while the read waits for a touch.
  struct sigaction sa {
  }, old{};
  sa.sa_handler = stop_on_alarm;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
  itimerval t{};
  t.it_value.tv_usec = 300000;
  ASSERT_EQ(::setitimer(ITIMER_REAL, &t, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  std::optional<TouchReading> r = GetTouchInf(st_, fd_, 5);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::sigaction(SIGALRM, &old, nullptr);
  clear_stop();
  EXPECT_FALSE(r);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
}

class StoredCalibration : public ProgramBoard {
 protected:
  void setBlock(const EeTouchBlock& b) {
    std::array<uint8_t, EeTouchBlock::kSize> bytes{};
    b.encode(bytes);
    std::copy(bytes.begin(), bytes.end(), st_.eeprom_shadow.begin() + SramMap::kTouchBlock);
  }
  EeTouchBlock block() const {
    return *EeTouchBlock::decode(std::span<const uint8_t>(st_.eeprom_shadow).subspan(SramMap::kTouchBlock));
  }
};

TEST_F(StoredCalibration, ValidBlockGivesTheDriverLimitsAndThreshold) {
  struct Case {
    bool threshold_stored;
    bool check_right;
    bool sum_right;
  } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const auto& c : cases) {
    EeTouchBlock b = block();
    b.maxX = 3900;
    b.maxY = 150;
    b.minX = 210;
    b.minY = 3850;
    b.seal();
    b.setThreshold(275);
    if (!c.threshold_stored) b.hasThreshold = 0;
    if (!c.check_right) b.thresholdCheck ^= 0x10;
    if (!c.sum_right) b.sum ^= 1;
    setBlock(b);
    clearLog("ioctl.log");
    int rc = -5;
    const std::string out = console([&] { rc = apply_touch_calibration(st_); });
    if (!c.sum_right) {
      EXPECT_EQ(rc, 0);
      EXPECT_NE(out.find("tp_info error. re_adjust!"), std::string::npos);
      EXPECT_TRUE(lines("log/ioctl.log").empty());
      continue;
    }
    EXPECT_EQ(rc, 1);
    std::vector<std::string> want = {"/dev/ads7846 0x5 800", "/dev/ads7846 0x6 480", "/dev/ads7846 0x3 3900",
                                     "/dev/ads7846 0x4 150", "/dev/ads7846 0xa 210", "/dev/ads7846 0xb 3850",
                                     "/dev/ads7846 0xd 1"};
    const bool threshold = c.threshold_stored && c.check_right;
    if (threshold) want.push_back("/dev/ads7846 0x40044102 275");
    EXPECT_EQ(lines("log/ioctl.log"), want);
    EXPECT_EQ(out.find("tp_info presV:275") != std::string::npos, threshold) << out;
  }
  std::filesystem::remove(path("dev/ads7846"));
  int rc = 0;
  const std::string out = console([&] { rc = apply_touch_calibration(st_); });
  EXPECT_EQ(rc, 0) << "the last block had a wrong sum";
  setBlock([&] {
    EeTouchBlock b = block();
    b.seal();
    return b;
  }());
  const std::string missing = console([&] { rc = apply_touch_calibration(st_); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(missing.find("open file ads7846 error!"), std::string::npos);
}

}  // namespace
}  // namespace servo_program_test
