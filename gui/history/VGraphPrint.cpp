/*
 * Builds a trend chart in memory and queues it for printing page by page as samples arrive. The
 * constructor decodes and checks the settings, fixes the page length and limits, and allocates the
 * chart image; on a refusal it stops with a reason. Each exe() call advances the page by one
 * sample, and record() puts time and trigger marks in a list. When the page is full, the axis,
 * curves and marks are drawn from the sampler's store and that list, turned and queued, and the
 * image is readied for the next page. Drawing goes through one shared drawing object, so it
 * happens under drawingLock.
 */
#include "gui/history/VGraphPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "gui/base/VCommon.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawLock.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VCmpDiagram.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "gui/services/VGraphChannel.h"
#include "gui/services/VPrintItem.h"
#include "shared/byteio.h"

namespace {

using R = ChartPrintRecord;

constexpr uint8_t kWhite = 0xFF;
constexpr uint8_t kChartScale = 10;
constexpr uint8_t kColourImage = 1;
// Tick lengths in pixels. A time mark's tick is longer than the sample ticks on the same axis, so
// it stands out among them.
constexpr int kXTick = 6, kYTick = 6, kTimeTick = 10;
// The largest chart image: a page is drawn, turned and queued in copies of it.
constexpr int64_t kMaxChartBytes = 16 << 20;

// The limits and reference values of float and double channels are kept as the bit pattern of a
// float in an int32_t. These two helpers reinterpret the bits and convert no number.
float floatOf(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
int32_t bitsOf(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
bool isFloatType(int t) { return t == kSampFloat || t == kSampDouble; }

// Label areas are sized by the width of '0' for every character, separators and signs included.
int digitWidth(const VFont& f) { return f.charSize('0', CharEncWestern).width; }
int fontHeight(const VFont& f) { return f.charSize('0', CharEncWestern).height; }

// A rectangle at the origin, empty when either side is not positive.
VRect atOrigin(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return VRect::Zero();
  // The sizes come in as 64-bit products and are cut here to 32767, so a wide step or font cannot
  // overflow the rectangle.
  return VRect(0, 0, static_cast<int>(std::min<int64_t>(w, INT16_MAX)),
               static_cast<int>(std::min<int64_t>(h, INT16_MAX)));
}
// Keeps the size, so an area that is empty because its flag is off stays empty after the move and
// drawText() skips it.
VRect movedTo(const VRect& r, int x, int y) { return VRect(x, y, r.width(), r.height()); }

// Memory of the accounted heap at the panel depth, white; null when refused or too large.
uint8_t* whitePixels(int w, int h, int depth) {
  // Each row is rounded up to whole bytes before it is multiplied by the height: 13 pixels at
  // depth 1 take (13 + 7) / 8 = 2 bytes a row. The sum is 64-bit so that the check against the
  // allocator's unsigned argument sees the true size.
  const int64_t bytes = (static_cast<int64_t>(w) * depth + 7) / 8 * h;
  if (w <= 0 || h <= 0 || depth <= 0 || bytes > UINT32_MAX) return nullptr;
  auto* p = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(bytes)));
  if (p != nullptr) std::memset(p, kWhite, static_cast<size_t>(bytes));
  return p;
}

// Scratch of the accounted heap for one scope.
class HeapScratch {
 public:
  // get() gives null both for a size of 0 and when the heap refuses, so users test it before they
  // read into it.
  explicit HeapScratch(unsigned n) : p_(n > 0 ? static_cast<uint8_t*>(VMallocSysHeap2(n)) : nullptr) {}
  ~HeapScratch() {
    if (p_ != nullptr) VFreeSysHeap2(p_);
  }
  // A copy would free the same block twice.
  HeapScratch(const HeapScratch&) = delete;
  HeapScratch& operator=(const HeapScratch&) = delete;
  uint8_t* get() const { return p_; }

 private:
  uint8_t* p_;
};

}  // namespace

// The fields lie at fixed little-endian offsets, the last font starting at byte 88, so b must hold
// a full record. The reserved bytes are carried along so that encode() can write them back
// unchanged.
ChartPrintRecord ChartPrintRecord::decode(const uint8_t* b) {
  ChartPrintRecord r;
  r.flags = byteio::get_u32le(b);
  r.chartHeight = byteio::get_i32le(b + 4);
  r.step = byteio::get_i32le(b + 8);
  r.timeMarkEvery = byteio::get_i32le(b + 12);
  r.yDivisions = byteio::get_u32le(b + 16);
  r.channel = byteio::get_u32le(b + 20);
  r.refValue1 = byteio::get_u32le(b + 24);
  r.refValue2 = byteio::get_u32le(b + 28);
  r.axisPen = VPen::decode8(b + 32);
  r.labelFont = VFont::decode(b + 40);
  r.refPen1 = VPen::decode8(b + 48);
  std::memcpy(r.reserved1, b + 56, 8);
  r.refPen2 = VPen::decode8(b + 64);
  std::memcpy(r.reserved2, b + 72, 8);
  r.trigPen = VPen::decode8(b + 80);
  r.trigFont = VFont::decode(b + 88);
  return r;
}

