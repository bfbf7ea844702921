// The base of the chart components that show what a trend or diagram sampler recorded: it reads the
// chart part of the record (channels, direction, grid, the optional display-dots register), maps
// stored values and sample positions to pixels in four directions, draws the time trend with its
// links and nodes over the grid, browses back through the stored items, takes live limits from PLC
// registers and a browse position from the PLC, and writes the time span shown back to a register.
//
// The mapping (nDispDot, calHVal, CalCoordVal, ...) is public and free of drawing state, so that the
// history trend, the sample list and the chart printer reuse it.
//
// Threads: everything runs on the main loop; every read of the sampler's store is made under the
// sampler's mutex (the sampling thread fills it), except for a private sampler that only the main
// loop touches.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/history/VGrid.h"
#include "gui/services/VGraphChannel.h"
#include "shared/vregaddr_codec.h"

class VCommParts;
class VDiagramObj;

// Where one channel value lies in a stored item; samples per record and point stride are carried
// for the callers but not used to locate the value.
struct VSampParam {
  int32_t sampsPerRecord = 1;
  int32_t sampIndex = 0;
  int32_t channels = 1;
  int32_t channel = 0;
  int32_t strideFactor = 1;
  int32_t point = 0;
  int32_t pointStride = 1;
  int32_t dim = 0;  // 0 the first value of a point, 1 the second
};

// The three values of the browse-control register: the position the PLC asks for, one not used,
// and the item count the panel writes back.
struct VBrowseGraph {
  int32_t v[3] = {0, 0, 0};
};

// The chart part of the component record behind the kind's own leading fields.
struct DiagramCmpRecord {
  static constexpr int kDirectionFrom = 24;  // the direction word
  static constexpr int kControlAbove = 24;   // the display block
  static constexpr int kGridFrom = 26;       // the grid record pointer
  static constexpr int kExtensionFrom = 27;  // extension flags and the display-dots register
  static constexpr int kLimitsRegFrom = 25;  // a channel's limits register (style bit 0)
  static constexpr uint32_t kExDotsReg = 1u << 0;
  static constexpr uint32_t kMaxChannels = 256;
};

class VCmpDiagram : public VCmpMessage {
 public:
  // The group of the display-dots register.
  static constexpr int kGroupDots = 8;
  // Scratch of one item while the trend is drawn.
  static constexpr int kItemBuf = 8192;
  // Values whose difference to the low limit passes this are scaled in double precision.
  static constexpr int64_t kIntegerSpan = 1 << 20;
  // CalCoordVal's answer for a value that does not lie inside the item.
  static constexpr int kNoValue = INT32_MIN;
  // Print mode bit of the chart components.
  static constexpr int kPrintChart = 0x4;
  static constexpr int kTimeWords = 12;

  explicit VCmpDiagram(int recordOffset);
  ~VCmpDiagram() override;

  // ---- record ----
  // The chart part at offset with channels of `dims` dimensions (1 or 2); the offset behind it
  // (behind the grid pointer), where the kind continues.
  int init(int offset, int dims);
  // Extension flags and the display-dots register at offset (format 27 and later); the offset
  // behind them.
  int initEx(int offset);

  // ---- slots ----
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  BrowseInfo getBrowseInfo() const override;
  int stepBrowsH(int step) const override;
  int wheel(int direction) override;
  int collectPrintData(VMemory& page, int mode) override;
  int getCommServerID(unsigned int* ids) override;
  void setWinComBufIndex(VWinCommBuf* rows, int n) override;
  void display() override;
  int isRefreshCmp() override;
  unsigned int tuneIdxRegMask(unsigned int mask) override;
  // Paints the chart into the component image.
  virtual void redraw() = 0;

  // ---- the mapping ----
  // n: display dots within [2, the sampler's capacity in values].
  int nDispDot() const;
  // m: samples per record of the sampler, at least 1.
  int sampsPerItem() const;
  // E: extent of the time axis in pixels minus one, at least 1.
  int timeExtent() const;
  // p: pixels per item when browsing, at least 1.
  int nMovPix() const;
  // pos(k) and slot(x) along the time axis.
  int calHVal(int k) const;
  int calHIdx(int x) const;
  int calVVal(int k) const { return calHVal(k); }
  int calVIdx(int y) const { return calHIdx(y); }
  // base and offset of the page shown (store held under the sampler's mutex).
  int pageBase() const;
  int pageOffset() const;
  bool horizontal() const { return direction < 2; }

  // The value coordinate of one channel value of `data` (`len` bytes), or kNoValue when the value
  // does not lie inside them.
  static int CalCoordVal(const VGraphChannel* chans, int count, const VRect& rect, const uint8_t* data,
                         int len, int orientation, const VSampParam& where, int32_t hi, int32_t lo);
  // The limits registers into the channels: 0 none read, 1 read and unchanged, 2 changed.
  int getLimits();
  // The time trend over the grid (history trend, oscillograph).
  void drawTrendLine();

  // The browse position asked for by the PLC; 1 when it moved the page.
  int operBrowse(const VBrowseGraph& g);
  // A new sample: the item count written back when it changed; 1 when it took one.
  int checkUpdate(VBrowseGraph& g);
  // The times of the page shown into the time register (a real-time write): 1 when written.
  int writeTimeSpan();
  // The twelve words of a time span, oldest first.
  static void timeSpanWords(const timeval two[2], uint16_t out[kTimeWords]);

  // The pen of a channel as drawn: style 0 has width 0.
  static VPen drawnPen(const VGraphChannel& c);
  // Sampler flags.
  bool browseByPlc() const;
  // Items stored by the sampler (0 without one).
  int itemsStored() const;

  // ---- members, in their order ----
  VRegAddr timeReg{};
  VDiagramObj* sampler = nullptr;  // not owned (the oscillograph owns its own)
  int32_t channelCount = 0;
  int32_t dispDots = 0;
  VGraphChannel* channels = nullptr;  // owned
  VCommParts** limitsRegs = nullptr;  // owned, channelCount entries
  uint8_t direction = 0;
  uint8_t reserved = 0;
  uint16_t sampCountdown = 0;
  uint32_t reserved2 = 0;
  VGrid grid;
  uint32_t exFlags = 0;
  // The widget's browse position: items back from the newest page.
  int32_t browsePos = 0;
  VBrowseGraph browse;

 protected:
  // The three values of the browse-control register (zeroed first); its read status.
  int readBrowseGraph(VBrowseGraph& g) const;
  // Steps 1-3 of the scan: browse values, limits, the display-dots register.
  void scanRegisters();
  // The store under the sampler's mutex, unless the sampler is private.
  void lockStore() const;
  void unlockStore() const;
  bool privateSampler_ = false;
  int version_ = 0;
};
