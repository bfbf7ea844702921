// One candidate button of the pinyin window. With no candidate code a press starts dragging the
// button's window (the pinyin and the information windows are moved aside this way); the candidate
// codes, their choosing and drawing come with the pinyin entry.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBase.h"

class VCmpSpellItem : public VCmpBase {
 public:
  // Built by code, with an empty code.
  VCmpSpellItem() = default;

  // Empty: arms a move of the button's window at the touch point (263); 1.
  int dealButtonDown() override;

  uint16_t code = 0;   // GB2312, first byte in the low half; 0 empty
  uint16_t shown = 0;  // the code drawn last
};