// Mirrors decode() offset by offset; a field moved in one has to move in the other. A pen takes 8
// bytes: style, a zero byte, 16-bit width, 32-bit colour.
void ChartPrintRecord::encode(uint8_t* b) const {
  const auto pen = [](uint8_t* p, const VPen& v) {
    p[0] = static_cast<uint8_t>(v.style);
    p[1] = 0;
    byteio::put_u16le(p + 2, static_cast<uint16_t>(v.width));
    byteio::put_u32le(p + 4, static_cast<uint32_t>(v.colour));
  };
  byteio::put_u32le(b, flags);
  byteio::put_u32le(b + 4, static_cast<uint32_t>(chartHeight));
  byteio::put_u32le(b + 8, static_cast<uint32_t>(step));
  byteio::put_u32le(b + 12, static_cast<uint32_t>(timeMarkEvery));
  byteio::put_u32le(b + 16, yDivisions);
  byteio::put_u32le(b + 20, channel);
  byteio::put_u32le(b + 24, refValue1);
  byteio::put_u32le(b + 28, refValue2);
  pen(b + 32, axisPen);
  labelFont.encode(b + 40);
  pen(b + 48, refPen1);
  std::memcpy(b + 56, reserved1, 8);
  pen(b + 64, refPen2);
  std::memcpy(b + 72, reserved2, 8);
  pen(b + 80, trigPen);
  trigFont.encode(b + 88);
}

// A mark links itself into the list, which from then on owns it; clearMarks() deletes it. Value
// bytes are copied only for v of 0 or more, at most 8 of them, and a data type outside the table
// copies none. Time marks pass -1 and no data.
VTrigInf::VTrigInf(int pos, int v, const uint8_t* d, int dataType, const timeval& t, VListHead& list)
    : time(Time32::of(t)), pagePos(pos), value(v) {
  if (d != nullptr && v >= 0) {
    const int n = dataType >= 0 && dataType < kSampDataTypes ? SampChDataBytes[dataType] : 0;
    std::memcpy(data, d, static_cast<size_t>(std::min(n, 8)));
  }
  list.addFront(&link);
}

// ---- construction ----

