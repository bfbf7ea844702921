// The chart printer of a trend sampler: page by page it draws the sampled curves into a chart image
// (axes, ticks, reference lines, one curve per channel, time marks and trigger marks with their
// labels), turns the page a quarter turn so that time runs down the paper and queues it on the
// chart print queue. A Y axis strip with the value labels comes first; pages share their boundary
// sample, so the strips join into one chart. A trigger mark records a change of the printer's own
// register; its description is the face the many-state part shows for the new value. Never placed
// on a screen.
//
// Threads: everything runs on the sampling thread, the one producer of the chart print queue. The
// drawing of a page holds drawingLock (the main loop's turns hold it too), and every read of the
// sampler's store its mutex, taken inside the drawing lock.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/history/VEventObj.h"

class VDiagramObj;
struct VGraphChannel;

// The printer's own 96 bytes behind its many-state part, field by field.
struct ChartPrintRecord {
  static constexpr int kSize = 96;

  // Flags.
  static constexpr uint32_t kPageModeMask = 0x7;
  static constexpr uint32_t kAxes = 1u << 3;
  static constexpr uint32_t kTimeMarks = 1u << 4;
  static constexpr uint32_t kYLabels = 1u << 5;
  static constexpr uint32_t kRefLine1 = 1u << 6;
  static constexpr uint32_t kRefLine2 = 1u << 7;
  static constexpr uint32_t kTrigMarks = 1u << 8;
  static constexpr uint32_t kTrigTime = 1u << 9;
  static constexpr uint32_t kTrigValue = 1u << 10;
  static constexpr uint32_t kShortTime = 1u << 11;
  static constexpr uint32_t kChannelUnits = 1u << 12;
  static constexpr uint32_t kTrigDesc = 1u << 13;
  static constexpr uint32_t kDescInTimeBand = 1u << 14;

  uint32_t flags = 0;
  int32_t chartHeight = 0;
  int32_t step = 0;
  int32_t timeMarkEvery = 0;
  uint32_t yDivisions = 0;
  uint32_t channel = 0;
  uint32_t refValue1 = 0;
  uint32_t refValue2 = 0;
  VPen axisPen;
  VFont labelFont;
  VPen refPen1;
  uint8_t reserved1[8] = {};
  VPen refPen2;
  uint8_t reserved2[8] = {};
  VPen trigPen;
  VFont trigFont;

  static ChartPrintRecord decode(const uint8_t* b);
  void encode(uint8_t* b) const;
};

// One mark of the current page: a time mark (value -1) or a trigger mark with the register's new
// value and a copy of the chosen channel's sample value.
struct VTrigInf {
  VListHead link;
  Time32 time;
  int32_t pagePos = 0;
  int32_t value = -1;
  uint8_t data[8] = {};
  // A register value may itself be negative: the kind is kept apart from it.
  bool trigger = false;

  // From the accounted heap; null when refused.
  static void* operator new(size_t n) noexcept { return VMallocSysHeap(static_cast<unsigned>(n)); }
  static void operator delete(void* p, size_t n) { VFreeSysHeap(p, static_cast<unsigned>(n)); }

  // The copy is taken only when data is given and the value is not negative (bytes of the data
  // type, at most 8); the mark is linked at the head of the list.
  VTrigInf(int pos, int v, const uint8_t* d, int dataType, const timeval& t, VListHead& list);
  ~VTrigInf() { link.unlink(); }
  VTrigInf(const VTrigInf&) = delete;
  VTrigInf& operator=(const VTrigInf&) = delete;
};

class VGraphPrint : public VCmpMultimode {
 public:
  // Reads the record behind the many-state part; computes the page length, the limits, the
  // reference lines and the chart image. ok() tells whether the printer can print (the sampler
  // keeps none that cannot).
  VGraphPrint(int recordOffset, const VDiagramObj* sampler);
  ~VGraphPrint() override;
  VGraphPrint(const VGraphPrint&) = delete;
  VGraphPrint& operator=(const VGraphPrint&) = delete;

  // Why a record makes no printer, or null when it makes one.
  const char* refusal() const { return refusal_; }
  bool ok() const { return refusal_ == nullptr; }

  // One sample taken: the page printed when it is full, then the sample's marks. Called by the
  // sampler after it released its mutex. 1.
  int exe();
  int record();
  int printYCoord();
  int printXCoord();
  int printGraph();
  int printOther();
  int printOver();
  // The w x h top-left part of image turned a quarter turn clockwise and queued on the chart print
  // queue: 1 queued, 0 refused (the page is lost).
  int printing(const VMemory& image, int w, int h);
  // The label of division i into text (room for kLabelChars): 0 when labels are off.
  int loadYCrdStr(int i, char* text) const;

  VRect yValArea() const;
  VRect xTimeArea() const;
  VRect graphArea() const;
  VRect trigTimeArea() const;
  VRect trigValArea() const;
  VRect trigDescArea() const;
  // The y of a value in the graph (percent, or in the channel's format with kChannelUnits).
  int cvt2Crd(int32_t value) const;

  // The main register joins the sampler's batch only with trigger marks.
  int getCommServerID(unsigned int* ids) override;
  void setWinComBufIndex(VWinCommBuf* rows, int n) override;

  // The drawing object of all chart drawing, with pen stamps of its own; made on first use.
  static VDraw& GraphDraw();

  static constexpr int kLabelChars = 64;

  // ---- fields in their order ----
  ChartPrintRecord rec;
  int32_t refY1 = -1, refY2 = -1;
  int32_t pageLength = 0;
  int32_t pagePos = 0;
  int32_t highLimit = 0, lowLimit = 0;
  int32_t countdown = 0;
  int32_t pages = 0;
  const VDiagramObj* sampler = nullptr;
  VMemory chart;
  VListHead marks;

  // Marks of the current page (tests).
  int markCount() const;
  const VTrigInf* markAt(int i) const;

 private:
  bool hasFlag(uint32_t f) const { return (rec.flags & f) != 0; }
  const VGraphChannel* chosenChannel() const;
  int chosenType() const;
  void timeText(const Time32& t, char* out, size_t room) const;
  void valueText(const VTrigInf& m, char* out, size_t room) const;
  void drawText(VMemory& target, const char* text, const VFont& font, const VRect& at);
  void drawDescription(int value, int x, int y);
  void drawYStrip(VMemory& strip);
  void clearMarks();
  uint8_t* chartBuf_ = nullptr;  // the chart image's pixels, accounted heap
  int32_t lastTrigValue_ = 0;
  bool trigRead_ = false;
  const char* refusal_ = nullptr;
};
