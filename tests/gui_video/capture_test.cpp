/*
 * Opens a simulated camera through the v4l calls, captures from it and closes it, with one
 * v4l_device shared by the fixture's helpers. A test builds a board whose configuration line
 * describes the camera, fills the camera file with test frames, then opens the device and compares
 * return codes, console text, pixels and the logged device requests. The board has to be made
 * before the open, as its configuration decides which step fails and how many frames are reported.
 */
#include <cstring>

#include "gui/media/v4l.h"
#include "platform/video_sim.h"
#include "tests/gui_video/video_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr int kW = 320, kH = 240;
constexpr size_t kFrameBytes = size_t(kW) * kH * 2;

class Capture : public VideoBoard {
 protected:
  void SetUp() override { makeBoard(100); }
  // Runs also after a failed open or after a test that closed the device itself, so v4l_close has
  // to accept a device whose fd is already -1.
  void TearDown() override { v4l_close(&dev_); }
  // A camera at dev/video0 with `frames_in_file` frames of the test pattern, described by `conf`.
  static void camera(int frames_in_file, const std::string& conf) {
    makeBoard(100, "video0=" + conf + "\n");
    ASSERT_TRUE(board::sim::write_test_frames(root_ + "/dev/video0", kW, kH, frames_in_file));
  }
  // k counts from 0 and must be below the number of frames the file was written with; frame 1
  // starts at byte 153600 (320 * 240 * 2).
  static std::vector<uint8_t> fileFrame(int k) {
    const std::vector<uint8_t> all = bytes("dev/video0");
    return std::vector<uint8_t>(all.begin() + long(k * kFrameBytes),
                                all.begin() + long((k + 1) * kFrameBytes));
  }
  // Copies one whole frame from the address the device gives at that moment, so the device must be
  // open.
  std::vector<uint8_t> current() {
    const unsigned char* p = get_frame_address(&dev_);
    return std::vector<uint8_t>(p, p + kFrameBytes);
  }
  int open() { return v4l_open("/dev/video0", &dev_, 32, VIDEO_PALETTE_RGB565, kW, kH); }
  std::vector<std::string> cameraRecords() {
    std::vector<std::string> out;
    // Other nodes may log here too; 12 is the length of the prefix, so "/dev/video0 open" becomes
    // "open".
    for (const std::string& l : lines("log/ioctl.log"))
      if (l.rfind("/dev/video0 ", 0) == 0) out.push_back(l.substr(12));
    return out;
  }

  v4l_device dev_;
};

TEST_F(Capture, AFailedOpenGivesTheStepsCodeAndLeavesNothingOpen) {
  struct Case {
    const char* what;
    const char* conf;  // nullptr: no camera file
    int code;
    const char* perror_text;
  } cases[] = {{"no camera", nullptr, -2, "v4l_open:"},
               {"no capability", "320x240,palettes=3,frames=2,fail=cap", -3, "v4l_get_capability"},
               {"no picture", "320x240,palettes=3,frames=2,fail=pict", -4, "v4l_get_picture"},
               {"palette refused", "320x240,palettes=8:4,frames=2", -5, "v4l_set_palette"},
               {"no buffers", "320x240,palettes=3,frames=2,fail=mbuf", -1, "v4l_get_mbuf"},
               {"no mapping", "320x240,palettes=3,frames=2,fail=map", -9, "v4l_mmap"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.conf == nullptr)
      makeBoard(100);
    else
      camera(2, c.conf);
    CaptureStderr();
    EXPECT_EQ(open(), c.code);
    const std::string err = GetCapturedStderr();
    // perror puts ": " after its text, so the message must start with the table's text and that
    // separator; "v4l_open:" therefore comes out with two colons.
    EXPECT_EQ(err.rfind(std::string(c.perror_text) + ": ", 0), 0u) << err;
    EXPECT_EQ(dev_.fd, -1);
    if (c.conf == nullptr) {
      EXPECT_TRUE(cameraRecords().empty());
    } else {
      EXPECT_EQ(cameraRecords(), (std::vector<std::string>{"open", "close"})) << "closed again";
    }
  }
}

TEST_F(Capture, CapturesAlternateBetweenTwoFramesAndTheAddressFollows) {
  struct Case {
    const char* conf;
    int reported_frames;
    std::vector<int> frames;  // the frame each of four captures fills
  } cases[] = {{"320x240,palettes=3,frames=2", 2, {1, 0, 1, 0}},
               {"320x240,palettes=3,frames=1", 1, {0, 0, 0, 0}},
               {"320x240,palettes=4:3,frames=40", 32, {1, 0, 1, 0}}};
  // With two or more frames the first capture goes to frame 1, then 0, and so on; with a single
  // one it stays at 0. A driver offering 40 frames is reported as 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    camera(3, c.conf);
    CaptureStdout();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(GetCapturedStdout(), "The video device was opened successfully.\n");
    EXPECT_EQ(dev_.mbuf.frames, c.reported_frames);
    std::vector<std::string> want{"open"};
    for (size_t i = 0; i < c.frames.size(); ++i) {
      ASSERT_EQ(get_next_frame(&dev_), 0) << "capture " << i;
      EXPECT_EQ(dev_.frame_current, c.frames[i]);
      EXPECT_EQ(get_frame_address(&dev_), dev_.map + dev_.mbuf.offsets[c.frames[i]]);
      // The file holds three frames, so the fourth capture (i = 3) expects file frame 0 again,
      // whichever buffer it lands in.
      EXPECT_TRUE(current() == fileFrame(int(i % 3)))
          << "capture " << i << " holds frame " << i % 3 << " of the file";
      want.push_back("capture " + std::to_string(c.frames[i]));
    }
    // Each capture must release its frame, or a later one would find it in use and fail with -7.
    EXPECT_EQ(dev_.frame_using[0] + dev_.frame_using[1], 0);
    EXPECT_EQ(cameraRecords(), want);
    v4l_close(&dev_);
    EXPECT_EQ(dev_.fd, -1);
    EXPECT_EQ(cameraRecords().back(), "close");
  }
}

TEST_F(Capture, AFailedCaptureGivesItsCode) {
  struct Case {
    const char* fail;
    int code;
    const char* text;
  } cases[] = {
      {"capture", -8, "v4l_grab_frame: "}, {"sync", -6, "v4l_grab_sync: "}, {"", -7, "get_grab_frame: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    camera(2, std::string("320x240,palettes=3,frames=2") + (*c.fail != 0 ? ",fail=" : "") + c.fail);
    ASSERT_EQ(open(), 0) << "the fault is in the capture, not the open";
    if (*c.fail == 0) dev_.frame_using[1] = 1;  // the frame the capture would fill is still in use
    CaptureStderr();
    EXPECT_EQ(get_next_frame(&dev_), c.code);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.text, 0), 0u) << err;
    if (*c.fail == 0) {
      // The text is compared whole here: no system error follows it, as no device request has
      // failed.
      EXPECT_EQ(err, "get_grab_frame: frame 1 is already used.\n");
    }
  }
}

}  // namespace
