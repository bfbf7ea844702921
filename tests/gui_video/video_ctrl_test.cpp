/*
 * Drives the video control on a board folder and judges it by the traces left there: log/i2c.log,
 * log/ioctl.log and the register image dev/i2c-42. Most tests call start(), store requests through
 * the update calls, and let playing() carry out what is pending. The control, the tick in
 * timer_info and the pending flags in VideoCtrl::updateVideoSign are global, so the tests set the
 * tick by hand and empty a log just before the step they measure.
 */
#include <cstdio>

#include "gui/base/VTimer.h"
#include "gui/media/VideoCtrl.h"
#include "gui/media/VideoDecoder.h"
#include "tests/gui_video/video_fixture.h"

namespace {

// The chip writes of log/i2c.log as they went out, in order.
struct Write {
  int slave;
  std::vector<int> bytes;
  bool operator==(const Write&) const = default;
};
class VideoControl : public VideoBoard {
 protected:
  // A panel of the model with its control made and the decoder programmed, the logs empty.
  static void start(int model) {
    // The model code must be in place before init(), which makes a control or leaves videoCtl null
    // according to it; hence the null check before the decoder is programmed.
    makeBoard(model);
    VideoCtrl::init();
    if (videoCtl != nullptr) VideoCtrl::initDevice();
    // Past the first pacing of the quad decoder's channel switch, which counts from tick 0.
    timer_info = 100;
    // Programming the decoder writes to this log as well. Left in, those writes would upset the
    // checks for an empty list and for the position of a write.
    clearLog("i2c.log");
    clearLog("ioctl.log");
  }
  void TearDown() override {
    // The panel of the next test starts on a model without video.
    eeHwInfo.setModelCode(100);
    VideoCtrl::init();
  }
  static std::vector<Write> writes() {
    std::vector<Write> out;
    for (const std::string& l : lines("log/i2c.log")) {
      unsigned slave = 0;
      int used = 0;
      // sscanf returns 1 as soon as the slave number is read, even when the word after it is not
      // "write". Only %n, reached after a full match, moves used away from 0, so other records are
      // skipped here.
      if (std::sscanf(l.c_str(), "slave 0x%x write%n", &slave, &used) != 1 || used == 0) continue;
      Write w{int(slave), {}};
      std::istringstream in(l.substr(size_t(used)));
      for (std::string h; in >> h;) w.bytes.push_back(int(std::stoul(h, nullptr, 16)));
      if (w.bytes.size() > 1) out.push_back(w);  // a read's address bytes are no writes
    }
    return out;
  }
  static Write quad(int page, int reg, int v) { return {0x42, {page, reg, v}}; }
  static Write two(int reg, int v) { return {0x5C, {reg, v}}; }
  // Where a write stands in the list; -1 when it is not there, -2 when it is there more than once.
  static int indexOf(const std::vector<Write>& ws, const Write& w) {
    int at = -1;
    for (size_t i = 0; i < ws.size(); ++i) {
      if (!(ws[i] == w)) continue;
      // A repeated write answers -2, so a caller's check for an index of at least 0 demands
      // exactly one occurrence.
      if (at >= 0) return -2;
      at = int(i);
    }
    return at;
  }
  // The image holds 256 bytes a page: page 1, register 0x28 is byte 296. at() throws when the file
  // is missing or too short, instead of reading past its end.
  static uint8_t reg(int page, int r) { return bytes("dev/i2c-42").at(size_t(page * 256 + r)); }
};

TEST_F(VideoControl, TheModelDecidesWhetherAndWhichControlExists) {
  struct Case {
    int model;
    int channels;
    bool exists;
    bool quad;
  } cases[] = {{35, 4, true, true},    {231, 4, true, true},  {7, 2, true, false},   {10, 2, true, false},
               {96, 2, true, false},   {97, 2, true, false},  {32, 0, false, false}, {230, 0, false, false},
               {100, 0, false, false}, {11, 0, false, false}, {0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    EXPECT_EQ(videoChannels[size_t(c.model)], uint32_t(c.channels));
    eeHwInfo.setModelCode(uint8_t(c.model));
    VideoCtrl::init();
    EXPECT_EQ(VideoCtrl::curVideoChs, c.channels);
    ASSERT_EQ(videoCtl != nullptr, c.exists);
    // Without a control there is nothing to dereference below.
    if (!c.exists) continue;
    EXPECT_EQ(dynamic_cast<DovVideoCtrl*>(videoCtl) != nullptr, c.quad);
    EXPECT_EQ(videoCtl->channel(), -1);
    EXPECT_EQ(videoCtl->dispRect(), VideoCtrl::kOffScreen);
    EXPECT_EQ(videoCtl->dispRect(), VRect::fromEdges(-1, -1, -1, -1));
    EXPECT_EQ((std::vector<int>{videoCtl->brightness(), videoCtl->contrast(), videoCtl->color()}),
              (std::vector<int>{224, 32, 72}))
        << "what the decoder is programmed with";
    EXPECT_EQ(VideoCtrl::updateVideoSign, 0u);
  }
}

TEST_F(VideoControl, ATurnAppliesChannelThenBrightnessThenColourOnceEach) {
  struct Case {
    int model;
    Write channel_last;  // the last write of the channel switch
    Write brightness, colour;
  } cases[] = {{7, two(0x00, 0x02), two(0x09, 100), two(0x0A, 50)},
               {35, quad(1, 0x28, 0x03), quad(0, 0x1A, 100), quad(0, 0x18, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    start(c.model);
    timer_info = 1000;
    videoCtl->updateChannel(1);
    videoCtl->updateBrightness(100);
    videoCtl->updateColor(50);
    EXPECT_TRUE(writes().empty()) << "requests are only stored";
    videoCtl->playing();
    const std::vector<Write> ws = writes();
    const int ch = indexOf(ws, c.channel_last), b = indexOf(ws, c.brightness), k = indexOf(ws, c.colour);
    EXPECT_GE(ch, 0);
    // With ch at least 0, a brightness write that is missing (-1) or repeated (-2) fails here too,
    // not only one in the wrong order.
    EXPECT_GT(b, ch);
    EXPECT_GT(k, b);
    EXPECT_EQ(size_t(k), ws.size() - 1) << "no contrast, no rectangle";
    EXPECT_EQ(VideoCtrl::updateVideoSign, 0u);
    clearLog("i2c.log");
    videoCtl->playing();
    EXPECT_TRUE(writes().empty()) << "nothing pending, nothing written";
  }
}

TEST_F(VideoControl, TheQuadViewTakesItsOwnSettingsToEveryChannel) {
  start(35);
  timer_info = 500;
  videoCtl->updateChannel(4);
  videoCtl->updateBrightness(0x1F0);  // the chip takes the low byte
  videoCtl->updateContrast(40);
  videoCtl->playing();
  const std::vector<Write> ws = writes();
  for (int i = 0; i < 4; ++i) {
    // Bit 0x80 marks a camera that is shown. Position 2 is register 0x20 and reads 0x82 here,
    // while a camera that is not shown reads its bare number.
    EXPECT_EQ(int(reg(1, 0x10 + 8 * i)), 0x80 + i) << "the quad view shows every camera";
    // Each channel's settings lie 16 registers apart: brightness of channel 2 is at 0x0A + 32 =
    // 0x2A. The stored 0x1F0 reaches the chip as 0xF0.
    EXPECT_GE(indexOf(ws, quad(0, 0x0A + 16 * i, 0xF0)), 0) << "brightness of channel " << i;
    EXPECT_GE(indexOf(ws, quad(0, 0x09 + 16 * i, 40)), 0) << "contrast of channel " << i;
  }
  EXPECT_EQ(int(reg(0, 0x81)), 0x7F);
  EXPECT_EQ(videoCtl->brightness(), 0x1F0);
  // The quad view's settings are its own: a single camera keeps what it had.
  timer_info = 600;
  // No playing() follows: the getters answer for the requested channel at once, before anything is
  // written.
  videoCtl->updateChannel(2);
  EXPECT_EQ(videoCtl->brightness(), 224);
  EXPECT_EQ(videoCtl->contrast(), 32);
}

TEST_F(VideoControl, ChannelSwitchesOfTheQuadDecoderAreMoreThanTenTicksApart) {
  start(35);
  timer_info = 200;
  videoCtl->updateChannel(1);
  videoCtl->playing();
  EXPECT_EQ(int(reg(1, 0x18)), 0x81) << "the first switch at once";
  // The last switch was at tick 200, so tick 210 is exactly ten later and still waits; 211 is the
  // first that passes.
  struct Step {
    uint32_t tick;
    bool switched;
  } steps[] = {{203, false}, {205, false}, {210, false}, {211, true}};
  // Requested once, outside the loop. The channel flag stays set through the refused turns, and
  // that alone makes the turn at 211 switch.
  videoCtl->updateChannel(3);
  for (const Step& s : steps) {
    timer_info = s.tick;
    // A different value on each turn, so that each has a new brightness to send: 203 gives 0xCB,
    // 211 gives 0xD3.
    videoCtl->updateBrightness(int(s.tick) & 0xFF);
    clearLog("i2c.log");
    videoCtl->playing();
    EXPECT_EQ(int(reg(1, 0x28)), s.switched ? 0x83 : 0x03) << "tick " << s.tick;
    EXPECT_EQ((VideoCtrl::updateVideoSign & VideoCtrl::kSignChannel) != 0, !s.switched) << "tick " << s.tick;
    // The settings do not wait for the pacing: they go to the channel now current.
    EXPECT_GE(indexOf(writes(), quad(0, 0x3A, int(s.tick) & 0xFF)), 0) << "tick " << s.tick;
  }
}

TEST_F(VideoControl, RefusedChannelsAndSettingsWithoutAChannelChangeNothing) {
  // Two channels allow 0 and 1. The quad decoder also takes 4, its quad view, so its first refused
  // number is 5.
  struct Case {
    int model;
    std::vector<int> refused;
  } cases[] = {{7, {2, -1, 3}}, {35, {5, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    start(c.model);
    videoCtl->updateBrightness(100);
    videoCtl->updateContrast(10);
    videoCtl->updateColor(20);
    EXPECT_EQ(VideoCtrl::updateVideoSign, 0u) << "no channel selected yet";
    EXPECT_EQ(videoCtl->brightness(), 224);
    // Select a valid channel and let the turn clear its flag, so that a flag seen in the loop
    // below can only come from a refused request.
    videoCtl->updateChannel(0);
    videoCtl->playing();
    clearLog("i2c.log");
    for (int ch : c.refused) {
      videoCtl->updateChannel(ch);
      EXPECT_EQ(videoCtl->channel(), 0) << ch;
      EXPECT_EQ(VideoCtrl::updateVideoSign, 0u) << ch;
    }
    videoCtl->updateChannel(0);
    EXPECT_EQ(VideoCtrl::updateVideoSign, 0u) << "the same channel again";
    videoCtl->playing();
    EXPECT_TRUE(writes().empty());
  }
}

TEST_F(VideoControl, AnEmptyRectangleIsStoredButNeverSent) {
  start(7);
  // Edges are inclusive, so equal edges still hold one pixel: kOffScreen, with -1 on all four
  // sides, is not empty and is sent.
  struct Step {
    VRect rect;
    bool sent;
  } steps[] = {{VRect::fromEdges(10, 20, 329, 259), true},
               {VRect::fromEdges(10, 20, 329, 259), false},   // unchanged: not flagged
               {VRect::fromEdges(330, 20, 329, 259), false},  // left > right
               {VRect::fromEdges(10, 300, 329, 259), false},  // top > bottom
               {VRect::fromEdges(0, 0, 99, 79), true},
               {VideoCtrl::kOffScreen, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.rect.left) + "," + std::to_string(s.rect.top) + "-" +
                 std::to_string(s.rect.right) + "," + std::to_string(s.rect.bottom));
    clearLog("ioctl.log");
    videoCtl->updateDispRect(s.rect);
    EXPECT_EQ(videoCtl->dispRect(), s.rect);
    videoCtl->playing();
    EXPECT_EQ(lines("log/ioctl.log").size(), s.sent ? 1u : 0u);
    // A flag left by an empty rectangle would linger into later turns, so it has to go even when
    // no request was made.
    EXPECT_EQ(VideoCtrl::updateVideoSign, 0u) << "cleared whether sent or not";
  }
  clearLog("ioctl.log");
  // The rectangle stored last is kOffScreen, so this one counts as a change and is sent again. The
  // loop only counted requests; here the content is compared.
  videoCtl->updateDispRect(VRect::fromEdges(10, 20, 329, 259));
  videoCtl->playing();
  EXPECT_EQ(lines("log/ioctl.log"), (std::vector<std::string>{"/dev/5150a 0x0 14000a00030149011e000a00"}));
}

}  // namespace
