// The bar graph: a register value as the filled length of a rectangle (growing up, down, left or
// right) or of a ring sector, filled from the minimum or from a bias value, coloured by the alarm
// limits and a target, blinking outside the limits, with a picture and a vector drawing laid over
// it and, beside a rectangle, a scale part of its own. Minimum, maximum, bias, limits and target
// may come from registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VVecmap.h"

class VScalePart;

// The bar's own 48 bytes of its record.
struct BarRecord {
  static constexpr size_t kSize = 48;
  enum Direction : uint8_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
  static constexpr uint8_t kLimitsFromRegister = 0x1;  // below format 19: from the main register
  static constexpr uint8_t kRangeFromRegister = 0x2;
  static constexpr uint8_t kBlinkAbove = 0x4;
  static constexpr uint8_t kBlinkBelow = 0x8;

  uint8_t direction = kUp;
  uint8_t flags = 0;
  uint16_t unused = 0;
  VColor barColour = 0;
  VColor background = 0;  // 0 transparent
  VColor frameColour = 0;
  VColor belowColour = 0;
  int32_t upperLimit = 0;
  int32_t lowerLimit = 0;
  int32_t maximum = 0;
  int32_t minimum = 0;
  int32_t vectmap = 0;  // file offset; 0 none
  int32_t picture = 0;  // number; 0 none
  VColor aboveColour = 0;

  static BarRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

// Shape, bias, target and arc of the bar (32 bytes, behind a file offset).
struct BarShapeRecord {
  static constexpr size_t kSize = 32;
  static constexpr uint32_t kShapeMask = 0xF;
  static constexpr uint32_t kBias = 0x10;
  static constexpr uint32_t kTarget = 0x20;
  static constexpr uint32_t kCounterClockwise = 0x40;
  enum Shape : uint32_t { kRectangle = 0, kArc = 1 };

  uint32_t flags = 0;
  int32_t bias = 0;
  int32_t target = 0;
  int32_t tolerance = 0;
  VColor targetColour = 0;
  int32_t holeWidth = 0;
  int32_t holeHeight = 0;
  int16_t startAngle = 0;
  int16_t endAngle = 0;

  static BarShapeRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

class VCmpBar : public VCmpMessage {
 public:
  static constexpr int kGroupLimit = 8;
  static constexpr int kGroupRange = 9;
  static constexpr int kMainBytes = 12;
  static constexpr uint32_t kBlinking = 0x400;
  static constexpr uint32_t kBlinkOff = 0x2000;
  static constexpr int kBlinkTicks = 8;
  // Record offsets behind the head.
  static constexpr int kBarAt = 24, kLimitAt = 72, kRangeAt = 88, kControlAt = 104, kShapeAt = 112,
                       kScaleAt = 116, kScaleTxtAt = 120;
  static constexpr int kAboveColourFrom = 6;  // older projects take the colour below for above
  static constexpr int kRegistersAbove = 18;  // limit and range registers
  static constexpr int kControlAbove = 24;    // visibility and register offsets
  static constexpr int kShapeAbove = 25;      // shape, scale and labels

  explicit VCmpBar(int recordOffset);
  ~VCmpBar() override;

  int collectPrintData(VMemory& page, int kind) override;
  int update() override;
  int paint(VKvWidget* target) override;
  void display() override;
  int dispState(int state) override;
  VImage* getImageBuf(int state) override;
  // Value, limits and range: 0 when a register read fails, else 1.
  int isRefreshCmp() override;

  // The fill for a colour: the four positions and the shape's drawing.
  void redraw(VColor colour);
  // A value's place along the bar: 0 .. L from the top, the left or the start angle.
  int calPos(int64_t value) const;
  void drawRectBar(VColor colour, const int* pos);
  void drawArcBar(VColor colour, const int* pos);
  void drawBkGrd();
  void drawFrame();
  // The range pair onto the scale part: (maximum, minimum) for bars growing down or right.
  void setSclRange();

  uint32_t shape() const { return shapeRec.flags & BarShapeRecord::kShapeMask; }
  bool isBias() const { return (shapeRec.flags & BarShapeRecord::kBias) != 0; }
  bool isDispObj() const { return (shapeRec.flags & BarShapeRecord::kTarget) != 0; }
  bool isClockWise() const { return (shapeRec.flags & BarShapeRecord::kCounterClockwise) == 0; }
  bool isReachObj() const;
  bool isUpflowBlink() const { return (bar.flags & BarRecord::kBlinkAbove) != 0; }
  bool isDownflowBlink() const { return (bar.flags & BarRecord::kBlinkBelow) != 0; }
  // The colour the fill takes for the current value and blink phase.
  VColor fillColour() const;
  VScalePart* scalePart() const { return scale_; }
  // The scale part handed over (to the window, or for deletion when it cannot be added): the bar
  // forgets it.
  VScalePart* takeScalePart();
  int formatVersion() const { return version_; }

  BarRecord bar;
  BarShapeRecord shapeRec;
  VMemory overlay;
  // What the fill follows; 64 bits, so that a maximum one above the largest value still fits.
  int64_t minimum = 0, maximum = 0, bias = 0;
  int32_t lowerLimit = 0, upperLimit = 0, target = 0;

 private:
  int version_ = 0;
  bool hasOverlay_ = false;
  VScalePart* scale_ = nullptr;
  VVectmap vectmap_;
};
