// The dispatch record curMsg and the hold records that follow a held button, a drag, a window move
// and the entry in progress: the screen object dispatches them, components and windows fill them.
#pragma once

#include <cstdint>

#include "gui/base/VMsg.h"
#include "gui/base/VRect.h"

class VCmpBase;
class VWinIf;

// A hold record (24 bytes on the panel): what a held button, a drag, a window move or the entry in
// progress refers to.
struct VHoldMsg {
  // Kinds.
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kButtonHeld = 301;  // 301-303 count as held
  static constexpr int32_t kButtonHeldLast = 303;
  static constexpr int32_t kMoveArmed = 263;
  static constexpr int32_t kMoving = 264;
  static constexpr int32_t kZooming = 265;
  static constexpr int32_t kDragging = 266;
  static constexpr int32_t kEntry = 401;

  int32_t kind = kFree;
  int32_t word1 = 0;  // the entry's position bits
  int32_t word2 = 0;  // the entry's edited flag
  VWinIf* window = nullptr;
  VCmpBase* component = nullptr;
  VPoint point;

  void clear() { *this = VHoldMsg{}; }
};
static_assert(sizeof(void*) != 4 || sizeof(VHoldMsg) == 24);

// The message being dispatched (target -1, the rest 0 at start).
extern VMsg curMsg;
// A drag (266) or a zoom (265) in progress.
extern VHoldMsg oldTouchMovMsg;
// A window move armed (263) or running (264).
extern VHoldMsg oldMovCtrMsg;
// The entry in progress (401).
extern VHoldMsg oldInputMsg;
