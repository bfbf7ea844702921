// The moving shape: a rectangle, an ellipse or one of the two diagonals whose top-left corner can
// follow a position register pair (x, y) and whose size a size register pair (width, height). Like
// the static shapes it keeps no image: it is drawn into a memory for the time of each paint.
#pragma once

#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VDraw.h"

class VCmpDynGraph : public VCmpMessage {
 public:
  static constexpr int kTypeCode = 0x20e;
  static constexpr int kGroupSize = 15;  // the position pair is kGroupPosition
  static constexpr int kPairBytes = 8;   // two elements of at most 32 bits
  static constexpr int kUnplaced = -9999;
  // Options.
  static constexpr uint32_t kKindMask = 0xF;
  static constexpr uint32_t kPositionReg = 0x10;
  static constexpr uint32_t kSizeReg = 0x20;
  enum Kind : uint32_t { kRect = 1, kEllipse = 2, kRisingDiagonal = 3, kFallingDiagonal = 4 };

  explicit VCmpDynGraph(int recordOffset);
  ~VCmpDynGraph() override = default;

  int swLibText() override { return 0; }  // no text
  int collectPrintData(VMemory& page, int groups) override;
  int paint(VKvWidget* target) override;
  // The shape into the current target at (0, 0) of the component's size; nothing when empty.
  void display() override;
  // Place and size from the registers; a change invalidates the old and the new place. 1.
  int isRefreshCmp() override;

  uint32_t options = 0;
  VPen pen{1, 1, 1};
  VBrush brush{1, 1, 0xFFFF};

 private:
  // The pair of group g from the window buffer: false without a part or a valid value.
  bool readPair(int group, int64_t* a, int64_t* b) const;
};
