// The on-screen touch calibration on a simulated board, started as the calibration function key
// starts it, with a virtual finger that finds each cross in the frame buffer and presses it through
// a skewed 12-bit raw map: the first screen, a verification 20 px off that fails and the procedure
// run again, the stored record, the driver requests in their order, and taps mapped afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VTouch.h"
#include "gui/services/VBackLight.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "tests/gui_screen/project_board.h"
#include "tests/support/finger.h"
#include "tools/board/board_tool.h"

namespace screen_test {
namespace {

using test_support::kSkewedMap;
using test_support::VirtualFinger;

constexpr int W = 800, H = 480;

class Calibration : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    system_info.colorBits = 16;
    ASSERT_EQ(KvDispDev.initDev(), 1);
    KvDispDev.initObjMem();
    ASSERT_NE(KvDispDev.image.data, nullptr);
    fd_ = board::open_device(kTouchDevice, O_RDONLY);
    ASSERT_GE(fd_, 0);
    std::ofstream(board_.path("log/ioctl.log"), std::ios::trunc);
    touchRepaintRequest = false;
  }
  void TearDown() override {
    if (fd_ >= 0) board::close_device(fd_);
    KvDispDev.closeDev();
    GlobHmiStatus = 0;
    ProjectBoard::TearDown();
  }
  std::vector<uint8_t> bytes(const std::string& rel, size_t at, size_t n) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    std::vector<uint8_t> b(n);
    in.seekg(std::streamoff(at));
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(n));
    return b;
  }
  uint16_t fbPixel(int x, int y) const {
    const auto b = bytes("dev/fb0", (size_t(y) * W + size_t(x)) * 2, 2);
    return byteio::get_u16le(b.data());
  }
  // The touch device's requests as "request value".
  std::vector<std::string> requests() const {
    std::ifstream in(board_.path("log/ioctl.log"));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      std::istringstream s(l);
      std::string dev, req, val;
      s >> dev >> req >> val;
      if (dev == kTouchDevice) out.push_back(req + " " + val);
    }
    return out;
  }
  int fd_ = -1;
};

// The requests of one run; `verified` verification points read, the edge values as given.
std::vector<std::string> runRequests(int verified, const std::array<int, 4>& edges) {
  std::vector<std::string> r = {"0x5 800", "0x6 480", "0xd 0", "0xe 0", "0xe 0"};
  const char* names[4] = {"0x3 ", "0x4 ", "0xa ", "0xb "};
  for (int i = 0; i < 4; ++i) r.push_back(names[i] + std::to_string(edges[size_t(i)]));
  r.push_back("0xd 1");
  for (int i = 0; i < 3 + verified + 1; ++i) r.push_back("0xe 0");
  return r;
}

