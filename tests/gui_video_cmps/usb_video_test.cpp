// The USB camera component: the selection in its main register opens /dev/video0 or /dev/video1
// (or none), every scan captures the next frame of the board's camera file and scales it by nearest
// neighbour into the component's area, a capture error reopens the camera on the same scan, and an
// 8-bit panel shows the frame in grey. The references are drawn here from the camera file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/grey_threshold.h"
#include "platform/board.h"
#include "tests/gui_video_cmps/video_env.h"
#include "tests/support/png_picture.h"
#include "tools/board/board_tool.h"

namespace video_cmp_test {
namespace {

constexpr int kFrameW = 320, kFrameH = 240;
constexpr size_t kFrameBytes = size_t(kFrameW) * kFrameH * 2;

class UsbVideo : public VideoEnv {
 protected:
  void SetUp() override {
    model_ = 100;  // no analogue video: the USB cameras work on every model
    VideoEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(videoCtl, nullptr);
  }
  // A camera of `frames` frames of the moving test pattern at node 0 or 1, described by `conf`
  // appended to board.conf when given.
  void camera(int node, int frames, const std::string& conf = "") {
    std::string error;
    ASSERT_TRUE(board_tool::makeCamera(board_.root(), node, kFrameW, kFrameH, frames, &error)) << error;
    if (!conf.empty())
      std::ofstream(board_.path("board.conf"), std::ios::app) << "video" << node << "=" << conf << "\n";
    board::reload_settings();
  }
  // Frame k of a camera file.
  std::vector<uint8_t> fileFrame(int node, int k) const {
    std::ifstream in(board_.path("dev/video" + std::to_string(node)), std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < (size_t(k) + 1) * kFrameBytes) return {};
    return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(k * kFrameBytes),
                                all.begin() + std::ptrdiff_t((k + 1) * kFrameBytes));
  }
  // The frame scaled to w x h by nearest neighbour: destination pixel x takes the source column
  // x * 320 / w rounded to the nearest, within the frame; rows likewise. With `grey`, each pixel's
  // RGB565 value made grey first.
  static std::vector<uint32_t> scaled(const std::vector<uint8_t>& frame, int w, int h, bool grey) {
    std::vector<uint8_t> g(size_t(kFrameW) * kFrameH);
    if (grey) cvtColor16bitToGray(frame.data(), g.data(), kFrameW * kFrameH);
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y) {
      const int sy = std::min((y * kFrameH + h / 2) / h, kFrameH - 1);
      for (int x = 0; x < w; ++x) {
        const int sx = std::min((x * kFrameW + w / 2) / w, kFrameW - 1);
        const size_t i = size_t(sy) * kFrameW + size_t(sx);
        out.push_back(grey ? g[i] : uint32_t(frame[2 * i] | frame[2 * i + 1] << 8));
      }
    }
    return out;
  }
  static std::vector<uint32_t> pixels(const VCmpBase* c) {
    std::vector<uint32_t> out;
    for (int y = 0; y < c->frame.height(); ++y)
      for (int x = 0; x < c->frame.width(); ++x) out.push_back(uint32_t(c->image.getMemPixel(x, y)));
    return out;
  }
  static void keep(const std::vector<uint32_t>& px, int w, int h, bool grey, const std::string& name) {
    test_support::Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t v : px) {
      const auto c = grey ? std::array<uint8_t, 3>{uint8_t(v), uint8_t(v), uint8_t(v)}
                          : test_support::rgbOf565(static_cast<uint16_t>(v));
      p.rgb.insert(p.rgb.end(), c.begin(), c.end());
    }
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", p));
  }
  // Both kept; true when they are the same.
  static bool same(const VCmpBase* c, const std::vector<uint32_t>& want, bool grey, const std::string& name) {
    const std::vector<uint32_t> got = pixels(c);
    keep(got, c->frame.width(), c->frame.height(), grey, name);
    keep(want, c->frame.width(), c->frame.height(), grey, name + "_reference");
    return got == want;
  }
  // The camera records of log/ioctl.log ("/dev/video0 open", ...).
  std::vector<std::string> cameraRecords() const {
    std::vector<std::string> out;
    for (const std::string& l : logLines("ioctl.log"))
      if (l.rfind("/dev/video", 0) == 0) out.push_back(l);
    return out;
  }
  VCmpUsbVideo* openCamera(int w, int h) {
    openWindow({{pb::kTypeUsbVideo, usb(videoDesc(10, 10, w, h, lwBlock(300, 2, 1)))}});
    return cmp<VCmpUsbVideo>(0);
  }
  void select(int v) {
    setLw(300, v);
    turn();
  }
  static bool blank(const VCmpBase* c) {
    const auto px = pixels(c);
    return std::all_of(px.begin(), px.end(), [](uint32_t v) { return v == 0; });
  }
};

