// What the video component tests share: the two-state components' window (the real factory over
// builder records, the panel's own words) on a board of a panel model with analogue video, whose
// video control is made as the start-up makes it; the decoder's requests read from the board's
// logs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/display/VCmpVideo.h"
#include "gui/media/VideoCtrl.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/videos.h"

namespace video_cmp_test {

namespace pb = project_builder;

// The two-input models: two channels, the decoder behind /dev/5150a.
inline constexpr int kVideoModel = 7;

inline VRegAddr lwBlock(uint32_t a, uint8_t elemBytes, int16_t count = 4) {
  VRegAddr r = regcomm_test::regAddr(255, elemBytes, a, count, client_test::kNativeId);
  r.addrUnit = 2;
  return r;
}

inline pb::VideoDesc videoDesc(int x, int y, int w, int h, const VRegAddr& reg) {
  pb::VideoDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.reg = reg;
  return d;
}

inline bitmode_test::BitEnv::Writer analogue(const pb::VideoDesc& d) {
  return [d](uint32_t at, uint32_t* end) { return pb::videoRecords(at, d, end); };
}
inline bitmode_test::BitEnv::Writer usb(const pb::VideoDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::usbVideoRecords(at, d, version, end); };
}

class VideoEnv : public bitmode_test::BitEnv {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = model_;
    return o;
  }
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    VideoCtrl::init();
    VCmpVideo::mustInitVideo = true;
  }
  void TearDown() override {
    BitEnv::TearDown();
    // The next test's panel starts without a video control.
    eeHwInfo.setModelCode(100);
    VideoCtrl::init();
    VCmpVideo::mustInitVideo = true;
  }

  void setLw(int a, int v) {
    const auto w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  void clearLog(const std::string& name) const { std::filesystem::remove(board_.path("log/" + name)); }
  // The requests of the decoder's device node, in order.
  std::vector<std::string> decoderRequests() const {
    std::vector<std::string> out;
    for (const std::string& l : logLines("ioctl.log"))
      if (l.rfind("/dev/5150a ", 0) == 0) out.push_back(l.substr(11));
    return out;
  }
  // The display-window request for r as the decoder receives it: top, left, bottom, right, 30, 10
  // as little-endian 16-bit values.
  static std::string windowRequest(const VRect& r) {
    std::string s = "0x0 ";
    static const char* hex = "0123456789abcdef";
    for (int v : {int(r.top), int(r.left), int(r.bottom), int(r.right), 30, 10}) {
      const auto u = static_cast<uint16_t>(v);
      for (uint8_t b : {uint8_t(u & 0xFF), uint8_t(u >> 8)}) {
        s += hex[b >> 4];
        s += hex[b & 15];
      }
    }
    return s;
  }
  std::vector<int> lwWords(int a, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(lw().readLwDat(a + i) & 0xFFFF);
    return out;
  }

  int model_ = kVideoModel;
};

}  // namespace video_cmp_test