VGraphPrint::VGraphPrint(int recordOffset, const VDiagramObj* s) : VCmpMultimode(recordOffset), sampler(s) {
  uint8_t b[R::kSize];
  const PrjBytes f;
  if (s == nullptr || !f.at(kindFieldsAt(), b, sizeof b)) {
    refusal_ = "is cut short";
    return;
  }
  rec = R::decode(b);
  // 1. The page length by the page mode.
  const uint32_t mode = rec.flags & R::kPageModeMask;
  if (mode > 2) {
    // Without a page length the page would never close and its marks would grow for ever.
    refusal_ = "gives no page length (page mode 3-7)";
    return;
  }
  // Mode 0 prints after every new sample, mode 1 after one screen width, mode 2 after several: 3
  // pages of 200 dots give 600 samples.
  const int64_t len = mode == 0 ? 2 : mode == 1 ? int64_t{s->dots} : int64_t{s->pages} * s->dots;
  // A page needs two samples to draw a step between them.
  pageLength = static_cast<int32_t>(std::clamp<int64_t>(len, 2, INT16_MAX));
  if (rec.step < 1 || rec.chartHeight < 1 || rec.chartHeight > INT16_MAX) {
    refusal_ = "has no chart size";
    return;
  }
  // 2. The limits of the chosen channel; equal limits would divide by zero.
  if (rec.channel >= s->channelCount) rec.channel = 0;
  const VGraphChannel* ch = chosenChannel();
  if (ch != nullptr) {
    highLimit = ch->highLimit1;
    lowLimit = ch->lowLimit1;
  }
  // Float limits are compared as numbers, not as bits, because 0.0 and -0.0 differ in bits but
  // still give a span of zero.
  if (isFloatType(chosenType())) {
    if (floatOf(highLimit) == floatOf(lowLimit)) highLimit = bitsOf(floatOf(lowLimit) + 1.0f);
  } else if (highLimit == lowLimit) {
    // Added as unsigned because a low limit of INT32_MAX would overflow a signed sum.
    highLimit = static_cast<int32_t>(static_cast<uint32_t>(lowLimit) + 1u);
  }
  // This has to come before the reference lines, since cvt2Crd() scales by the graph height. A
  // chart 100 high with a 16-pixel time band keeps 84 rows for the graph.
  if (graphArea().height() < 1) {
    refusal_ = "leaves no room for the graph under its time band";
    return;
  }
  // 3. The reference lines.
  refY1 = hasFlag(R::kRefLine1) ? cvt2Crd(static_cast<int32_t>(rec.refValue1)) : -1;
  refY2 = hasFlag(R::kRefLine2) ? cvt2Crd(static_cast<int32_t>(rec.refValue2)) : -1;
  // 4. The chart image: the page and room for the labels that reach past its end.
  int64_t over = rec.step;
  for (const VRect& r : {trigTimeArea(), trigValArea(), trigDescArea(), xTimeArea()})
    over = std::max<int64_t>(over, r.width());
  // The last mark of a page sits at sample pageLength - 2, and its label needs the full label
  // width from there. With step 2, 100 samples and a 64-pixel label the image is 2 * 98 + 64 = 260
  // wide, while the graph takes 198; printOver() deals with the other 62 columns.
  const int64_t w = int64_t{rec.step} * (pageLength - 2) + over;
  const int depth = system_info.colorBits;
  if (w > INT16_MAX || (w * depth + 7) / 8 * rec.chartHeight > kMaxChartBytes) {
    refusal_ = "makes a page larger than a chart image can be";
    return;
  }
  chartBuf_ = whitePixels(static_cast<int>(w), rec.chartHeight, depth);
  if (chartBuf_ == nullptr) {
    refusal_ = "needs a chart image the heap refuses";
    return;
  }
  // The chart only borrows the buffer; chartBuf_ stays the owner, and the destructor detaches the
  // chart before it frees the memory.
  chart.setMemPtr(chartBuf_);
  chart.setMemParam(static_cast<int>(w), rec.chartHeight, depth);
}

VGraphPrint::~VGraphPrint() {
  clearMarks();
  chart.setMemPtr(nullptr);
  if (chartBuf_ != nullptr) VFreeSysHeap2(chartBuf_);
  chartBuf_ = nullptr;
}

VDraw& VGraphPrint::GraphDraw() {
  // One drawing object and one stamp set serve all printed charts. Target and pen are left as the
  // last user set them, so each drawing method sets its own before it draws.
  static VDraw draw;
  static VDraw::VPenTemplate stamps;
  // The stamps at the panel depth, again when a new project changes it.
  if (draw.stampSet != &stamps || stamps.stamps[0].bitsPerPixel != system_info.colorBits) {
    stamps.initOwnPenTemplate(system_info.colorBits);
    draw.stampSet = &stamps;
    draw.penPlate = nullptr;
  }
  return draw;
}

const VGraphChannel* VGraphPrint::chosenChannel() const {
  // Null also when the sampler has no channels. Callers then keep the default limits and
  // chosenType() falls back to a signed 16-bit type.
  if (sampler == nullptr || sampler->channels == nullptr || sampler->channelCount == 0) return nullptr;
  return &sampler->channels[std::min(rec.channel, sampler->channelCount - 1)];
}

int VGraphPrint::chosenType() const {
  const VGraphChannel* ch = chosenChannel();
  return ch != nullptr ? static_cast<int>(ch->dataType) : static_cast<int>(kSampInt16);
}

// ---- areas ----

VRect VGraphPrint::yValArea() const {
  if (!hasFlag(R::kYLabels)) return VRect::Zero();
  // Percent labels need at most the four characters of "100%".
  size_t chars = 4;
  if (hasFlag(R::kChannelUnits)) {
    char hi[kLabelChars], lo[kLabelChars];
    if (isFloatType(chosenType())) {
      std::snprintf(hi, sizeof hi, "%f", static_cast<double>(floatOf(highLimit)));
      std::snprintf(lo, sizeof lo, "%f", static_cast<double>(floatOf(lowLimit)));
    } else {
      std::snprintf(hi, sizeof hi, "%d", highLimit);
      std::snprintf(lo, sizeof lo, "%d", lowLimit);
    }
    // In channel units the longer limit text sets the width. Limits 0 and 100 of a float channel
    // print as "0.000000" and "100.000000", so the strip allows 10 characters.
    chars = std::max(std::strlen(hi), std::strlen(lo));
  }
  return atOrigin(static_cast<int64_t>(chars) * digitWidth(rec.labelFont), fontHeight(rec.labelFont));
}

