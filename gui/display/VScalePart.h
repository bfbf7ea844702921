// Straight scales beside rectangular bar graphs: main ticks, sub-ticks, a base line along the bar
// and numeric labels at the main ticks, drawn by a component of its own placed outside its owner's
// rectangle, whose visibility follows the owner. The scale and label records, the label values and
// their text are shared with the components that draw scales of their own (the pointer meter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/components/VCmpBase.h"
#include "gui/graphics/VFont.h"

// The scale record (24 bytes).
struct VScale {
  static constexpr size_t kSize = 24;
  static constexpr uint32_t kWanted = 0x1;           // the editor's "scale on"
  static constexpr uint32_t kBaseLine = 0x2;         // the line along the owner (a meter: its arc)
  static constexpr uint32_t kLaidOut = 0x80000000u;  // set by the owner: lay out and draw
  static constexpr int kPositionShift = 3;

  enum Position : int { kAbove = 0, kBelow = 1, kLeft = 2, kRight = 3 };

  uint32_t flags = 0;
  VColor colour = 0;         // ticks and base line
  int32_t mainTicks = 0;     // also the count of labels
  int32_t subDivisions = 0;  // each main interval is cut into this + 1 sub-intervals
  int32_t mainLength = 0;
  int32_t subLength = 0;

  static VScale decode(const uint8_t* p);
  void encode(uint8_t* p) const;
  Position position() const { return static_cast<Position>((flags >> kPositionShift) & 3); }
  bool laidOut() const { return (flags & kLaidOut) != 0; }
};

// The label record (20 bytes).
struct VScaleTxt {
  static constexpr size_t kSize = 20;
  static constexpr uint32_t kLabels = 0x1;
  static constexpr int kMostDecimals = 15;

  uint32_t flags = 0;
  VFont font;
  uint32_t unused = 0;
  int32_t decimals = 0;  // of the labels; as stored

  static VScaleTxt decode(const uint8_t* p);
  void encode(uint8_t* p) const;
  bool labelsOn() const { return (flags & kLabels) != 0; }
  // The decimal count as the labels use it: below 1 none, above 15 as 15 (the divisor table ends
  // there).
  int decimalCount() const;
};

// The values and texts of scale labels.
namespace scale_label {
// The intervals between n main ticks: n - 1, at least 1.
int divisions(int32_t n);
// The value of label i of n between the range ends a and b: min(a, b) + (k |a - b| + div / 2) /
// div, with k = i when a > b, else n - 1 - i; in 64 bits, so that no range overflows.
int64_t value(int32_t a, int32_t b, int i, int32_t n);
// A value shown with `decimals` digits (0-15): the value divided by power10_X[decimals], a point
// and the remainder zero-padded to that many digits; a negative value as a minus sign and its
// magnitude.
std::string text(int64_t value, int decimals);
// The cell of one label character: "0" of the font in western measure; when either side is not
// positive, half the font height by the font height.
VSize cell(const VFont& font);
}  // namespace scale_label

class VScalePart : public VCmpBase {
 public:
  // Copies both records and, when the scale record says so (kLaidOut), lays the part out beside
  // owner's rectangle, which must be final; otherwise the part keeps an empty rectangle and draws
  // nothing. Either way the first scan draws it.
  VScalePart(const VScale& scale, const VScaleTxt& text, VKvWidget* owner);
  static VScalePart* MakeObj(const VScale& scale, const VScaleTxt& text, VKvWidget* owner);

  // The label range: 1 and a redraw when (a, b) differs from the pair held, else 0.
  int setRangeVal(int32_t a, int32_t b);
  // Visible exactly while the owner is (shown, not hidden); a change repaints the area. 0.
  int isRefreshCmp() override;
  // The cleared image as drawing target, then drawScale. 1.
  int update() override;
  int swLibText() override;
  // Ticks, base line and labels into the drawing target. 1.
  int drawScale();

  VKvWidget* owner() const { return owner_; }
  // The owner is going: the part stays hidden from then on.
  void forgetOwner() { owner_ = nullptr; }
  const VRect& tickArea() const { return tickArea_; }
  int32_t rangeA() const { return a_; }
  int32_t rangeB() const { return b_; }

  VScale scale;
  VScaleTxt text;

 private:
  VKvWidget* owner_;
  VRect tickArea_ = VRect::fromEdges(0, 0, -1, -1);
  int32_t a_ = 0, b_ = 0;
};
