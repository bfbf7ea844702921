/*
 * Offers one character on a button and hands it to the running entry when pressed. isRefreshCmp
 * copies code into shown, and update draws shown, so a new code appears only after a refresh has
 * noticed it. An empty button arms a window move instead.
 */
#include "gui/components/VCmpSpellItem.h"

#include "gui/components/VCmpInput.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

int VCmpSpellItem::dealButtonDown() {
  VSpellInfo& s = hzkSpellInfo;
  if (code == 0) {
    oldMovCtrMsg.clear();
    oldMovCtrMsg.kind = VHoldMsg::kMoveArmed;
    oldMovCtrMsg.window = ownerWin();
    oldMovCtrMsg.point = curMsg.point();
    return 1;
  }
  // The entry is held only while its input runs.
  VCmpInput* const entry = (s.flags & VSpellInfo::kEntryActive) != 0 ? s.target : nullptr;
  if (entry != nullptr) {
    // The entry takes the character and publishes its text before the syllable is consumed; the
    // lookup with inputHzk comes last, so it works on the letters that remain.
    entry->inputOrientChar(code);
    entry->outPutEditor();
  }
  s.adapt(code);
  s.delOldPyItem();
  if (entry != nullptr) entry->inputHzk(0);
  return 1;
}

int VCmpSpellItem::isRefreshCmp() {
  if (code == shown) return 0;
  shown = code;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpSpellItem::update() {
  VMemory* const keep = drawObj.curMem;
  readyToRedraw();
  if (shown != 0 && hzkSpellInfo.hzk16 != nullptr) {
    uint8_t glyph[kHzk16GlyphBytes] = {};
    hzkSpellInfo.putHzkMatrix(shown, glyph);
    dispChar(drawObj, glyph, VColor(kGlyphColour), VRect(kGlyphAt, kGlyphAt, kGlyphSide, kGlyphSide), 2);
  }
  drawObj.curMem = keep;
  return 1;
}
