// The demo's screen "Video", reached through the screens menu: a USB camera on LW 3500 (1 the
// camera at dev/video0, 2 the one at dev/video1, 0 none) with keys selecting 1, 2 and 0; an
// analogue camera's window on the block LW 3510-3513 (channel, brightness, contrast, colour); and a
// key opening the pop-up video window 126, whose title bar gives it an icon in the task bar and
// which holds an analogue camera's window on LW 3520-3523. The analogue windows show a picture
// only on panel models with video inputs; elsewhere they are empty placeholders. A key that is
// disabled until LB 3500 is set shows the touch lamp's refused press. Shared by the demo
// writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_motion.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/videos.h"
#include "tools/projectbuilder/windows.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::video {

inline constexpr uint16_t kWin = 125;
inline constexpr uint16_t kPopUpWin = 126;
inline constexpr uint32_t kColour = 0xE71C;  // light grey: the labels read on it

inline constexpr uint32_t kCameraLw = 3500;  // the USB camera's selection
inline constexpr uint32_t kAnalogueLw = 3510;
inline constexpr uint32_t kPopUpLw = 3520;

// The USB camera, the 320 x 240 frame scaled into it.
inline constexpr int kCameraX = 40, kCameraY = 50, kCameraW = 280, kCameraH = 210;
// The keys writing 1, 2 and 0 into the selection, and the key opening the pop-up.
inline constexpr int kKeysY = 340, kKeyStep = 100;
inline constexpr int32_t kSelections[3] = {1, 2, 0};
inline constexpr int kPopUpKeyX = 400;
// A key writing 1 into LW 3501, enabled only while LB 3500 is set (so at first it refuses a press).
inline constexpr int kLockedKeyX = 520;
inline constexpr uint32_t kLockedLw = 3501, kUnlockLb = 3500;
// The analogue camera's window.
inline constexpr int kAnalogueX = 400, kAnalogueY = 90, kAnalogueW = 260, kAnalogueH = 196;

// The pop-up video window (screen coordinates) and its title bar and camera window inside it.
inline constexpr int kPopUpX = 200, kPopUpY = 100, kPopUpW = 150, kPopUpH = 110;
inline constexpr int kTitleH = 24;
inline constexpr int kPopUpCameraX = 10, kPopUpCameraY = 30, kPopUpCameraW = 130, kPopUpCameraH = 70;
inline constexpr uint32_t kPopUpColour = 0x4A69;

// Four words from `word` on, one element each.
inline VRegAddr videoBlock(uint32_t word) {
  VRegAddr a = lwWord(word);
  a.count = 4;
  return a;
}

inline pb::VideoDesc usbCamera() {
  pb::VideoDesc d;
  d.left = kCameraX;
  d.top = kCameraY;
  d.right = kCameraX + kCameraW - 1;
  d.bottom = kCameraY + kCameraH - 1;
  d.reg = lwWord(kCameraLw);
  return d;
}

inline pb::VideoDesc analogueCamera(int x, int y, int w, int h, uint32_t word) {
  pb::VideoDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.reg = videoBlock(word);
  return d;
}

inline int selectKeyX(int i) { return kCameraX + i * kKeyStep; }

// A key writing v into the camera selection.
inline pb::WordSetDesc selectKey(int i) {
  pb::WordSetDesc d = motion::stepButton(selectKeyX(i), true, kCameraLw, kKeysY);
  const int32_t v = kSelections[i];
  const std::u16string text = v == 0 ? u"OFF" : (v == 1 ? u"CAM 1" : u"CAM 2");
  d.face.texts = {text, text};
  d.mode = 0;  // writes its constant
  d.p = {v, 0, 0, 0};
  return d;
}

inline pb::WordSetDesc lockedKey() {
  pb::WordSetDesc d = motion::stepButton(kLockedKeyX, true, kLockedLw, kKeysY);
  d.face.texts = {u"LOCKED", u"LOCKED"};
  d.mode = 0;
  d.p = {1, 0, 0, 0};
  d.control.enable.emplace();
  d.control.enable->flags = 0x01 | 0x04;  // while the bit is on
  d.control.enable->reg = lbBit(kUnlockLb);
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kCameraX, kCameraY, kCameraW, kCameraH, u"USB camera\rLW 3500: 1 video0, 2 video1, 0 none"),
      labelBelow(selectKeyX(0), kKeysY, motion::kKeyW, motion::kKeyH, u"LW 3500\r:= 1"),
      labelBelow(selectKeyX(1), kKeysY, motion::kKeyW, motion::kKeyH, u"LW 3500\r:= 2"),
      labelBelow(selectKeyX(2), kKeysY, motion::kKeyW, motion::kKeyH, u"LW 3500\r:= 0"),
      labelBelow(kAnalogueX, kAnalogueY, kAnalogueW, kAnalogueH,
                 u"analogue camera (video models)\rLW 3510-13: channel, light, contrast, colour"),
      labelBelow(kPopUpKeyX, kKeysY, motion::kKeyW, motion::kKeyH, u"pop-up video\rwindow 126"),
      labelBelow(kLockedKeyX, kKeysY, motion::kKeyW, motion::kKeyH, u"LW 3501 := 1\rneeds LB 3500"),
  };
}

// The pop-up video window: a title bar (the task bar's icon shows it) over an analogue camera's
// window on LW 3520-3523.
inline pb::WinRecordDesc popUp(int32_t v, uint32_t* next, std::vector<pb::RawRecord>* records) {
  pb::WinRecordDesc w;
  w.left = kPopUpX;
  w.top = kPopUpY;
  w.right = kPopUpX + kPopUpW - 1;
  w.bottom = kPopUpY + kPopUpH - 1;
  w.brushStyle = 1;
  w.brushFore = w.brushBack = kPopUpColour;
  w.attributes = pb::win_attr::kVideo;
  w.components.push_back(functionKey(v, 0, 0, kPopUpW, kTitleH, 519, 0, u"VIDEO 3520", next, records));
  const pb::VideoDesc cam =
      analogueCamera(kPopUpCameraX, kPopUpCameraY, kPopUpCameraW, kPopUpCameraH, kPopUpLw);
  w.components.push_back(placedComponent(pb::kTypeVideo, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::videoRecords(at, cam, end);
  }));
  return w;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  add(pb::kTypeUsbVideo,
      [&](uint32_t at, uint32_t* end) { return pb::usbVideoRecords(at, usbCamera(), v, end); });
  for (int i = 0; i < 3; ++i)
    add(0x302, [&](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, selectKey(i), v, end); });
  add(0x302, [&](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, lockedKey(), v, end); });
  const pb::VideoDesc analogue = analogueCamera(kAnalogueX, kAnalogueY, kAnalogueW, kAnalogueH, kAnalogueLw);
  add(pb::kTypeVideo, [&](uint32_t at, uint32_t* end) { return pb::videoRecords(at, analogue, end); });
  w.components.push_back(functionKey(v, kPopUpKeyX, kKeysY, motion::kKeyW, motion::kKeyH, 517, kPopUpWin,
                                     u"VIDEO", next, records));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  pb::WinRecordDesc pop = popUp(v, next, records);
  return {{kWin, std::move(w)}, {kPopUpWin, std::move(pop)}};
}

inline MoreScreen screen() { return {kWin, u"VIDEO", u"video, cameras", build, labels}; }

}  // namespace demo::video
