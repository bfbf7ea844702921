// What the chart tests share: a window whose charts the real factory builds from builder records
// on the panel's own words (LW 3000-3099), diagram samplers written into the same project and read
// as the start-up reads them, a stepped tick, and references drawn from the mapping rules with the
// drawing primitives, compared pixel by pixel and kept as PNGs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/graphics/VDrawChart.h"
#include "gui/history/VCmpOscillograph.h"
#include "gui/history/VCmpXY.h"
#include "gui/history/VDiagramObj.h"
#include "gui/history/VGrid.h"
#include "tests/gui_bars/bar_env.h"
#include "tools/projectbuilder/charts.h"
#include "tools/projectbuilder/samplers.h"

namespace chart_test {

namespace pb = project_builder;
using bar_test::blank;
using bar_test::compareKept;

inline constexpr uint32_t kBack = 0xFFFF, kGridInk = 0xC618, kPen0 = 0xF800, kPen1 = 0x001F, kPen2 = 0x07E0,
                          kNode = 0x8010;
inline constexpr uint32_t kBlockLw = 3000, kMainLw = 3070, kTimeLw = 3080, kDotsLw = 3066, kLimitsLw = 3060;
inline constexpr uint32_t kControlLb = 3000;

inline VRegAddr lwWords(uint32_t a, int16_t count, uint8_t elem = 2) {
  VRegAddr r = bar_test::lwWords(a, count);
  r.elemBytes = elem;
  return r;
}
inline VRegAddr lbBits(uint32_t a, int16_t count) {
  VRegAddr r = bitmode_test::lbBit(a);
  r.count = count;
  return r;
}

inline pb::GraphChannelDesc channel(uint8_t type, int32_t lo, int32_t hi, uint32_t colour,
                                    int16_t width = 1) {
  pb::GraphChannelDesc c;
  c.dataType = type;
  c.lowLimit1 = lo;
  c.highLimit1 = hi;
  c.lowLimit2 = lo;
  c.highLimit2 = hi;
  c.pen = pb::ChartPen{1, 0, width, colour};
  c.style = pb::channelStyle(0, 0, 0);
  return c;
}

inline pb::GraphGridDesc plainGrid(int rows = 0, int cols = 0) {
  pb::GraphGridDesc g;
  g.rows = rows;
  g.cols = cols;
  g.pen = pb::ChartPen{1, 0, 1, kGridInk};
  g.background = kBack;
  return g;
}

// An oscillograph of w x h at (x, y) of the window on `channels` LW words from 3000, timed every
// tick, one page of `dots`.
inline pb::OscillographDesc oscillograph(int x, int y, int w, int h, int channels, uint16_t dots,
                                         uint8_t direction = 1, uint8_t elem = 2) {
  pb::OscillographDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.block = lwWords(kBlockLw, static_cast<int16_t>(channels), elem);
  d.cycle = 1;
  d.pages = 1;
  d.dots = dots;
  d.flags = pb::kSampCycleInTicks;
  d.chart.direction = direction;
  d.chart.grid = plainGrid();
  const uint32_t pens[3] = {kPen0, kPen1, kPen2};
  for (int i = 0; i < channels; ++i) d.chart.channels.push_back(channel(kSampInt16, 0, 100, pens[i % 3]));
  return d;
}

// The drawn rules, computed apart from the component: the value coordinate of v in limits
// [lo, hi] over span pixels, flipped when the axis grows upward, limited by the pen's margin.
inline int valueAt(int64_t v, int64_t lo, int64_t hi, int span, bool upward, int penWidth = 1) {
  int64_t c = v <= lo && upward ? 0 : (v - lo) * span / (hi - lo);
  if (v - lo >= hi - lo) c = span;
  if (upward) c = span - c - 1;
  const int h = penWidth / 2;
  return static_cast<int>(std::clamp<int64_t>(c, h, span - h - 1));
}
// pos(k) of the time axis for E, m and n.
inline int timeAt(int k, int e, int m, int n) {
  const int q = m * (n - 1);
  return (k * e + q / 2) / q;
}

// A polyline of one pen into m, with nodes none.
inline void polyline(VMemory& m, const std::vector<VPoint>& pts, uint32_t colour, int width = 1) {
  for (size_t i = 1; i < pts.size(); ++i)
    drawLinkSegment(drawObj, m, pts[i - 1], pts[i], 0, VPen(1, width, colour));
}
// The chart background as its grid record draws it.
inline VMemory gridReference(int w, int h, int rows = 0, int cols = 0) {
  VMemory m = blank(w, h);
  VGrid g;
  g.rows = rows;
  g.cols = cols;
  g.pen = VPen(1, 1, kGridInk);
  g.background = kBack;
  g.draw(m);
  return m;
}

class ChartEnv : public bitmode_test::BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    afterLoad = [this] {
      if (diagramsAt_ > 0) VDiagramObj::initBkGraphList(0, diagramsAt_);
    };
  }
  void TearDown() override {
    if (opened_) closeWindow();
    VDiagramObj::freeBkGraphList();
    BitEnv::TearDown();
  }

  VCmpOscillograph* openOscillograph(const pb::OscillographDesc& d, int32_t version = 27) {
    reset();
    openWindow(
        {{pb::kCmpOscillograph,
          [d, version](uint32_t at, uint32_t* end) { return pb::oscillographRecords(at, d, version, end); }}},
        version);
    return cmp<VCmpOscillograph>(0);
  }

  // A chart of kind `code` on the diagram samplers given, placed behind its record.
  template <class C>
  C* openXY(int32_t code, const pb::XYChartDesc& d, const std::vector<pb::SamplerDesc>& diagrams,
            int32_t version = 27) {
    reset();
    const int dims = code == pb::kCmpTrendXY ? 1 : 2;
    openWindow({{code,
                 [this, d, dims, diagrams, version](uint32_t at, uint32_t* end) {
                   std::vector<pb::RawRecord> out = pb::xyChartRecords(at, d, dims, version, end);
                   pb::RecordPlacer p{*end, {}};
                   std::vector<int32_t> offsets;
                   for (const pb::SamplerDesc& s : diagrams)
                     offsets.push_back(pb::placeSampler(p, s, version));
                   // The list as the start-up reads it: the count, then the offsets.
                   std::vector<uint8_t> list(4 + 4 * offsets.size());
                   byteio::put_u32le(list.data(), static_cast<uint32_t>(offsets.size()));
                   for (size_t i = 0; i < offsets.size(); ++i)
                     byteio::put_u32le(list.data() + 4 + 4 * i, static_cast<uint32_t>(offsets[i]));
                   diagramsAt_ = offsets.empty() ? 0 : p.place(list);
                   for (pb::RawRecord& r : p.out) out.push_back(std::move(r));
                   *end = p.next;
                   return out;
                 }}},
               version);
    return cmp<C>(0);
  }

  void reset() {
    if (opened_) closeWindow();
    VDiagramObj::freeBkGraphList();
    offsets_.clear();
    diagramsAt_ = 0;
  }

  static void setWord(uint32_t a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(static_cast<int>(a), &w), 1);
  }
  static int word(uint32_t a) { return lw().readLwDat(static_cast<int>(a)); }
  static void setBit(uint32_t a, bool on) {
    const uint8_t b = on ? 1 : 0;
    ASSERT_EQ(lw().writeLBDat(static_cast<int>(a), &b, 1), 1);
  }
  // One sample of diagram sampler i, as the sampling thread takes one.
  static void sampleDiagram(int i = 0) {
    VDiagramObj& s = *VDiagramObj::BkGraphObjList[VDiagramObj::BkTrendItems + i];
    s.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(s.countdown));
  }

  int32_t diagramsAt_ = 0;
};

}  // namespace chart_test
