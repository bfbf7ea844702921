// The placeholder of a component type the panel does not build (an unknown type code, or a video
// component on a panel without video): it has no record, is not shown, draws nothing and takes no
// press, so that the window around it works as if it were absent.
#pragma once

#include "gui/components/VCmpBase.h"

class VCmpDummy : public VCmpBase {
 public:
  VCmpDummy();
  // With the frame of the record at recordOffset (a component the panel builds later).
  explicit VCmpDummy(int recordOffset);
};