TEST_F(UsbVideo, EachScanShowsTheNextFrameScaledIntoTheArea) {
  camera(0, 3);
  struct Case {
    int w, h;
  } cases[] = {{160, 120}, {200, 90}, {320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    VCmpUsbVideo* const v = openCamera(c.w, c.h);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->isOpen());
    select(1);
    ASSERT_TRUE(v->isOpen());
    // The camera reads its file from the first frame at every open, one frame a capture.
    for (int k = 0; k < 4; ++k) {
      if (k > 0) {
        win_.invalidCount = 0;
        turn();
        EXPECT_NE(win_.invalidCount, 0) << "the new frame is painted";
      }
      const std::string name =
          "usb_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_frame" + std::to_string(k);
      EXPECT_TRUE(same(v, scaled(fileFrame(0, k % 3), c.w, c.h, false), false, name)) << "scan " << k;
    }
    closeWindow();
    EXPECT_EQ(cameraRecords().back(), "/dev/video0 close");
  }
}

TEST_F(UsbVideo, SelectionOneTwoZeroOpensTheFirstCameraThenTheSecondThenNoneAndClearsTheArea) {
  camera(0, 2);
  camera(1, 2);
  VCmpUsbVideo* const v = openCamera(160, 120);
  ASSERT_NE(v, nullptr);
  clearLog("ioctl.log");
  select(1);
  select(2);
  EXPECT_TRUE(same(v, scaled(fileFrame(1, 0), 160, 120, false), false, "usb_second_camera"));
  turn();
  select(0);
  EXPECT_FALSE(v->isOpen());
  EXPECT_TRUE(blank(v)) << "the area is cleared";
  turn();
  EXPECT_EQ(cameraRecords(),
            (std::vector<std::string>{"/dev/video0 open", "/dev/video0 capture 1", "/dev/video0 close",
                                      "/dev/video1 open", "/dev/video1 capture 1", "/dev/video1 capture 0",
                                      "/dev/video1 close"}));
}

TEST_F(UsbVideo, ACameraThatDoesNotOpenShowsNothingUntilTheSelectionChanges) {
  camera(0, 2);  // no camera at /dev/video1
  VCmpUsbVideo* const v = openCamera(160, 120);
  ASSERT_NE(v, nullptr);
  clearLog("ioctl.log");
  testing::internal::CaptureStderr();
  select(2);
  turn();
  turn();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(v->isOpen());
  EXPECT_TRUE(blank(v));
  EXPECT_TRUE(cameraRecords().empty()) << "tried once, not again on every scan";
  select(1);
  EXPECT_TRUE(v->isOpen());
  EXPECT_EQ(cameraRecords(), (std::vector<std::string>{"/dev/video0 open", "/dev/video0 capture 1"}));
}

TEST_F(UsbVideo, AFailedCaptureClosesAndReopensTheCameraOnTheSameScan) {
  camera(0, 2, "320x240,palettes=3,frames=2,fail=capture");
  VCmpUsbVideo* const v = openCamera(160, 120);
  ASSERT_NE(v, nullptr);
  clearLog("ioctl.log");
  testing::internal::CaptureStderr();
  select(1);
  EXPECT_TRUE(v->isOpen()) << "open again after the failed capture";
  EXPECT_EQ(cameraRecords(),
            (std::vector<std::string>{"/dev/video0 open", "/dev/video0 close", "/dev/video0 open"}));
  turn();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cameraRecords().size(), 5u) << "a broken camera is tried once on every scan";
  EXPECT_TRUE(blank(v));
}

TEST_F(UsbVideo, ACameraOfAnotherFrameSizeShowsNothing) {
  camera(0, 2, "160x120,palettes=3,frames=2");
  VCmpUsbVideo* const v = openCamera(160, 120);
  ASSERT_NE(v, nullptr);
  clearLog("ioctl.log");
  select(1);
  EXPECT_TRUE(blank(v));
  // The 320 x 240 capture is refused: closed and opened again.
  EXPECT_EQ(cameraRecords(),
            (std::vector<std::string>{"/dev/video0 open", "/dev/video0 close", "/dev/video0 open"}));
}

TEST_F(UsbVideo, AnEightBitPanelShowsTheFrameInGrey) {
  camera(0, 2);
  afterLoad = [] { system_info.colorBits = 8; };
  VCmpUsbVideo* const v = openCamera(160, 120);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->image.bitsPerPixel, 8);
  select(1);
  EXPECT_TRUE(same(v, scaled(fileFrame(0, 0), 160, 120, true), true, "usb_grey"));
  closeWindow();
  system_info.colorBits = 16;
}

}  // namespace
}  // namespace video_cmp_test
