// The demo's screen "Accounts", reached through the screens menu: the account table of the
// panel's operators, the project's two ("admin" and "op") and those added at run time, with the
// row number, name, rights, log-out minutes and whether the account was added at the panel. Shared
// by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/tables.h"

namespace demo::accounts {

inline constexpr uint16_t kWin = 92;
inline constexpr uint32_t kColour = 0xDF1B;  // light green: the labels read on it
// The table's main register: the account table reads none, the record carries one.
inline constexpr uint32_t kTableLw = 2210;
// The project's accounts: admin with rights 0-4 and ten minutes' log-out, op with right 0.
inline constexpr uint32_t kAdminPassword = 73915, kAdminRights = 0x1F, kAdminMinutes = 10;
inline constexpr uint32_t kOpPassword = 24680, kOpRights = 0x1, kOpMinutes = 0;
// The table with its frame; the bars take the right and bottom edges inside it.
inline constexpr int kTableX = 20, kTableY = 100, kTableW = 640, kTableH = 250;
inline constexpr uint32_t kBackground = 0xFFFF, kTitleColour = 0xBDF7, kFrameColour = 0x4A69, kGrid = 0x8410;
inline constexpr uint32_t kTextColour = 0x0841 | (1u << 24);  // TrueType font 1
inline constexpr int16_t kTextHeight = 9;

// The project's two operator accounts.
inline void addUsers(pb::Project& p) {
  p.users = {pb::projectUser("admin", kAdminPassword, kAdminRights, kAdminMinutes),
             pb::projectUser("op", kOpPassword, kOpRights, kOpMinutes)};
}

inline pb::TableDesc userTable() {
  pb::TableDesc d;
  d.left = kTableX;
  d.top = kTableY;
  d.right = kTableX + kTableW - 1;
  d.bottom = kTableY + kTableH - 1;
  d.reg = lwWord(kTableLw);
  d.flags = 0x01 | 0x02 | 0x08;  // lines, numbers
  d.penColour = kGrid;
  d.rowGap = 6;
  d.margin = 8;
  d.frameWidth = 3;
  d.frameColour = kFrameColour;
  d.background = kBackground;
  d.titleColour = kTitleColour;
  d.number = pb::TableTitle{u"No.", 30, 16};
  d.name = pb::TableTitle{u"Name", 40, 16};
  d.rights = pb::TableTitle{u"Rights (bit 0 first)", 130, 16};
  d.logout = pb::TableTitle{u"Log-out", 50, 16};
  d.runTime = pb::TableTitle{u"Added", 40, 16};
  d.textColour = kTextColour;
  d.textHeight = kTextHeight;
  return d;
}

inline std::vector<Label> labels() {
  return {labelBelow(kTableX, kTableY, kTableW, kTableH, u"account table 0x211\rno register read")};
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(pb::kUserTableCode, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::userTableRecords(at, userTable(), p.formatVersion, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"USERS", u"account table", build, labels}; }

}  // namespace demo::accounts
