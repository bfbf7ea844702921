#include "gui/components/VCmpSpellItem.h"

#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

int VCmpSpellItem::dealButtonDown() {
  if (code != 0) return 0;
  oldMovCtrMsg.clear();
  oldMovCtrMsg.kind = VHoldMsg::kMoveArmed;
  oldMovCtrMsg.window = ownerWin();
  oldMovCtrMsg.point = curMsg.point();
  return 1;
}
