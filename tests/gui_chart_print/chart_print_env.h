// What the chart printer tests share: a trend sampler with a chart print record written by the
// builder into a project with the demo fonts and a printer, read as the start-up reads it, its
// registers batched; the sampler stepped by the test, the chart print queue read as the print
// thread takes it, and pictures compared with references drawn from the rules (kept as PNGs).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VDiagramObj.h"
#include "gui/history/VGraphPrint.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrintItem.h"
#include "shared/byteio.h"
#include "tests/gui_bars/bar_env.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_screen/window_env.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/chart_prints.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/samplers.h"

namespace chart_print_test {

namespace pb = project_builder;
namespace cp = project_builder::chart_print;

// The tests' registers: LW 3350-3399.
inline constexpr uint32_t kBlockLw = 3350, kTrigLw = 3370;
inline constexpr uint32_t kWhite = 0xFFFF, kInk = 0x0001, kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;

inline VRegAddr lwWords(uint32_t n, int16_t count) {
  VRegAddr a = ownLwAddr(n, count);
  a.serverId = client_test::kNativeId;
  return a;
}

// A timed trend sampler of `channels` int16 words from kBlockLw, 0-100, one sample a tick.
inline pb::SamplerDesc trend(uint16_t dots, uint16_t pages = 1, int channels = 1) {
  pb::SamplerDesc d;
  d.block = lwWords(kBlockLw, static_cast<int16_t>(channels));
  d.cycle = 1;
  d.flags = pb::kSampCycleInTicks;
  d.pages = pages;
  d.dots = dots;
  const uint32_t pens[3] = {kRed, kBlue, kGreen};
  for (int i = 0; i < channels; ++i) {
    pb::GraphChannelDesc c;
    c.dataType = kSampInt16;
    c.highLimit1 = 100;
    c.pen = pb::ChartPen{1, 0, 1, pens[i % 3]};
    d.channels.push_back(c);
  }
  return d;
}

// A chart print record on the trigger word with two state texts 40 x 16.
inline pb::ChartPrintDesc printDesc(uint32_t flags, int32_t height = 60, int32_t step = 4) {
  pb::ChartPrintDesc d;
  d.face.left = 0;
  d.face.top = 0;
  d.face.right = 39;
  d.face.bottom = 15;
  d.face.reg = lwWords(kTrigLw, 1);
  d.face.states = 2;
  d.face.texts = {std::u16string(u"OPEN"), std::u16string(u"SHUT")};
  d.face.textColour = kGreen;
  d.flags = flags;
  d.chartHeight = height;
  d.step = step;
  d.axisPen = pb::ChartPen{1, 0, 1, kInk};
  d.labelFont = pb::RecordFont{kInk, 16, 0, 0};
  d.refPen1 = pb::ChartPen{1, 0, 1, kGreen};
  d.refPen2 = pb::ChartPen{1, 0, 1, kBlue};
  d.trigPen = pb::ChartPen{1, 0, 1, kRed};
  d.trigFont = pb::RecordFont{kBlue, 16, 0, 0};
  return d;
}

// A turned page as the queue holds it.
struct Page {
  int w = 0, h = 0;
  VMemory pixels;
};

class ChartPrintBoard : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    VSysHeapRecord::init();
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    keepDepth_ = system_info.colorBits;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    drain();
  }
  void TearDown() override {
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    VBkCmpLists::clear();
    drain();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    system_info.colorBits = keepDepth_;
    glob_start_area = VStartArea{};
    ClientBoard::TearDown();
  }

  // The sampler and its chart print record as the builder writes them, read through the trend
  // list; the registers batched.
  void load(pb::SamplerDesc s, const pb::ChartPrintDesc& c, int32_t format = 26) {
    pb::Project p;
    p.formatVersion = format;
    p.setSetting32(pb::settings::kColorBits, 16);
    pb::setFontLibrary(p, pb::demoFontLibrary());
    pb::setPrinter(p, 5, 0);
    const auto end = pb::chainEnd(p);
    ASSERT_TRUE(end.has_value());
    pb::RecordPlacer placer{(end.value_or(0) + 3) & ~3u, {}};
    s.chartPrint = pb::placeChartPrint(placer, c, format);
    const int32_t at = pb::placeSampler(placer, s, format);
    std::vector<uint8_t> list(8);
    byteio::put_u32le(list.data(), 1);
    byteio::put_u32le(list.data() + 4, static_cast<uint32_t>(at));
    const int32_t listAt = placer.place(list);
    const auto file = pb::buildWithRecords(p, placer.out);
    ASSERT_TRUE(file.has_value());
    const std::string path = board_.root() + "/chart.hmi";
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(file->data(), 1, file->size(), f), file->size());
      std::fclose(f);
    }
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    screen_test::applyChain(*file);
    ASSERT_TRUE(test_support::readProjectFonts());
    VDiagramObj::initBkGraphList(listAt, 0);
    ASSERT_EQ(VDiagramObj::BkTrendItems, 1);
    VBackCmpBase::initBkCmpComBuf();
  }
  static VDiagramObj& sampler() { return *VDiagramObj::BkGraphObjList[0]; }
  static VGraphPrint* printer() { return sampler().printer; }

  static void setLw(uint32_t n, int v) {
    const int16_t w = static_cast<int16_t>(v);
    ASSERT_EQ(lw().writeLwDat(static_cast<int>(n), &w), 1);
  }
  static void setLb(int n, bool on) {
    if (on)
      lw().setLBDat(n, 1);
    else
      lw().clrLBDat(n, 1);
  }
  // One sample of value v on the first channel, after the main loop's pass over the batch.
  static void sample(int v) {
    setLw(kBlockLw, v);
    VBackCmpBase::bkCmpBlockComm();
    sampler().updateDatBuf(1, VComObj::kChanSampling, 1);
  }
  // The pages waiting on the chart queue, oldest first.
  static std::vector<Page> pages() {
    std::vector<Page> out;
    VPrintItem job;
    while (VPrintItem::takePrintRequest(VPrintItem::kChartQueue, &job) == 1) {
      EXPECT_EQ(job.dataKind, 1);
      EXPECT_EQ(job.feedFlags, 0);
      EXPECT_EQ(job.scale, 10);
      EXPECT_EQ(job.rect.left, 0);
      EXPECT_EQ(job.rect.top, 0);
      Page p;
      p.w = job.rect.width();
      p.h = job.rect.height();
      p.pixels = VMemory(p.w, p.h, 16);
      std::copy(job.printDat, job.printDat + static_cast<size_t>(p.w) * p.h * 2, p.pixels.data);
      job.freePrintDat();
      out.push_back(std::move(p));
    }
    return out;
  }
  static void drain() {
    VPrintItem job;
    for (int q = 0; q < VPrintItem::kQueues; ++q)
      while (VPrintItem::takePrintRequest(q, &job) == 1) job.freePrintDat();
  }

  // The time text of the sample taken i samples before the newest.
  static std::string timeOf(unsigned i, bool shortForm) {
    timeval tv{};
    sampler().lockMutex();
    sampler().theObjStore()->loadTime(&tv, i);
    sampler().unlockMutex();
    const std::time_t secs = tv.tv_sec;
    std::tm t{};
    localtime_r(&secs, &t);
    char s[16];
    if (shortForm)
      std::snprintf(s, sizeof s, "%02d:%02d", t.tm_hour, t.tm_min);
    else
      std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return s;
  }

  int keepDepth_ = 0;
};

// ---- references drawn from the rules ----

inline VMemory white(int w, int h) {
  VMemory m(w, h, 16);
  m.fillMemBlock(0, 0, w, h, kWhite);
  return m;
}
inline void line(VMemory& m, int x1, int y1, int x2, int y2, uint32_t colour) {
  drawObj.curMem = &m;
  drawObj.pen = VPen(1, 1, colour);
  drawObj.drawLine(x1, y1, x2, y2);
}
inline void text(VMemory& m, const std::string& s, const VFont& f, const VRect& at) {
  drawObj.curMem = &m;
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s.c_str()), f, at, -1, kTxtWesternOnly);
}
// The chart as the paper shows it: source (x, y) at (h - 1 - y, x).
inline VMemory turned(const VMemory& src, int w, int h) {
  VMemory out(h, w, 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.setMemPixel(h - 1 - y, x, src.getMemPixel(x, y));
  return out;
}
inline int digitW(const VFont& f) { return f.charSize('0', CharEncWestern).width; }
inline int fontH(const VFont& f) { return f.charSize('0', CharEncWestern).height; }
inline VFont font(uint32_t colour) { return VFont(colour, 0, 16); }

}  // namespace chart_print_test
