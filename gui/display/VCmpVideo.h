// The video components. VCmpVideo is the window of an analogue camera: it draws nothing itself but
// tells the video control where the decoder must place the picture and which channel, brightness,
// contrast and colour the four elements of its main register ask for. VCmpUsbVideo shows a USB
// camera: it captures a frame on every scan and scales it into its own area.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/components/VCmpMessage.h"
#include "gui/media/v4l.h"

class VCmpVideo : public VCmpMessage {
 public:
  // The main register's four elements: channel, brightness, contrast, colour.
  static constexpr int kElements = 4;
  static constexpr int kMaxBytes = kElements * 4;

  // The first one built programs the decoder. Places the picture on its screen rectangle on
  // channel 0 and writes the settings in force back to elements 1-3 of the main register.
  explicit VCmpVideo(int recordOffset);
  // The picture off the screen.
  ~VCmpVideo() override;

  // Each element that changed goes to the video control, which applies it on the next turn. 1.
  int isRefreshCmp() override;
  // Shown or moved: the picture follows the component (its window pushed back onto the screen at
  // a negative edge); hidden: the picture off the screen. 1; 0 for another mode.
  int updateVideoCmp(VideoMode mode) override;
  // The size scaled from one window frame to the other, the offset kept: 1; 0 when empty.
  int zoomCmpRect(const VRect& from, const VRect& to) override;

  // Set until the first component has programmed the decoder.
  inline static bool mustInitVideo = true;

  // The values last passed to the video control.
  int channel = 0;
  int brightness = 0;
  int contrast = 0;
  int color = 0;

 private:
  void writeSettingsBack();
};

class VCmpUsbVideo : public VCmpMessage {
 public:
  // The frame the cameras are asked for.
  static constexpr int kFrameWidth = 320;
  static constexpr int kFrameHeight = 240;
  static constexpr int kDepth = 32;
  static constexpr int kPalette = VIDEO_PALETTE_RGB565;
  // Bytes of the record between its head and its display controls.
  static constexpr int kSkippedBytes = 16;
  static constexpr int kControlAt = 8 + 16 + kSkippedBytes;

  explicit VCmpUsbVideo(int recordOffset);
  ~VCmpUsbVideo() override;

  // The selection polled (a change opens the selected camera or closes it), then the next frame
  // captured and scaled into the memory; a failed capture reopens the camera at once. 1.
  int isRefreshCmp() override;

  // Camera i (0: "/dev/video0", 1: "/dev/video1") opened for RGB565 frames of 320 x 240: true
  // when it opened.
  bool openDev(int i);
  // The open camera closed and the memory cleared.
  void closeDev();
  bool isOpen() const { return dev.fd >= 0; }

  v4l_device dev;

 private:
  // The camera the selection names (0 or 1), -1 for none.
  int selectedCamera() const;
  // The current frame scaled into the memory: false when the frame lies outside the mapping.
  bool showFrame();

  std::vector<uint8_t> grey_;  // the frame in grey, on panels of 8 bits
};
