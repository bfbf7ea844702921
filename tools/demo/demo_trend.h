// The demo's screen "Trend", reached through the screens menu: a history trend of the PLC word the
// meter screen's slider writes (PLC word 1801, 0-100), sampled every 2 ticks into a memory store
// with times, 380 samples across, newest at the right edge, over a 4 x 8 grid; and a switch on the
// trend watch bit LB 9110. With the switch on, a tap on the trend places the watch cursor (the
// watched sample's time to LW 9200-9205, its value to LW 9210), a drag zooms into the range and a
// double tap shows the whole store. Shared by the demo writer and the tests that drive the screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_charts.h"
#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_meters.h"
#include "tools/demo/demo_plc_control.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/trend_views.h"

namespace demo::trend {

inline constexpr uint16_t kWin = 115;
inline constexpr uint32_t kColour = 0xDEFB;  // light grey: the labels read on it

inline constexpr uint32_t kWatchLb = 9110;
inline constexpr int kTrendX = 20, kTrendY = 90, kTrendW = 760, kTrendH = 300;
inline constexpr uint16_t kDots = 380, kPages = 4;
inline constexpr int32_t kCycleTicks = 2;
inline constexpr int kSwitchX = 160, kSwitchY = 40;
inline constexpr uint32_t kGridBack = 0x0010, kGridInk = 0x4210, kPen = 0xFFE0;

// The trend sampler: the slider's PLC word.
inline pb::SamplerDesc sampler() {
  pb::SamplerDesc s;
  s.block = plcWord(meters::kSliderPlc);
  s.cycle = kCycleTicks;
  s.pages = kPages;
  s.dots = kDots;
  s.flags = pb::kSampCycleInTicks | pb::kSampTimes;
  pb::GraphChannelDesc c;
  c.highLimit1 = 100;
  s.channels = {c};
  return s;
}

inline pb::HistoryTrendDesc historyTrend() {
  pb::HistoryTrendDesc d;
  d.left = kTrendX;
  d.top = kTrendY;
  d.right = kTrendX + kTrendW - 1;
  d.bottom = kTrendY + kTrendH - 1;
  d.index = 0;
  d.chart.direction = 1;
  d.chart.grid = pb::GraphGridDesc{4, 8, pb::ChartPen{1, 0, 1, kGridInk}, kGridBack};
  pb::GraphChannelDesc c = charts::channel(kPen);
  d.chart.channels = {c};
  return d;
}

// The project's background lists with this sampler as its one trend sampler.
inline void setLists(pb::Project& p) {
  pb::BackgroundLists lists = plc_control::backgroundLists(p);
  const int32_t v = p.formatVersion;
  lists.trendWriters = std::vector<pb::BackgroundLists::RecordWriter>{
      [v](pb::FileLayout& f) { return pb::addSampler(f, sampler(), v); }};
  pb::setBackgroundLists(p, lists);
}

inline std::vector<Label> labels() {
  using motion::kKeyH;
  using motion::kKeyW;
  return {
      labelBelow(kTrendX, kTrendY, kTrendW, kTrendH,
                 u"history trend of PLC word 1801 (the slider of METER), every 2 ticks; with LB 9110 on:\r"
                 u"tap = cursor (LW 9200-9205 time, LW 9210 value), drag = zoom, double tap = whole store, "
                 u"double tap again = back"),
      labelLeft(kSwitchX, kSwitchY, kKeyW, kKeyH, u"LB 9110 trend watch"),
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
  add(pb::kCmpHistoryTrend,
      [&](uint32_t at, uint32_t* end) { return pb::historyTrendRecords(at, historyTrend(), v, end); });
  pb::BitSwitchDesc watch = charts::bitSwitch(kSwitchX, kWatchLb, u"WATCH", u"WATCH");
  for (pb::BitModeFace* f : {&watch.face}) {
    f->top = static_cast<int16_t>(kSwitchY);
    f->bottom = static_cast<int16_t>(kSwitchY + motion::kKeyH - 1);
  }
  add(0x303, [&](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, watch, v, end); });
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"TREND", u"history trend", build, labels}; }

}  // namespace demo::trend
