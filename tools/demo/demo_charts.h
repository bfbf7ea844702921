// The demo's screen "Charts", reached through the screens menu: an oscillograph of LW 3000 and
// LW 3001 (0-100) sampling every tick while the screen is open, newest at the right edge, over a
// 4 x 5 grid; buttons adding and taking 10 on each word, a switch holding the sampling (LB 3000)
// and one clearing the chart (LB 3001, written back to 0 once cleared). Shared by the demo writer
// and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_motion.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/charts.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo::charts {

inline constexpr uint16_t kWin = 110;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey: the labels read on it

// oscillograph() reads each pair as a block of two from its first number, so B must stay A plus 1
// and the clear bit the hold bit plus 1. The shared numbers don't clash: lwWord() takes them as
// words, lbBit() as bits.
inline constexpr uint32_t kWordA = 3000, kWordB = 3001, kHoldLb = 3000, kClearLb = 3001;
inline constexpr int kOscX = 40, kOscY = 100, kOscW = 560, kOscH = 220;
inline constexpr uint16_t kDots = 50;
inline constexpr uint32_t kGridBack = 0xFFFF, kGridInk = 0xC618, kPenA = 0xF800, kPenB = 0x001F;
inline constexpr int kKeysY = 370, kAddAX = 40, kSubAX = 140, kAddBX = 260, kSubBX = 360, kHoldX = 480,
                     kClearX = 580;
inline constexpr uint16_t kOff = 0x4208, kOn = 0xF800;
inline constexpr uint32_t kTextColour = 0xFFFF | (1u << 24);

// Both curves share the upper limit of 100 and the pen settings, so they can be compared on one
// grid; colour alone tells them apart.
inline pb::GraphChannelDesc channel(uint32_t colour) {
  pb::GraphChannelDesc c;
  c.highLimit1 = 100;
  c.pen = pb::ChartPen{1, 0, 2, colour};
  c.style = pb::channelStyle(0, 0, 0);
  return c;
}

inline pb::OscillographDesc oscillograph() {
  pb::OscillographDesc d;
  d.left = kOscX;
  d.top = kOscY;
  // Edges are inclusive, hence the minus 1: 40 + 560 - 1 = 599 is the last column.
  d.right = kOscX + kOscW - 1;
  d.bottom = kOscY + kOscH - 1;
  // Two words from LW 3000 on, in the order of the channels below: LW 3000 goes with kPenA, LW
  // 3001 with kPenB.
  d.block = lwWord(kWordA);
  d.block.count = 2;
  d.control = lbBit(kHoldLb);
  d.control.count = 2;
  // Counted in ticks only because of kSampCycleInTicks in the flags; the two belong together.
  d.cycle = 1;
  d.pages = 1;
  d.dots = kDots;
  d.flags = pb::kSampCycleInTicks | pb::kSampControlReg;
  d.chart.direction = 1;
  d.chart.grid = pb::GraphGridDesc{4, 5, pb::ChartPen{1, 0, 1, kGridInk}, kGridBack};
  d.chart.channels = {channel(kPenA), channel(kPenB)};
  return d;
}

// The face reads the same bit that the key writes, so a key also shows a change of its bit made
// elsewhere. t0 and the kOff face stand for 0, t1 and the kOn face for 1.
inline pb::BitSwitchDesc bitSwitch(int x, uint32_t lb, const std::u16string& t0, const std::u16string& t1) {
  pb::BitSwitchDesc d;
  pb::BitModeFace& f = d.face;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(kKeysY);
  f.right = static_cast<int16_t>(x + motion::kKeyW - 1);
  f.bottom = static_cast<int16_t>(kKeysY + motion::kKeyH - 1);
  f.reg = lbBit(lb);
  f.vectmaps = {{motion::filledRect(motion::kKeyW, motion::kKeyH, kOff)},
                {motion::filledRect(motion::kKeyW, motion::kKeyH, kOn)}};
  f.texts = {t0, t1};
  f.textColour = kTextColour;
  d.write = lbBit(lb);
  d.mode = 2;  // inverts the bit
  return d;
}

// labelBelow() keeps room for two lines even for a single one: the chart's label runs from y 322
// to 351, clear of the keys at 370. Moving the chart or the keys has to keep that gap.
inline std::vector<Label> labels() {
  using motion::kKeyH;
  using motion::kKeyW;
  return {
      labelBelow(kOscX, kOscY, kOscW, kOscH, u"oscillograph: LW 3000 red, LW 3001 blue, 0-100, every tick"),
      labelBelow(kAddAX, kKeysY, kKeyW, kKeyH, u"adds 10\rto LW 3000"),
      labelBelow(kSubAX, kKeysY, kKeyW, kKeyH, u"takes 10\rfrom LW 3000"),
      labelBelow(kAddBX, kKeysY, kKeyW, kKeyH, u"adds 10\rto LW 3001"),
      labelBelow(kSubBX, kKeysY, kKeyW, kKeyH, u"takes 10\rfrom LW 3001"),
      labelBelow(kHoldX, kKeysY, kKeyW, kKeyH, u"LB 3000\rholds"),
      labelBelow(kClearX, kKeysY, kKeyW, kKeyH, u"LB 3001\rclears"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  // Components enter the window in the order of these calls, and they share the one running offset
  // in next.
  auto add = [&](int32_t code, auto write) {
    w.components.push_back(placedComponent(code, next, records, write));
  };
  add(pb::kCmpOscillograph,
      [&](uint32_t at, uint32_t* end) { return pb::oscillographRecords(at, oscillograph(), v, end); });
  struct Step {
    int x;
    bool add;
    uint32_t lw;
  };
  for (const Step& s : {Step{kAddAX, true, kWordA}, Step{kSubAX, false, kWordA}, Step{kAddBX, true, kWordB},
                        Step{kSubBX, false, kWordB}})
    add(0x302, [&](uint32_t at, uint32_t* end) {
      return pb::wordSetRecords(at, motion::stepButton(s.x, s.add, s.lw, kKeysY), v, end);
    });
  // The text names what the next press does: HOLD while sampling runs, RUN while it is held.
  add(0x303, [&](uint32_t at, uint32_t* end) {
    return pb::bitSwitchRecords(at, bitSwitch(kHoldX, kHoldLb, u"HOLD", u"RUN"), v, end);
  });
  // The same text for both states, so only the face colour shows a clear that is still pending.
  add(0x303, [&](uint32_t at, uint32_t* end) {
    return pb::bitSwitchRecords(at, bitSwitch(kClearX, kClearLb, u"CLEAR", u"CLEAR"), v, end);
  });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"SCOPE", u"oscillograph", build, labels}; }

}  // namespace demo::charts
