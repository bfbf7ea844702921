// The demo's screen "Alarms", reached through the screens menu: an alarm bar across its top that
// scrolls the texts of the active alarms of group 1 (4 pixels every tick), a door button inverting
// LB 103, and an event display of five rows (sequence number, date, trigger and recover times;
// a double touch acknowledges) with its browse bar. The project's alarms "Motor overload" on PLC
// bit 4 and "Door open" on LB 103, both of group 1, and the events on the same two bits are given
// here and joined to the project's background lists. Shared by the demo writer and the tests that
// drive the screen through the real programs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/alarm_views.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/event_records.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/vectmaps.h"

namespace demo::alarm_views {

inline constexpr uint16_t kWin = 105;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it
inline constexpr uint32_t kGroup = 1;

// The alarms' and events' bits and texts; their texts in blue in TrueType font 1, 16 pixels high.
inline constexpr uint32_t kMotorPlcBit = 4, kDoorLb = 103;
inline constexpr char16_t kMotorText[] = u"Motor overload", kDoorText[] = u"Door open";
inline constexpr uint32_t kTextInk = 0x001F;
inline constexpr uint32_t kTextFont = 1u << 24;  // TrueType font 1
inline constexpr int16_t kTextHeight = 16;
inline constexpr int kTextW = 160, kTextH = 20;  // a 16-pixel TrueType line needs 20 rows

// The alarm bar.
inline constexpr int kBarX = 40, kBarY = 8, kBarW = 480, kBarH = 20;  // (20, 20) stays the brush's
inline constexpr uint8_t kBarStep = 4;
inline constexpr uint16_t kBarInterval = 1;

// The door button.
inline constexpr int kDoorX = 40, kDoorY = 80, kKeyW = 80, kKeyH = 40;
inline constexpr uint16_t kDoorShut = 0x4208, kDoorOpen = 0xF800;

// The event display: five rows of 20 pixels above its browse bar, paged by LW 2900.
inline constexpr int kEventX = 40, kEventY = 180, kEventW = 600, kEventRows = 5, kEventBarH = 20;
inline constexpr int kEventH = kEventRows * kTextH + kEventBarH;
inline constexpr uint32_t kEventRowLw = 2900;
inline constexpr uint32_t kEventFormat = 0x1 | 0x2 | 0x8 | 0x40 | 0x80;  // seq, trigger, recover, date, h:m:s
inline constexpr uint32_t kFrameColour = 0xFFE0, kAckColour = 0x07E0, kRecoverColour = 0xF800;

inline pb::AlarmDesc alarmOf(const VRegAddr& bit, const std::u16string& text) {
  pb::AlarmDesc a;
  a.bit = bit;
  a.trigger = 1;
  a.text = text;
  a.colourWord = kTextInk | kTextFont;
  a.height = kTextHeight;
  a.textRect = {0, 0, kTextW - 1, kTextH - 1};
  a.group = kGroup;
  return a;
}
inline pb::EventDesc eventOf(const VRegAddr& bit, const std::u16string& text) {
  pb::EventDesc e;
  e.reg = bit;
  e.condition = 1;  // a bit event triggered by 1, no pop-up
  e.text = text;
  e.colourWord = kTextInk | kTextFont;
  e.height = kTextHeight;
  e.textRect = {0, 0, kTextW - 1, kTextH - 1};
  e.group = kGroup;
  return e;
}
inline std::vector<pb::AlarmDesc> alarms() {
  return {alarmOf(plcBit(kMotorPlcBit), kMotorText), alarmOf(lbBit(kDoorLb), kDoorText)};
}
inline std::vector<pb::EventDesc> events() {
  return {eventOf(plcBit(kMotorPlcBit), kMotorText), eventOf(lbBit(kDoorLb), kDoorText)};
}
// The alarms behind those already in the lists, and the events.
inline void joinLists(pb::BackgroundLists& lists, int32_t version) {
  if (!lists.alarms) lists.alarms = pb::RawList{};
  for (const pb::AlarmDesc& a : alarms()) lists.alarms->push_back(pb::alarmRecord(a, version));
  if (!lists.events) lists.events = pb::RawList{};
  for (const pb::EventDesc& e : events()) lists.events->push_back(pb::eventRecord(e, version));
}

inline pb::ListRect rectOf(int x, int y, int w, int h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w - 1),
          static_cast<int16_t>(y + h - 1)};
}
inline pb::AlarmBarDesc bar() {
  pb::AlarmBarDesc d;
  d.rect = rectOf(kBarX, kBarY, kBarW, kBarH);
  d.step = kBarStep;
  d.interval = kBarInterval;
  d.firstGroup = d.lastGroup = kGroup;
  return d;
}
inline pb::EventDispDesc eventDisplay() {
  pb::EventDispDesc d;
  d.rect = rectOf(kEventX, kEventY, kEventW, kEventH);
  d.reg = lwWord(kEventRowLw);
  d.ackMode = 1;
  d.frameColour = kFrameColour;
  d.ackColour = kAckColour;
  d.recoverColour = kRecoverColour;
  d.format = kEventFormat;
  d.firstGroup = d.lastGroup = kGroup;
  return d;
}
inline pb::BitSwitchDesc doorButton() {
  pb::BitSwitchDesc d;
  d.face.left = static_cast<int16_t>(kDoorX);
  d.face.top = static_cast<int16_t>(kDoorY);
  d.face.right = static_cast<int16_t>(kDoorX + kKeyW - 1);
  d.face.bottom = static_cast<int16_t>(kDoorY + kKeyH - 1);
  d.face.reg = lbBit(kDoorLb);
  for (uint16_t c : {kDoorShut, kDoorOpen}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kKeyW - 1, kKeyH - 1, c);
    s.brushStyle = 1;
    s.brushFore = c;
    d.face.vectmaps.push_back({s});
  }
  d.face.texts = {u"DOOR", u"DOOR"};
  d.face.textColour = 0xFFFF | (1u << 24);
  d.write = lbBit(kDoorLb);
  d.mode = 2;  // inverts the bit
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kBarX, kBarY, kBarW, kBarH, u"alarm bar, alarms of group 1"),
      labelBelow(kDoorX, kDoorY, kKeyW, kKeyH, u"LB 103 door\ralarm and event"),
      labelBelow(kEventX, kEventY, kEventW, kEventH,
                 u"event display, LW 2900 row offset, double touch acknowledges"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  const auto one = [](std::vector<uint8_t> b, uint32_t at, uint32_t* end) {
    *end = (at + static_cast<uint32_t>(b.size()) + 3u) & ~3u;
    return std::vector<pb::RawRecord>{{at, std::move(b)}};
  };
  add(pb::kCmpAlarmBar,
      [&](uint32_t at, uint32_t* end) { return one(pb::alarmBarRecord(bar(), v), at, end); });
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, doorButton(), v, end); });
  add(pb::kCmpEventDisp,
      [&](uint32_t at, uint32_t* end) { return one(pb::eventDispRecord(eventDisplay(), v), at, end); });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"ALARM", u"alarm bar, events", build, labels}; }

}  // namespace demo::alarm_views