VRect VGraphPrint::xTimeArea() const {
  int64_t w = 0, h = 0;
  if (hasFlag(R::kTimeMarks)) {
    // Five characters for hours and minutes, eight with seconds. The band under the graph then
    // grows to the description's frame if descriptions are placed there, so both fit in it.
    w = (hasFlag(R::kShortTime) ? 5 : 8) * int64_t{digitWidth(rec.labelFont)};
    h = fontHeight(rec.labelFont);
  }
  if (hasFlag(R::kTrigDesc) && hasFlag(R::kDescInTimeBand)) {
    w = std::max<int64_t>(w, frame.width());
    h = std::max<int64_t>(h, frame.height());
  }
  return atOrigin(w, h);
}

VRect VGraphPrint::graphArea() const {
  // N samples span N - 1 steps, and the time band is taken off the height. An oversized band
  // leaves an empty rectangle, which the constructor refuses.
  return atOrigin(int64_t{rec.step} * (pageLength - 1), int64_t{rec.chartHeight} - xTimeArea().height());
}

VRect VGraphPrint::trigTimeArea() const {
  if (!hasFlag(R::kTrigMarks) || !hasFlag(R::kTrigTime)) return VRect::Zero();
  return atOrigin((hasFlag(R::kShortTime) ? 5 : 8) * int64_t{digitWidth(rec.trigFont)},
                  fontHeight(rec.trigFont));
}

VRect VGraphPrint::trigValArea() const {
  if (!hasFlag(R::kTrigValue)) return VRect::Zero();
  return atOrigin(8 * int64_t{digitWidth(rec.trigFont)}, fontHeight(rec.trigFont));
}

VRect VGraphPrint::trigDescArea() const {
  if (!hasFlag(R::kTrigDesc)) return VRect::Zero();
  return atOrigin(frame.width(), frame.height());
}

