// The analogue camera's window: the decoder programmed once, the picture's place and settings
// handed to the video control from the component's rectangle and register block, written back to
// the block when the screen opens, followed on the pop-up video window, and taken off the screen
// with the window.
#include <gtest/gtest.h>

#include "gui/screen/VPopUpMWin.h"
#include "tests/gui_video_cmps/video_env.h"

namespace video_cmp_test {
namespace {

// Window 1 stands at (10, 20), 200 x 120.
constexpr int kWinX = 10, kWinY = 20;

class AnalogueVideo : public VideoEnv {
 protected:
  VCmpVideo* openOne(const pb::VideoDesc& d) {
    openWindow({{pb::kTypeVideo, analogue(d)}});
    return cmp<VCmpVideo>(0);
  }
  static int brightness() { return videoCtl->brightness(); }
};

TEST_F(AnalogueVideo, OnlyTheFirstOfTwoProgramsTheDecoderAndTheLastRectangleWins) {
  // What one programming of the decoder writes.
  clearLog("i2c.log");
  VideoCtrl::initDevice();
  const std::vector<std::string> once = logLines("i2c.log");
  ASSERT_FALSE(once.empty());
  clearLog("i2c.log");
  clearLog("ioctl.log");

  openWindow({{pb::kTypeVideo, analogue(videoDesc(10, 10, 100, 80, lwBlock(300, 2)))},
              {pb::kTypeVideo, analogue(videoDesc(120, 20, 60, 40, lwBlock(310, 2)))}});
  VCmpVideo* const first = cmp<VCmpVideo>(0);
  VCmpVideo* const second = cmp<VCmpVideo>(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(VCmpVideo::mustInitVideo);
  EXPECT_EQ(logLines("i2c.log"), once) << "the decoder is programmed by the first component alone";
  const VRect last(120 + kWinX, 20 + kWinY, 60, 40);
  EXPECT_EQ(videoCtl->dispRect(), last);
  EXPECT_EQ(videoCtl->channel(), 0);
  for (VCmpVideo* c : {first, second}) {
    EXPECT_EQ(c->channel, 0);
    EXPECT_EQ(c->brightness, videoCtl->brightness());
    EXPECT_EQ(c->contrast, videoCtl->contrast());
    EXPECT_EQ(c->color, videoCtl->color());
  }
  // The next turn places the picture once, where the second asked.
  EXPECT_TRUE(decoderRequests().empty()) << "requests are applied by the turn";
  videoCtl->playing();
  EXPECT_EQ(decoderRequests(), (std::vector<std::string>{windowRequest(last)}));
}

TEST_F(AnalogueVideo, TheSettingsInForceAreWrittenBackToTheThreeWordsAfterTheChannel) {
  for (int a = 300; a < 305; ++a) setLw(a, 0xEEEE);
  ASSERT_NE(openOne(videoDesc(0, 0, 40, 30, lwBlock(300, 2))), nullptr);
  EXPECT_EQ(lwWords(300, 5), (std::vector<int>{0xEEEE, 224, 32, 72, 0xEEEE}));
}

TEST_F(AnalogueVideo, EachChangedElementGoesToTheVideoControlInItsTurn) {
  VCmpVideo* const v = openOne(videoDesc(0, 0, 40, 30, lwBlock(300, 2)));
  ASSERT_NE(v, nullptr);
  struct Case {
    const char* what;
    std::vector<int> block;                    // LW 300-303
    int channel, brightness, contrast, color;  // the control's afterwards
    uint32_t signs;                            // flagged for the next turn
  } cases[] = {
      {"the values written back", {0, 224, 32, 72}, 0, 224, 32, 72, 0},
      {"brightness", {0, 100, 32, 72}, 0, 100, 32, 72, VideoCtrl::kSignBrightness},
      {"contrast and colour",
       {0, 100, 40, 50},
       0,
       100,
       40,
       50,
       VideoCtrl::kSignContrast | VideoCtrl::kSignColor},
      // Channel 1 keeps its own settings, at their start values: the block's are not new to the
      // component and are not passed again.
      {"channel", {1, 100, 40, 50}, 1, 224, 32, 72, VideoCtrl::kSignChannel},
      {"a setting on channel 1", {1, 100, 40, 60}, 1, 224, 32, 60, VideoCtrl::kSignColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VideoCtrl::updateVideoSign = 0;
    for (int i = 0; i < 4; ++i) setLw(300 + i, c.block[size_t(i)]);
    turn();
    EXPECT_EQ(v->channel, c.block[0]);
    EXPECT_EQ(v->brightness, c.block[1]);
    EXPECT_EQ(v->contrast, c.block[2]);
    EXPECT_EQ(v->color, c.block[3]);
    EXPECT_EQ(videoCtl->channel(), c.channel);
    EXPECT_EQ(videoCtl->brightness(), c.brightness);
    EXPECT_EQ(videoCtl->contrast(), c.contrast);
    EXPECT_EQ(videoCtl->color(), c.color);
    EXPECT_EQ(VideoCtrl::updateVideoSign, c.signs);
  }
}

TEST_F(AnalogueVideo, ABlockThatWasNotReadChangesNothing) {
  // A PLC block of a server that is not reached: its buffer record never holds a valid value.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  VCmpVideo* const v = openOne(videoDesc(0, 0, 40, 30, client_test::plcWord(client_test::kRemoteId, 500, 4)));
  ASSERT_NE(v, nullptr);
  VideoCtrl::updateVideoSign = 0;
  turn();
  turn();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(v->channel, 0);
  EXPECT_EQ(v->brightness, 224);
  EXPECT_EQ(videoCtl->brightness(), 224);
  EXPECT_EQ(videoCtl->contrast(), 32);
  EXPECT_EQ(videoCtl->color(), 72);
  EXPECT_EQ(VideoCtrl::updateVideoSign, 0u) << "no zeros from a block that was not read";
}

TEST_F(AnalogueVideo, ARefusedChannelIsRememberedAndTheWayBackIsNoChange) {
  VCmpVideo* const v = openOne(videoDesc(0, 0, 40, 30, lwBlock(300, 2)));
  ASSERT_NE(v, nullptr);
  turn();
  VideoCtrl::updateVideoSign = 0;
  // Two channels: 5 is refused.
  setLw(300, 5);
  turn();
  EXPECT_EQ(v->channel, 5);
  EXPECT_EQ(videoCtl->channel(), 0);
  EXPECT_EQ(VideoCtrl::updateVideoSign, 0u);
  // Back to 0: the component passes it on, the control is on it already.
  setLw(300, 0);
  turn();
  EXPECT_EQ(v->channel, 0);
  EXPECT_EQ(videoCtl->channel(), 0);
  EXPECT_EQ(VideoCtrl::updateVideoSign, 0u);
}

TEST_F(AnalogueVideo, AWindowPastTheLeftOrTopEdgeIsPushedBackSoThatThePictureStartsThere) {
  struct Case {
    const char* what;
    int cmpX, cmpY, winX, winY;
    int wantWinX, wantWinY;
    VRect want;  // the picture
  } cases[] = {
      {"on the screen", 5, 5, 40, 30, 40, 30, VRect(45, 35, 50, 40)},
      {"30 past the left edge", 0, 10, -30, 20, 0, 20, VRect(0, 30, 50, 40)},
      {"past the left edge, the component inside", 10, 10, -30, 20, -10, 20, VRect(0, 30, 50, 40)},
      {"past the top edge", 5, 5, 50, -15, 50, -5, VRect(55, 0, 50, 40)},
      {"past both", 0, 0, -7, -9, 0, 0, VRect(0, 0, 50, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VCmpVideo* const v = openOne(videoDesc(c.cmpX, c.cmpY, 50, 40, lwBlock(300, 2)));
    ASSERT_NE(v, nullptr);
    const int w = win_.frame.width(), h = win_.frame.height();
    win_.frame = VRect(c.winX, c.winY, w, h);
    for (VideoMode m : {kVideoMoved, kVideoShown}) {
      EXPECT_EQ(v->updateVideoCmp(m), 1);
      EXPECT_EQ(win_.frame, VRect(c.wantWinX, c.wantWinY, w, h));
      EXPECT_EQ(win_.localRect, VRect(0, 0, w, h));
      EXPECT_EQ(videoCtl->dispRect(), c.want);
    }
    // Hidden: off the screen; modes it does not know leave the picture.
    EXPECT_EQ(v->updateVideoCmp(kVideoHidden), 1);
    EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
    for (int m : {-1, 3}) {
      EXPECT_EQ(v->updateVideoCmp(static_cast<VideoMode>(m)), 0);
      EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
    }
    closeWindow();
  }
}

TEST_F(AnalogueVideo, AZoomScalesTheSizeRoundedAndKeepsTheOffsetWithinTheNewFrame) {
  struct Case {
    const char* what;
    VRect cmp, from, to;
    int answer;
    VRect want;
  } cases[] = {
      {"twice", VRect(10, 20, 40, 30), VRect(0, 0, 200, 120), VRect(0, 0, 400, 240), 1,
       VRect(10, 20, 80, 60)},
      // 33 * 250 / 200 = 41.25, 25 * 150 / 120 = 31.25
      {"rounded down", VRect(5, 5, 33, 25), VRect(0, 0, 200, 120), VRect(0, 0, 250, 150), 1,
       VRect(5, 5, 41, 31)},
      // 7 * 300 / 200 = 10.5 rounds up
      {"rounded up", VRect(0, 0, 7, 7), VRect(0, 0, 200, 120), VRect(0, 0, 300, 120), 1, VRect(0, 0, 11, 7)},
      // 32 x 17 wanted, the frame ends at 159 x 99
      {"limited to the frame", VRect(150, 90, 40, 20), VRect(0, 0, 200, 120), VRect(0, 0, 160, 100), 1,
       VRect::fromEdges(150, 90, 159, 99)},
      {"the offset beyond the frame", VRect(150, 90, 40, 20), VRect(0, 0, 200, 120), VRect(0, 0, 100, 60), 1,
       VRect(150, 90, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VCmpVideo* const v =
        openOne(videoDesc(c.cmp.left, c.cmp.top, c.cmp.width(), c.cmp.height(), lwBlock(300, 2)));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->zoomCmpRect(c.from, c.to), c.answer);
    EXPECT_EQ(v->frame, c.want);
    EXPECT_EQ(v->localRect, VRect(0, 0, c.want.width(), c.want.height()));
    closeWindow();
  }
  // An empty rectangle stays as it is.
  VCmpVideo* const v = openOne(videoDesc(10, 10, 0, 0, lwBlock(300, 2)));
  ASSERT_NE(v, nullptr);
  const VRect before = v->frame;
  EXPECT_EQ(v->zoomCmpRect(VRect(0, 0, 200, 120), VRect(0, 0, 400, 240)), 0);
  EXPECT_EQ(v->frame, before);
}

TEST_F(AnalogueVideo, ClosingTheWindowTakesThePictureOffTheScreen) {
  ASSERT_NE(openOne(videoDesc(10, 10, 100, 80, lwBlock(300, 2))), nullptr);
  EXPECT_EQ(videoCtl->dispRect(), VRect(10 + kWinX, 10 + kWinY, 100, 80));
  closeWindow();
  EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
  clearLog("ioctl.log");
  videoCtl->playing();
  EXPECT_EQ(decoderRequests(), (std::vector<std::string>{windowRequest(VideoCtrl::kOffScreen)}));
}

TEST_F(AnalogueVideo, ThePopUpVideoWindowMinimisedRestoredAndZoomedMovesThePicture) {
  // Window 2: a video pop-up at (40, 30), 120 x 90, its camera at (10, 8), 60 x 40.
  pb::WinRecordDesc pop;
  pop.left = 40;
  pop.top = 30;
  pop.right = 159;
  pop.bottom = 119;
  pop.attributes = pb::win_attr::kVideo;
  pop.components.push_back({pb::kTypeVideo,
                            pb::videoRecords(0, videoDesc(10, 8, 60, 40, lwBlock(300, 2)))[0].bytes,
                            std::nullopt});
  openWindow({}, 26, {pop});
  auto* const v = dynamic_cast<VVideoMWin*>(win_.creatSubWin(2, VRect::Zero()));
  ASSERT_NE(v, nullptr);
  ASSERT_NE(dynamic_cast<VCmpVideo*>(v->firstCmp()), nullptr);
  const VRect placed(50, 38, 60, 40);
  EXPECT_EQ(videoCtl->dispRect(), placed);
  EXPECT_EQ(v->minimize(), 1);
  EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
  EXPECT_EQ(v->maximize(), 1);
  EXPECT_EQ(videoCtl->dispRect(), placed);
  // Dragged by its bottom-right corner to twice its frame: twice the size, the same offset.
  curMsg.x = 157;
  curMsg.y = 117;
  ASSERT_EQ(v->readyToZoom(), 1);
  curMsg.x = 277;
  curMsg.y = 207;
  ASSERT_EQ(v->zoom(), 1);
  ASSERT_EQ(v->frame, VRect(40, 30, 240, 180));
  EXPECT_EQ(v->firstCmp()->frame, VRect(10, 8, 120, 80));
  EXPECT_EQ(videoCtl->dispRect(), VRect(50, 38, 120, 80));
  oldTouchMovMsg.clear();
  VMsg::touchMoveStep.store(0);
  v->close();
  EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
}

}  // namespace
}  // namespace video_cmp_test