TEST_F(Calibration, CrossesRecordRequestsAndTheNewMatrix) {
  // What the launcher keeps behind the record (the pressure threshold) must stay.
  const std::vector<uint8_t> tail = {1, 0x34, 0x12, 0x47};
  for (const char* f : {"dev/eeprom", "dev/sram-mmap"}) {
    std::fstream s(board_.path(f), std::ios::in | std::ios::out | std::ios::binary);
    s.seekp(136);
    s.write(reinterpret_cast<const char*>(tail.data()), 4);
  }
  // As the function key starts it.
  GlobHmiStatus |= kHmiStatusCalibrating;
  VMemory* const target = drawObj.curMem;
  drawObj.readyToCalibrateTouch();
  std::string error;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(board_.root(), board_.path("first_screen.png"), &error)) << error;
  for (int d = -10; d <= 10; ++d) {
    EXPECT_LE(fbPixel(20 + d, 20), 1) << d;
    EXPECT_LE(fbPixel(20, 20 + d), 1) << d;
  }
  EXPECT_EQ(fbPixel(22, 22), 0xFFFF);
  EXPECT_EQ(fbPixel(400, 240), 0xFFFF);
  EXPECT_EQ(drawObj.curMem, target) << "the drawing object's target is given back";

  VirtualFinger finger(board_.root(), W, H, kSkewedMap, VirtualFinger::Records::gui8);
  VirtualFinger::Press off;
  off.dx = 20;
  finger.plan(6, off);  // the second verification point (20, 20)
  finger.start();
  runTouchCalibration(fd_);
  finger.stop();

  // Seven presses of the failed run, then ten; the second run starts at (20, 20) again.
  const auto touched = finger.touched();
  ASSERT_EQ(touched.size(), 17u);
  EXPECT_EQ(touched[7], (test_support::Point{20, 20}));
  EXPECT_EQ(GlobHmiStatus & kHmiStatusCalibrating, 0u);
  EXPECT_TRUE(touchRepaintRequest.load());

  // The record in SRAM and EEPROM, with its sum; what follows it unchanged.
  const auto sram = bytes("dev/sram-mmap", 96, 44), ee = bytes("dev/eeprom", 96, 44);
  EXPECT_EQ(sram, ee);
  uint32_t sum = 0;
  for (int i = 0; i < 36; ++i) sum += sram[size_t(i)];
  EXPECT_EQ(byteio::get_u32le(sram.data() + 36), sum);
  EXPECT_EQ(std::vector<uint8_t>(sram.begin() + 40, sram.end()), tail);
  EXPECT_EQ(VMatrix::decode(sram.data() + 8), VTouch::matrix) << "the new matrix in force";
  const auto a = kSkewedMap.raw({20, 20}), b = kSkewedMap.raw({W - 20, H - 20});
  const int hx = (W * (a.x - b.x) / (W - 40)) / 2, hy = (H * (a.y - b.y) / (H - 40)) / 2;
  const int cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const std::array<int, 4> edges = {cx + hx, cy + hy, cx - hx, cy - hy};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byteio::get_i16le(sram.data() + 2 * i), edges[size_t(i)]) << i;

  // The requests of both runs in order.
  std::vector<std::string> want = runRequests(2, edges);
  const auto second = runRequests(5, edges);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(requests(), want);

  // Taps through the reader now land within a pixel.
  VTouch::resetStates();
  VMsg m;
  while (touchMsgList.take(&m)) {
  }
  VMsg records[kTouchOutRecords];
  int n = 1;
  for (test_support::Point p : {test_support::Point{400, 240}, {13, 470}, {799, 0}, {123, 321}}) {
    const auto raw = kSkewedMap.raw(p);
    ASSERT_TRUE(board_tool::feedTouch(
        board_.root(),
        {{1, int16_t(raw.x), int16_t(raw.y), 10}, {1, int16_t(raw.x), int16_t(raw.y), 11}, {0, 0, 0, 12}}));
    for (int i = 0; i < 3; ++i) {
      VTsEvent e;
      ASSERT_EQ(readDataFromTouchDriver(fd_, &e, n), 1);
      touchStep(fd_, e, records, &n);
    }
    ASSERT_EQ(touchMsgList.take(&m), 1);
    EXPECT_EQ(m.kind, 1);
    EXPECT_LE(std::abs(m.x - p.x), 1) << p.x << "," << p.y;
    EXPECT_LE(std::abs(m.y - p.y), 1) << p.x << "," << p.y;
    ASSERT_EQ(touchMsgList.take(&m), 1);
    EXPECT_EQ(m.kind, 2);
  }
}

// The reader loads the matrix from SRAM: a calibration whose SRAM write fails has failed, and the
// EEPROM is left as it was.
TEST_F(Calibration, FailedSramWriteFailsAndStoresNothing) {
  const auto before = bytes("dev/eeprom", 96, 44);
  std::filesystem::rename(board_.path("dev/sram-mmap"), board_.path("dev/sram-mmap.kept"));
  std::filesystem::create_directory(board_.path("dev/sram-mmap"));
  drawObj.readyToCalibrateTouch();
  VirtualFinger finger(board_.root(), W, H, kSkewedMap, VirtualFinger::Records::gui8);
  finger.start();
  EXPECT_EQ(drawObj.calibrateTouchPoint(fd_), 0);
  finger.stop();
  EXPECT_EQ(finger.touched().size(), 10u) << "every point passed";
  EXPECT_EQ(bytes("dev/eeprom", 96, 44), before);
}

}  // namespace
}  // namespace screen_test
