// One candidate button of the pinyin window: the GB2312 character it offers, drawn from "hzk16".
// A press on a character gives it to the entry taking pinyin and consumes the syllable typed for
// it; a press on an empty button starts dragging the button's window (the pinyin and the
// information windows are moved aside this way).
#pragma once

#include <cstdint>

#include "gui/components/VCmpBase.h"

class VCmpSpellItem : public VCmpBase {
 public:
  // Where the glyph is drawn in the button, and in what colour.
  static constexpr int kGlyphAt = 4;
  static constexpr int kGlyphSide = 16;
  static constexpr uint16_t kGlyphColour = 0x8888;

  // Built by code, with an empty code.
  VCmpSpellItem() = default;

  // With a character: into the target entry (and published), the list adapted, the syllable
  // consumed, the rest of the letters looked up again. Empty: arms a move of the button's window
  // at the touch point (263). 1.
  int dealButtonDown() override;
  // A new code to show marks the button changed: 1 then.
  int isRefreshCmp() override;
  // The image cleared, the glyph of the code at (4, 4); nothing more for an empty code or
  // without the glyph file. 1.
  int update() override;

  uint16_t code = 0;   // GB2312, first byte in the low half; 0 empty
  uint16_t shown = 0;  // the code drawn last
};
