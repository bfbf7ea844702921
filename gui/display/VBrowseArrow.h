// The arrow buttons at the ends of a browse bar: a press steps the bar's owner once, holding it
// steps again 5 ticks later and then every 2 ticks. The arrows share their behaviour here; each
// kind places itself beside the bar, draws its triangle and says which way it steps. An arrow
// keeps the widget it belongs to as a widget, so that a button of another composite (the drop
// button of a drop-down list) can be an arrow with an action of its own.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMessage.h"
#include "gui/widget/VWidget.h"

class VBrowseBar;

class VBrowseArrow : public VCmpMessage {
 public:
  static constexpr int32_t kPressed = 4;
  static constexpr VColor kFaceColour = 0xFFFF;
  static constexpr VColor kTriangleColour = 1;  // the darkest colour that is not the transparent key
  static constexpr int kFirstRepeat = 3;        // ticks from the press to the stored repeat tick
  static constexpr int kRepeatEvery = 2;        // ticks at least between steps while held

  ~VBrowseArrow() override = default;

  // ---- widget slots ----
  // Not shown: 0. Else pressed, redrawn, one step, the sound, the first repeat 3 ticks on; 1.
  int dealButtonDown() override;
  // Idle, redrawn; 1.
  int dealButtonUp() override;
  int swLibText() override;  // nothing: an arrow has no text; 0

  // ---- component slots ----
  // The face: raised, pressed in while pressed. The kinds add their triangle.
  void display() override;
  // Once per main-loop turn: the repeat of a held press (the tick difference taken signed, so the
  // repeat tick stored ahead of the counter reads as not yet due), then the bar's visibility. 0.
  int isRefreshCmp() override;

  // ---- slot added here ----
  // The arrow's action.
  virtual void exe() = 0;

  // The bar the arrow belongs to; null when it belongs to another kind of widget.
  VBrowseBar* browseBar() const;

  // ---- members, in their fixed order ----
  VKvWidget* bar;  // whose flag word decides the arrow's visibility
  int32_t state = 0;

 protected:
  // An arrow of bar: an S x S square (S the bar's thickness across its length) at the place the
  // kind names, in bar's window.
  VBrowseArrow(VKvWidget* bar, const VRect& place);
  // The face, then the triangle whose tip lies q/2 beyond the centre of the local rectangle in
  // direction (dx, dy) (one of them 0, the other -1 or +1) and whose base, 2q across, lies q/2
  // behind it; q = min(width, height) / 4. Filled in colour 1.
  void displayPointing(int dx, int dy);
};

class VBrowseLeft : public VBrowseArrow {
 public:
  // Ends just left of bar.
  explicit VBrowseLeft(VKvWidget* bar);
  void exe() override;  // step(-1)
  void display() override;
};

class VBrowseRight : public VBrowseArrow {
 public:
  // Starts just right of bar.
  explicit VBrowseRight(VKvWidget* bar);
  void exe() override;  // step(+1)
  void display() override;
};

class VBrowseUp : public VBrowseArrow {
 public:
  // Ends just above bar.
  explicit VBrowseUp(VKvWidget* bar);
  void exe() override;  // step(-1)
  void display() override;
};

class VBrowseDown : public VBrowseArrow {
 public:
  // Starts just below bar.
  explicit VBrowseDown(VKvWidget* bar);
  void exe() override;  // step(+1)
  void display() override;
};
