// The scroll lamps: lamps whose state text runs through them as a marquee over the state's picture
// and vector drawing. The bit scroll lamp shows bit 0 of its register as one of two states; the
// word scroll lamp shows the state whose table value its register holds. Neither takes touches.
#pragma once

#include "gui/components/VCmpBitmode.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VScrollItem.h"

class VCmpBitScrollLamp : public VCmpBitmode {
 public:
  // The face, the scroll settings behind it, then the display-control offsets.
  explicit VCmpBitScrollLamp(int recordOffset);

  int update() override { return dispState(lastValue); }
  // Picture and vector drawing of state (state & 1) into the cleared image; the text runs apart.
  // The picture's result.
  int dispState(int state) override;
  // The bit from the buffer: a change (or the first value) prepares the new state's text from its
  // entry edge; otherwise one step per period. Nothing while the value is not valid. 1.
  int isRefreshCmp() override;
  // The face, then the running text, over the target's dirty rectangles; no focus frame, no
  // forbid sign, no text blend of its own.
  int paint(VKvWidget* target) override;
  // Picture and vector drawing of the shown state; with bit 0 of the print function also the
  // running text where it stands. 1.
  int collectPrintData(VMemory& page, int groups) override;
  // The scroll item made ready for the text of state (state & 1).
  void ready(int state);

  VScrollItem scrollItem;
};

class VCmpWordScrollLamp : public VCmpMultimodeDisp {
 public:
  // The word lamp's record, the scroll settings behind its value table, then the display-control
  // offsets.
  explicit VCmpWordScrollLamp(int recordOffset);

  int update() override { return dispState(getDispState()); }
  // A state of the table: picture and vector drawing drawn and the lamp shown (when it has a
  // face); any other hides it. The picture's result, or 0.
  int dispState(int state) override;
  // The value check of the register-bound base; a new state's text starts again at its entry
  // edge, an unchanged one steps once per period. 1.
  int isRefreshCmp() override;
  // While shown and not hidden: the face, then the running text.
  int paint(VKvWidget* target) override;
  // The shown state's picture and vector drawing; with bit 0 of the print function also the
  // running text where it stands (then 1 whatever the state).
  int collectPrintData(VMemory& page, int groups) override;

  // The scroll item made ready for the state's text.
  void ready(int state);
  // One step of the state's text, when it has one.
  void scroll(int state);

  VScrollItem scrollItem;
};
