// The bevelled border that the factory puts around a table: a shape built by code, filled with the
// table's background and ringed by graded lines of the frame colour. It follows its owner: shown
// while the framed component is shown, hidden while it is hidden.
#pragma once

#include "gui/display/VCmpStatic.h"

class VCmpFrame : public VCmpGraphic {
 public:
  // Over rect (window coordinates), width rings of colour around a fill; not shown until its first
  // refresh has looked at the owner.
  VCmpFrame(const VRect& rect, int width, VColor colour, VColor fill, VKvWidget* owner);
  ~VCmpFrame() override = default;

  int swLibText() override { return 0; }
  // The fill over the local rectangle, then the rings (none for width 0).
  void display() override;
  // Shown exactly while the owner is shown, not hidden, and answers isShow; a change asks for a
  // redraw. Without an owner nothing changes. 1.
  int isRefreshCmp() override;

  VColor fill = 0;
  VKvWidget* owner = nullptr;  // the framed component, not owned
};
