// Components driven by the edge of a PLC bit. The touch trigger is invisible: when its register's
// bit 0 changes in the configured direction it presses and releases the screen area under it, as
// an operator would, so the buttons there act (with their enable, grades and confirmation). The
// memory display shows a block of PLC memory as a picture, one bit per pixel or pixels of the
// display's depth, read row by row and redrawn on a trigger edge, every period ticks, or both.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/graphics/VMemory.h"

class VCommParts;
class VWinIf;

// The edge rule both kinds share, over a register read from the window buffer.
struct VBitEdge {
  // Options.
  static constexpr uint32_t kRising = 0x1;   // act when bit 0 is 1 after a change
  static constexpr uint32_t kFalling = 0x2;  // act when bit 0 is 0 after a change
  static constexpr uint32_t kReset = 0x4;    // after acting, write the value with bit 0 inverted
  static constexpr int kValueBytes = 8;      // a longer register is watched by its first 8 bytes

  // One look at the register: true when the component acts. A read that is not valid changes
  // nothing; a changed value is kept, and when it matches the options the reset is written at
  // once.
  bool changed(const VCommParts* reg, uint32_t options);

  int32_t copy = 0;  // 0 at start: a register already 1 counts as a change
};

class VCmpTouchTrig : public VCmpMultimode {
 public:
  static constexpr int kTypeCode = 0x20c;

  explicit VCmpTouchTrig(int recordOffset);
  ~VCmpTouchTrig() override = default;

  // Every turn, visible or not: the edge, and on it the press and release. 1.
  int isRefreshCmp() override;
  // Queues the press and the release of the component's rectangle: 1, 0 when the trigger ring had
  // no room for both.
  int exe();

  // Queues a tap on r (in win's coordinates) for the main loop: the screen's trigger ring,
  // installed by the screen.
  static inline int (*queueTap)(const VWinIf* win, const VRect& r) = nullptr;

  uint32_t options = 0;
  uint32_t reserved = 0;
  VBitEdge edge;
};

class VCmpDispMem : public VCmpMultimode {
 public:
  static constexpr int kTypeCode = 0x20d;
  static constexpr int kGroupTrigger = 10;
  static constexpr uint32_t kPeriodic = 0x8;
  static constexpr uint32_t kPixels = 0x10;

  explicit VCmpDispMem(int recordOffset);
  ~VCmpDispMem() override = default;

  int update() override { return dispState(0); }
  // The state's background, then every row read from the PLC memory: one synchronous request a
  // row (followed up until its server has answered), the address moved past each row's block.
  int dispState(int state) override;
  // The trigger edge and the period ask for a redraw. 1.
  int isRefreshCmp() override;

  // Bytes of one row of w pixels: w bits, or w pixels at the display's depth.
  static int rowBytes(int w, bool pixels, int colourBits);
  // The working address of a row: w bits of a bit register, else as many whole elements as the
  // row's bytes hold.
  static VRegAddr rowAddress(const VRegAddr& first, int w, int bytes);

  uint32_t options = 0;
  int32_t period = 0;
  VColor colour = 0;
  VBitEdge edge;
};
