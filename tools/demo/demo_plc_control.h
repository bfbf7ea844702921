// The demo's screen "PLC control", reached through the screens menu: a switch on LB 2500 with its
// lamp, the bit of a bit alarm (raised while it is 1: it beeps for 3 x 10 ticks and enters the
// current-alarm list), and a button writing 1 into LW 2510, the register of a PLC-control action
// that switches the backlight off and writes 0 back, as a PLC would see it acknowledged (a touch
// switches the light on again). The screen sets the project's alarm and PLC-control lists (with the
// alarms and events of the alarm screen).
// Shared by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_alarm_views.h"
#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/vectmaps.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::plc_control {

inline constexpr uint16_t kWin = 95;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey: the labels read on it
inline constexpr uint32_t kTextColour = 0xFFFF | (1u << 24);

inline constexpr uint32_t kAlarmLb = 2500;
inline constexpr uint16_t kAlarmBeep = 3;  // units of 10 ticks
inline constexpr uint32_t kLightOffLw = 2510;
inline constexpr int32_t kLightOffCode = 5;

inline constexpr int kKeyW = 80, kKeyH = 40;
inline constexpr int kSwitchX = 40, kLampX = 160, kRowY = 40;
inline constexpr int kLightX = 40, kLightY = 140;
inline constexpr uint16_t kOff = 0x4208, kOn = 0xF800, kKey = 0x001F, kKeyPressed = 0xF800;

inline pb::ShapeDesc filled(uint32_t colour) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, colour);
  s.brushStyle = 1;
  s.brushFore = colour;
  return s;
}
inline pb::BitModeFace face(int x, int y, const VRegAddr& r, uint16_t c0, uint16_t c1,
                            const std::u16string& t0, const std::u16string& t1) {
  pb::BitModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + kKeyW - 1);
  f.bottom = static_cast<int16_t>(y + kKeyH - 1);
  f.reg = r;
  f.vectmaps = {{filled(c0)}, {filled(c1)}};
  f.texts = {t0, t1};
  f.textColour = kTextColour;
  return f;
}

inline pb::BitSwitchDesc alarmSwitch() {
  pb::BitSwitchDesc d;
  d.face = face(kSwitchX, kRowY, lbBit(kAlarmLb), kOff, kOn, u"RAISE", u"CLEAR");
  d.write = lbBit(kAlarmLb);
  d.mode = 2;  // inverts the bit
  return d;
}
inline pb::BitLampDesc alarmLamp() {
  pb::BitLampDesc d;
  d.face = face(kLampX, kRowY, lbBit(kAlarmLb), kOff, kOn, u"OK", u"ALARM");
  return d;
}
inline pb::WordSetDesc lightOffKey() {
  pb::WordSetDesc d;
  d.face = face(kLightX, kLightY, lwWord(kLightOffLw), kKey, kKeyPressed, u"LIGHT", u"LIGHT");
  d.mode = 0;  // writes p0
  d.p = {1, 0, 0, 0};
  return d;
}

// The alarm and the action, as the project's background lists.
inline pb::AlarmDesc alarm() {
  pb::AlarmDesc a;
  a.bit = lbBit(kAlarmLb);
  a.trigger = 1;
  a.beepTime = kAlarmBeep;
  a.text = u"LB 2500 is set";
  return a;
}
inline pb::BackgroundLists backgroundLists(const pb::Project& p) {
  pb::BackgroundLists lists;
  lists.alarms = pb::RawList{pb::alarmRecord(alarm(), p.formatVersion)};
  lists.plcCtrl = pb::RawList{pb::plcCtrlRecord(lwWord(kLightOffLw), kLightOffCode)};
  // The alarms and events of the alarm screen share the lists.
  alarm_views::joinLists(lists, p.formatVersion);
  return lists;
}
inline void setLists(pb::Project& p) { pb::setBackgroundLists(p, backgroundLists(p)); }

inline std::vector<Label> labels() {
  return {
      labelBelow(kSwitchX, kRowY, kKeyW, kKeyH, u"switch LB 2500\ralarm bit"),
      labelBelow(kLampX, kRowY, kKeyW, kKeyH, u"lamp LB 2500\rbeeps when set"),
      labelBelow(kLightX, kLightY, kKeyW, kKeyH, u"LW 2510 = 1\rlight off, 0 back"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  setLists(p);
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, alarmSwitch(), v, end); });
  add(0x201, [&](uint32_t at, uint32_t* end) { return pb::bitLampRecords(at, alarmLamp(), v, end); });
  add(0x302, [&](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, lightOffKey(), v, end); });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"PLC", u"PLC control, alarms", build, labels}; }

}  // namespace demo::plc_control
