// Components that change their place in the window from registers while showing one of their
// states (element 0 of the main register): the moving component slides by element 1 (and 2), raw or
// scaled from a value range onto a pixel range that may come from a limit register; the animated
// component jumps along a fixed path of points, element 1 choosing the point. Both report their old
// place as a second dirty rectangle, so that the window repaints it.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/components/VCmpMultimode.h"

class VCmpMove : public VCmpMultimode {
 public:
  static constexpr int kGroupLimit = 1;            // the limit register's part
  static constexpr uint32_t kLimitRegister = 0x1;  // option: the ranges come from it
  static constexpr int kOptionAboveVersion = 24;   // option word and limit register
  static constexpr int kYRangesAboveVersion = 25;  // the ranges of position value 2
  static constexpr int kModes = 11;

  // One axis: values [valueMin, valueMax] onto offsets [offsetMin, offsetMax]. 64 bits, so that the
  // widening of an empty range to one unit cannot overflow.
  struct Range {
    int64_t valueMin = 0, valueMax = 1, offsetMin = 0, offsetMax = 0;
    // The value clamped into the value range and scaled onto the offsets, truncating toward zero:
    // from offsetMin on (forward) or from offsetMax back (reverse).
    int64_t forward(int32_t v) const { return offsetMin + scaled(v); }
    int64_t reverse(int32_t v) const { return offsetMax - scaled(v); }
    int64_t scaled(int32_t v) const;
    // A value range that is empty becomes one unit wide.
    void widenValues();
  };

  // The word face, then move mode, X ranges (each group max first), the display-control offsets,
  // above format 24 the option word and the limit register, above format 25 the Y ranges.
  explicit VCmpMove(int recordOffset);

  int update() override { return dispState(getDispState()); }
  // 0: the rectangle; 1: where it stood before its last move, while that differs.
  const VRect* getDirtyRect(int i) override;
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, getDispState()); }
  // Limits, then the main register; a change moves the component by its mode. 1.
  int isRefreshCmp() override;
  // 1 without a limit register or with its ranges as before; 0 while it is not valid; 2 when new
  // ranges were taken (each empty range widened to one unit).
  int getLimits();
  // A main-register block of elements: position values (element 1, and 2 of a three-element
  // register) cached, the state (element 0) limited to the table.
  void cmpCommBuff(const int* data);
  // The top-left corner the mode gives, kept so that the whole rectangle stays within 16 bits;
  // the origin for modes outside 0-10.
  VPoint newCorner() const;

  int32_t mode = 0;
  Range x, y;
  uint32_t option = 0;
  VPoint origin;
  VRect prevRect = VRect::Zero();
  int32_t pos1 = -1, pos2 = -1;

 private:
  // Elements min X, max X (values, then offsets), then Y, as the limit register sends them: the
  // ranges follow only a change of these.
  bool takeLimits(Range& r, const int32_t* sent, int32_t* kept);
  int32_t sentLimits_[8] = {};
};

class VCmpAnimate : public VCmpMultimode {
 public:
  // The word face, then the point count, the points (absolute top-left corners in the window) and
  // the display-control offsets. The component starts on point 0 (where its record placed it
  // without points).
  explicit VCmpAnimate(int recordOffset);

  int update() override { return dispState(getDispState()); }
  // 0: the rectangle; 1: where it stood on the previous point, while that differs.
  const VRect* getDirtyRect(int i) override;
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, getDispState()); }
  // State and point from the main register (each limited to its table, compared unsigned); 0 and
  // nothing changed while the register is not valid.
  int isRefreshCmp() override;

  uint16_t pointCount = 0;
  std::unique_ptr<VPoint[]> points;
  uint32_t index = 0, prevIndex = 0;
  VRect prevRect = VRect::Zero();
};
