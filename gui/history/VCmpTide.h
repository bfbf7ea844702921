// The history trend: a time chart of a background trend sampler that the operator browses and,
// while the trend watch bit LB 9110 is set, inspects with a watch cursor (the watched sample goes
// to LW 9200 and on), zooms into a dragged range and shrinks to an overview of the whole store
// (double tap). Touches are handed to a state object (normal, zoom, shrink); the zoom and shrink
// views draw private snapshots of the store, so only the normal view reads the store itself.
//
// The cursor and the drag band are drawn on the window's memory as the trend is painted, never
// into the trend's image, so moving them repaints without redrawing the chart.
//
// Threads: the main loop only; the store is read under the sampler's mutex.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "gui/history/VCmpDiagram.h"

class VCmpTide;

// The states of a history trend. They hold no data: each is one object for every trend.
class VTrendStatus {
 public:
  virtual ~VTrendStatus() = default;
  // 1 when the state changed something (the trend is redrawn).
  virtual int handleTouchDblClick(VCmpTide& t);
  virtual int handleTouchUp(VCmpTide& t);
  virtual int handleUpdateCmp(VCmpTide& t) = 0;
  // The item index under the cursor (0 the newest in the normal state, the oldest of a snapshot
  // otherwise), the cursor moved onto it; -1 for none.
  virtual int calSelIdx(VCmpTide& t) = 0;
  // The time and the data of item i, or null when it does not exist.
  virtual const timeval* loadTime(VCmpTide& t, int i) = 0;
  virtual const uint8_t* loadData(VCmpTide& t, int i) = 0;
  // Sets the trend's state; 1.
  static int chgStatus(VCmpTide& t, VTrendStatus* s);
};

class VTrendNorm : public VTrendStatus {
 public:
  static VTrendNorm* Instance();
  int handleTouchDblClick(VCmpTide& t) override;
  int handleTouchUp(VCmpTide& t) override;
  int handleUpdateCmp(VCmpTide& t) override;
  int calSelIdx(VCmpTide& t) override;
  const timeval* loadTime(VCmpTide& t, int i) override;
  const uint8_t* loadData(VCmpTide& t, int i) override;

 private:
  timeval pair_[2]{};
};

class VTrendZoom : public VTrendStatus {
 public:
  static VTrendZoom* Instance();
  int handleTouchDblClick(VCmpTide& t) override;
  int handleUpdateCmp(VCmpTide& t) override;
  int calSelIdx(VCmpTide& t) override;
  const timeval* loadTime(VCmpTide& t, int i) override;
  const uint8_t* loadData(VCmpTide& t, int i) override;
};

class VTrendShrink : public VTrendStatus {
 public:
  static VTrendShrink* Instance();
  int handleTouchDblClick(VCmpTide& t) override;
  int handleTouchUp(VCmpTide& t) override;
  int handleUpdateCmp(VCmpTide& t) override;
  int calSelIdx(VCmpTide& t) override;
  const timeval* loadTime(VCmpTide& t, int i) override;
  const uint8_t* loadData(VCmpTide& t, int i) override;
};

class VCmpTide : public VCmpDiagram {
 public:
  // Record offsets behind the rectangle and the browse-control register.
  static constexpr int kTimeAt = 24;
  static constexpr int kIndexAt = 40;
  static constexpr int kChartAt = 42;
  // A drag end closer than this to the last one is no move.
  static constexpr int kDragStep = 9;
  // The move threshold the touch reader takes while a range is dragged.
  static constexpr int kTouchStep = 8;
  // The watched values block: LW 9210 on, at most 128 bytes (the words behind it are others').
  static constexpr int kValuesBytes = 128;
  static constexpr int kTimeWords = 6;
  // The cursor's pen.
  static constexpr int kCursorStyle = 3;
  static constexpr uint32_t kCursorColour = 0xFFFF;
  // Answer of a press that the trend does not take.
  static constexpr int kNotTaken = 2;

  explicit VCmpTide(int recordOffset);
  ~VCmpTide() override;

  // ---- slots ----
  int dealButtonDown() override;
  int dealButtonUp() override;
  int dealTouchMov() override;
  int dealDblClick() override;
  int update() override;
  int paint(VKvWidget* target) override;
  void redraw() override { drawTrendLine(); }

  // ---- the states' work ----
  int chgStatus(VTrendStatus* s);
  int norm2shrink();
  int shrink2norm();
  int norm2zoom();
  int zoom2norm();
  int zoom2shrink();
  int shrink2zoom();
  int normSelXVal2Idx();
  int zoomSelXVal2Idx(int bytes);
  int getWatchSampIdx();
  // The watched sample's time into LW 9200-9205 and its values into LW 9210 on.
  void outputWatchSampInfo();
  // The snapshot as lines, oldest first, spread over the time axis.
  void dispShrinkExtendMap(const uint8_t* data, int bytes);

  // Bytes of one stored item (0 without a sampler).
  int itemBytes() const;
  // The LW 9210 block of one item: each channel's first value at its offset, zeros between.
  int valuesBlock(const uint8_t* item, uint8_t* out, int capacity) const;
  // The store under the sampler's mutex.
  void lockSampler() const { lockStore(); }
  void unlockSampler() const { unlockStore(); }

  // ---- members, in their order ----
  int32_t watch = -1;
  int32_t shrinkBytes = 0;
  int32_t shrinkCount = 0;
  uint8_t* shrinkData = nullptr;   // owned (system heap)
  timeval* shrinkTimes = nullptr;  // owned
  int32_t zoomBytes = 0;
  int32_t zoomCount = 0;
  uint8_t* zoomData = nullptr;   // owned
  timeval* zoomTimes = nullptr;  // owned
  int32_t dragStart = -1;
  int32_t dragEnd = -1;
  VTrendStatus* state = nullptr;
  int16_t index = 0;

  // The trend that shows the cursor (null for none).
  static VCmpTide* pCurWatchSamp;

 private:
  // The touch offset along the time axis (x for directions 0 and 1, else y), and across x alone.
  int touchOffset(bool alongTime) const;
  bool watchOn() const;
  void freeShrink();
  void freeZoom();
  // A new zoom snapshot of count items; false when the heap refused it.
  bool allocZoom(int count);
};
