// The demo's screen "Tables", reached through the screens menu: the operation-log table of the SD
// card's log (the base screen's logged switch writes to it), newest row first, with row numbers,
// date, time, user and the logged text, LW 2200 choosing the day (0 today); below it the
// event-history table (row number, date, time, action as its text, event), LW 2201 choosing the
// day, which shows its titles only while no event store writes CSV files. Shared by the demo writer
// and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/tables.h"

namespace demo::tables {

inline constexpr uint16_t kWin = 91;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it
inline constexpr uint32_t kDayLw = 2200, kEventDayLw = 2201;
// The tables with their frames; the bars take the right and bottom edges inside them.
inline constexpr int kLogX = 20, kLogY = 100, kLogW = 640, kLogH = 150;
inline constexpr int kEventX = 20, kEventY = 286, kEventW = 640, kEventH = 114;
inline constexpr uint32_t kBackground = 0xFFFF, kTitleColour = 0xBDF7, kFrameColour = 0x4A69, kGrid = 0x8410;
inline constexpr uint32_t kTextColour = 0x0841 | (1u << 24);  // TrueType font 1
inline constexpr int16_t kTextHeight = 9;

inline pb::TableDesc operLogTable() {
  pb::TableDesc d;
  d.left = kLogX;
  d.top = kLogY;
  d.right = kLogX + kLogW - 1;
  d.bottom = kLogY + kLogH - 1;
  d.reg = lwWord(kDayLw);
  d.flags = 0x01 | 0x02 | 0x08 | 0x10 | 0x80;  // lines, numbers, newest first, user column
  d.penColour = kGrid;
  d.rowGap = 6;
  d.margin = 8;
  d.frameWidth = 3;
  d.frameColour = kFrameColour;
  d.background = kBackground;
  d.titleColour = kTitleColour;
  d.dateFormat = 3;
  d.dateSeparator = '-';
  d.timeFormat = 1;
  d.number = pb::TableTitle{u"No.", 30, 16};
  d.date = pb::TableTitle{u"Date", 40, 16};
  d.time = pb::TableTitle{u"Time", 40, 16};
  d.user = pb::TableTitle{u"User", 40, 16};
  d.content = pb::TableTitle{u"Operation", 200, 16};
  d.textColour = kTextColour;
  d.textHeight = kTextHeight;
  return d;
}

inline pb::TableDesc eventTable() {
  pb::TableDesc d = operLogTable();
  d.left = kEventX;
  d.top = kEventY;
  d.right = kEventX + kEventW - 1;
  d.bottom = kEventY + kEventH - 1;
  d.reg = lwWord(kEventDayLw);
  d.flags = 0x01 | 0x02 | 0x08 | 0x10 | pb::kEventActionTexts;  // lines, numbers, newest first, texts
  d.user.reset();
  d.action = pb::TableTitle{u"Action", 50, 16};
  d.actionTexts = {pb::TableTitle{u"ALARM", 50, 16}, pb::TableTitle{u"ACK", 50, 16},
                   pb::TableTitle{u"NORMAL", 50, 16}};
  d.content = pb::TableTitle{u"Event", 200, 16};
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kLogX, kLogY, kLogW, kLogH, u"operation-log table 0x20f\rLW 2200: day, 0 today"),
      labelBelow(kEventX, kEventY, kEventW, kEventH, u"event-history table 0x210\rLW 2201: day, 0 today")};
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(
      placedComponent(pb::kOperLogTableCode, next, records, [&](uint32_t at, uint32_t* end) {
        return pb::operLogTableRecords(at, operLogTable(), p.formatVersion, end);
      }));
  w.components.push_back(placedComponent(pb::kEventTableCode, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::eventTableRecords(at, eventTable(), p.formatVersion, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"TABLES", u"operation log, events", build, labels}; }

}  // namespace demo::tables