int VGraphPrint::cvt2Crd(int32_t v) const {
  // Rows count downwards, so the scaled value is subtracted from the height. At height 200, 25
  // percent gives 200 - 50 = 150; in channel units with limits -100 and 100, the value 50 gives
  // 200 - 200 * 150 / 200 = 50. The products are 64-bit because a full 32-bit span times the
  // height does not fit in 32. A value beyond the limits gives a row outside the graph; it is not
  // held at the edge.
  const int64_t gh = graphArea().height();
  int64_t y = -1;
  if (!hasFlag(R::kChannelUnits)) {
    y = gh - gh * v / 100;
  } else {
    const int t = chosenType();
    if (t == kSampUint16 || t == kSampUint32) {
      // For unsigned channels the same 32 bits are read as unsigned, so a limit above INT32_MAX
      // keeps its place above the smaller ones.
      const int64_t span = int64_t{static_cast<uint32_t>(highLimit)} - static_cast<uint32_t>(lowLimit);
      y = gh - gh * (int64_t{static_cast<uint32_t>(v)} - static_cast<uint32_t>(lowLimit)) / span;
    } else if (t == kSampInt16 || t == kSampInt32) {
      y = gh - gh * (int64_t{v} - lowLimit) / (int64_t{highLimit} - lowLimit);
    } else if (isFloatType(t)) {
      const float g = static_cast<float>(gh);
      const float c = g - g * (floatOf(v) - floatOf(lowLimit)) / (floatOf(highLimit) - floatOf(lowLimit));
      // Infinity and NaN have no row and give -1. The clamp comes before the cast because a float
      // too large for the integer type has no defined result.
      y = std::isfinite(c) ? static_cast<int64_t>(std::clamp(c, -1e9f, 1e9f)) : -1;
    }
  }
  return static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

// ---- registers ----

int VGraphPrint::getCommServerID(unsigned int* ids) {
  // The register is used only for trigger marks. This and setWinComBufIndex() test the same flag,
  // so the buffer rows handed out match the ids asked for.
  return hasFlag(R::kTrigMarks) ? VCmpMessage::getCommServerID(ids) : 0;
}

void VGraphPrint::setWinComBufIndex(VWinCommBuf* rows, int n) {
  if (hasFlag(R::kTrigMarks)) VCmpMessage::setWinComBufIndex(rows, n);
}

// ---- one sample ----

int VGraphPrint::exe() {
  if (!ok()) return 1;
  // The page fills when this count reaches pageLength. The sample that fills it is drawn as the
  // last point of this page and, through the reset to 1 below, is also sample 0 of the next, so
  // the curves join across the pages.
  pagePos += 1;
  if (pagePos >= pageLength) {
    pages += 1;
    const VRect g = graphArea();
    VMemory strip;
    uint8_t* stripBuf = nullptr;
    {
      // The drawing state is shared with the main loop's turns.
      VMutexLock drawing(drawingLock);
      // The value axis goes out once, ahead of the first page. If the heap refuses its buffer, the
      // page is still printed without it.
      if (pages == 1 && hasFlag(R::kAxes)) {
        // Label width plus the 6-pixel tick, rounded up to a multiple of 8: labels 32 wide need 38
        // and get (32 + 13) / 8 * 8 = 40.
        const int w = (yValArea().width() + 13) / 8 * 8;
        stripBuf = whitePixels(w, rec.chartHeight, system_info.colorBits);
        if (stripBuf != nullptr) {
          strip.setMemPtr(stripBuf);
          strip.setMemParam(w, rec.chartHeight, system_info.colorBits);
          drawYStrip(strip);
        }
      }
      GraphDraw().curMem = &chart;
      printXCoord();
      printGraph();
      printOther();
    }
    if (stripBuf != nullptr) {
      // Queued after the lock is released: turning the image pixel by pixel takes long and does
      // not use the shared drawing object.
      printing(strip, strip.width, strip.height);
      strip.setMemPtr(nullptr);
      VFreeSysHeap2(stripBuf);
    }
    // Only the graph width goes out. Label ends to the right of it stay in the image for
    // printOver().
    printing(chart, g.width(), rec.chartHeight);
    printOver();
    // With a page length of 4, every later page therefore needs 3 new samples.
    pagePos = 1;
  }
  // Runs after the page is out, since printOther() empties the list. A mark for this sample thus
  // gets position 0 on the new page rather than being deleted with the old ones.
  record();
  return 1;
}

// Adds at most one time mark and one trigger mark for the newest sample, item 0 of the store. The
// sampler's mutex is held only while data is copied out of the store.
int VGraphPrint::record() {
  const VTrendStore* store = sampler != nullptr ? sampler->theObjStore() : nullptr;
  if (store == nullptr) return 1;
  timeval tv{};
  sampler->lockMutex();
  store->loadTime(&tv, 0);
  sampler->unlockMutex();
  if (hasFlag(R::kTimeMarks)) {
    // With timeMarkEvery at 10, every tenth sample after a mark gets the next one; at 1 or below
    // every sample gets one.
    countdown -= 1;
    if (countdown <= 0) {
      new VTrigInf(pagePos - 1, -1, nullptr, chosenType(), tv, marks);
      countdown = rec.timeMarkEvery;
    }
  }
  const VCommParts* main = theReg();
  if (!hasFlag(R::kTrigMarks) || main == nullptr) return 1;
  uint8_t b[8] = {};
  // A failed read leaves the remembered value alone, so a break in communication makes no mark by
  // itself.
  if (VBackCmpBase::readComBufLocked(main, b, sizeof b) != 1) return 1;
  const int32_t v = VRegBuf(main->addr, static_cast<const void*>(b), 0)[0];
  // A mark is made on a change of the register, not while it holds a value. The first successful
  // read counts as a change because there is nothing to compare it with.
  if (trigRead_ && v == lastTrigValue_) return 1;
  trigRead_ = true;
  lastTrigValue_ = v;
  lastValue = v;
  // The chosen channel's value in the newest sample.
  uint8_t value[8] = {};
  const unsigned len = store->sampleSize();
  HeapScratch item(len);
  const VGraphChannel* ch = chosenChannel();
  if (item.get() != nullptr && ch != nullptr) {
    sampler->lockMutex();
    const int got = store->loadData(item.get(), 0);
    sampler->unlockMutex();
    // The channels lie one after another in a sample, so the offset is the sum of the sizes before
    // the chosen one: after channels of 2 and 4 bytes it is 6. If the item is too short to hold
    // the value, it stays zero.
    int64_t at = 0;
    for (uint32_t i = 0; i < std::min(rec.channel, sampler->channelCount); ++i)
      at += sampler->channels[i].size();
    const int n = ch->valueBytes();
    if (got > 0 && at + n <= got) std::memcpy(value, item.get() + at, static_cast<size_t>(n));
  }
  auto* m = new VTrigInf(pagePos - 1, v, value, chosenType(), tv, marks);
  if (m != nullptr) m->trigger = true;
  // Never drawn on a screen: nothing waits for the redraw.
  setRefreshState(0);
  return 1;
}

// ---- drawing ----

int VGraphPrint::loadYCrdStr(int i, char* text) const {
  // Label i counts from the bottom, 0 being the low limit and yDivisions the high one. A result of
  // 0 means that no label is to be drawn and text is left as it was.
  if (!hasFlag(R::kYLabels) || rec.yDivisions == 0) return 0;
  const uint32_t n = rec.yDivisions;
  if (!hasFlag(R::kChannelUnits)) {
    std::snprintf(text, kLabelChars, "%d%%", static_cast<int>(static_cast<int64_t>(i) * 100 / n));
  } else if (isFloatType(chosenType())) {
    const float lo = floatOf(lowLimit), hi = floatOf(highLimit);
    std::snprintf(text, kLabelChars, "%f", static_cast<double>(lo + (hi - lo) * static_cast<float>(i) / n));
  } else {
    // The unsigned difference is right even when the limits have different signs: for -100 and 100
    // with 4 divisions, label 1 is -100 + 200 / 4 = -50.
    const uint32_t lo = static_cast<uint32_t>(lowLimit), hi = static_cast<uint32_t>(highLimit);
    std::snprintf(text, kLabelChars, "%d",
                  static_cast<int32_t>(lo + static_cast<uint32_t>(i) * (hi - lo) / n));
  }
  return 1;
}

void VGraphPrint::drawText(VMemory& target, const char* text, const VFont& font, const VRect& at) {
  // An empty text or area is skipped before the shared drawing object is touched.
  if (text[0] == '\0' || at.width() <= 0) return;
  VDraw& d = GraphDraw();
  d.curMem = &target;
  dispOneLineString(d, reinterpret_cast<const uint8_t*>(text), font, at, -1, kTxtWesternOnly);
}

void VGraphPrint::drawYStrip(VMemory& strip) {
  VDraw& d = GraphDraw();
  const int sw = strip.width;
  const int bottom = graphArea().bottom;
  const VRect label = yValArea();
  d.curMem = &strip;
  d.pen = rec.axisPen;
  d.drawLine(sw - 1, 0, sw - 1, bottom);
  // Without divisions the axis takes one tick at its top and no labels.
  const uint32_t n = rec.yDivisions;
  // Whole pixels per division, with the remainder left at the bottom: height 205 in 4 divisions
  // gives ticks at 0, 51, 102, 153 and 204.
  const uint32_t step = n != 0 ? static_cast<uint32_t>(graphArea().height()) / n : 0;
  for (uint32_t i = 0; i <= n; ++i) {
    const int y = static_cast<int>(i * step);
    // Target and pen are set again for each tick because drawText() works on the same drawing
    // object.
    d.curMem = &strip;
    d.pen = rec.axisPen;
    d.drawLine(sw - 1, y, sw - kYTick - 1, y);
    char text[kLabelChars] = {};
    // Ticks run from the top down while labels count from the bottom up, so the first tick takes
    // label n.
    if (loadYCrdStr(static_cast<int>(n - i), text) == 1)
      drawText(strip, text, rec.labelFont, movedTo(label, 0, y));
  }
}

// Queues the value axis on its own, built as in exe(). It does not take drawingLock itself, so the
// caller has to hold it. The result is 1 even if no strip was made.
int VGraphPrint::printYCoord() {
  if (!hasFlag(R::kAxes)) return 1;
  const int w = (yValArea().width() + 13) / 8 * 8;
  uint8_t* buf = whitePixels(w, rec.chartHeight, system_info.colorBits);
  if (buf == nullptr) return 1;
  VMemory strip;
  strip.setMemPtr(buf);
  strip.setMemParam(w, rec.chartHeight, system_info.colorBits);
  drawYStrip(strip);
  printing(strip, w, rec.chartHeight);
  strip.setMemPtr(nullptr);
  VFreeSysHeap2(buf);
  return 1;
}

int VGraphPrint::printXCoord() {
  VDraw& d = GraphDraw();
  d.curMem = &chart;
  const VRect g = graphArea();
  if (hasFlag(R::kAxes)) {
    d.pen = rec.axisPen;
    d.drawLine(0, g.bottom, g.right, g.bottom);
    for (int i = 1; i < pageLength; ++i) d.drawLine(i * rec.step, g.bottom, i * rec.step, g.bottom - kXTick);
  }
  // Reference lines stop at the last column of the graph, so they do not run into the label room
  // on the right.
  const int end = rec.step * (pageLength - 1) - 1;
  if (hasFlag(R::kRefLine1)) {
    d.pen = rec.refPen1;
    d.drawLine(0, refY1, end, refY1);
  }
  if (hasFlag(R::kRefLine2)) {
    d.pen = rec.refPen2;
    d.drawLine(0, refY2, end, refY2);
  }
  return 1;
}

int VGraphPrint::printGraph() {
  const VTrendStore* store = sampler != nullptr ? sampler->theObjStore() : nullptr;
  if (store == nullptr || sampler->channels == nullptr) return 1;
  // Capped because the last points below are kept in an array of kMaxChannels entries.
  const int count =
      static_cast<int>(std::min<uint32_t>(sampler->channelCount, DiagramObjRecord::kMaxChannels));
  const int spr = std::max<int>(sampler->sampsPerRecord, 1);
  const unsigned len = store->sampleSize();
  HeapScratch item(len);
  if (item.get() == nullptr || count == 0) return 1;
  struct Point {
    int x = 0, y = 0;
    bool has = false;
  };
  std::array<Point, DiagramObjRecord::kMaxChannels> prev{};
  VDraw& d = GraphDraw();
  d.curMem = &chart;
  const VRect g = graphArea();
  for (int j = 0; j < pageLength; ++j) {
    sampler->lockMutex();
    // Items are counted back from the newest, the page from its oldest: with 100 samples, column 0
    // loads item 99 and column 99 loads item 0. The mutex is taken for each item, so the sampler
    // is never held up for a whole page.
    const int got = store->loadData(item.get(), static_cast<unsigned>(pageLength - 1 - j));
    sampler->unlockMutex();
    // A missing item leaves a gap: the next line starts from the last drawn point.
    if (got <= 0) continue;
    for (int k = 0; k < spr; ++k) {
      const int x = (j * spr + k) * rec.step;
      for (int c = 0; c < count; ++c) {
        const VGraphChannel& ch = sampler->channels[c];
        const VSampParam where{spr, k, count, c, 1, 0, 1, 0};
        const int y = VCmpDiagram::CalCoordVal(sampler->channels, count, g, item.get(), got, 3, where,
                                               ch.highLimit1, ch.lowLimit1);
        if (y == VCmpDiagram::kNoValue) continue;
        // The first value of a channel only sets the starting point; a channel with a single value
        // on the page draws no line.
        if (prev[c].has) {
          d.pen = VCmpDiagram::drawnPen(ch);
          d.drawLine(prev[c].x, prev[c].y, x, y);
        }
        prev[c] = Point{x, y, true};
      }
    }
  }
  return 1;
}

void VGraphPrint::timeText(const Time32& t, char* out, size_t room) const {
  const std::time_t secs = static_cast<std::time_t>(t.sec);
  std::tm tm{};
  // If the time cannot be converted, the text is empty and drawText() then draws nothing.
  if (::localtime_r(&secs, &tm) == nullptr) {
    out[0] = '\0';
    return;
  }
  if (hasFlag(R::kShortTime))
    std::snprintf(out, room, "%02d:%02d", tm.tm_hour, tm.tm_min);
  else
    std::snprintf(out, room, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Reads the raw bytes that record() kept in the mark, by the type of the chosen channel. An
// unknown type leaves an empty text, which is not drawn.
void VGraphPrint::valueText(const VTrigInf& m, char* out, size_t room) const {
  out[0] = '\0';
  switch (chosenType()) {
    case kSampInt16:
      // Two bytes FF FF are -1 only when read as 16 bits; a 32-bit read would lose the sign.
      std::snprintf(out, room, "%d", byteio::get_i16le(m.data));
      break;
    case kSampUint16:
    case kSampInt32:
    case kSampUint32:
      std::snprintf(out, room, "%d", byteio::get_i32le(m.data));
      break;
    case kSampFloat: {
      float f;
      std::memcpy(&f, m.data, sizeof f);
      std::snprintf(out, room, "%f", static_cast<double>(f));
      break;
    }
    case kSampDouble: {
      double v;
      std::memcpy(&v, m.data, sizeof v);
      std::snprintf(out, room, "%f", Swap2DWords(v));
      break;
    }
    default:
      break;
  }
}

void VGraphPrint::drawDescription(int value, int x, int y) {
  // The state is drawn into image first and copied onto the chart from there, so without an image
  // there is no description.
  if (image.data == nullptr) return;
  {
    // dispState draws through the global drawing object, which the main loop uses between turns.
    VDrawKeep keep;
    dispState(value);
  }
  bitBlt(image, chart, VPoint(0, 0), VPoint(x, y), frame.width(), frame.height(), RopTransparent, nullptr);
}

// Draws the collected marks over the finished curves and then empties the list, because their
// positions count from the start of this page only.
int VGraphPrint::printOther() {
  VDraw& d = GraphDraw();
  const VRect g = graphArea();
  for (VListHead* n = marks.next; n != &marks; n = n->next) {
    const VTrigInf& m =
        *reinterpret_cast<const VTrigInf*>(reinterpret_cast<const uint8_t*>(n) - offsetof(VTrigInf, link));
    char time[kLabelChars];
    timeText(m.time, time, sizeof time);
    const int x = m.pagePos * rec.step;
    // A time mark is told by this flag and not by its value, since a trigger register may also
    // hold -1.
    if (!m.trigger) {
      drawText(chart, time, rec.labelFont, movedTo(xTimeArea(), x, g.bottom + 1));
      d.curMem = &chart;
      d.pen = rec.axisPen;
      d.drawLine(x, g.bottom, x, g.bottom - kTimeTick);
      continue;
    }
    if (!hasFlag(R::kTrigMarks)) continue;
    d.curMem = &chart;
    d.pen = rec.trigPen;
    d.drawLine(x, 0, x, g.bottom);
    // The labels of a trigger stack downwards from the top: with time and value each 16 high, the
    // description starts at row 32, unless it goes into the time band.
    int y = 0;
    if (hasFlag(R::kTrigTime)) {
      drawText(chart, time, rec.trigFont, movedTo(trigTimeArea(), x, y));
      y += trigTimeArea().height();
    }
    if (hasFlag(R::kTrigValue)) {
      char value[kLabelChars];
      valueText(m, value, sizeof value);
      drawText(chart, value, rec.trigFont, movedTo(trigValArea(), x, y));
      y += trigValArea().height();
    }
    // Only values that name an existing state have a description; for others the line, time and
    // value are still drawn.
    if (hasFlag(R::kTrigDesc) && m.value >= 0 && m.value < stateCount)
      drawDescription(m.value, x, hasFlag(R::kDescInTimeBand) ? g.bottom + 1 : y);
  }
  clearMarks();
  return 1;
}

int VGraphPrint::printOver() {
  // The columns past the graph width hold the ends of labels that were not printed with this page.
  // They move to the left edge, where the next page continues them; without such columns the whole
  // image is wiped.
  const int gw = graphArea().width();
  if (chart.width > gw)
    chart.left_mov_clear_Memory(gw, kWhite);
  else if (chart.data != nullptr)
    std::memset(chart.data, kWhite, static_cast<size_t>(chart.rowBytes) * static_cast<size_t>(chart.height));
  return 1;
}

// Queues a copy turned by a quarter, so src can be redrawn at once. Gives 1 when the queue took
// the page, and 0 when memory or the queue refused it.
int VGraphPrint::printing(const VMemory& src, int w, int h) {
  w = std::min(w, src.width);
  h = std::min(h, src.height);
  // The turned page is h wide and w high.
  uint8_t* buf = whitePixels(h, w, src.bitsPerPixel);
  if (buf == nullptr) return 0;
  VMemory out;
  out.setMemPtr(buf);
  out.setMemParam(h, w, src.bitsPerPixel);
  // Column x becomes row x, and the top row becomes the last column: at height 200, pixel (0, 0)
  // goes to (199, 0) and (0, 199) to (0, 0).
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.setMemPixel(h - 1 - y, x, src.getMemPixel(x, y));
  out.setMemPtr(nullptr);
  VPrintItem item;
  item.rect = VRect(0, 0, h, w);
  item.printDat = buf;
  item.dataKind = kColourImage;
  item.feedFlags = 0;
  item.scale = kChartScale;
  // Refused, the item frees the buffer and the page is lost.
  if (VPrintItem::sendPrintRequest(item, VPrintItem::kChartQueue) != 1) return 0;
  // Once the request is accepted the buffer is no longer this item's; without the detach, the item
  // would free it on leaving the scope.
  item.detachPrintDat();
  return 1;
}

// ---- marks ----

void VGraphPrint::clearMarks() {
  // The loop always takes the first link, so it relies on the deletion of a mark to remove its
  // link from the list.
  while (!marks.empty())
    delete reinterpret_cast<VTrigInf*>(reinterpret_cast<uint8_t*>(marks.next) - offsetof(VTrigInf, link));
}

int VGraphPrint::markCount() const {
  int n = 0;
  for (const VListHead* p = marks.next; p != &marks; p = p->next) ++n;
  return n;
}

const VTrigInf* VGraphPrint::markAt(int i) const {
  // Counts from the head of the list; an index past the end or below zero gives null.
  for (const VListHead* p = marks.next; p != &marks; p = p->next, --i)
    if (i == 0)
      return reinterpret_cast<const VTrigInf*>(reinterpret_cast<const uint8_t*>(p) -
                                               offsetof(VTrigInf, link));
  return nullptr;
}
