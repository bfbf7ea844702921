/*
 * Turns stored picture requests into decoder accesses. An update method drops a request that
 * changes nothing, else it keeps the value and sets a bit in updateVideoSign; playing() takes the
 * bits one by one and calls the decoder with the values stored by then. init() has to run first,
 * since curVideoChs bounds the accepted channel numbers and the model decides which control is
 * created.
 */
#include "gui/media/VideoCtrl.h"

#include <array>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VTimer.h"
#include "gui/media/VideoDecoder.h"
#include "shared/panel_models.h"

namespace {

// What the decoders are programmed with at start, so the stored settings match the chip.
constexpr int kInitBrightness = 224;
constexpr int kInitContrast = 32;
constexpr int kInitColor = 72;
// Ticks that must pass (more than this) between two channel switches of the quad decoder.
constexpr uint32_t kSwitchTicks = 10;

constexpr std::array<uint32_t, 256> channelTable() {
  std::array<uint32_t, 256> t{};
  for (size_t m = 0; m < t.size(); ++m) t[m] = uint32_t(panel::analogVideoChannels(int(m)));
  return t;
}

// A channel below curVideoChs gets its own setting. The quad view's number sends its one setting
// to all inputs: with 4 channels, ch = 4 writes settings[4] to channels 0 to 3.
void applyQuad(void (*adjust)(int, unsigned char), int ch, const int* settings) {
  if (ch < VideoCtrl::curVideoChs) {
    adjust(ch, static_cast<unsigned char>(settings[ch]));
    return;
  }
  for (int i = 0; i < VideoCtrl::curVideoChs; ++i) adjust(i, static_cast<unsigned char>(settings[ch]));
}

bool take(uint32_t sign) {
  if ((VideoCtrl::updateVideoSign & sign) == 0) return false;
  VideoCtrl::updateVideoSign &= ~sign;
  return true;
}

}  // namespace

const std::array<uint32_t, 256> videoChannels = channelTable();

VideoCtrl* videoCtl = nullptr;
int VideoCtrl::curVideoChs = 0;
uint32_t VideoCtrl::updateVideoSign = 0;

VideoCtrl::VideoCtrl() {
  for (int i = 0; i < kSettingSlots; ++i) {
    brightness_[i] = kInitBrightness;
    contrast_[i] = kInitContrast;
    color_[i] = kInitColor;
  }
}

void VideoCtrl::init() {
  const int model = panelModel();
  // A model code outside 0 to 255 counts as a panel without video, so it never indexes the table.
  curVideoChs = model >= 0 && model < 256 ? int(videoChannels[size_t(model)]) : 0;
  updateVideoSign = 0;
  // Created once per run; only a test that starts the panel again finds one.
  delete videoCtl;
  videoCtl = nullptr;
  if (curVideoChs == 0) return;
  if (panel::quadVideoDecoder(model))
    videoCtl = new DovVideoCtrl;
  else
    videoCtl = new VideoCtrl;
}

void VideoCtrl::initDevice() {
  if (panel::quadVideoDecoder(panelModel()))
    init_tw2835();
  else
    initVideo();
}

void VideoCtrl::updateChannel(int ch) {
  // As unsigned, -1 becomes a huge number, so one comparison refuses both ends.
  if (unsigned(ch) >= unsigned(curVideoChs) || ch == channel_) return;
  channel_ = ch;
  updateVideoSign |= kSignChannel;
}

void VideoCtrl::updateDispRect(const VRect& r) {
  if (r == rect_) return;
  rect_ = r;
  updateVideoSign |= kSignRect;
}

void VideoCtrl::updateSetting(int* settings, int v, uint32_t sign) {
  // Before a channel is chosen channel_ is -1 and would index in front of the array.
  if (channel_ < 0 || settings[channel_] == v) return;
  settings[channel_] = v;
  updateVideoSign |= sign;
}

void VideoCtrl::updateBrightness(int v) { updateSetting(brightness_, v, kSignBrightness); }
void VideoCtrl::updateContrast(int v) { updateSetting(contrast_, v, kSignContrast); }
void VideoCtrl::updateColor(int v) { updateSetting(color_, v, kSignColor); }

void VideoCtrl::applyRect() {
  if (!take(kSignRect)) return;
  // The bit is already taken, so an empty rectangle is dropped here and not tried again next turn.
  if (!rect_.isEmpty()) adjustVideoRect(rect_);
}

void VideoCtrl::playing() {
  if (take(kSignChannel)) adjustVideoChannel(channel_);
  if (take(kSignBrightness)) adjustVideoBringhtness(brightness_[channel_]);
  if (take(kSignContrast)) adjustVideoContrast(contrast_[channel_]);
  if (take(kSignColor)) adjustVideoColor(color_[channel_]);
  applyRect();
}

void DovVideoCtrl::updateChannel(int ch) {
  // Unlike the base class this lets ch equal to curVideoChs through: of 4 channels, 4 is the quad
  // view and 5 is refused.
  if (unsigned(ch) > unsigned(curVideoChs) || ch == channel_) return;
  channel_ = ch;
  updateVideoSign |= kSignChannel;
}

void DovVideoCtrl::playing() {
  if ((updateVideoSign & kSignChannel) != 0) {
    const uint32_t now = timer_info;
    // The unsigned difference holds across a counter wrap: from 0xFFFFFFFA to 5 is 11 ticks,
    // enough. When it is too early the bit stays set, and a later turn switches to the channel
    // stored by then.
    if (now - lastSwitch_ > kSwitchTicks) {
      lastSwitch_ = now;
      if (channel_ < curVideoChs)
        OnlyOneCh(channel_);
      else
        AllCh();
      updateVideoSign &= ~kSignChannel;
    }
  }
  if (take(kSignBrightness)) applyQuad(adjustDovVideoBright, channel_, brightness_);
  if (take(kSignContrast)) applyQuad(adjustDovVideoContrast, channel_, contrast_);
  if (take(kSignColor)) applyQuad(adjustDovVideoColor, channel_, color_);
  applyRect();
}
