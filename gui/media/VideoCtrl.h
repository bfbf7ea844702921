// The video control: the one object through which video components and windows reach the panel's
// analogue video inputs. Requests are only stored and flagged; the main loop calls playing() once
// per turn, which applies the flagged changes to the decoder, so a burst of requests within one turn
// costs one chip access each.
#pragma once

#include <array>
#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"

// Analogue video channels by panel model code: 2 on the two-input models, 4 on the quad-view models
// that have cameras, 0 (no video) on every other.
extern const std::array<uint32_t, 256> videoChannels;

// The control of the two-input decoder; DovVideoCtrl drives the four-channel one. Created once by
// init() and never destroyed.
class VideoCtrl : public VKvGui {
 public:
  // Pending changes in updateVideoSign.
  static constexpr uint32_t kSignRect = 1;
  static constexpr uint32_t kSignBrightness = 2;
  static constexpr uint32_t kSignContrast = 4;
  static constexpr uint32_t kSignColor = 8;
  static constexpr uint32_t kSignChannel = 16;
  // Settings arrays: one entry per channel, the last for the quad view.
  static constexpr int kSettingSlots = 5;

  VideoCtrl();

  // Applies the pending changes; called by the main loop on every turn while videoCtl is set.
  virtual void playing();
  // Selects a camera: 0 <= ch < curVideoChs. A refused or unchanged value changes nothing.
  virtual void updateChannel(int ch);

  // Sets curVideoChs for the panel model and creates videoCtl when the model has video (a
  // DovVideoCtrl on the quad-view models); leaves it null otherwise.
  static void init();
  // Programs the decoder of the panel model (the start-up tables or writes). The first video
  // component calls it.
  static void initDevice();

  // Store and flag a change; the settings act on the current channel's entry and are ignored while
  // no channel is selected.
  void updateDispRect(const VRect& r);
  void updateBrightness(int v);
  void updateContrast(int v);
  void updateColor(int v);

  // What is stored: the current channel (-1 none yet), the display rectangle and the settings of
  // the current channel (channel 0's while none is selected).
  int channel() const { return channel_; }
  const VRect& dispRect() const { return rect_; }
  int brightness() const { return brightness_[slot()]; }
  int contrast() const { return contrast_[slot()]; }
  int color() const { return color_[slot()]; }

  // The channel count of this panel, and the bit set of pending changes that both kinds share.
  static int curVideoChs;
  static uint32_t updateVideoSign;

  // The rectangle that keeps the picture off the visible screen: 1 x 1 at (-1, -1).
  static constexpr VRect kOffScreen = VRect(-1, -1, 1, 1);

 protected:
  int slot() const { return channel_ < 0 ? 0 : channel_; }
  // Stores v in the current channel's entry of a settings array and flags it.
  void updateSetting(int* settings, int v, uint32_t sign);
  // Last for both kinds: the display rectangle, sent only when it is not empty.
  void applyRect();

  int channel_ = -1;
  VRect rect_ = kOffScreen;
  int brightness_[kSettingSlots];
  int contrast_[kSettingSlots];
  int color_[kSettingSlots];
};

// The control of the four-channel decoder: channel curVideoChs (4) is the quad view, and channel
// switches are paced at least 11 ticks apart.
class DovVideoCtrl : public VideoCtrl {
 public:
  void playing() override;
  void updateChannel(int ch) override;

 private:
  uint32_t lastSwitch_ = 0;  // timer_info of the last channel switch
};

// Null on a panel without video input: the main loop then drives no video and the component
// factory builds no video component.
extern VideoCtrl* videoCtl;
